/*
 * Connects the engine's start-up, shutdown, frame, script, render, window and walk animator calls
 * to the subsystems that carry them out. Each table is a single shared object behind its Get();
 * ResetEngineSeams empties the tables one by one and hands each to its Reset function, which
 * stores functions in the slots. The engine's loop then calls through the slots, so the work
 * happens at the call and not while the tables are filled. Slots for the dialog system and the
 * game logic properties stay empty here, and whatever fills them has to run after
 * ResetEngineSeams. The catalog at the end pairs every slot with the name of a test.
 */
#include "app/EngineSeams.h"

#include "foundation/SeamCatalog.h"

#include "animation/AnimationManager.h"
#include "animation/Mover.h"
#include "animation/PlaybackController.h"
#include "animation/SkeletonInstance.h"
#include "app/CommandBuilder.h"
#include "app/GameController.h"
#include "app/GameEngine.h"
#include "app/GameEngineCommand.h"
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "app/KZGMail.h"
#include "app/MoviePlayer.h"
#include "app/NoteCategory.h"
#include "app/PendingSystemMessages.h"
#include "app/PlatformInputMapper.h"
#include "app/RenderControl.h"
#include "app/RenderDeviceConnection.h"
#include "app/SceneRenderLoop.h"
#include "app/ScriptFrame.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreInst.h"
#include "chore/ChorePerformContext.h"
#include "chore/LipSync.h"
#include "chore/PaletteClassStatus.h"
#include "chore/Style.h"
#include "language/LanguageDatabase.h"
#include "meta/MetaTypeRegistration.h"
#include "navigation/FootSteps.h"
#include "navigation/NavCam.h"
#include "navigation/PathTo.h"
#include "navigation/Physics.h"
#include "navigation/WalkAnimator.h"
#include "render/aftereffects/AfterEffect.h"
#include "render/device/DeviceTypeDescriptions.h"
#include "render/device/RenderDevice.h"
#include "render/effects/MeshAlphaBuffers.h"
#include "render/effects/ZarnEffect.h"
#include "render/mesh/D3DMesh.h"
#include "render/shaders/D3DShader.h"
#include "render/text/RenderObject_Text.h"
#include "resources/HandleObjectInfo.h"
#include "resources/KZArchive.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Cursor.h"
#include "scene/NodePool.h"
#include "scene/Rollover.h"
#include "resources/SaveGame.h"
#include "scene/Scene.h"
#include "scene/SceneScriptArguments.h"
#include "scene/SceneSeams.h"
#include "scene/Selectable.h"
#include "scene/Trigger.h"
#include "sound/Sound.h"
#include "sound/SoundSeams.h"
#include "sound/SoundSystem.h"

namespace {

// "Window Size" through the device, which stores it and resizes its back buffer at the next
// present, leaving the window at the size it was given; without a device only the preference
// changes.
void SetWindowSizeThroughDevice(int32_t width, int32_t height)
{
    // The two branches exclude each other: with a device the preference is not written here, since
    // the device takes charge of the size. A resize to 1280 by 720 reaches TakeWindowSize as the
    // vector (1280.0, 720.0).
    if (RenderDevice::GetDevice() != nullptr) {
        RenderDevice::TakeWindowSize(Vector2(float(width), float(height)));
    } else if (PreferenceSet* prefs = GameEngine::GetPrefs()) {
        // Without a device and without preferences the new size is dropped.
        prefs->SetValue("Window Size", PrefVector2{float(width), float(height)});
    }
}

// The shader script functions reach a mesh object's alpha buffers through these entries.
void InstallMeshAlphaBuffers()
{
    // The entries are lambdas without captures that take the mesh object as an argument, so the
    // table holds no mesh and does not depend on any mesh's lifetime.
    MeshAlphaBuffers& buffers = MeshAlphaBuffers::Get();
    // Turns the buffer pointer into a plain yes or no, so callers of this entry never handle the
    // buffer itself.
    buffers.HasCurrentAlphaBuffer = [](RenderObject_Mesh& object) { return object.GetCurrentAlphaBuffer() != nullptr; };
    buffers.CreateAlphaBuffers = [](RenderObject_Mesh& object) { object.CreateAlphaBuffers(); };
    buffers.GetAverageAlpha = [](RenderObject_Mesh& object) { return object.GetAverageAlpha(); };
    buffers.AdjustAlphaAroundPoint = [](RenderObject_Mesh& object, const Vector3& point, float radius,
                                        float amount) { object.AdjustAlphaAroundPoint(point, radius, amount); };
}

// A chore resource animating a movie's keys hands the agent's movie player its controller; the
// group filter follows the engine's preference.
void InstallChoreAgentSeams()
{
    // Filled as a local first and handed over in one call at the end, so the chore agents receive
    // the three entries together.
    ChoreAgentInst::Seams seams;
    seams.mSetMovieController = [](Agent& agent, PlaybackController* controller) {
        // Gives null both for an agent without a node and for a node that yields no movie player;
        // the two cases are treated alike below.
        MoviePlayer* player = agent.mpNode ? agent.mpNode->GetObject<MoviePlayer>(Symbol(), false) : nullptr;
        if (player == nullptr)
            return false;
        // The controller arrives as a raw pointer and is wrapped in a Ptr for the player. The true
        // that follows tells the caller that a player took it; false means nobody did.
        player->SetController(Ptr<PlaybackController>(controller));
        return true;
    };
    // Stores the function and not its present result, so a preference changed later is seen at the
    // next query without installing again.
    seams.mGroupFilterIncludesNonSkeleton = &GameEngine::GetChoreAgentGroupFilter;
    seams.mSkipNextWalk = [](Agent& agent) {
        // An agent without a walk animator has no walk to skip, and the request is ignored without
        // a report.
        if (WalkAnimator* walker = WalkAnimator::GetForAgent(agent))
            walker->SkipNextMove();
    };
    ChoreAgentInst::InstallSeams(seams);
}

// Fills twelve of the seventeen start-up slots. AttachDialogPrefCallbacks, InitRuntimeDialogLogic,
// LoadRuntimeGameLogicProps, LoadDialogElementDefaults and DlgManagerInitialize are left empty for
// other installs. The body is nothing but assignments, so calling it starts no subsystem; the
// order of the real work is set by the code that calls the slots.
void ResetStartup(StartupSeams& s)
{
    // Does far more than its name says: besides the pool it installs the hooks through which the
    // scene, animation, chore and navigation modules reach each other. A test that replaces this
    // slot therefore loses those hooks along with the pool. The work is repeated whenever the slot
    // is called, so an install added here must stand being run again on a later start.
    s.CreateNodePool = [] {
        NodePool::Create();
        AgentModules::InstallSceneModules();
        Rollover::SetInputAgentReset(&InputMapper::ForgetRolloverAgent);
        // Sets a single entry of the shared SceneSeams table and leaves the rest as they are; two
        // more entries of the same table are set at the end of this function.
        SceneSeams::Get().RequestFrameSkip = RequestFrameSkip;
        Agent::InstallScriptLinks();
        Scene::InstallAgentSeams();
        Scene::InstallReferenceSeams();
        PlaybackController::InstallScriptLinks();
        SkeletonInstance::InstallModuleSeams();
        MoviePlayer::InstallModuleSeams();
        LipSync::InstallModuleSeams();
        WalkAnimator::InstallModuleSeams();
        FootSteps::InstallModuleSeams();
        PathTo::InstallModuleSeams();
        // Hands over the clock function instead of a time, so lip sync reads the current frame's
        // time whenever it asks.
        LipSync::InstallFrameClock(&GameEngine::GetFrameTime);
        Style::InstallModuleSeams();
        AfterEffect::InstallModuleSeams();
        RenderObject_Text::InstallModuleSeams();
        NavCam::InstallModuleSeams();
        // Before any movement's state, so that it runs after them all in every frame.
        Physics::Initialize();
        // Lets chores reset the navigation cameras through a stored function, with no direct call
        // from chore code to NavCam.
        ChoreInst::InstallNavCamReset(&NavCam::ResetAll);
        InstallMeshAlphaBuffers();
        // Gives the object cache something to call when memory runs low: movies that stand idle
        // are let go.
        ObjCacheMgr::SetLowMemoryHook(&MoviePlayer::ReleaseIdleMovies);
        // The skeleton instances and the movers below are given the same HasNoTimeYet test, so the
        // two agree on whether the game's time has begun to run. Changing the source for one and
        // not for the other would break that agreement.
        SkeletonInstance::InstallFrameClock(&GameEngine::GetFrameNumber, &GameEngine::HasNoTimeYet);
        Mover::InstallFirstFrameSource(&GameEngine::HasNoTimeYet);
        InstallChoreAgentSeams();
        ChorePerformContext::Install();
        // The same function also fills ShutdownSeams::PurgeUnreferencedControllers, so a purge
        // asked for by a scene and the one at shutdown follow the same rules.
        SceneSeams::Get().PurgeUnreferencedControllers = &PlaybackController::PurgeUnreferenced;
        SceneSeams::Get().MarkSceneControllers = &PlaybackController::MarkSceneControllers;
    };
    // Two registrations share this slot, the general types first and the device's descriptions
    // after them; replacing the slot drops both.
    s.InitializeTypes = [] {
        Meta::InitializeTypes();
        RenderDevice::RegisterDeviceTypeDescriptions();
    };
    s.InitDirectInput = InitDirectInput;
    s.CreateDefaultPlatformInputMapper = PlatformInputMapper::CreateDefault;
    // The lambda pins the call to the slot's form, one pack path in and nothing returned.
    s.InitGlobalArchives = [](const String& packPath) { InitGlobalArchives(packPath); };
    s.LoadAgentModuleDefaults = AgentModules::InitModuleProps;
    s.RegisterStartupCommands = RegisterStartupCommands;
    // Starting the driver and making the device are separate slots because the game window comes
    // between them: the driver starts before a window exists, while CreateDevice is passed the
    // window. Both report failure as false, which ends the start-up.
    s.StartRenderDriver = RenderDeviceConnection::StartDriver;
    s.CreateRenderDevice = RenderDeviceConnection::CreateDevice;
    // Sounds fall silent in slow time, which the engine's clock keeps.
    s.InitializeAudio = [] {
        // Set when the slot runs, not while the tables are filled. SoundSeams::Install comes at
        // the end of ResetEngineSeams, so this assignment lands after it, and the time scale is in
        // place before the audio starts.
        SoundSeams::Get().GetGlobalTimeScale = &GameEngine::GetTimeScale;
        // The result must be passed on, because false here is fatal to the start-up.
        return InitializeAudio();
    };
    s.ScriptManagerInitialize = ScriptFrame::Initialize;
    s.SetGameLangDB = &LanguageDatabase::SetGameLangDB;
}

// Fills seventeen of the twenty shutdown slots; ClearAllDialogs, ShutdownDialogs and
// ReleaseRuntimeGameLogicProps are left for other installs. The order of these assignments says
// nothing about the order of the calls, so moving a line here does not move a step of the
// shutdown.
void ResetShutdown(ShutdownSeams& s)
{
    s.ReleaseActingPaletteRuntime = &ActingPaletteClass::ClearAllStatuses;
    // Requests left by this run must not open scenes in the next.
    s.RemoveAllScenes = [] {
        // Removal goes before the clearing, so a request made while the scenes are being taken
        // down is dropped as well.
        Scene::RemoveAll();
        Scene::ClearRequests();
    };
    s.ReleaseGameLangDB = &LanguageDatabase::ReleaseGameLangDB;
    s.ReleaseTextureHandles = [] {
        // What this slot lets go of is the cursor's hold on its resources; the window's own cursor
        // is then switched on again, so that the pointer is not left hidden once the game's cursor
        // is gone.
        Cursor::Shutdown();
        GameWindow::SetCursorEnabled(true);
    };
    s.KillAllPlaybackControllers = &PlaybackController::KillAll;
    s.PurgeUnreferencedControllers = &PlaybackController::PurgeUnreferenced;
    s.ReleaseAgentModuleDefaults = AgentModules::ReleaseModuleProps;
    s.DeleteNotesAndMail = [] {
        // Note categories are cleared whether or not there is a mail object; the mail steps run
        // when one exists. The mail object itself stays, and its contacts and authored emails are
        // emptied.
        ClearNoteCategories();
        if (KZGMail* mail = KZGMail::Get()) {
            mail->ClearContacts();
            mail->ClearAuthoredEmails();
        }
    };
    s.DestroyNodePool = NodePool::Destroy;
    s.DeactivateAllInputMappers = InputMapper::DeactivateAll;
    s.ReleaseGlobalArchives = [] { ReleaseGlobalArchives(); };
    s.ClearSaveGameState = &SaveGame::Shutdown;
    s.PurgeObjectCache = [] {
        if (ObjCacheMgr* cache = ObjCacheMgr::Get()) {
            // The marks have to go first, since they are what keeps a resource from being purged.
            // With the two calls swapped, marked resources would outlive the purge.
            cache->ClearNonPurgableFlags();
            cache->PurgeAll();
        }
        // Stands outside the null check, so the loaded scenes are released even when there is no
        // object cache.
        Scene::ReleaseAllLoaded();
    };
    s.ScriptManagerShutdown = [] {
        // Physics is started by the CreateNodePool slot but stopped here, just before the scripts.
        // A test that replaces this slot has to stop Physics itself, and moving either call to
        // another slot changes how long it lives compared with the node pool.
        Physics::Shutdown();
        ScriptFrame::Shutdown();
    };
    s.DeleteStartupCommands = DeleteStartupCommands;
    s.ReleaseRenderDevice = RenderDeviceConnection::ReleaseDevice;
    s.ShutdownAudio = ShutdownAudio;
}

// Fills every frame slot but UpdateDialogManager. The frame order is the one in which FrameSeams
// declares its slots, not the order below: UpdateMovers is assigned before UpdateNavCams here, for
// example, yet the nav cams come first in the frame.
void ResetFrame(FrameSeams& s)
{
    s.ShowSplashScreens = RenderDevice::ShowSplashScreens;
    s.UpdateTriggers = Trigger::UpdateAll;
    s.ManageMemory = [] {
        // A frame may run while no cache exists; the memory pass is then skipped.
        if (ObjCacheMgr* cache = ObjCacheMgr::Get())
            cache->ManageMemory();
    };
    s.FreeReleasedEntries = [] { HandleObjectInfo::FreeUnreferencedEntries(); };
    // The slot takes no arguments, so the frame time is read from the engine inside the lambda,
    // anew at each call. Reading it while the table is filled would freeze one value for the whole
    // run.
    s.UpdateAudio = [] { UpdateAudio(GameEngine::GetFrameTime()); };
    s.DispatchPendingSystemMessages = [] { PendingSystemMessages::Get().RunAll(); };
    s.UpdateInputMappers = InputMapper::ProcessFrame;
    // In the frame a waiting restore comes after the scene update and before the dialogs and
    // chores, so those already work on the restored state.
    s.ProcessPendingRestore = [] { SaveGame::ProcessPendingRestore(); };
    s.UpdateScenes = Scene::UpdateAll;
    s.UpdateMoviePlayers = MoviePlayer::UpdateAll;
    s.PrepareVisibleScenes = Scene::PrepareVisibleScenes;
    // Receives two times from the caller, the frame time and the raw frame time, while the movers
    // and walk animators receive the frame time alone.
    s.UpdatePlaybackControllers = &PlaybackController::UpdateAll;
    // The mask comes from whoever calls the slot and is passed through unchanged.
    s.UpdateAnimationManagers = AnimationManager::UpdateAll;
    s.UpdateChoreInstances = &ChoreInst::UpdateAll;
    s.UpdateMovers = &Mover::UpdateAll;
    s.UpdateNavCams = &NavCam::UpdateAll;
    s.UpdateWalkAnimators = &WalkAnimator::UpdateAll;
}

// Fills all five script slots. Starting and stopping the same ScriptFrame belong to other tables,
// in ScriptManagerInitialize and ScriptManagerShutdown, so these entries are meant for the time
// between those two calls.
void ResetScript(ScriptSeams& s)
{
    s.QueueScript = ScriptFrame::QueueScript;
    s.Update = ScriptFrame::Update;
    s.IsFunctionDefined = ScriptFrame::IsFunctionDefined;
    s.CallFunction = ScriptFrame::CallFunction;
    // The index is a position on the Lua stack of the given state. The result is a Ptr, which is
    // empty when the argument names no agent.
    s.LuaGetAgent = &LuaGetAgent;
}

// Fills all eleven render slots from three places: RenderDevice for clearing and for scene begin
// and end, SceneRenderLoop for drawing the scene lists, and RenderDeviceConnection for presenting.
void ResetRender(RenderSeams& s)
{
    s.ClearFrame = RenderDevice::ClearTargetAndDepth;
    s.UsesNewRenderingSystem = RenderDevice::UseNewRenderingSystem;
    s.RenderSceneList = SceneRenderLoop::RenderSceneList;
    s.RenderSceneListWithAfterEffects = SceneRenderLoop::RenderSceneListWithAfterEffects;
    s.BeginScene = RenderDevice::BeginScene;
    s.EndScene = RenderDevice::EndScene;
    s.ClearDepth = RenderDevice::ClearDepth;
    // The slot carries a colour alone, so the first argument of the device's function is fixed to
    // false here, and a caller of the slot cannot change it.
    s.ClearTarget = [](const Color& colour) { RenderDevice::ClearTarget(false, colour); };
    s.ClearLetterbox = RenderDevice::ClearWidescreenBars;
    s.GetMultisampleLevel = RenderDevice::GetAntialiasLevel;
    // Presenting goes through the connection and not straight to RenderDevice as the clears do;
    // its function takes care of the frame's pace too.
    s.Present = RenderDeviceConnection::PresentAndPace;
}

// Fills all eight window slots. The three agent lookups belong together: a picked agent reaches
// input events and the roll-over as a weak reference, which needs GetAgentWeakPointer as well.
void ResetWindow(WindowSeams& s)
{
    s.PickAgentAtScreenPos = [](int32_t x, int32_t y, bool gameOnly) -> Agent* {
        Selectable* picked = Selectable::Pick(x, y, gameOnly);
        // No selectable under the point gives a null agent, so callers have to test the result.
        return picked != nullptr ? picked->GetAgent() : nullptr;
    };
    // The agent's first selectable in the list; an agent without one is never under the cursor.
    s.IsAgentAtScreenPos = [](Agent* agent, int32_t x, int32_t y) {
        using List = Selectable::SelectableList;
        for (Selectable* sel = Selectable::GetSelectableList().GetHead(); sel != nullptr; sel = List::Next(sel)) {
            // The first match settles the answer and the walk stops there. If the list holds
            // selectables of agents A, B and B, a question about B hit-tests the second entry and
            // returns that result, even if the third would have been hit.
            if (sel->GetAgent() == agent)
                return sel->HitTest(x, y);
        }
        return false;
    };
    // The conversion from Agent to its base WeakPointerID happens in this return. It needs the
    // full definition of Agent, because the compiler may have to adjust the address; a cast made
    // where Agent is just a declared name could not do so. Null stays null.
    s.GetAgentWeakPointer = [](Agent* agent) -> WeakPointerID* { return agent; };
    s.PauseAllSounds = &Sound::PauseAllSounds;
    s.SetAudioMuted = [](bool muted) { SetAudioMuted(muted); };
    // Tells every tree that the time it runs on may have jumped.
    s.MarkTopControllers = [] {
        using List = PlaybackController::List;
        // Walks all controllers, not just the top ones, and climbs from each to its top. A top
        // controller with two children is thus reached three times, and setting the same flag
        // again changes nothing.
        for (PlaybackController* c = PlaybackController::GetList().GetHead(); c != nullptr; c = List::Next(c))
            c->GetTopController()->mFlags.Set(PlaybackController::eTimeSet);
    };
    // The device changes mode at its next present (asking again once the key's callback runs
    // changes nothing); without a device the window itself changes styles.
    s.ToggleWindowed = [](bool windowed) {
        // With neither a device nor a current window the request is dropped.
        if (RenderDevice::GetDevice() != nullptr)
            RenderDevice::OnWindowedChanged(windowed);
        else if (GameWindow* window = GameWindow::GetCurrent())
            window->GetSystemWindow().SetStyle(windowed ? platform::WindowStyle::Windowed
                                                        : platform::WindowStyle::FullScreen);
    };
    s.SetWindowSize = SetWindowSizeThroughDevice;
}

// Fills all four slots. Agents without a walk animator or a skeleton instance are an ordinary
// case: the lookups answer with false or null, so a script function can be called on any agent.
void ResetWalkAnimator(WalkAnimatorSeams& s)
{
    s.UseCurrentPriorities = &WalkAnimator::UseCurrentPriorities;
    s.SetPrevPos = [](Agent& agent, const Vector3& position) {
        WalkAnimator* walker = WalkAnimator::GetForAgent(agent);
        if (walker != nullptr)
            walker->mPrevPos = position;
        // Tells the caller whether there was a walk animator to take the position; on false
        // nothing was changed.
        return walker != nullptr;
    };
    s.GetIdleController = [](Agent& agent) -> PlaybackController* {
        WalkAnimator* walker = WalkAnimator::GetForAgent(agent);
        // Null has two meanings here: the agent has no walk animator, or its animator holds no
        // idle controller at the moment. The raw pointer comes out of the animator's own Ptr, so a
        // caller that keeps it longer needs a reference of its own.
        return walker != nullptr ? walker->mpIdleController.Get() : nullptr;
    };
    // The debug model switch: the agent's mesh key, and its skeleton instance rebuilt on the new
    // skeleton; nothing without a skeleton instance.
    s.SwitchModel = [](Agent& agent, const char* mesh, const char* skeleton) {
        SkeletonInstance* instance =
            agent.mpNode ? agent.mpNode->GetObject<SkeletonInstance>(Symbol(), false) : nullptr;
        PropertySet* props = agent.GetRuntimeProps();
        // Both parts are checked before anything is written, so a refusal leaves the agent's mesh
        // key and skeleton as they were.
        if (instance == nullptr || props == nullptr)
            return false;
        // The mesh key is set before the skeleton is rebuilt, so the rebuild already finds the
        // agent with its new mesh. The true at the end says that the agent had both parts, not
        // that the named resources could be loaded.
        props->SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>(String(mesh)));
        instance->ResetHomogenousInfo(Handle<Skeleton>(String(skeleton)));
        return true;
    };
}

// Each table starts empty and is filled only by the install path (ResetEngineSeams).
template <class T>
T& Instance()
{
    // One object for each table type, built at the first call. Get() therefore works even while
    // the globals of other source files are still being constructed, and later calls return the
    // same table.
    static T seams;
    return seams;
}

}  // namespace

// Each Get() returns a reference that can be written to, so an entry replaced through it is in
// force for every later caller until the next ResetEngineSeams.
StartupSeams& StartupSeams::Get() { return Instance<StartupSeams>(); }
ShutdownSeams& ShutdownSeams::Get() { return Instance<ShutdownSeams>(); }
FrameSeams& FrameSeams::Get() { return Instance<FrameSeams>(); }
ScriptSeams& ScriptSeams::Get() { return Instance<ScriptSeams>(); }
RenderSeams& RenderSeams::Get() { return Instance<RenderSeams>(); }
WindowSeams& WindowSeams::Get() { return Instance<WindowSeams>(); }
WalkAnimatorSeams& WalkAnimatorSeams::Get() { return Instance<WalkAnimatorSeams>(); }

// Discards whatever the tables held, including entries that tests or dialog installs put there, so
// those have to be set again after each call.
void ResetEngineSeams()
{
    // Emptied first: the dialogs' installs fill entries of these tables after this.
    ResetStartup(StartupSeams::Get() = StartupSeams{});
    // The assignment yields the shared table itself and not the temporary, so the Reset function
    // writes into the object that Get() returns. A slot it doesn't assign is left empty, with
    // nothing carried over from an earlier fill.
    ResetShutdown(ShutdownSeams::Get() = ShutdownSeams{});
    ResetFrame(FrameSeams::Get() = FrameSeams{});
    ResetScript(ScriptSeams::Get() = ScriptSeams{});
    ResetRender(RenderSeams::Get() = RenderSeams{});
    ResetWindow(WindowSeams::Get() = WindowSeams{});
    ResetWalkAnimator(WalkAnimatorSeams::Get() = WalkAnimatorSeams{});
    ResetCommandSeams();
    SoundSeams::Install();
}

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(StartupSeams, StartupSeams::Get());
// The catalog lines follow the order in which each struct declares its slots, which makes the two
// easy to compare. A new slot needs its field in the struct, a function from a Reset function or
// another install, and a line here.
ZARN_SEAM_SLOT(StartupSeams, CreateNodePool, "ChoreWiringTest.AStyleGuideValueRoutesItsAnimationThroughTheAgentsStyle");
ZARN_SEAM_SLOT(StartupSeams, InitializeTypes, "ChoreLineLipSyncTest.AChoresVoicedLineSpeaksShowsItsSubtitleAndMovesTheSpeakersMouth");
ZARN_SEAM_SLOT(StartupSeams, InitDirectInput, "ControllerEvents.EachChangeOfTheControllerQueuesItsEvents");
ZARN_SEAM_SLOT(StartupSeams, CreateDefaultPlatformInputMapper, "ControllerEvents.EachChangeOfTheControllerQueuesItsEvents");
ZARN_SEAM_SLOT(StartupSeams, InitGlobalArchives, "EngineFixture.FirstStartMountsTheFoldersInOrderAndCreatesThePreferenceFile");
ZARN_SEAM_SLOT(StartupSeams, LoadAgentModuleDefaults, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
// Listed here because the table is held here, although its function comes from elsewhere; the same
// goes for the other slots that the Reset functions leave empty.
ZARN_SEAM_SLOT(StartupSeams, AttachDialogPrefCallbacks, "DialogStartupWiringTest.ADialogPreferenceChangedWhileTheGameRunsReachesTheDialogs");
ZARN_SEAM_SLOT(StartupSeams, InitRuntimeDialogLogic, "DialogStartupWiringTest.TheRuntimeDialogStateIsThereBeforeAnyDialogRuns");
ZARN_SEAM_SLOT(StartupSeams, RegisterStartupCommands, "StartupCommandsEngineTest.AFailedCommandShowsItsTextInACommandLineErrorBoxAndNoWindow");
ZARN_SEAM_SLOT(StartupSeams, LoadRuntimeGameLogicProps, "ChoreLogicWiringTest.ARuleSetTestsAndChangesTheGamesLogic");
ZARN_SEAM_SLOT(StartupSeams, LoadDialogElementDefaults, "DialogStartupWiringTest.AnItemsStateStartsFromTheItemDefaults");
ZARN_SEAM_SLOT(StartupSeams, StartRenderDriver, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
ZARN_SEAM_SLOT(StartupSeams, CreateRenderDevice, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
ZARN_SEAM_SLOT(StartupSeams, InitializeAudio, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
ZARN_SEAM_SLOT(StartupSeams, ScriptManagerInitialize, "AgentScreenScriptFunctions.PicksPassOverAgentsThatAreNotGameSelectable");
ZARN_SEAM_SLOT(StartupSeams, DlgManagerInitialize, "DlgGraphWiringTest.AChoiceThatAsksForALineFurtherOnIsOfferedOnlyWhenOneFollows");
ZARN_SEAM_SLOT(StartupSeams, SetGameLangDB, "EngineFixture.TheInstalledLanguageDecidesSubtitlesAndTheLanguageDatabase");

ZARN_SEAM_TABLE(ShutdownSeams, ShutdownSeams::Get());
ZARN_SEAM_SLOT(ShutdownSeams, RemoveAllScenes, "DialogWiringTest.LoadingASavedGameTakesDownTheLinesThatWereShowing");
ZARN_SEAM_SLOT(ShutdownSeams, ReleaseGameLangDB, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
ZARN_SEAM_SLOT(ShutdownSeams, DeactivateAllInputMappers, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
ZARN_SEAM_SLOT(ShutdownSeams, KillAllPlaybackControllers, "ControllerSeams.TheFrameWindowAndShutdownReachTheControllers");
ZARN_SEAM_SLOT(ShutdownSeams, ReleaseTextureHandles, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
ZARN_SEAM_SLOT(ShutdownSeams, DeleteStartupCommands, "StartupCommandsEngineTest.EveryStartUpRegistersTheCommandsOnceAndEveryShutdownDeletesThem");
ZARN_SEAM_SLOT(ShutdownSeams, ClearAllDialogs, "DialogWiringTest.LoadingASavedGameEndsTheRunningDialogsWithoutWakingTheScriptsThatWaited");
ZARN_SEAM_SLOT(ShutdownSeams, ScriptManagerShutdown, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
ZARN_SEAM_SLOT(ShutdownSeams, ReleaseActingPaletteRuntime, "RestartWiringTest.TheNextRunStartsWithoutTheFirstRunsDialogsIdlesAndGlobalArchives");
ZARN_SEAM_SLOT(ShutdownSeams, ShutdownDialogs, "RestartWiringTest.TheNextRunStartsWithoutTheFirstRunsDialogsIdlesAndGlobalArchives");
ZARN_SEAM_SLOT(ShutdownSeams, ReleaseRuntimeGameLogicProps, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
ZARN_SEAM_SLOT(ShutdownSeams, PurgeUnreferencedControllers, "ControllerSeams.TheFrameWindowAndShutdownReachTheControllers");
ZARN_SEAM_SLOT(ShutdownSeams, ReleaseAgentModuleDefaults, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
ZARN_SEAM_SLOT(ShutdownSeams, ClearSaveGameState, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
ZARN_SEAM_SLOT(ShutdownSeams, PurgeObjectCache, "SceneCycleShutdownTest.ScenesThatReferenceEachOtherGoBeforeTheirNodes");
ZARN_SEAM_SLOT(ShutdownSeams, ReleaseRenderDevice, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
ZARN_SEAM_SLOT(ShutdownSeams, ShutdownAudio, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
ZARN_SEAM_SLOT(ShutdownSeams, DestroyNodePool, "EngineFixture.AShutdownLetsGoOfWhatTheRunHeld");
ZARN_SEAM_SLOT(ShutdownSeams, DeleteNotesAndMail, "EngineFixture.NoteEntriesAreSignedByThePreferencesAndCategoriesEndWithTheEngine");
ZARN_SEAM_SLOT(ShutdownSeams, ReleaseGlobalArchives, "RestartWiringTest.TheNextRunStartsWithoutTheFirstRunsDialogsIdlesAndGlobalArchives");

ZARN_SEAM_TABLE(FrameSeams, FrameSeams::Get());
ZARN_SEAM_SLOT(FrameSeams, ShowSplashScreens, "EngineRenderDeviceTest.AGamesSplashScreenIsShownOnTheThirdFrame");
ZARN_SEAM_SLOT(FrameSeams, DispatchPendingSystemMessages, "SystemMessages.TheFrameRunsTheQueueOfTheRun");
ZARN_SEAM_SLOT(FrameSeams, ManageMemory, "EngineFixture.EachFrameMakesTheMemoryPass");
ZARN_SEAM_SLOT(FrameSeams, FreeReleasedEntries, "FrameWiringTest.ANameNoHandleHoldsIsForgottenAtTheNextFrame");
ZARN_SEAM_SLOT(FrameSeams, UpdatePlaybackControllers, "AgentWiringTest.AMoviesPlayerHoldsTheChoreThatDroveIt");
ZARN_SEAM_SLOT(FrameSeams, UpdateAudio, "ChoreLineLipSyncTest.AChoresVoicedLineSpeaksShowsItsSubtitleAndMovesTheSpeakersMouth");
ZARN_SEAM_SLOT(FrameSeams, UpdateInputMappers, "ScriptLinksWiringTest.AnEventQueuedForAnAgentReachesTheAgentsFunction");
ZARN_SEAM_SLOT(FrameSeams, UpdateScenes, "AgentWiringTest.AMoviesPlayerHoldsTheChoreThatDroveIt");
ZARN_SEAM_SLOT(FrameSeams, ProcessPendingRestore, "DialogWiringTest.LoadingASavedGameTakesDownTheLinesThatWereShowing");
// The one frame slot that ResetFrame does not fill.
ZARN_SEAM_SLOT(FrameSeams, UpdateDialogManager, "ChoreLogicWiringTest.AStyleIdleStartedDuringADialogEndsWithIt");
ZARN_SEAM_SLOT(FrameSeams, UpdateChoreInstances, "FrameWiringTest.AChoresControlValuesDriveItsResourceWhileItPlays");
ZARN_SEAM_SLOT(FrameSeams, UpdateAnimationManagers, "ChoreLineLipSyncTest.AChoresVoicedLineSpeaksShowsItsSubtitleAndMovesTheSpeakersMouth");
ZARN_SEAM_SLOT(FrameSeams, UpdateNavCams, "StopMotionWiringTest.AStopMotionScenesAgentsMoveAndPoseOnceTheGamesTimeRuns");
ZARN_SEAM_SLOT(FrameSeams, UpdateMovers, "StopMotionWiringTest.AStopMotionScenesAgentsMoveAndPoseOnceTheGamesTimeRuns");
ZARN_SEAM_SLOT(FrameSeams, UpdateTriggers, "SceneWiringTest.AnAgentEntersATriggersZoneAndLeavesItWhenDestroyed");
ZARN_SEAM_SLOT(FrameSeams, UpdateMoviePlayers, "MovieOnMeshWiring.AMovieShowsOnTheTextureItNames");
ZARN_SEAM_SLOT(FrameSeams, UpdateWalkAnimators, "WalkerWiringTest.AWalkerWalksWhereItCameFromAndRestsItsIdleWhileHidden");
ZARN_SEAM_SLOT(FrameSeams, PrepareVisibleScenes, "SceneRenderLoopTest.TheEnginesSeamsRunTheSceneSteps");

ZARN_SEAM_TABLE(ScriptSeams, ScriptSeams::Get());
ZARN_SEAM_SLOT(ScriptSeams, QueueScript, "EndingTest.ClosingTheWindowWhileAScriptHoldsTheFrameEndsTheRun");
ZARN_SEAM_SLOT(ScriptSeams, Update, "EngineFixture.MainRestartsWhenTheResetActionIsPerformedAndKeepsTheWindow");
ZARN_SEAM_SLOT(ScriptSeams, IsFunctionDefined, "ScriptLinksWiringTest.ThePostUpdateCallRunsTheScriptsFunctionEachFrame");
ZARN_SEAM_SLOT(ScriptSeams, CallFunction, "ScriptLinksWiringTest.ThePostUpdateCallRunsTheScriptsFunctionEachFrame");
ZARN_SEAM_SLOT(ScriptSeams, LuaGetAgent, "ScriptLinksWiringTest.AnEventQueuedForAnAgentReachesTheAgentsFunction");

ZARN_SEAM_TABLE(RenderSeams, RenderSeams::Get());
// A name with slashes points at one variant of a test: this one ends in Multisampled, while the
// entry for Present ends in SingleSampled.
ZARN_SEAM_SLOT(RenderSeams, ClearFrame, "BackBuffer/AfterEffectsWiring.DepthOfFieldBlursWhatStandsOutOfFocusBeneathTheDimming/Multisampled");
ZARN_SEAM_SLOT(RenderSeams, UsesNewRenderingSystem, "BackBuffer/AfterEffectsWiring.DepthOfFieldBlursWhatStandsOutOfFocusBeneathTheDimming/Multisampled");
ZARN_SEAM_SLOT(RenderSeams, RenderSceneList, "EngineRenderDeviceTest.WhatIsStillQueuedAfterAScenesPassesIsDrawnAsLines");
ZARN_SEAM_SLOT(RenderSeams, RenderSceneListWithAfterEffects, "BackBuffer/AfterEffectsWiring.AFramesTargetsAndPassesEndWithIt/SingleSampled");
ZARN_SEAM_SLOT(RenderSeams, BeginScene, "BackBuffer/AfterEffectsOfTwoScenes.EveryScenesPictureShows/SingleSampled");
ZARN_SEAM_SLOT(RenderSeams, EndScene, "BackBuffer/AfterEffectsOfTwoScenes.EveryScenesPictureShows/SingleSampled");
ZARN_SEAM_SLOT(RenderSeams, ClearDepth, "SceneLoopPictures.ASceneDrawnOverAnotherIsNotHiddenByItsDepths");
ZARN_SEAM_SLOT(RenderSeams, ClearTarget,
               "BackBuffer/AfterEffectsWiring.TheDimmingDarkensAllButTheSelectedAgentsExtents/Multisampled");
ZARN_SEAM_SLOT(RenderSeams, ClearLetterbox, "SceneLoopPictures.AForcedWidescreenPictureHasBlackBarsUnderTheAfterEffects");
ZARN_SEAM_SLOT(RenderSeams, GetMultisampleLevel, "BackBuffer/AfterEffectsWiring.AMultisampledPictureKeepsItsSmoothEdgesUnderTheAfterEffects/Multisampled");
ZARN_SEAM_SLOT(RenderSeams, Present, "BackBuffer/AfterEffectsOfTwoScenes.EveryScenesPictureShows/SingleSampled");

ZARN_SEAM_TABLE(WindowSeams, WindowSeams::Get());
ZARN_SEAM_SLOT(WindowSeams, PickAgentAtScreenPos, "AgentScreenScriptFunctions.PicksPassOverAgentsThatAreNotGameSelectable");
ZARN_SEAM_SLOT(WindowSeams, IsAgentAtScreenPos, "GameWindowPicking.TheCursorPicksTheAgentOnlyWhileTheWindowIsActive");
ZARN_SEAM_SLOT(WindowSeams, GetAgentWeakPointer, "CursorScriptFunctions.TheRollOverFollowsTheMouseOverTheAgents");
ZARN_SEAM_SLOT(WindowSeams, PauseAllSounds, "EngineFixture.LosingTheFocusPausesThePlayingSoundsAndGettingItBackResumesThem");
ZARN_SEAM_SLOT(WindowSeams, SetAudioMuted, "EngineFixture.LosingTheFocusMutesTheGameAndGettingItBackSoundsAgain");
ZARN_SEAM_SLOT(WindowSeams, MarkTopControllers, "ControllerSeams.TheFrameWindowAndShutdownReachTheControllers");
ZARN_SEAM_SLOT(WindowSeams, ToggleWindowed, "EngineFixture.AltEnterSwapsWindowedAndFullScreen");
ZARN_SEAM_SLOT(WindowSeams, SetWindowSize, "EngineRenderDeviceTest.APlayerResizingTheWindowResizesTheBackBufferAtTheNextPresent");

ZARN_SEAM_TABLE(WalkAnimatorSeams, WalkAnimatorSeams::Get());
ZARN_SEAM_SLOT(WalkAnimatorSeams, UseCurrentPriorities, "WalkerWiringTest.AScriptGivesTheEyesTheCurrentPriority");
// One test may stand for several slots, as here for SetPrevPos and GetIdleController, so renaming
// a test can mean changing more than one line.
ZARN_SEAM_SLOT(WalkAnimatorSeams, SetPrevPos, "WalkerWiringTest.AWalkerWalksWhereItCameFromAndRestsItsIdleWhileHidden");
ZARN_SEAM_SLOT(WalkAnimatorSeams, GetIdleController, "WalkerWiringTest.AWalkerWalksWhereItCameFromAndRestsItsIdleWhileHidden");
ZARN_SEAM_SLOT(WalkAnimatorSeams, SwitchModel, "EngineHooksTest.TestSwitchesTheModelOfAnAgentWithASkeleton");
