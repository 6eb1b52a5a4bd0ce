#pragma once
// What scenes and agents call in the rooms above them: the renderer's queue, subtitles,
// controllers, dialogs, skeletons and walkers. The modules those rooms own are described in their
// own table (scene/AgentModuleTable.h). Filled by engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"

#include <cstdint>

class Agent;
class Node;
class RenderObjectInterface;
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
    // A render object's pass: queued as one self-drawing item with the new rendering system,
    // drawn at once otherwise (render).
    Joint<void(RenderObjectInterface& object, int32_t pass)> RenderObject;
    // A render object is being destroyed: its queued items draw nothing (render).
    Joint<void(const RenderObjectInterface* object)> ForgetRenderObject;
    // Draws and empties the render queue for that pass number (render).
    Joint<void(int32_t pass)> FlushRenderList;
    // A shown agent's selection-dimming rectangle is drawn when it is selectable and on screen;
    // true when it was (render).
    Joint<bool(Agent& agent)> UpdateSelectionExtents;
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
        "RenderObject",
        "ForgetRenderObject",
        "FlushRenderList",
        "UpdateSelectionExtents",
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
