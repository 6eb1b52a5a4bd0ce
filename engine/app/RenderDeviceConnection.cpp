/*
 * Connects the render device to the engine by filling the host's callbacks, and carries out driver
 * start, device creation, release and the present at the end of a frame. The window callbacks look
 * the window up on each call, so they can be installed before it exists and follow a change of
 * window; without one they do nothing, or return false or null. ConnectHost also creates the
 * render item pool, which ReleaseDevice frees before it lets go of the device and the effects.
 * PresentAndPace limits the frame rate when the display does not.
 */
#include "app/RenderDeviceConnection.h"

#include "foundation/ConsoleLine.h"
#include "foundation/SeamCatalog.h"

#include "app/EngineRenderPreferences.h"
#include "app/EngineSeams.h"
#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "os/Clock.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceHost.h"
#include "render/ScenePassRenderer.h"
#include "scene/Camera.h"
#include "render/effects/ZarnEffect.h"
#include "render/lists/RenderList.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"
#include "window/VideoSystem.h"

namespace RenderDeviceConnection {

namespace {

platform::Window* SystemWindow()
{
    // A game window can exist without a system window; both cases give null, so callers need a
    // single check.
    GameWindow* window = GameEngine::GetGameWindow();
    return window && window->HasSystemWindow() ? &window->GetSystemWindow() : nullptr;
}

}  // namespace

namespace {

void ConnectEffects(RenderDeviceHost& host)
{
    ZarnEffect::ConnectDeviceHost(host);
    ZarnEffect::SetCommandLineQuery([] {
        const GameEngine* engine = GameEngine::Get();
        // A null command text and an empty one both count as no command line, as does a missing
        // engine.
        return engine != nullptr && engine->mpCommandText != nullptr && engine->mpCommandText[0] != '\0';
    });
}

}  // namespace

void ConnectHost()
{
    RenderDeviceHost& host = RenderDeviceHost::Get();
    // A plain pointer: it goes in through the seam catalog like a hook.
    RenderPreferences* prefs = &EngineRenderPreferences::Get();
    SeamCatalog::FillHook(host.mpPreferences, prefs, FillSite::Here());
    host.GetFrameNumber = [] { return int(GameEngine::GetFrameNumber()); };
    host.GetProcessorCount = [] { return GameEngine::GetProcessorCount(); };
    host.GetGameWindowClientSize = [](int& width, int& height) {
        platform::Window* window = SystemWindow();
        // On false, width and height are left as the caller had them.
        if (window == nullptr)
            return false;
        const platform::Rect client = window->GetClientRect();
        width = client.Width();
        height = client.Height();
        return true;
    };
    host.PlaceGameWindow = [] {
        if (GameWindow* window = GameEngine::GetGameWindow())
            window->RestoreWindowPosition();
    };
    host.SizeGameWindowClient = [](int width, int height) {
        if (platform::Window* window = SystemWindow())
            window->SetClientSize(width, height);
    };
    // The device switches the display mode itself at its reset; the window only loses or gets
    // back its frame.
    host.GetWindowStyles = [](uint32_t& style, uint32_t& exStyle) {
        platform::Window* window = SystemWindow();
        if (window == nullptr)
            return false;
        style = window->GetFrameStyle();
        exStyle = window->GetFrameExStyle();
        return true;
    };
    host.SetWindowStyle = [](uint32_t style) {
        if (platform::Window* window = SystemWindow())
            window->SetFrameStyle(style);
    };
    host.SetWindowExStyle = [](uint32_t exStyle) {
        if (platform::Window* window = SystemWindow())
            window->SetFrameExStyle(exStyle);
    };
    host.SetForegroundWindow = [] {
        if (platform::Window* window = SystemWindow())
            window->BringToFront();
    };
    host.ResetAllProjections = Camera::ResetAllProjections;
    host.CreateVertexPrograms = D3DShader::CreateAll;
    // The system cursor shows while the mouse is outside the game window (it left, or the window
    // is not the active one).
    host.GetMouseClientPos = [](int& x, int& y) {
        GameWindow* window = GameWindow::GetCurrent();
        // False also while the system cursor is shown, and x and y then keep their old values.
        if (window == nullptr || window->GetShowSystemCursor())
            return false;
        const platform::Point p = window->GetMouseClientPos();
        x = p.x;
        y = p.y;
        return true;
    };
    host.GetAgentAtScreenPos = [](int x, int y) {
        GameWindow* window = GameWindow::GetCurrent();
        return window != nullptr ? window->GetAgentAtScreenPos(x, y, true) : nullptr;
    };
    host.ShowSystemCursor = [](bool show) {
        if (GameWindow* window = GameEngine::GetGameWindow())
            window->SetShowSystemCursor(show);
    };
    // Nobody sees a headless run's splash screens, so they are not held on screen.
    host.Sleep = [](uint32_t milliseconds) {
        if (!platform::VideoSystem::IsHeadless())
            os::SleepMs(milliseconds);
    };
    host.TakeScreenShot = [](const char* name) { RenderDevice::TakeScreenShot(String(name)); };
    host.CreatePixelPrograms = ZarnPixelShader::CreateAll;
    host.InitStaticResources = RenderDevice::InitStaticResources;
    ConnectEffects(host);
    // What is still queued when a scene's passes end is drawn as plain lines.
    ScenePassRenderer::Get().DrawQueuedPrimitives = RenderDevice::DrawLineQueue;
    // Must be in place before drawing queues items; ReleaseDevice frees it again.
    RenderItemPool::Init(RenderItemPool::kDefaultItemCount);
    ScenePassRenderer::Get().FlushRenderList = RenderList::Flush;
    ConnectAfterEffects();
}

// A driver that is already there ends the test early, so repeated calls return true without
// starting another.
bool StartDriver() { return RenderDevice::GetDriver() != nullptr || RenderDevice::StartDriver(); }

bool CreateDevice(GameWindow& window)
{
    // The order matters: the system window is only dereferenced once it is known to exist.
    return window.HasSystemWindow() && RenderDevice::CreateDevice(window.GetSystemWindow().GetSdlWindow());
}

void ReleaseDevice()
{
    // Items still queued hold mesh locks; the pool is made again if drawing resumes.
    RenderItemPool::FreeAll();
    RenderDevice::ReleaseDevice();
    ZarnEffect::DestroyAll();
    ZarnEffect::Shutdown();
}

void ReleaseDeviceOf(platform::Window& window)
{
    // The null test on the window's handle keeps a window without an SDL window from matching a
    // device whose window is null too.
    if (RenderDevice::GetDevice() != nullptr && window.GetSdlWindow() != nullptr &&
        RenderDevice::GetDeviceWindow() == window.GetSdlWindow())
        RenderDevice::ReleaseDevice();
}

namespace {
// Only has an effect in a headless run, since with a display PresentAndPace presents anyway.
bool sbPresentWithoutDisplay = false;
}

void SetPresentWithoutDisplay(bool present) { sbPresentWithoutDisplay = present; }

void PresentAndPace()
{
    const bool headless = platform::VideoSystem::IsHeadless();
    // With a display the first test already decides. A headless frame that meets none of the other
    // conditions is finished on the device without being presented.
    if (!headless || sbPresentWithoutDisplay || RenderDevice::HasPendingScreenShot() ||
        RenderDevice::HaveSettingsChanged() || !RenderDevice::IsDeviceUsable())
        RenderDevice::Present();
    else if (gfx::Device* device = RenderDevice::GetDevice())
        device->FinishFrame();
    // Fetched after the present, so the test below sees the device as that call left it.
    gfx::Device* device = RenderDevice::GetDevice();
    // True when the present itself is paced by the display; sleeping on top of that would delay
    // the frame twice.
    const bool waitsForDisplay = device != nullptr && RenderDevice::IsDeviceUsable() &&
                                 device->GetPresentParameters().mPresentationInterval != gfx::PresentInterval::kImmediate &&
                                 !headless;
    // Zero means no frame has been timed yet, so the first call never sleeps.
    static uint32_t last = 0;
    constexpr uint32_t kFrameMs = 16;
    const uint32_t now = os::GetTickMs();
    // If 5 ms have passed since the last frame ended, this sleeps the other 11; from 16 ms on it
    // does not sleep. The unsigned subtraction stays right when the tick counter wraps round.
    if (!waitsForDisplay && last != 0 && now - last < kFrameMs)
        os::SleepMs(kFrameMs - (now - last));
    // Read again after the sleep: with the earlier reading, the 11 ms slept would count towards
    // the next frame and shorten its wait.
    last = os::GetTickMs();
}

}  // namespace RenderDeviceConnection
