#pragma once
// For a test that runs scenes and agents without the rooms above the renderer (whose own joints
// and modules RendererFills.cpp fills for the whole run): what a scene tells the rooms above does
// nothing, no agent has bones or a walker to tell, the modules owned up there attach nothing and
// their files are written as empty sets of their names, until the test puts its own functions in
// (mSceneJoints.mModules->WalkAnimator.mpAttach = &WalkAnimator::SetupAgentModule). The tables
// come back when it goes.

#include "ScopedJoints.h"
#include "scene/AgentModuleTable.h"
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
        AgentModuleTable& modules = *mModules;
        // Each module attaches nothing; its row keeps the kind of the game's.
        modules.SkeletonInstance = AgentModuleDescription::SuppliedByGame(&AttachNothing);
        modules.Style = AgentModuleDescription::Module(&AttachNothing, [] { return Empty("module_style.prop"); });
        modules.LipSync = AgentModuleDescription::Module(&AttachNothing, [] { return Empty("module_lipsync.prop"); });
        modules.MoviePlayer =
            AgentModuleDescription::Module(&AttachNothing, [] { return Empty("module_movieplayer.prop"); });
        modules.DialogChoice = AgentModuleDescription::KeysOnly([] { return Empty("module_dialog_choice.prop"); });
        modules.DlgChoicePresentation =
            AgentModuleDescription::KeysOnly([] { return Empty("module_dlg_choice_presentation.prop"); });
        modules.PathTo = AgentModuleDescription::Module(&AttachNothing, [] { return Empty("module_path_to.prop"); });
        modules.NavCam = AgentModuleDescription::Module(&AttachNothing, [] { return Empty("module_nav_cam.prop"); });
        modules.FootSteps = AgentModuleDescription::Module(&AttachNothing, [] { return Empty("module_footsteps.prop"); });
        modules.WalkAnimator =
            AgentModuleDescription::Module(&AttachNothing, [] { return Empty("module_walk_animator.prop"); });
    }

    // The agent module table, as this test has it.
    ScopedJoints<AgentModuleTable> mModules;

private:
    static void AttachNothing(Agent&, const Handle<PropertySet>&) {}
    static bool Empty(const char* file) { return AgentModules::WriteModuleFile(file, nullptr); }
};
