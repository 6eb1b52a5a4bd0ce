// The after effects as the engine connects them: made and released with the device, driven by
// the frame renderer's scene loop, and the selectable agents' extents drawn in pass 7.

#include "app/RenderDeviceConnection.h"

#include "app/SceneRenderLoop.h"
#include "render/ScenePassRenderer.h"
#include "render/aftereffects/FullScreenEffect.h"
#include "render/aftereffects/RenderTargetSlot.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderDeviceHost.h"
#include "scene/SelectionExtents.h"

namespace RenderDeviceConnection {

// Only fills callback slots on three shared objects and draws nothing itself. RenderDeviceHost
// receives the calls that create and destroy the effects, AfterEffectsSeams the per-frame steps,
// and ScenePassRenderer one agent callback.
void ConnectAfterEffects()
{
    RenderDeviceHost& host = RenderDeviceHost::Get();
    host.RegisterAfterEffects = RegisterAfterEffects;
    host.DestroyAfterEffects = DestroyAfterEffects;

    AfterEffectsSeams& fx = AfterEffectsSeams::Get();
    fx.QueueSceneEffects = QueueSceneAfterEffects;
    fx.HasQueuedEffects = HasQueuedAfterEffects;
    // The slot passes an unsigned flag while TestAfterEffectFlag is given an int, so a lambda does
    // the cast.
    fx.IsEnabled = [](uint32_t flag) { return TestAfterEffectFlag(int(flag)); };
    fx.BeginFrame = BeginAfterEffectFrame;
    fx.BuildPasses = BuildAfterEffectTrees;
    fx.GetPassCount = GetAfterEffectTreeCount;
    fx.CopyBackBufferTo = CopyBackBufferToSlot;
    fx.PushTarget = RenderDevice::PushRenderTarget;
    fx.PopTarget = PopSceneSourceTarget;
    fx.BeginTarget = [](int32_t slot, const Color& clear) { BeginSceneSourceTarget(slot, clear); };
    // Marking a target used only sets the slot's mbValid; this callback neither binds nor clears
    // the target.
    fx.MarkTargetUsed = [](int32_t slot) { RenderTargetSlot::Get(slot)->mbValid = 1; };
    fx.MarkSceneFocus = MarkSceneFocus;
    fx.EndSceneDrawing = EndSceneTarget;
    fx.RunPass = [](int32_t tree, bool last) { RenderAfterEffectTree(tree, last); };
    fx.FlipTargets = AfterEffectTreeDone;
    fx.ReleaseFrameTargets = EndAfterEffectFrame;
    fx.EndFrame = ClearAfterEffectQueue;

    // Pass 7 is handed one agent at a time, and this assignment replaces any handler set earlier.
    ScenePassRenderer::Get().RenderAgentPass7 = [](Agent& agent) { UpdateSelectionExtents(agent); };
}

} // namespace RenderDeviceConnection
