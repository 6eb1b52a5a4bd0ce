#include "render/device/RenderDeviceHost.h"

#include "render/device/RenderDevice.h"

#include "foundation/NotWired.h"
#include "foundation/String.h"
#include "os/Clock.h"

#include <thread>

namespace {

RenderDeviceHost MakeDefaults()
{
    RenderDeviceHost host;
    const NotWired<> nothing;
    host.GetFrameNumber = NotWired<int>{};
    host.GetProcessorCount = [] { return int(std::thread::hardware_concurrency()); };
    host.GetGameWindowClientSize = NotWired<bool>{};
    host.PlaceGameWindow = nothing;
    host.SizeGameWindowClient = nothing;
    host.GetWindowStyles = NotWired<bool>{};
    host.SetWindowStyle = nothing;
    host.SetWindowExStyle = nothing;
    host.SetForegroundWindow = nothing;
    host.ResetAllProjections = nothing;
    host.SelectSpecialDirectory = nothing;
    host.TakeScreenShot = [](const char* name) { RenderDevice::TakeScreenShot(String(name)); };
    host.ShowSystemCursor = nothing;
    host.GetMouseClientPos = NotWired<bool>{};
    host.GetAgentAtScreenPos = NotWired<Agent*>{};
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
    host.IsEffectSystemRunning = NotWired<bool>{};
    host.SetEffectShaderQuality = nothing;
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
