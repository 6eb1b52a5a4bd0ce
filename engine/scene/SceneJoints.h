#pragma once
// What scenes and agents call in the rooms above them: the renderer's queue, subtitles,
// controllers, dialogs, skeletons, walkers, and the attach operations and default writers of the
// modules those rooms own. Filled by engine/services/EngineWiring.cpp.

#include "foundation/Joint.h"
#include "foundation/JointTables.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"
#include "resources/HandleBase.h"

#include <cstdint>

class Agent;
class Node;
class PropertySet;
class RenderObjectInterface;
class Scene;

// One module's attach operation: called only when the agent's runtime set has the module's set
// among its parents and the module's own condition holds; it makes the module and adds it to the
// agent's node under the empty name.
using ModuleAttachJoint = Joint<void(Agent& agent, const Handle<PropertySet>& moduleProps)>;
// One module's default writer; false when its file could not be written.
using ModuleDefaultsJoint = Joint<bool()>;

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

    // The attach operations of the modules owned above (render, animation, navigation, chore, app).
    ModuleAttachJoint AttachRenderable;
    ModuleAttachJoint AttachText;
    ModuleAttachJoint AttachRollover;
    ModuleAttachJoint AttachAfterEffect;
    ModuleAttachJoint AttachSkeletonInstance;
    ModuleAttachJoint AttachPathTo;
    ModuleAttachJoint AttachNavCam;
    ModuleAttachJoint AttachFootSteps;
    ModuleAttachJoint AttachWalkAnimator;
    ModuleAttachJoint AttachStyle;
    ModuleAttachJoint AttachLipSync;
    ModuleAttachJoint AttachMoviePlayer;

    // The default writers of the module files owned above (render, dialog, navigation, chore, app).
    ModuleDefaultsJoint WriteRenderableDefaults;
    ModuleDefaultsJoint WriteTextDefaults;
    ModuleDefaultsJoint WriteRolloverDefaults;
    ModuleDefaultsJoint WriteCursorDefaults;
    ModuleDefaultsJoint WriteAfterEffectDefaults;
    ModuleDefaultsJoint WriteDialogChoiceDefaults;
    ModuleDefaultsJoint WriteDlgChoicePresentationDefaults;
    ModuleDefaultsJoint WriteWalkAnimatorDefaults;
    ModuleDefaultsJoint WritePathToDefaults;
    ModuleDefaultsJoint WriteNavCamDefaults;
    ModuleDefaultsJoint WriteFootStepsDefaults;
    ModuleDefaultsJoint WriteStyleDefaults;
    ModuleDefaultsJoint WriteLipSyncDefaults;
    ModuleDefaultsJoint WriteMoviePlayerDefaults;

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
        "AttachRenderable",
        "AttachText",
        "AttachRollover",
        "AttachAfterEffect",
        "AttachSkeletonInstance",
        "AttachPathTo",
        "AttachNavCam",
        "AttachFootSteps",
        "AttachWalkAnimator",
        "AttachStyle",
        "AttachLipSync",
        "AttachMoviePlayer",
        "WriteRenderableDefaults",
        "WriteTextDefaults",
        "WriteRolloverDefaults",
        "WriteCursorDefaults",
        "WriteAfterEffectDefaults",
        "WriteDialogChoiceDefaults",
        "WriteDlgChoicePresentationDefaults",
        "WriteWalkAnimatorDefaults",
        "WritePathToDefaults",
        "WriteNavCamDefaults",
        "WriteFootStepsDefaults",
        "WriteStyleDefaults",
        "WriteLipSyncDefaults",
        "WriteMoviePlayerDefaults",
    };

private:
    friend struct JointWiring;
    template <class>
    friend class ScopedJoints;
    static SceneJoints sJoints;
    static const JointTable kTable;
};
