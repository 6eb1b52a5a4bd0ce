// The run of one pass and the frame: every subsystem's per-frame step in its fixed order.
#include "shell/GameEngine.h"

#include "animation/AnimationManager.h"
#include "animation/Mover.h"
#include "animation/PlaybackController.h"
#include "app/preferences/EngineSettingNames.h"
#include "app/window/GameWindow.h"
#include "app/input/InputMapper.h"
#include "app/movies/MoviePlayer.h"
#include "app/window/PendingSystemMessages.h"
#include "app/window/RenderControl.h"
#include "app/window/RenderDeviceConnection.h"
#include "app/StepProbe.h"
#include "chore/ChoreInst.h"
#include "dialog/scripted/DialogManager.h"
#include "foundation/DeferredRemovals.h"
#include "foundation/PerfCounter.h"
#include "foundation/Periodic.h"
#include "foundation/Timer.h"
#include "navigation/NavCam.h"
#include "navigation/WalkAnimator.h"
#include "os/MessageBox.h"
#include "os/QuitSignals.h"
#include "render/device/RenderDevice.h"
#include "render/textures/TextureConvertQueue.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/Trigger.h"
#include "script/ScriptManager.h"
#include "shell/Application.h"
#include "shell/CommandBuilder.h"
#include "shell/SaveGameRestore.h"
#include "shell/ScriptFrame.h"
#include "sound/SoundSystem.h"

#include <cmath>
#include <cstring>

int GameEngine::Run()
{
    if (!Application::Initialize()) {
        os::ShowMessageBox("Corvane Games", "The application failed to initialize.", os::MessageBoxKind::Error);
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
            Get()->mCommandResults = results;
        if (!executed)
            os::ShowMessageBox("Command Line Error", text, os::MessageBoxKind::Warning);
    }
    if (spEngine == nullptr)
        return 1;
    Application::Run();
    // Threads waiting in a walk, a chore or a sleep end here: the scenes going next would
    // otherwise wake them to run on without their world, and call the scripts' destroy callbacks.
    ScriptFrame::StopScriptsActing();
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
    Get()->mExitCode = sRunExitCode;
    spEngine->mbRunning = false;
    return sRunExitCode;
}

// A quit asked from outside during a frame ends the frame where it stands: the steps after it do
// not run, and the shut-down follows.
static bool QuitAsked() { return os::GetQuitSignal() != 0; }

// A frame step walks engine objects while it runs scripts: what they ask to free or remove waits
// for the step's end and is served there, before the next step walks anything. Each step says its
// name to the step probe just before it runs.
template <class Step>
static void RunStep(const char* name, Step&& step)
{
    if (QuitAsked())
        return;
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

    if (GameClock::FrameNumber() == 3 && !QuitAsked()) {
        if (PreferenceSet* prefs = GetPrefs()) {
            RenderDevice::OnWindowedChanged(prefs->Get<bool>("Windowed", true));
            if (spGameWindow && spGameWindow->HasSystemWindow())
                RenderDeviceConnection::CreateDevice(*spGameWindow);
            StepProbe::Report("RenderDevice::ShowSplashScreens");
            RenderDevice::ShowSplashScreens();
        }
    }
    RunStep("PendingSystemMessages::RunAll", [] { PendingSystemMessages::Get().RunAll(); });
    // Pictures converted beside the frame are written here, a few at a time.
    RunStep("TextureConvertQueue::HandOver", [] { TextureConvertQueue::HandOver(); });
    RunStep("ObjCacheMgr::ManageMemory", [] {
        if (ObjCacheMgr* cache = ObjCacheMgr::Get())
            cache->ManageMemory();
    });
    RunStep("HandleObjectInfo::FreeUnreferencedEntries", [] { HandleObjectInfo::FreeUnreferencedEntries(); });
    // An application that is not active runs no clock, those on real time included.
    RunStep("PlaybackController::UpdateAll", [] {
        PlaybackController::UpdateAll(GameClock::FrameTime(), GameClock::IsHeld() ? 0.0f : GameClock::RawFrameTime());
    });

    // A frame runs when time passed: game time, or real time while the game's clock is stopped
    // (time scale 0, or the application not active), so that a paused game still draws, reads
    // input and runs its threads (the one that paused can resume); with no game time their waits
    // and the animations stand still.
    // A stalled frame (past kStallSeconds) counts as no time: the game did not run in it.
    const bool timePassed = GameClock::RawFrameTime() > 0.0f && GameClock::RawFrameTime() <= kStallSeconds;
    const bool clockStopped = GameClock::TimeScale() == 0.0f || GameClock::IsHeld();
    // Game time is false for 0 and for a time that is not a number.
    if (GameClock::FrameTime() > 0.0f || (clockStopped && timePassed)) {
        RunStep("UpdateAudio", [] { UpdateAudio(GameClock::FrameTime()); });
        DrainPropertyChanges();
        RunStep("InputMapper::ProcessFrame", InputMapper::ProcessFrame);
        DrainPropertyChanges();
        RunStep("Scene::UpdateAll", Scene::UpdateAll);
        RunStep("Agent::SetupPendingAgents", &Agent::SetupPendingAgents);  // agents made outside a scene's own set-up
        RunStep("SaveGameRestore::ProcessPendingRestore", [] { SaveGameRestore::ProcessPendingRestore(); });
        if (!QuitAsked()) {
            // The script threads' own steps hold no engine object: their requests act at once.
            DeferredRemovals::Mend mend;
            StepProbe::Report("ScriptFrame::Update");
            ScriptFrame::Update(GameClock::FrameTime());
        }
        DeferredRemovals::Drain();
        DrainPropertyChanges();
        RunStep("DialogManager::Update", [] { DialogManager::Get().Update(); });
        DrainPropertyChanges();
        RunStep("ChoreInst::UpdateAll", ChoreInst::UpdateAll);
        RunStep("AnimationManager::UpdateAll",
                [] { AnimationManager::UpdateAll(AnimationManager::eApplyAllButSkeleton); });
        DrainPropertyChanges();
        RunStep("NavCam::UpdateAll", NavCam::UpdateAll);
        RunStep("Mover::UpdateAll", [] { Mover::UpdateAll(GameClock::FrameTime()); });
        RunStep("Trigger::UpdateAll", Trigger::UpdateAll);
        // Every object that wants one call a frame (foundation/Periodic.h), newest first: the dialog
        // graphs' manager (DlgManager), subtitles, timed text and the scripted dialogs' UI, lip sync,
        // idles, the acting palettes' status and monitor, light groups, path movers, footsteps and
        // physics.
        RunStep("Periodic::CallAll", [] { Periodic::CallAll(); });
        RunStep("MoviePlayer::UpdateAll", MoviePlayer::UpdateAll);
        RunStep("WalkAnimator::UpdateAll", [] { WalkAnimator::UpdateAll(GameClock::FrameTime()); });
        if (GetDoPostUpdateScriptCall() && !QuitAsked() &&
            ScriptFrame::IsFunctionDefined(EngineSettingNames::kEnginePostUpdate))
            RunStep("ScriptFrame::CallFunction EnginePostUpdate",
                    [] { ScriptFrame::CallFunction(EngineSettingNames::kEnginePostUpdate); });
        DrainPropertyChanges();
        RunStep("Scene::PrepareVisibleScenes", Scene::PrepareVisibleScenes);
        RunStep("RenderFrame", RenderFrame);
    }

    if (timePassed && sFrameLimit > 0 && ++sFramesWithTime >= sFrameLimit)
        RequestQuit(0);

    GameWindow* window = GameWindow::GetCurrent();
    return window != nullptr && window->IsVisible();
}
