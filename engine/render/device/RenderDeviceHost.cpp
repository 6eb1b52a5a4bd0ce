#include "render/device/RenderDeviceHost.h"

#include "foundation/SeamCatalog.h"

RenderDeviceHost& RenderDeviceHost::Get()
{
    static RenderDeviceHost sHost;
    return sHost;
}

void RenderDeviceHost::Reset() { Get() = RenderDeviceHost(); }

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(RenderDeviceHost, RenderDeviceHost::Get());
ZARN_SEAM_SLOT(RenderDeviceHost, mpPreferences, "RenderScriptFunctionsTest.SettingsReachThePreferences");
ZARN_SEAM_SLOT(RenderDeviceHost, GetFrameNumber, "RenderScriptFunctionsTest.QualityLevelsAreKeyedByTheirValues");
ZARN_SEAM_SLOT(RenderDeviceHost, GetProcessorCount, "EffectQualityAtStart.TheFirstDeviceChoosesItByTheProcessorCount");
ZARN_SEAM_SLOT(RenderDeviceHost, GetGameWindowClientSize, "RenderScriptFunctionsTest.ScreenAndDisplayQueries");
ZARN_SEAM_SLOT(RenderDeviceHost, PlaceGameWindow, "RenderScriptFunctionsTest.QualityLevelsAreKeyedByTheirValues");
ZARN_SEAM_SLOT(RenderDeviceHost, SizeGameWindowClient, "RenderScriptFunctionsTest.QualityLevelsAreKeyedByTheirValues");
ZARN_SEAM_SLOT(RenderDeviceHost, GetWindowStyles, "RenderScriptFunctionsTest.QualityLevelsAreKeyedByTheirValues");
ZARN_SEAM_SLOT(RenderDeviceHost, SetWindowStyle, "EngineScriptFunctionsTest.FullScreenSwitchesOnlyWhenTheStateDiffers");
ZARN_SEAM_SLOT(RenderDeviceHost, SetWindowExStyle, "EngineRenderDeviceTest.StartUpIsWindowedAndTheThirdFrameEntersThePreferredMode");
ZARN_SEAM_SLOT(RenderDeviceHost, SetForegroundWindow, "app_x11");
ZARN_SEAM_SLOT(RenderDeviceHost, ResetAllProjections, "AgentScreenScriptFunctions.ARemadeDeviceGivesTheCamerasTheNewPicturesFrustum");
ZARN_SEAM_SLOT(RenderDeviceHost, TakeScreenShot, "zarn_runs_pictures");
ZARN_SEAM_SLOT(RenderDeviceHost, ShowSystemCursor, "StartupCommandsEngineTest.LoadScriptStartsTheNamedScriptInPlaceOfTheBootScript");
ZARN_SEAM_SLOT(RenderDeviceHost, GetMouseClientPos, "CursorScriptFunctions.TheRollOverFollowsTheMouseOverTheAgents");
ZARN_SEAM_SLOT(RenderDeviceHost, GetAgentAtScreenPos, "CursorScriptFunctions.TheRollOverFollowsTheMouseOverTheAgents");
ZARN_SEAM_SLOT(RenderDeviceHost, Sleep, "EngineRenderDeviceTest.AGamesSplashScreenIsShownOnTheThirdFrame");
ZARN_SEAM_SLOT(RenderDeviceHost, ReleaseEffects, "ChoreWiringTest.AChoreThatAsksResetsTheNavigationCamerasWhenItEnds");
ZARN_SEAM_SLOT(RenderDeviceHost, DestroyAfterEffects, "ChoreWiringTest.AChoreThatAsksResetsTheNavigationCamerasWhenItEnds");
ZARN_SEAM_SLOT(RenderDeviceHost, CreateVertexPrograms, "RenderScriptFunctionsTest.QualityLevelsAreKeyedByTheirValues");
ZARN_SEAM_SLOT(RenderDeviceHost, CreatePixelPrograms, "RenderScriptFunctionsTest.QualityLevelsAreKeyedByTheirValues");
ZARN_SEAM_SLOT(RenderDeviceHost, InitializeEffects, "RenderScriptFunctionsTest.QualityLevelsAreKeyedByTheirValues");
ZARN_SEAM_SLOT(RenderDeviceHost, RegisterAfterEffects, "RenderScriptFunctionsTest.QualityLevelsAreKeyedByTheirValues");
ZARN_SEAM_SLOT(RenderDeviceHost, IsEffectSystemRunning, "ChoreWiringTest.AChoreThatAsksResetsTheNavigationCamerasWhenItEnds");
ZARN_SEAM_SLOT(RenderDeviceHost, SetEffectShaderQuality, "RenderScriptFunctionsTest.QualityLevelsAreKeyedByTheirValues");
ZARN_SEAM_SLOT(RenderDeviceHost, GetEffectShaderQuality, "RenderScriptFunctionsTest.QualityLevelsAreKeyedByTheirValues");
ZARN_SEAM_SLOT(RenderDeviceHost, InitStaticResources, "RenderScriptFunctionsTest.QualityLevelsAreKeyedByTheirValues");
