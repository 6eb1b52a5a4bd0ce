#pragma once
// What start-up, shutdown and the frame call in the rooms above the app: the dialogs and
// navigation. Filled by engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"

#include <iterator>

class PropertySet;

struct AppJoints {
    Joint<void()> InitializePhysics;
    // The dialog system's preference callbacks, on the engine preferences before their first call.
    Joint<void(PropertySet& prefs)> AttachDialogPrefCallbacks;
    Joint<void()> InitRuntimeDialogLogic;
    Joint<void()> LoadRuntimeGameLogicProps;
    Joint<void()> LoadDialogElementDefaults;
    Joint<void()> DlgManagerInitialize;
    Joint<void()> ClearAllDialogs;
    Joint<void()> ShutdownPhysics;
    Joint<void()> ShutdownDialogs;
    Joint<void()> ReleaseRuntimeGameLogicProps;
    Joint<void()> UpdateDialogManager;
    Joint<void()> UpdateNavCams;
    Joint<void(float frameTime)> UpdateWalkAnimators;

    static const AppJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {
        "InitializePhysics",         "AttachDialogPrefCallbacks", "InitRuntimeDialogLogic",
        "LoadRuntimeGameLogicProps", "LoadDialogElementDefaults", "DlgManagerInitialize",
        "ClearAllDialogs",           "ShutdownPhysics",           "ShutdownDialogs",
        "ReleaseRuntimeGameLogicProps", "UpdateDialogManager",    "UpdateNavCams",
        "UpdateWalkAnimators"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static AppJoints sJoints;
    static const JointTable kTable;
};
