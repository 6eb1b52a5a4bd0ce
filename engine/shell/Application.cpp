#include "shell/Application.h"

#include "app/host/EngineRestart.h"
#include "app/host/ExitActions.h"
#include "shell/GameEngine.h"
#include "shell/ScriptFrame.h"
#include "app/window/GameWindow.h"
#include "app/host/RegistrySettings.h"
#include "app/window/RenderControl.h"
#include "foundation/ConsoleLine.h"
#include "os/QuitSignals.h"
#include "render/cursor/Cursor.h"
#include "script/ScriptInterrupt.h"
#include "window/Cursor.h"
#include "window/VideoSystem.h"

#include <csignal>
#include <memory>

bool Application::sbInitialized = false;
bool Application::sbShutDown = false;
bool Application::sbQuitSeen = false;
bool Application::sbCursorShown = true;

namespace {
std::unique_ptr<platform::MessagePump> sPump;
bool sbVideoHeld = false;
bool sbQuitSignalSeen = false;

}  // namespace

// A quit asked for from outside (SIGINT, SIGTERM, SIGHUP) ends the run as closing the window does: a final
// stop with exit code 0. The signal interrupted whatever script was running; the scripts that the
// shutdown calls run again.
bool Application::TakeQuitSignal()
{
    const int signal = os::GetQuitSignal();
    if (signal == 0) {
        sbQuitSignalSeen = false;  // taken back: a later one is a new request
        return false;
    }
    if (sbQuitSignalSeen)
        return true;
    sbQuitSignalSeen = true;
    ConsoleLine(0, nullptr) << (signal == SIGINT ? "Interrupted" : "Asked to quit") << " (signal " << signal
                            << "): shutting down";
    EngineRestart::CancelRestart();
    // Before the pump runs (a start-up) there is no run to end: the start stops by itself.
    if (sPump)
        GameEngine::RequestQuit(0);
    ScriptInterrupt::Lower();
    return true;
}

void Application::ReleasePump()
{
    sPump.reset();
    if (sbVideoHeld) {
        platform::VideoSystem::Release();
        sbVideoHeld = false;
    }
}

bool Application::Initialize()
{
    sbQuitSeen = false;
    sbQuitSignalSeen = false;
    if (sbInitialized)
        return true;
    if (!VerifyGameAccess())
        return false;
    if (!sbVideoHeld) {
        std::string error;
        sbVideoHeld = platform::VideoSystem::Acquire(&error);
        if (!sbVideoHeld) {
            ConsoleLine(0, nullptr) << "Cannot start video: " << error;
            return false;
        }
    }
    if (!sPump)
        sPump = std::make_unique<platform::MessagePump>();
    if (!sPump->IsReady()) {
        ConsoleLine(0, nullptr) << "Cannot start the message queue: " << sPump->GetError();
        return false;
    }
    sbInitialized = true;
    sbShutDown = false;
    return true;
}

int Application::Run()
{
    sbQuitSeen = false;
    int result = 0;
    while (!sbQuitSeen)
        result = Idle();
    return result;
}

void Application::ApplyCursor(bool visible)
{
    if (visible) {
        while (platform::cursor::GetDisplayCount() < 0)
            platform::cursor::Show(true);
    } else {
        while (platform::cursor::GetDisplayCount() >= 0)
            platform::cursor::Show(false);
    }
}

void Application::UpdateSystemCursor()
{
    GameWindow* window = GameWindow::GetCurrent();
    bool wanted = sbCursorShown;
    if (window && window->IsActive()) {
        float fx = -1.0f, fy = -1.0f;
        window->GetMouseNormalizedPos(fx, fy);
        if (fx >= 0.0f && fx <= 1.0f && fy >= 0.0f && fy <= 1.0f)
            wanted = window->GetShowSystemCursor() || Cursor::LeavesPointerToSystem();
    }
    if (wanted != sbCursorShown) {
        sbCursorShown = wanted;
        ApplyCursor(wanted);
    }
}

void Application::CheckQuitWhileStuck()
{
    if (sPump && sPump->IsQuitWaiting())
        ScriptInterrupt::Raise();
}

int Application::Idle()
{
    ScriptInterrupt::NoteProgress();
    os::NoteQuitProgress();
    // A signal that came between frames is taken first, so that its reason leads the shutdown's
    // lines, and no frame runs after it: the shut-down follows at once.
    if (!TakeQuitSignal() && !GameEngine::IsSuspended()) {
        if (!GameEngine::Loop() || EngineRestart::IsRestarting())
            platform::MessagePump::PostQuit(1);
    }
    TakeQuitSignal();
    // Raised by a close found while a script held the frame: the frame is over, and the close
    // waits for the pump below.
    if (ScriptInterrupt::IsRaised() && (os::GetQuitSignal() == 0 || sbQuitSignalSeen))
        ScriptInterrupt::Lower();
    const bool restarting = EngineRestart::IsRestarting();
    ExitActions::PollHardwareExits();
    // A restart taken at the poll (a reset that waited for the exits to be let go) ends the old
    // game's scripts where they stand, and no frame of it runs again.
    if (!restarting && EngineRestart::IsRestarting()) {
        ScriptFrame::StopScriptsActing();
        platform::MessagePump::PostQuit(1);
    }
    SystemHUD::Get().Update(true);

    UpdateSystemCursor();

    GameWindow* window = GameWindow::GetCurrent();

    // An inactive game runs a frame only when a message arrives (or a quit signal).
    if ((window == nullptr || !window->IsActive()) && !GameWindow::IsApplicationActive() && sPump) {
        constexpr int kSignalCheckMs = 100;
        while (sPump->IsReady() && !sPump->Wait(kSignalCheckMs) && os::GetQuitSignal() == 0)
            ScriptInterrupt::NoteProgress();
        TakeQuitSignal();
    }
    PumpMessages();
    return 0;
}

void Application::PumpMessages()
{
    if (!sPump)
        return;
    platform::Message m;
    while (sPump->Peek(m)) {
        using Id = platform::MessageId;
        if ((m.id == Id::KeyDown || m.id == Id::SysKeyDown) && m.repeat)
            continue;  // held keys reach the game once
        if (m.id == Id::Quit) {
            sbQuitSeen = true;
            return;
        }
        platform::MessagePump::Dispatch(m);
    }
}

void Application::SetCursorVisible(bool visible)
{
    sbCursorShown = visible;
    ApplyCursor(visible);
}

void Application::Shutdown()
{
    if (sbShutDown)
        return;
    GameEngine::SetFatalErrorReportEnabled(false);
    if (!EngineRestart::IsRestarting())
        ReleasePump();
    sbInitialized = false;
    sbShutDown = true;
}
