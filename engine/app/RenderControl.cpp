/*
 * Decides whether a frame is drawn and runs its steps in order: clear, loading call, shader
 * quality, scenes, the window's own drawing, present. The state at the top of the file gates this:
 * rendering can be disabled, frames can be skipped, and the draw depth turns away a frame started
 * inside another. Scene drawing, clearing and presenting are reached through RenderSeams.
 */
#include "app/RenderControl.h"

#include "app/EngineSeams.h"
#include "app/GameWindow.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectSceneBinders.h"
#include "resources/ObjCacheMgr.h"

namespace {
bool sbRenderingEnabled = true;
int32_t sFrameSkip = 0;
int32_t sDrawDepth = 0;
bool sbUseLightsRadius = false;
}  // namespace

void SetRenderingEnabled(bool enabled) { sbRenderingEnabled = enabled; }
bool IsRenderingEnabled() { return sbRenderingEnabled; }
void RequestFrameSkip(int32_t frames)
{
    // Requests overlap and do not add up: asking for 2 while 3 are pending leaves 3.
    if (sFrameSkip < frames)
        sFrameSkip = frames;
}
void SetUseLightsRadiusForDistances(bool use)
{
    sbUseLightsRadius = use;
    // The effects keep their own setting, so both are changed together, here and in
    // ResetRenderControl.
    ZarnEffectLightsInterface::SetUseLightsRadiusForDistances(use);
}
bool GetUseLightsRadiusForDistances() { return sbUseLightsRadius; }
int32_t GetFrameSkipCount() { return sFrameSkip; }
int32_t* GetFrameSkipCounter() { return &sFrameSkip; }
int32_t GetDrawDepth() { return sDrawDepth; }
bool IsRendering() { return sbRenderingEnabled && sFrameSkip < 1; }
void ResetRenderControl()
{
    sbRenderingEnabled = true;
    sFrameSkip = 0;
    sDrawDepth = 0;
    sbUseLightsRadius = false;
    ZarnEffectLightsInterface::SetUseLightsRadiusForDistances(false);
}

SystemHUD& SystemHUD::Get()
{
    static SystemHUD hud;
    return hud;
}

bool RenderScenes()
{
    if (GameWindow* window = GameWindow::GetCurrent())
        window->ModePreRender();
    RenderSeams::Get().RenderSceneList();
    return true;
}

bool RenderScenesWithAfterEffects()
{
    RenderSeams::Get().RenderSceneListWithAfterEffects();
    return true;
}

bool RenderFrame()
{
    if (!sbRenderingEnabled)
        return false;
    // With a count of 2, the next two calls return false and the third draws. Calls refused
    // because rendering is disabled use up no skips.
    if (sFrameSkip > 0) {
        --sFrameSkip;
        return false;
    }
    // Only the outermost call finds zero here; a nested one takes its increment back and leaves.
    if (sDrawDepth++ != 0) {
        --sDrawDepth;
        return false;
    }
    bool presented = false;
    if (GameWindow* window = GameWindow::GetCurrent()) {
        RenderSeams& r = RenderSeams::Get();
        r.ClearFrame();
        // A cleared loading call takes effect only once the frames after it have been drawn.
        ObjCacheMgr::UpdateLoadingCall();
        ZarnEffect::ConfirmShaderQuality();
        int model = 0, quality = 0;
        ZarnEffect::GetShaderQuality(model, quality);
        if (int(RenderDevice::GetPixelShaderModel()) >= 3 && r.UsesNewRenderingSystem() && model == 3)
            RenderScenesWithAfterEffects();
        else
            RenderScenes();
        if (r.BeginScene()) {
            window->ModeRender();
            r.EndScene();
        }
        // The count was zero on entry, so a nonzero value means a skip was requested while
        // drawing; the frame then stays unpresented.
        if (sFrameSkip == 0) {
            r.Present();
            window->ModePostPresent();
            presented = true;
        }
    }
    --sDrawDepth;
    // A request made during this frame is used up by it, so the next call is not skipped as well.
    sFrameSkip = 0;
    return presented;
}
