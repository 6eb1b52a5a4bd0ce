/*
 * Keeps the single table through which the device code calls the engine and the renderer's other
 * parts, and enters its members in the seam catalog. Whoever fills an entry and whoever calls it
 * both go through Get(), so they share one object and a change is seen by the next caller. Reset()
 * puts that same object back to its default state, after which the entries have to be filled again
 * before they do anything.
 */
#include "render/device/RenderDeviceHost.h"

#include "foundation/SeamCatalog.h"

// The object is built on the first call, so it is ready even for code that runs during another
// file's static initialisation, whatever order the files are initialised in.
RenderDeviceHost& RenderDeviceHost::Get()
{
    static RenderDeviceHost sHost;
    return sHost;
}

// Assigns a fresh table over the existing object instead of replacing it, so references obtained
// earlier from Get() stay valid and see the emptied entries. The preference set is only pointed
// to, so it is detached here and not destroyed.
void RenderDeviceHost::Reset() { Get() = RenderDeviceHost(); }

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(RenderDeviceHost, RenderDeviceHost::Get());
// The slots are listed by hand in the order the struct declares them, and a member added there
// needs its own line here to keep the catalog complete. This first one is a plain pointer, while
// the ones below are Seam entries.
ZARN_SEAM_SLOT(RenderDeviceHost, mpPreferences, "RenderScriptFunctionsTest.SettingsReachThePreferences");
ZARN_SEAM_SLOT(RenderDeviceHost, GetFrameNumber, "EngineRenderDeviceTest.AFullScreenWindowTheWindowSystemResizesIsDrawnAtItsSizeAtTheNextPresent");
ZARN_SEAM_SLOT(RenderDeviceHost, GetProcessorCount, "EffectQualityAtStart.TheFirstDeviceChoosesItByTheProcessorCount");
ZARN_SEAM_SLOT(RenderDeviceHost, GetGameWindowClientSize, "RenderScriptFunctionsTest.ScreenAndDisplayQueries");
ZARN_SEAM_SLOT(RenderDeviceHost, PlaceGameWindow, "EngineFixture.TheWindowOpensWhereAndAsLargeAsThePlayerLeftItWithItsTitle");
ZARN_SEAM_SLOT(RenderDeviceHost, SizeGameWindowClient, "BackBuffer/AfterEffectsOfTwoScenes.EveryScenesPictureShows/SingleSampled");
ZARN_SEAM_SLOT(RenderDeviceHost, GetWindowStyles, "EngineRenderDeviceTest.AFullScreenWindowTheWindowSystemResizesIsDrawnAtItsSizeAtTheNextPresent");
ZARN_SEAM_SLOT(RenderDeviceHost, SetWindowStyle, "EngineRenderDeviceTest.AFullScreenWindowTheWindowSystemResizesIsDrawnAtItsSizeAtTheNextPresent");
ZARN_SEAM_SLOT(RenderDeviceHost, SetWindowExStyle, "EngineRenderDeviceTest.StartUpIsWindowedAndTheThirdFrameEntersThePreferredMode");
ZARN_SEAM_SLOT(RenderDeviceHost, SetForegroundWindow, "app_x11");
ZARN_SEAM_SLOT(RenderDeviceHost, ResetAllProjections, "AgentScreenScriptFunctions.ARemadeDeviceGivesTheCamerasTheNewPicturesFrustum");
ZARN_SEAM_SLOT(RenderDeviceHost, TakeScreenShot, "zarn_runs_pictures");
ZARN_SEAM_SLOT(RenderDeviceHost, ShowSystemCursor, "EngineRenderDeviceTest.AGamesSplashScreenIsShownOnTheThirdFrame");
ZARN_SEAM_SLOT(RenderDeviceHost, GetMouseClientPos, "CursorScriptFunctions.TheRollOverFollowsTheMouseOverTheAgents");
ZARN_SEAM_SLOT(RenderDeviceHost, GetAgentAtScreenPos, "CursorScriptFunctions.TheRollOverFollowsTheMouseOverTheAgents");
ZARN_SEAM_SLOT(RenderDeviceHost, Sleep, "app_x11");
ZARN_SEAM_SLOT(RenderDeviceHost, ReleaseEffects, "EffectQualityAtStart.ADeviceMadeAgainMakesItsEffectsAgainAtTheQualityTheGameChose");
ZARN_SEAM_SLOT(RenderDeviceHost, DestroyAfterEffects, "BackBuffer/AfterEffectsWiring.AShutdownLetsGoOfTheTargetsAndTheFullScreenEffects/SingleSampled");
ZARN_SEAM_SLOT(RenderDeviceHost, CreateVertexPrograms, "BackBuffer/AfterEffectsWiring.DepthOfFieldBlursWhatStandsOutOfFocusBeneathTheDimming/Multisampled");
ZARN_SEAM_SLOT(RenderDeviceHost, CreatePixelPrograms, "EngineRenderDeviceTest.WhatIsStillQueuedAfterAScenesPassesIsDrawnAsLines");
ZARN_SEAM_SLOT(RenderDeviceHost, InitializeEffects, "BackBuffer/AfterEffectsWiring.AFramesTargetsAndPassesEndWithIt/Multisampled");
ZARN_SEAM_SLOT(RenderDeviceHost, RegisterAfterEffects, "BackBuffer/AfterEffectsOfTwoScenes.EveryScenesPictureShows/SingleSampled");
ZARN_SEAM_SLOT(RenderDeviceHost, IsEffectSystemRunning, "BackBuffer/AfterEffectsWiring.AShutdownLetsGoOfTheTargetsAndTheFullScreenEffects/SingleSampled");
ZARN_SEAM_SLOT(RenderDeviceHost, SetEffectShaderQuality, "EffectQualityAtStart.StartUpReadsOnlyTheEffectTheQualityIsTriedOn");
ZARN_SEAM_SLOT(RenderDeviceHost, GetEffectShaderQuality, "EffectQualityAtStart.ADeviceMadeAgainMakesItsEffectsAgainAtTheQualityTheGameChose");
ZARN_SEAM_SLOT(RenderDeviceHost, InitStaticResources, "BackBuffer/AfterEffectsOfTwoScenes.EveryScenesPictureShows/SingleSampled");
