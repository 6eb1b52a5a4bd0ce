/*
 * Holds the two process-wide tables of replaceable functions through which agents reach other
 * subsystems, one for calls about a living agent and one for attaching modules and writing their
 * defaults. Whoever fills an entry and whoever calls it both go through Get(), so they share one
 * object and need no link to each other. ResetAgentSeams puts both tables back to their empty
 * state. The catalog below pairs each slot with the name of what exercises it, or with the reason
 * it stays unfilled.
 */
#include "scene/AgentSeams.h"

#include "foundation/SeamCatalog.h"

AgentSeams& AgentSeams::Get()
{
    // Built on the first call, not at program start, so code that runs during another file's
    // static initialisation already finds a constructed table. C++ guards only this construction
    // against concurrent first calls; later changes to the entries get no lock here.
    static AgentSeams sSeams;
    return sSeams;
}

AgentModuleSeams& AgentModuleSeams::Get()
{
    static AgentModuleSeams sSeams;
    return sSeams;
}

void ResetAgentSeams()
{
    // Assigning a fresh table clears every field at once, so a newly declared entry needs no line
    // here. The object itself stays in place, so references obtained earlier from Get() remain
    // valid but now see empty entries until something fills them again.
    AgentSeams::Get() = AgentSeams();
    AgentModuleSeams::Get() = AgentModuleSeams();
}

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(AgentSeams, AgentSeams::Get());
ZARN_SEAM_SLOT(AgentSeams, FindBoneNode, "AgentWiringTest.TheBonesOfAnAgentsSkeletonAreFoundByName");
// This slot carries a reason in place of a check name; the entry still exists in the table and can
// be filled.
ZARN_SEAM_SLOT_UNFILLED(AgentSeams, OnAgentDestroyed,
                        "a destroyed agent's selectable takes itself out of every trigger; nothing else needs the word");
ZARN_SEAM_SLOT(AgentSeams, SetWalkAnimatorHidden, "WalkerWiringTest.AWalkerWalksWhereItCameFromAndRestsItsIdleWhileHidden");
ZARN_SEAM_SLOT(AgentSeams, SetSceneHiddenBySceneAgent, "AgentWiringTest.ASceneAgentSetsItsScenesOrderAndHidesItsScene");
ZARN_SEAM_SLOT(AgentSeams, RenameAgentInfo, "AgentWiringTest.ARenamedAgentKeepsItsRecordInItsScene");
ZARN_SEAM_SLOT(AgentSeams, ApplyAgentInfo, "SaveLoadScriptTest.AnAgentsPlaceAndWhatItHangsFromComeBackFromASave");

ZARN_SEAM_TABLE(AgentModuleSeams, AgentModuleSeams::Get());
ZARN_SEAM_SLOT(AgentModuleSeams, SceneInstData, "AgentWiringTest.ASceneAgentSetsItsScenesOrderAndHidesItsScene");
// The name has no suite and case parts separated by a dot, unlike most entries; RenderObject_Mesh
// and AfterEffect below use the same one.
ZARN_SEAM_SLOT(AgentModuleSeams, LightInstance, "zarn_runs_pictures");
ZARN_SEAM_SLOT(AgentModuleSeams, Camera, "CursorScriptFunctions.TheRayAndThePointOnAnAgentComeFromTheActiveCamera");
ZARN_SEAM_SLOT(AgentModuleSeams, Selectable, "CursorScriptFunctions.TheRayAndThePointOnAnAgentComeFromTheActiveCamera");
ZARN_SEAM_SLOT(AgentModuleSeams, SkeletonInstance, "AgentWiringTest.TheBonesOfAnAgentsSkeletonAreFoundByName");
ZARN_SEAM_SLOT(AgentModuleSeams, RenderObject_Mesh, "zarn_runs_pictures");
ZARN_SEAM_SLOT(AgentModuleSeams, PathTo, "WalkerWiringTest.AnAgentUsesAnotherFromItsWalkRadiiAway");
ZARN_SEAM_SLOT(AgentModuleSeams, NavCam, "StopMotionWiringTest.AStopMotionScenesAgentsMoveAndPoseOnceTheGamesTimeRuns");
ZARN_SEAM_SLOT(AgentModuleSeams, RenderObject_Text, "AgentWiringTest.ATextAgentLaysOutItsText");
ZARN_SEAM_SLOT(AgentModuleSeams, Rollover, "CursorScriptFunctions.TheRollOverFollowsTheMouseOverTheAgents");
ZARN_SEAM_SLOT(AgentModuleSeams, Trigger, "SceneWiringTest.AnAgentEntersATriggersZoneAndLeavesItWhenDestroyed");
ZARN_SEAM_SLOT(AgentModuleSeams, FootSteps, "WalkerWiringTest.AFootThatComesDownSoundsAStep");
ZARN_SEAM_SLOT(AgentModuleSeams, WalkAnimator, "WalkerWiringTest.AWalkerWalksWhereItCameFromAndRestsItsIdleWhileHidden");
ZARN_SEAM_SLOT(AgentModuleSeams, Style, "AgentWiringTest.AStyledAgentTakesTheStyleGuideItsAnimationNames");
ZARN_SEAM_SLOT(AgentModuleSeams, LipSync, "ChoreLineLipSyncTest.AChoresVoicedLineSpeaksShowsItsSubtitleAndMovesTheSpeakersMouth");
ZARN_SEAM_SLOT(AgentModuleSeams, MoviePlayer, "AgentWiringTest.AMoviesPlayerHoldsTheChoreThatDroveIt");
ZARN_SEAM_SLOT(AgentModuleSeams, AfterEffect, "zarn_runs_pictures");
// From here on the slots are default writers, which take no agent and report failure by returning
// false. Many share one check name because a single check covers them together.
ZARN_SEAM_SLOT(AgentModuleSeams, WriteSceneDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteLightDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteCameraDefaults, "CursorScriptFunctions.TheRayAndThePointOnAnAgentComeFromTheActiveCamera");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteSelectableDefaults, "CursorScriptFunctions.PositionsAreFractionsOfTheRenderRectangle");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteRenderableDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteTextDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteRolloverDefaults, "CursorScriptFunctions.TheRollOverFollowsTheMouseOverTheAgents");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteTriggerDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
// Writers and attach slots do not pair one to one: DialogChoice, DlgChoicePresentation and Cursor
// have only a writer, while SkeletonInstance has only an attach slot.
ZARN_SEAM_SLOT(AgentModuleSeams, WriteDialogChoiceDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteDlgChoicePresentationDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteWalkAnimatorDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
ZARN_SEAM_SLOT(AgentModuleSeams, WritePathToDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteNavCamDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteFootStepsDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteCursorDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteStyleDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteLipSyncDefaults, "ChoreLineLipSyncTest.AChoresVoicedLineSpeaksShowsItsSubtitleAndMovesTheSpeakersMouth");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteMoviePlayerDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
ZARN_SEAM_SLOT(AgentModuleSeams, WriteAfterEffectDefaults, "AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile");
