#pragma once
// What scenes and agents call in the rooms above them: subtitles, controllers, dialogs,
// skeletons, walkers and the screen (the renderer draws a scene by walking it: nothing here is
// for drawing). The modules those rooms own are described in their own table
// (scene/AgentModuleTable.h). Filled by engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"

#include <cstdint>

class Agent;
class Node;
class Scene;

// What a camera's conversions read of the screen: the game window's client size, whether the
// device draws into its 16:9 viewport, and the rectangle rendered into.
struct CameraScreen {
    bool mbViewport = false;
    int mClientWidth = 0;
    int mClientHeight = 0;
    int32_t mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
};

struct SceneJoints {
    // After a scene opens, the subtitle sequence left open is closed (language).
    Joint<void()> ResetSubtitles;
    // A scene going frees the controllers nobody references (animation).
    Joint<void()> PurgeUnreferencedControllers;
    // The scene's time scale changed: every controller bound to the scene is marked (animation).
    Joint<void(Scene& scene)> MarkSceneControllers;
    // Removing every scene first resets the older dialogs' interface and running dialogs (dialog).
    Joint<void()> ResetDialogs;
    // The bone node of that name of the agent's skeleton instance, null without one (animation).
    Joint<Ptr<Node>(Agent& agent, Symbol name)> FindBoneNode;
    // The agent's walk animator, when its node owns one, hides or shows (navigation).
    Joint<void(Agent& agent, bool hidden)> SetWalkAnimatorHidden;
    // The screen the cameras convert through; false without a game window (render).
    Joint<bool(CameraScreen& screen)> GetCameraScreen;

    static const SceneJoints& Get() { return sJoints; }
    static constexpr const char* kNames[] = {
        "ResetSubtitles",
        "PurgeUnreferencedControllers",
        "MarkSceneControllers",
        "ResetDialogs",
        "FindBoneNode",
        "SetWalkAnimatorHidden",
        "GetCameraScreen",
    };

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static SceneJoints sJoints;
    static const JointTable kTable;
};
