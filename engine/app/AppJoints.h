#pragma once
// What start-up, shutdown and a restore's reset of the running game call in the rooms above the
// app: the dialogs and navigation. (The frame reaches their per-frame work through the stages of
// foundation/Periodic.h.) Filled by engine/services/EngineWiring.cpp.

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

    static const AppJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {
        "InitializePhysics",         "AttachDialogPrefCallbacks", "InitRuntimeDialogLogic",
        "LoadRuntimeGameLogicProps", "LoadDialogElementDefaults", "DlgManagerInitialize",
        "ClearAllDialogs",           "ShutdownPhysics",           "ShutdownDialogs",
        "ReleaseRuntimeGameLogicProps"};

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static AppJoints sJoints;
    static const JointTable kTable;
};
