/*
 * Decides whether a frame is drawn and runs its steps in order: clear, scenes, the window mode's
 * overlay, present. RenderFrame returns true only when it reached the present. The enabled flag
 * and the draw depth are kept here, while the count of frames to skip lives in GameClock, so both
 * places must be reset together.
 */
#include "app/window/RenderControl.h"

#include "foundation/GameClock.h"

#include "app/window/GameWindow.h"
#include "app/window/RenderDeviceConnection.h"
#include "app/window/SceneRenderLoop.h"
#include "app/StepProbe.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectSceneBinders.h"
#include "resources/ObjCacheMgr.h"

namespace {
bool sbRenderingEnabled = true;
int32_t sDrawDepth = 0;
bool sbUseLightsRadius = false;
}  // namespace

void SetRenderingEnabled(bool enabled) { sbRenderingEnabled = enabled; }
void RequestFrameSkip(int32_t frames) { GameClock::RequestFrameSkip(frames); }
void SetUseLightsRadiusForDistances(bool use)
{
    // The copy kept here answers the getter; the effect interface gets the same value, and the two
    // must change together.
    sbUseLightsRadius = use;
    ZarnEffectLightsInterface::SetUseLightsRadiusForDistances(use);
}
bool GetUseLightsRadiusForDistances() { return sbUseLightsRadius; }
int32_t GetFrameSkipCount() { return GameClock::FrameSkipCount(); }
int32_t GetDrawDepth() { return sDrawDepth; }
bool IsRendering() { return sbRenderingEnabled && GameClock::FrameSkipCount() < 1; }
void ResetRenderControl()
{
    sbRenderingEnabled = true;
    GameClock::SetFrameSkipCount(0);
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
    StepProbe::Report("RenderSceneList");
    SceneRenderLoop::RenderSceneList();
    return true;
}

bool RenderScenesWithAfterEffects()
{
    StepProbe::Report("RenderSceneListWithAfterEffects");
    SceneRenderLoop::RenderSceneListWithAfterEffects();
    return true;
}

bool RenderFrame()
{
    if (!sbRenderingEnabled)
        return false;
    // Each call uses up one skip: with a count of 3, three calls return false and the fourth
    // draws.
    if (GameClock::FrameSkipCount() > 0) {
        GameClock::SetFrameSkipCount(GameClock::FrameSkipCount() - 1);
        return false;
    }
    // A call made while a frame is being drawn finds the depth at 1, puts it back and returns
    // false, so frames never nest.
    if (sDrawDepth++ != 0) {
        --sDrawDepth;
        return false;
    }
    bool presented = false;
    if (GameWindow* window = GameWindow::GetCurrent()) {
        StepProbe::Report("ClearFrame");
        RenderDevice::ClearTargetAndDepth();
        // A cleared loading call takes effect only once the frames after it have been drawn.
        ObjCacheMgr::UpdateLoadingCall();
        ZarnEffect::ConfirmShaderQuality();
        int model = 0, quality = 0;
        ZarnEffect::GetShaderQuality(model, quality);
        // The after-effects path needs all three: a device of shader model 3 or higher, the new
        // rendering system, and effects set to model 3. It does not call the window's
        // ModePreRender, which RenderScenes does.
        if (int(RenderDevice::GetPixelShaderModel()) >= 3 && RenderDevice::UseNewRenderingSystem() && model == 3)
            RenderScenesWithAfterEffects();
        else
            RenderScenes();
        StepProbe::Report("BeginScene");
        // If the scene cannot begin, only the overlay is left out; the present below is still
        // tried.
        if (RenderDevice::BeginScene()) {
            window->ModeRender();
            StepProbe::Report("EndScene");
            RenderDevice::EndScene();
        }
        // The count was not positive on entry, so a positive one here was requested during
        // drawing, and it holds back this frame's present.
        if (GameClock::FrameSkipCount() == 0) {
            StepProbe::Report("Present");
            RenderDeviceConnection::PresentAndPace();
            window->ModePostPresent();
            presented = true;
        }
    }
    --sDrawDepth;
    GameClock::SetFrameSkipCount(0);
    return presented;
}
