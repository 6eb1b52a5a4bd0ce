// The engine's wiring diagram: every call a lower room makes into a higher one, one block for each
// room's table of joints, lowest room first. A statement here is the only place the engine and its
// tools fill a joint (test programs that run no wiring put stand-ins in, tests/joints/), and the
// comment above it names the test that fails when its fill is dropped or stood in for.
#include "services/EngineWiring.h"

#include "foundation/FoundationJoints.h"

#include "meta/MetaJoints.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"

#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/ResourcesJoints.h"

#include "script/ScriptJoints.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

#include "scene/Agent.h"
#include "scene/AgentMeta.h"
#include "scene/AgentModuleTable.h"
#include "scene/Scene.h"
#include "scene/SceneJoints.h"
#include "scene/SceneScriptArguments.h"

#include "animation/AnimationJoints.h"
#include "animation/AnimationMixer.h"
#include "animation/PlaybackController.h"
#include "animation/SkeletonInstance.h"

#include "render/RenderJoints.h"
#include "render/aftereffects/AfterEffect.h"
#include "render/cursor/Cursor.h"
#include "render/cursor/Rollover.h"
#include "render/device/RenderDevice.h"
#include "render/objects/RenderObject_Mesh.h"
#include "render/text/RenderObject_Text.h"

#include "language/LanguageJoints.h"
#include "language/Subtitle.h"

#include "chore/ActingCommandSequence.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreJoints.h"
#include "chore/LipSync.h"
#include "chore/Rule.h"
#include "chore/Style.h"

#include "app/window/EngineRenderPreferences.h"
#include "app/GameEngineState.h"
#include "app/window/GameWindow.h"
#include "app/input/InputMapper.h"
#include "app/LoadingConnection.h"
#include "app/movies/MoviePlayer.h"
#include "app/window/RenderControl.h"
#include "app/window/RenderDeviceConnection.h"
#include "app/preferences/ScriptPreferences.h"

#include "dialog/DialogRuleLinks.h"
#include "dialog/graph/DlgGraphServices.h"
#include "dialog/graph_runtime/DlgIdleGroup.h"
#include "dialog/scripted/DialogResourceServices.h"
#include "dialog/scripted/DialogRuntimeServices.h"
#include "dialog/scripted/DialogUI.h"

#include "navigation/FootSteps.h"
#include "navigation/NavCam.h"
#include "navigation/PathTo.h"
#include "navigation/WalkAnimator.h"
#include "render/textures/TextureConvertQueue.h"

// Gives lower rooms their way into higher ones by assigning a freshly built aggregate to each
// static table, so a field that no initializer names falls back to its default instead of keeping
// an earlier value. Functions are only named here, not run: a lower room reaches them later
// through its own table, without including the higher room's headers. The agent module rows differ
// in that small builder calls run during the fill and wrap one or two functions into a
// description. Designated initializers must follow the order in which the struct declares its
// fields, so a new entry's place is set by that declaration. The cast on PtrModifyRefCount picks
// the form taking a PlaybackController pointer and an int.
void JointWiring::Fill()
{
    // ---- foundation ----

    FoundationJoints::sJoints = FoundationJoints{
        // ScriptLinksWiringTest.AContainerThatGoesLeavesItsScriptValueEmpty
        .ReleaseContainerScriptHolds = &ScriptObject::ReleaseContainerHolds,
        // ScriptLinksWiringTest.AKeyedContainerNamesItsEntriesByTheirKeys
        .ContainerKeyToText = &Meta::KeyToText,
    };

    // ---- meta ----

    MetaJoints::sJoints = MetaJoints{
        // EngineHooksTest.TheLoadingCallRunsWhileAGameIsSaved
        .LoadProgressTick = &ObjCacheMgr::LoadProgressTick,
        // ChoreWiringTest.AGroupFilteredResourceDrivesAValueThatIsNoBone
        .MakeAnimMixer = &MakeAnimMixer,
    };

    // ---- resources ----

    ResourcesJoints::sJoints = ResourcesJoints{
        // EngineHooksTest.TheScriptsSavePrefsWritesThePreferenceFile
        .SavePrefsFiles = &GameEngineState::SaveCurrentPrefsFiles,
        // EngineHooksTest.TheScriptsLoadingCallRunsWhileAResourceLoads
        .IsDeviceCreated = &LoadingConnection::IsDeviceCreated,
        // EngineHooksTest.TheScriptsLoadingCallRunsWhileAResourceLoads
        .RunLoadingCall = &LoadingConnection::RunLoadingCall,
        // ResourceLifetimeScriptsTest.ATableWhoseEntryWasFreedReachesNoOtherEntry
        .ForgetScriptObject = &ScriptObject::ForgetHandleEntry,
        // EngineFixture.ALowMemoryPassReleasesAnIdleMovie
        .ReleaseIdleMovies = &MoviePlayer::ReleaseIdleMovies,
        // TextureConvertMomentsTest.AScriptReadsATextureItConvertedJustBefore
        .FinishPendingWrite = &TextureConvertQueue::FinishForLookup,
    };

    // ---- script ----

    ScriptJoints::sJoints = ScriptJoints{
        // ScriptRestartWiringTest.ThePreferencesNameTheScriptsThatNewStatesRun
        .ReadPreference = &ScriptPreferences::Read,
        // SceneArgumentWiringTest.AScriptNamesASceneByNameByObjectOrByOneOfItsAgents
        .ToScene = &LuaGetScene,
        // AgentScreenScriptFunctions.ScreenPositionsComeThroughTheActiveCamera
        .GetAgentDescription = &GetMetaClassDescription<Agent>,
        // ScriptLinksWiringTest.AnAgentsTableCarriesItsProperties
        .PushAgentProperties = &Agent::PushScriptProperties,
        // ScriptLinksWiringTest.AnEventQueuedForAnAgentReachesTheAgentsFunction
        .GetAgentName = &Agent::GetScriptName,
        // ScriptLinksWiringTest.AThreadWaitingForAControllerWakesWhenTheControllerEnds
        .ModifyControllerRefCount = static_cast<void (*)(PlaybackController*, int)>(&PtrModifyRefCount),
        // ScriptLinksWiringTest.AThreadWaitingForAControllerWakesWhenTheControllerEnds
        .AddControllerEndCallback = &PlaybackController::AddEndCallback,
        // ScriptLinksWiringTest.AThreadWokenFromAWaitIsNotWokenAgainByThatController
        .RemoveControllerEndCallback = &PlaybackController::RemoveEndCallback,
        // WaitsByEndsTest.EveryWaitEndsWithinAFrameOfItsObjectsEnd
        .ControllerAwaitsEnd = &PlaybackController::AwaitsEnd,
        // DialogWiringTest.AStoredItemsRulePlaysTheItemOnTheGameLogicAndActsOnIt
        .AddDialogCallback = &DialogRuntimeServices::AddEndCallback,
        // DialogWiringTest.AThreadWokenFromAWaitForARunIsNotWokenAgainByItsEnd
        .RemoveDialogCallback = &DialogRuntimeServices::RemoveEndCallback,
        // WaitsByEndsTest.EveryWaitEndsWithinAFrameOfItsObjectsEnd
        .IsDialogRunning = &DialogRuntimeServices::IsRunning,
    };

    // ---- scene ----

    SceneJoints::sJoints = SceneJoints{
        // SceneWiringTest.OpeningASceneClosesTheSubtitleSequenceLeftOpen
        .ResetSubtitles = &Subtitle::ResetAll,
        // SceneWiringTest.AClosingSceneFreesTheControllersNobodyHolds
        .PurgeUnreferencedControllers = &PlaybackController::PurgeUnreferenced,
        // EngineFixture.AScenesTimeScaleMarksTheControllersOfThatSceneAlone
        .MarkSceneControllers = &PlaybackController::MarkSceneControllers,
        // SceneWiringTest.RemovingEverySceneEndsTheRunningDialogs
        .ResetDialogs = &DialogRuntimeServices::ResetDialogs,
        // AgentWiringTest.TheBonesOfAnAgentsSkeletonAreFoundByName
        .FindBoneNode = &SkeletonInstance::FindBoneNode,
        // WalkerWiringTest.AWalkerWalksWhereItCameFromAndRestsItsIdleWhileHidden
        .SetWalkAnimatorHidden = &WalkAnimator::SetHiddenForAgent,
        // AgentScreenScriptFunctions.ScreenPositionsComeThroughTheActiveCamera
        .GetCameraScreen = &RenderDevice::GetCameraScreen,
    };

    // The agent modules the rooms above own, one row each, saying what the module is: one that
    // attaches and writes its defaults, one of keys only (a writer), or one whose file the game
    // supplies (an attach).
    AgentModuleTable::sJoints = AgentModuleTable{
        // AgentWiringTest.TheBonesOfAnAgentsSkeletonAreFoundByName
        .SkeletonInstance = AgentModuleDescription::SuppliedByGame(&SkeletonInstance::SetupModule),
        // AgentWiringTest.EachRenderModuleAttachesWhatItDraws
        .Renderable = AgentModuleDescription::Module(&RenderObject_Mesh::SetupAgent, &RenderObject_Mesh::WriteModuleProperties),
        // AgentWiringTest.EachRenderModuleAttachesWhatItDraws
        .Text = AgentModuleDescription::Module(&RenderObject_Text::AttachModule, &RenderObject_Text::WriteModuleDefaults),
        // AgentWiringTest.EachRenderModuleAttachesWhatItDraws
        .Rollover = AgentModuleDescription::Module(&Rollover::AttachModule, &Rollover::WriteModuleDefaults),
        // AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile
        .Cursor = AgentModuleDescription::KeysOnly(&CursorModule::WriteModuleDefaults),
        // AgentWiringTest.EachRenderModuleAttachesWhatItDraws
        .AfterEffect = AgentModuleDescription::Module(&AfterEffect::AttachToAgent, &AfterEffect::WriteDefaultProperties),
        // AgentWiringTest.AStyledAgentTakesTheStyleGuideItsAnimationNames
        .Style = AgentModuleDescription::Module(&Style::SetupAgentModule, &Style::WriteDefaultModuleProps),
        // ChoreLineLipSyncTest.AChoresVoicedLineSpeaksShowsItsSubtitleAndMovesTheSpeakersMouth
        .LipSync = AgentModuleDescription::Module(&LipSync::AttachLipSyncModule, &LipSync::WriteModuleDefaults),
        // AgentWiringTest.AMoviesPlayerHoldsTheChoreThatDroveIt
        .MoviePlayer = AgentModuleDescription::Module(&MoviePlayer::AttachModule, &MoviePlayer::WriteModuleDefaults),
        // AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile
        .DialogChoice = AgentModuleDescription::KeysOnly(&DialogUI::SetupChoiceText),
        // AgentModuleWiringTest.EachModulesDefaultsAreWrittenToItsFile
        .DlgChoicePresentation = AgentModuleDescription::KeysOnly(&DlgGraphServices::WriteDlgChoicePresentationProps),
        // WalkerWiringTest.AnAgentUsesAnotherFromItsWalkRadiiAway
        .PathTo = AgentModuleDescription::Module(&PathTo::SetupAgentModule, &PathTo::WriteModuleProps),
        // StopMotionWiringTest.AStopMotionScenesAgentsMoveAndPoseOnceTheGamesTimeRuns
        .NavCam = AgentModuleDescription::Module(&NavCam::SetupAgentModule, &NavCam::WriteModuleProps),
        // WalkerWiringTest.AFootThatComesDownSoundsAStep
        .FootSteps = AgentModuleDescription::Module(&FootSteps::SetupAgentModule, &FootSteps::WriteDefaultModuleProps),
        // WalkerWiringTest.AWalkerWalksWhereItCameFromAndRestsItsIdleWhileHidden
        .WalkAnimator = AgentModuleDescription::Module(&WalkAnimator::SetupAgentModule, &WalkAnimator::WriteDefaultModuleProps),
    };

    // ---- animation ----

    // Values of an agent with a style go through its style.
    AnimationJoints::sJoints = AnimationJoints{
        // ChoreWiringTest.AStyleGuideValueRoutesItsAnimationThroughTheAgentsStyle
        .HasStyle = &Style::HasStyle,
        // ChoreWiringTest.AStyleGuideValueRoutesItsAnimationThroughTheAgentsStyle
        .AddStyledValue = &Style::AddStyledValue,
        // ChoreWiringTest.AStyleGuideValueRoutesItsAnimationThroughTheAgentsStyle
        .RemoveStyledController = &Style::RemoveStyledController,
        // WalkerWiringTest.AWalkerIsPlacedInAStopMotionSceneBeforeTheGamesTimeRuns
        .HasWalkForwardAnimation = &WalkAnimator::AgentHasForwardAnimation,
        // MeshAnimationWiringTest.AnAgentsAnimationPaintsItsMeshUntilItsControllerGoes
        .HasMesh = &RenderObject_Mesh::AgentHasMesh,
        // MeshAnimationWiringTest.AnAgentsAnimationPaintsItsMeshUntilItsControllerGoes
        .AddMeshValue = &RenderObject_Mesh::AddAgentAnimatedValue,
        // MeshAnimationWiringTest.AnAgentsAnimationPaintsItsMeshUntilItsControllerGoes
        .UpdateMeshValues = &RenderObject_Mesh::UpdateAgentAnimatedValues,
        // MeshAnimationWiringTest.AnAgentsAnimationPaintsItsMeshUntilItsControllerGoes
        .RemoveMeshController = &RenderObject_Mesh::RemoveAgentController,
    };

    // ---- render ----

    RenderJoints::sJoints = RenderJoints{
        // RenderScriptFunctionsTest.SettingsReachThePreferences
        .GetPreferences = &EngineRenderPreferences::GetPreferences,
        // EngineRenderDeviceTest.AGamesSplashScreenIsShownOnTheThirdFrame
        .ShowSystemCursor = &GameWindow::ShowGameWindowSystemCursor,
        // CursorScriptFunctions.TheRollOverFollowsTheMouseOverTheAgents
        .GetMouseClientPos = &GameWindow::GetCurrentMouseClientPos,
        // CursorScriptFunctions.TheRollOverFollowsTheMouseOverTheAgents
        .GetAgentAtScreenPos = &GameWindow::GetAgentAtCurrentScreenPos,
        // CursorScriptFunctions.TheRollOverFollowsTheMouseOverTheAgents
        .ForgetInputRolloverAgent = &InputMapper::ForgetRolloverAgent,
        // DialogTextWiring.ATextShowsTheLineItsDialogFileNames
        .LookUpDialogText = &DialogResourceServices::LookUpText,
    };

    // ---- language ----

    LanguageJoints::sJoints = LanguageJoints{
        // LanguageWiringTest.ALinesMarkupSortsItsCommandsByTheirChannel
        .ParseActingCommandChannel = &ActingCommandSequence::ParseChannel,
        // DlgGraphWiringTest.AGraphsTextExportShowsItsChoicesLinesAndItsDatabaseNamesIt
        .SetLocalizationOpen = &GameEngineState::SetLocalizationOpen,
        // LocalizationScriptsTest.OpeningALocalizationShowsItsFolderAtOnce
        .ApplyOpenLocalizations = &GameEngineState::ApplyOpenLocalizations,
        // LanguageWiringTest.ASilentLineLastsAsLongAsItsCommandSays
        .ParseActingLineLength = &ActingCommandSequence::ParseSilentLineLength,
        // dialog:TimedTextTest.TheManagerFindsRunsAndTellsLinesWhoseChoreARunMakes
        .GetCurrentDialogInstanceID = &DialogRuntimeServices::GetCurrentDialogInstanceID,
        // dialog:TimedTextTest.TheManagerFindsRunsAndTellsLinesWhoseChoreARunMakes
        .GetDialogInstanceFlagByte = &DialogRuntimeServices::GetDialogInstanceFlagByte,
        // DlgGraphWiringTest.ALineOfAGraphOnDiskShowsItsText
        .GetGraphLanguageDB = &DlgGraphServices::GraphLanguageDB,
        // DlgGraphWiringTest.AGraphsTextExportShowsItsChoicesLinesAndItsDatabaseNamesIt
        .GetOwnerDlgName = &DlgGraphServices::OwnerDlgName,
    };

    // ---- chore ----

    ChoreJoints::sJoints = ChoreJoints{
        // AgentWiringTest.AMoviesPlayerHoldsTheChoreThatDroveIt
        .SetMovieController = &MoviePlayer::SetMovieController,
        // WalkerWiringTest.AChoreThatPutsTheWalkerSomewhereIsNoStep
        .SkipNextWalk = &WalkAnimator::SkipNextMoveForAgent,
        // ChoreWiringTest.AChoreThatAsksResetsTheNavigationCamerasWhenItEnds
        .ResetNavCams = &NavCam::ResetAll,
        // ChoreLogicWiringTest.AStyleIdleStartedDuringADialogEndsWithIt
        .GetActiveDialogID = &DialogRuntimeServices::GetActiveDialogID,
        // ChoreLogicWiringTest.ARuleSetTestsAndChangesTheGamesLogic
        .GetGameLogic = &DialogRuleLinks::CurrentGameLogic,
        // ChoreLogicWiringTest.ADialogsIdleNodePlaysIntoTheRunsIdleGroup
        // Idle nodes play into the runtime's own kind of idle group.
        .MakeIdleGroup = &MakeDlgIdleGroup,
    };
}
