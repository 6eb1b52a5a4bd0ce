// The run of one pass and the frame: every subsystem's per-frame step in its fixed order.
#include "app/GameEngine.h"

#include "app/Application.h"
#include "app/CommandBuilder.h"
#include "app/EngineSeams.h"
#include "app/EngineSettingNames.h"
#include "app/GameWindow.h"
#include "app/RenderControl.h"
#include "foundation/DeferredRemovals.h"
#include "foundation/PerfCounter.h"
#include "foundation/Periodic.h"
#include "foundation/Timer.h"
#include "os/MessageBox.h"
#include "render/device/RenderDevice.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "script/ScriptManager.h"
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
    ShutdownSeams::Get().RemoveAllScenes();
    if (!sbRestart && spGameWindow) {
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
// for the step's end and is served there, before the next step walks anything.
template <class Step>
static void RunStep(Step&& step)
{
    {
        DeferredRemovals::Walk walk;
        step();
    }
    DeferredRemovals::Drain();
}

// The preferences are one of the property sets: one drain serves them all.
static void DrainPropertyChanges() { RunStep(&PropertySet::ProcessAllModified); }

bool GameEngine::Loop()
{
    static PerfCounter counter(String("GameEngine::Loop"));
    FrameSeams& f = FrameSeams::Get();

    GetTimer().GetSecondsPerTick();
    UpdateFrameTime();

    if (sFrameNumber == 3) {
        if (PreferenceSet* prefs = GetPrefs()) {
            RenderDevice::OnWindowedChanged(prefs->Get<bool>("Windowed", true));
            if (spGameWindow && spGameWindow->HasSystemWindow())
                StartupSeams::Get().CreateRenderDevice(*spGameWindow);
            f.ShowSplashScreens();
        }
    }
    RunStep(f.DispatchPendingSystemMessages);
    RunStep(f.ManageMemory);
    RunStep(f.FreeReleasedEntries);
    RunStep([&f] { f.UpdatePlaybackControllers(sFrameTime, sRawFrameTime); });

    if (sFrameTime > 0.0f) {  // false for 0 and for a time that is not a number
        RunStep(f.UpdateAudio);
        DrainPropertyChanges();
        RunStep(f.UpdateInputMappers);
        DrainPropertyChanges();
        RunStep(f.UpdateScenes);
        RunStep(&Agent::SetupPendingAgents);  // agents made outside a scene's own set-up
        RunStep(f.ProcessPendingRestore);
        {
            // The script threads' own steps hold no engine object: their requests act at once.
            DeferredRemovals::Mend mend;
            ScriptSeams::Get().Update(sFrameTime);
        }
        DeferredRemovals::Drain();
        DrainPropertyChanges();
        RunStep(f.UpdateDialogManager);
        DrainPropertyChanges();
        RunStep(f.UpdateChoreInstances);
        RunStep([&f] { f.UpdateAnimationManagers(-2); });
        DrainPropertyChanges();
        RunStep(f.UpdateNavCams);
        RunStep([&f] { f.UpdateMovers(sFrameTime); });
        RunStep(f.UpdateTriggers);
        RunStep(Periodic::CallAll);
        RunStep(f.UpdateMoviePlayers);
        RunStep([&f] { f.UpdateWalkAnimators(sFrameTime); });
        if (sbDoPostUpdateCall && ScriptSeams::Get().IsFunctionDefined(PostUpdateName()))
            RunStep([] { ScriptSeams::Get().CallFunction(PostUpdateName()); });
        DrainPropertyChanges();
        RunStep(f.PrepareVisibleScenes);
        RunStep(RenderFrame);
    }

    // A stalled frame (past kStallSeconds) counts as no time: the game did not run in it.
    const bool timePassed = sRawFrameTime > 0.0f && sRawFrameTime <= kStallSeconds;
    if (timePassed && sFrameLimit > 0 && ++sFramesWithTime >= sFrameLimit)
        RequestQuit(0);

    GameWindow* window = GameWindow::GetCurrent();
    return window != nullptr && window->IsVisible();
}
