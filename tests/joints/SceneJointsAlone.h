#pragma once
// For a test that runs scenes and agents without the rooms above the renderer (whose own joints
// RendererFills.cpp fills for the whole run): what a scene tells the rooms above does nothing,
// no agent has bones or a walker to tell, the modules owned up there attach nothing and their
// files are written as empty sets of their names, until the test puts its own functions in
// (mSceneJoints->AttachWalkAnimator = &WalkAnimator::SetupAgentModule). The table comes back when
// it goes.

#include "ScopedJoints.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/SceneJoints.h"

class SceneJointsAlone : public ScopedJoints<SceneJoints> {
public:
    SceneJointsAlone()
    {
        SceneJoints& joints = **this;
        for (Joint<void()>* step :
             {&joints.ResetSubtitles, &joints.PurgeUnreferencedControllers, &joints.ResetDialogs})
            *step = [] {};
        joints.MarkSceneControllers = [](Scene&) {};
        joints.FindBoneNode = [](Agent&, Symbol) { return Ptr<Node>(); };
        joints.SetWalkAnimatorHidden = [](Agent&, bool) {};
        for (ModuleAttachJoint* attach :
             {&joints.AttachSkeletonInstance, &joints.AttachPathTo, &joints.AttachNavCam, &joints.AttachFootSteps,
              &joints.AttachWalkAnimator, &joints.AttachStyle, &joints.AttachLipSync, &joints.AttachMoviePlayer})
            *attach = [](Agent&, const Handle<PropertySet>&) {};
        joints.WriteDialogChoiceDefaults = [] { return Empty("module_dialog_choice.prop"); };
        joints.WriteDlgChoicePresentationDefaults = [] { return Empty("module_dlg_choice_presentation.prop"); };
        joints.WriteWalkAnimatorDefaults = [] { return Empty("module_walk_animator.prop"); };
        joints.WritePathToDefaults = [] { return Empty("module_path_to.prop"); };
        joints.WriteNavCamDefaults = [] { return Empty("module_nav_cam.prop"); };
        joints.WriteFootStepsDefaults = [] { return Empty("module_footsteps.prop"); };
        joints.WriteStyleDefaults = [] { return Empty("module_style.prop"); };
        joints.WriteLipSyncDefaults = [] { return Empty("module_lipsync.prop"); };
        joints.WriteMoviePlayerDefaults = [] { return Empty("module_movieplayer.prop"); };
    }

private:
    static bool Empty(const char* file) { return AgentModules::WriteModuleFile(file, nullptr); }
};
