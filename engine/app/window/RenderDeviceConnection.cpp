/*
 * Connects the game window to the render device and closes each frame. Creating the device needs
 * an existing system window, and both release functions cover a different extent: one takes down
 * the item pool and effects as well, the other only the device. PresentAndPace first shows or
 * merely finishes the frame, then sleeps if nothing else has set the pace.
 */
#include "app/window/RenderDeviceConnection.h"

#include "app/GameEngineState.h"
#include "app/window/GameWindow.h"
#include "foundation/ConsoleLine.h"
#include "os/Clock.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "render/lists/RenderList.h"
#include "window/VideoSystem.h"

namespace RenderDeviceConnection {

platform::Window* GetSystemWindow()
{
    GameWindow* window = GameEngineState::GetGameWindow();
    return window && window->HasSystemWindow() ? &window->GetSystemWindow() : nullptr;
}

bool GetGameWindowClientSize(int& width, int& height)
{
    platform::Window* window = GetSystemWindow();
    if (window == nullptr)
        return false;
    const platform::Rect client = window->GetClientRect();
    width = client.Width();
    height = client.Height();
    return true;
}

void StartUp()
{
    RenderItemPool::Init(RenderItemPool::kDefaultItemCount);
}

bool StartDriver() { return RenderDevice::GetDriver() != nullptr || RenderDevice::StartDriver(); }

bool CreateDevice(GameWindow& window)
{
    return window.HasSystemWindow() && RenderDevice::CreateDevice(window.GetSystemWindow());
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
    // The null checks keep a missing window from matching a device that has none. The item pool
    // and the effects stay.
    if (RenderDevice::GetDevice() != nullptr && window.GetSdlWindow() != nullptr &&
        RenderDevice::GetDeviceWindow() == window.GetSdlWindow())
        RenderDevice::ReleaseDevice();
}

namespace {
bool sbPresentWithoutDisplay = false;
bool sbPaced = true;
}

void SetPresentWithoutDisplay(bool present) { sbPresentWithoutDisplay = present; }
void SetPacedForTest(bool paced) { sbPaced = paced; }

void PresentAndPace()
{
    const bool headless = platform::VideoSystem::IsHeadless();
    // An unusable device also goes through Present, even without a display.
    if (!headless || sbPresentWithoutDisplay || RenderDevice::HasPendingScreenShot() ||
        RenderDevice::HaveSettingsChanged() || !RenderDevice::IsDeviceUsable())
        RenderDevice::Present();
    else if (gfx::Device* device = RenderDevice::GetDevice()) {
        // The frame is ended without being shown, and a notice the device has left is printed to
        // the console.
        device->FinishFrame();
        if (const std::string notice = device->TakeNotice(); !notice.empty())
            ConsoleLine(0, "Render") << notice;
    }
    // Read after the present, so the wait is decided by the state the present left behind.
    gfx::Device* device = RenderDevice::GetDevice();
    const bool waitsForDisplay = device != nullptr && RenderDevice::IsDeviceUsable() &&
                                 device->GetPresentParameters().mPresentationInterval != gfx::PresentInterval::kImmediate &&
                                 !headless;
    // Zero means no frame has been timed yet, so the first call does not wait.
    static uint32_t last = 0;
    constexpr uint32_t kFrameMs = 16;
    const uint32_t now = os::GetTickMs();
    // If 5 ms have passed since the last frame, this sleeps 11; from 16 ms on it does not sleep.
    // The unsigned difference stays right when the tick counter wraps.
    if (sbPaced && !waitsForDisplay && last != 0 && now - last < kFrameMs)
        os::SleepMs(kFrameMs - (now - last));
    // Read again after the sleep, so that the wait is not counted as time spent on the next frame.
    last = os::GetTickMs();
}

}  // namespace RenderDeviceConnection
