// The run of one pass and the frame: every subsystem's per-frame step in its fixed order.
#include "app/GameEngine.h"

#include "app/Application.h"
#include "app/CommandBuilder.h"
#include "app/EngineSeams.h"
#include "app/EngineSettingNames.h"
#include "app/GameWindow.h"
#include "app/RenderControl.h"
#include "foundation/PerfCounter.h"
#include "foundation/Periodic.h"
#include "foundation/Timer.h"
#include "os/MessageBox.h"
#include "render/device/RenderDevice.h"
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

static void DrainPropertyChanges(FrameSeams& f)
{
    if (PreferenceSet* prefs = GameEngine::GetPrefs())
        prefs->ProcessModified();
    f.ProcessAllModified();
}

bool GameEngine::Loop()
{
    static PerfCounter counter(String("GameEngine::Loop"));
    FrameSeams& f = FrameSeams::Get();

    GetTimer().GetSecondsPerTick();
    UpdateFrameTime();

    if (sFrameNumber == 3) {
        if (PreferenceSet* prefs = GetPrefs()) {
            f.SetWindowed(prefs->Get<bool>("Windowed", true));
            if (spGameWindow && spGameWindow->HasSystemWindow())
                StartupSeams::Get().CreateRenderDevice(*spGameWindow);
            f.ShowSplashScreens();
        }
    }
    f.DispatchPendingSystemMessages();
    f.ManageMemory();
    f.FreeReleasedEntries();
    f.UpdatePlaybackControllers(sFrameTime, sRawFrameTime);

    if (sFrameTime > 0.0f) {  // false for 0 and for a time that is not a number
        f.UpdateAudio();
        DrainPropertyChanges(f);
        f.UpdateInputMappers();
        DrainPropertyChanges(f);
        f.UpdateScenes();
        f.SetupPendingAgents();
        f.ProcessPendingRestore();
        ScriptSeams::Get().Update(sFrameTime);
        DrainPropertyChanges(f);
        f.UpdateDialogManager();
        DrainPropertyChanges(f);
        f.UpdateChoreInstances();
        f.UpdateAnimationManagers(-2);
        DrainPropertyChanges(f);
        f.UpdateNavCams();
        f.UpdateMovers(sFrameTime);
        f.UpdateTriggers();
        Periodic::CallAll();
        f.UpdateMoviePlayers();
        f.UpdateWalkAnimators(sFrameTime);
        if (sbDoPostUpdateCall && ScriptSeams::Get().IsFunctionDefined(PostUpdateName()))
            ScriptSeams::Get().CallFunction(PostUpdateName());
        DrainPropertyChanges(f);
        f.ResetDrawStats();
        f.PrepareVisibleScenes();
        RenderFrame();
    }

    if (sRawFrameTime > 0.0f && sFrameLimit > 0 && ++sFramesWithTime >= sFrameLimit)
        RequestQuit(0);

    GameWindow* window = GameWindow::GetCurrent();
    return window != nullptr && window->IsVisible();
}
