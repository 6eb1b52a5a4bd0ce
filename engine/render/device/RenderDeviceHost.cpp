#include "render/device/RenderDeviceHost.h"

#include "render/device/RenderDevice.h"

#include "foundation/String.h"
#include "os/Clock.h"

#include <thread>

namespace {

RenderDeviceHost MakeDefaults()
{
    RenderDeviceHost host;
    auto nothing = [] {};
    host.GetFrameNumber = [] { return 0; };
    host.GetProcessorCount = [] { return int(std::thread::hardware_concurrency()); };
    host.GetGameWindowClientSize = [](int&, int&) { return false; };
    host.PlaceGameWindow = nothing;
    host.SizeGameWindowClient = [](int, int) {};
    host.GetWindowStyles = [](uint32_t&, uint32_t&) { return false; };
    host.SetWindowStyle = [](uint32_t) {};
    host.SetWindowExStyle = [](uint32_t) {};
    host.SetForegroundWindow = nothing;
    host.ResetAllProjections = nothing;
    host.SelectSpecialDirectory = [](int) {};
    host.TakeScreenShot = [](const char* name) { RenderDevice::TakeScreenShot(String(name)); };
    host.ShowSystemCursor = [](bool) {};
    host.GetMouseClientPos = [](int&, int&) { return false; };
    host.GetAgentAtScreenPos = [](int, int) -> Agent* { return nullptr; };
    host.Sleep = os::SleepMs;
    host.ReleaseFontCache = nothing;
    host.ReleaseVertexPrograms = nothing;
    host.ReleasePixelPrograms = nothing;
    host.ReleaseEffects = nothing;
    host.DestroyAfterEffects = nothing;
    host.CreateVertexPrograms = nothing;
    host.CreatePixelPrograms = nothing;
    host.InitializeEffects = nothing;
    host.RegisterAfterEffects = nothing;
    host.IsEffectSystemRunning = [] { return false; };
    host.SetEffectShaderQuality = [](int, int) {};
    host.GetEffectShaderQuality = [](int& model, int& quality) { model = 2, quality = 0; };
    host.InitStaticResources = nothing;
    host.ReleaseStaticResources = nothing;
    host.DestroyVertexPrograms = nothing;
    host.DestroyPixelPrograms = nothing;
    return host;
}

} // namespace

RenderDeviceHost& RenderDeviceHost::Get()
{
    static RenderDeviceHost sHost = MakeDefaults();
    return sHost;
}

void RenderDeviceHost::Reset() { Get() = MakeDefaults(); }
