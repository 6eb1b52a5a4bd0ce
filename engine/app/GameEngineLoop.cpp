// The run of one pass and the frame: every subsystem's per-frame step in its fixed order.
#include "app/GameEngine.h"

#include "app/Application.h"
#include "app/CommandBuilder.h"
#include "app/EngineSettingNames.h"
#include "app/GameWindow.h"
#include "app/InputMapper.h"
#include "app/MoviePlayer.h"
#include "app/PendingSystemMessages.h"
#include "app/RenderControl.h"
#include "app/RenderDeviceConnection.h"
#include "app/SaveGameConnection.h"
#include "app/ScriptFrame.h"
#include "app/StepProbe.h"
#include "animation/AnimationManager.h"
#include "animation/Mover.h"
#include "animation/PlaybackController.h"
#include "chore/ChoreInst.h"
#include "foundation/DeferredRemovals.h"
#include "foundation/PerfCounter.h"
#include "foundation/Periodic.h"
#include "foundation/Timer.h"
#include "os/MessageBox.h"
#include "render/device/RenderDevice.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "resources/SaveGame.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/Trigger.h"
#include "script/ScriptManager.h"
#include "sound/SoundSystem.h"
#include "window/MessagePump.h"

#include <cmath>
#include <cstring>

namespace {
bool sbDoPostUpdateCall = false;
const String& PostUpdateName() { return EngineSettingNames::kEnginePostUpdate; }
}  // namespace

void GameEngine::SetDoPostUpdateScriptCall(bool on) { sbDoPostUpdateCall = on; }
bool GameEngine::GetDoPostUpdateScriptCall() { return sbDoPostUpdateCall; }

void GameEngine::RequestQuit(int exitCode)
{
    // A failure stays the run's result even when a plain quit follows it.
    if (exitCode != 0 || sRunExitCode == 0)
        sRunExitCode = exitCode;
    platform::MessagePump::PostQuit(exitCode);
}

int GameEngine::Run()
{
    if (!Application::Initialize()) {
        os::ShowMessageBox("Corvane Games", "The application failed to intialize.", os::MessageBoxKind::Error);
        return 1;
    }
    // The entry clears the command text; a command runs only when a run is started with one.
    const char* text = spEngine != nullptr ? spEngine->mpCommandText : nullptr;
    if (text == nullptr || std::strcmp(text, "Run ") == 0 || std::strlen(text) <= 1) {
        if (spGameWindow && spGameWindow->HasSystemWindow())
            spGameWindow->Show(true);
    } else {
        // Into a copy: a command may end the engine that holds the results.
        DCArray<String> results;
        const bool executed = ExecuteCommandLine(text, results);
        if (spEngine != nullptr)
            spEngine->mCommandResults = results;
        if (!executed)
            os::ShowMessageBox("Command Line Error", text, os::MessageBoxKind::Warning);
    }
    if (spEngine == nullptr)
        return 1;
    Application::Run();
    // Threads waiting in a walk, a chore or a sleep end here: the scenes going next would
    // otherwise wake them to run on without their world.
    ScriptManager::KillAllThreads();
    Scene::RemoveAll();
    Scene::ClearRequests();
    if (!IsRestarting() && spGameWindow) {
        // A device still drawing into the window must go first: shutdown releases it and then
        // the window, which until then is only hidden.
        if (RenderDevice::GetDevice() != nullptr)
            spGameWindow->Show(false);
        else
            spGameWindow->DestroySystemWindow();
    }
    spEngine->mExitCode = sRunExitCode;
    spEngine->mbRunning = false;
    return sRunExitCode;
}

// A frame step walks engine objects while it runs scripts: what they ask to free or remove waits
// for the step's end and is served there, before the next step walks anything. Each step says its
// name to the step probe just before it runs.
template <class Step>
static void RunStep(const char* name, Step&& step)
{
    StepProbe::Report(name);
    {
        DeferredRemovals::Walk walk;
        step();
    }
    DeferredRemovals::Drain();
}

// The preferences are one of the property sets: one drain serves them all.
static void DrainPropertyChanges()
{
    {
        DeferredRemovals::Walk walk;
        PropertySet::ProcessAllModified();
    }
    DeferredRemovals::Drain();
}

bool GameEngine::Loop()
{
    static PerfCounter counter(String("GameEngine::Loop"));

    GetTimer().GetSecondsPerTick();
    UpdateFrameTime();

    if (GameClock::FrameNumber() == 3) {
        if (PreferenceSet* prefs = GetPrefs()) {
            RenderDevice::OnWindowedChanged(prefs->Get<bool>("Windowed", true));
            if (spGameWindow && spGameWindow->HasSystemWindow())
                RenderDeviceConnection::CreateDevice(*spGameWindow);
            StepProbe::Report("ShowSplashScreens");
            RenderDevice::ShowSplashScreens();
        }
    }
    RunStep("DispatchPendingSystemMessages", [] { PendingSystemMessages::Get().RunAll(); });
    RunStep("ManageMemory", [] {
        if (ObjCacheMgr* cache = ObjCacheMgr::Get())
            cache->ManageMemory();
    });
    RunStep("FreeReleasedEntries", [] { HandleObjectInfo::FreeUnreferencedEntries(); });
    RunStep("UpdatePlaybackControllers",
            [] { PlaybackController::UpdateAll(GameClock::FrameTime(), GameClock::RawFrameTime()); });

    // A frame runs when time passed: game time, or real time while the game's clock is stopped,
    // so that a paused game still draws, reads input and runs its threads (the one that paused
    // can resume); with no game time their waits and the animations stand still.
    // A stalled frame (past kStallSeconds) counts as no time: the game did not run in it.
    const bool timePassed = GameClock::RawFrameTime() > 0.0f && GameClock::RawFrameTime() <= kStallSeconds;
    // Game time is false for 0 and for a time that is not a number.
    if (GameClock::FrameTime() > 0.0f || (GameClock::TimeScale() == 0.0f && timePassed)) {
        RunStep("UpdateAudio", [] { UpdateAudio(GameClock::FrameTime()); });
        DrainPropertyChanges();
        RunStep("UpdateInputMappers", InputMapper::ProcessFrame);
        DrainPropertyChanges();
        RunStep("UpdateScenes", Scene::UpdateAll);
        RunStep("SetupPendingAgents", &Agent::SetupPendingAgents);  // agents made outside a scene's own set-up
        RunStep("ProcessPendingRestore", [] { SaveGameConnection::ProcessPendingRestore(); });
        {
            // The script threads' own steps hold no engine object: their requests act at once.
            DeferredRemovals::Mend mend;
            StepProbe::Report("ScriptUpdate");
            ScriptFrame::Update(GameClock::FrameTime());
        }
        DeferredRemovals::Drain();
        DrainPropertyChanges();
        // The rooms above are reached one way: each stage of periodic objects at its point.
        RunStep("UpdateDialogManager", [] { Periodic::CallAll(Periodic::eAfterScripts); });
        DrainPropertyChanges();
        RunStep("UpdateChoreInstances", ChoreInst::UpdateAll);
        RunStep("UpdateAnimationManagers -2", [] { AnimationManager::UpdateAll(-2); });
        DrainPropertyChanges();
        RunStep("UpdateNavCams", [] { Periodic::CallAll(Periodic::eAfterAnimation); });
        RunStep("UpdateMovers", [] { Mover::UpdateAll(GameClock::FrameTime()); });
        RunStep("UpdateTriggers", Trigger::UpdateAll);
        RunStep("Periodics", [] { Periodic::CallAll(Periodic::ePass); });
        RunStep("UpdateMoviePlayers", MoviePlayer::UpdateAll);
        RunStep("UpdateWalkAnimators", [] { Periodic::CallAll(Periodic::eAfterMovies); });
        if (sbDoPostUpdateCall && ScriptFrame::IsFunctionDefined(PostUpdateName()))
            RunStep("CallFunction EnginePostUpdate", [] { ScriptFrame::CallFunction(PostUpdateName()); });
        DrainPropertyChanges();
        RunStep("PrepareVisibleScenes", Scene::PrepareVisibleScenes);
        RunStep("RenderFrame", RenderFrame);
    }

    if (timePassed && sFrameLimit > 0 && ++sFramesWithTime >= sFrameLimit)
        RequestQuit(0);

    GameWindow* window = GameWindow::GetCurrent();
    return window != nullptr && window->IsVisible();
}
