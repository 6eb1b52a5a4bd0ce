// The render script functions: drawing and presenting on demand, pausing the render, screen and
// quality settings, screenshots and full-window pictures. They drive the one render control state
// of RenderControl and the device.
//
// Numbers are read in single precision and truncated toward zero where an integer is needed;
// arguments of the wrong kind read as 0, false or nothing, and no function raises a script error.

#include "app/window/EngineRenderPreferences.h"
#include "app/window/RenderControl.h"
#include "app/window/RenderDeviceConnection.h"
#include "foundation/ConsoleLine.h"
#include "foundation/DCArray.h"
#include "foundation/Vector2.h"
#include "render/device/RenderDevice.h"
#include "render/device/RenderPreferences.h"
#include "render/effects/ZarnEffect.h"
#include "render/textures/ZarnTexture.h"
#include "script/ScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

#include <climits>
#include <cmath>

extern "C" {
#include <lua.h>
}

namespace {

ScriptFunctionGroup sRenderGroup;
bool sbFullscreenTextureBusy = false;

float ArgFloat(lua_State* L, int index) { return float(lua_tonumber(L, index)); }

// Truncated toward zero; a value that is not finite or does not fit reads 0.
int32_t ArgInt(lua_State* L, int index)
{
    return ScriptIntArg(L, index);
}

bool ArgBool(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

bool HasGameWindow()
{
    int width = 0, height = 0;
    return RenderDeviceConnection::GetGameWindowClientSize(width, height);
}

// Render(...) → its arguments; draws a frame now.
int luaRender(lua_State* L)
{
    RenderFrame();
    return lua_gettop(L);
}

// RenderReset(...) → its arguments; frees the renderer's managed resources so they are made again.
int luaRenderReset(lua_State* L)
{
    RenderDevice::EvictManagedResources();
    return lua_gettop(L);
}

// RenderSetRebootTexture(texture) → nothing; the texture is checked and not kept.
int luaRenderSetRebootTexture(lua_State* L)
{
    // Read for its checks only: nothing keeps the texture.
    Handle<ZarnTexture> handle = ScriptManager::ToHandle<ZarnTexture>(L, 1);
    lua_settop(L, 0);
    return 0;
}

// RenderFullscreenTexture(texture [, letterbox]) → nothing; draws the texture over the whole screen
// and shows it at once.
int luaRenderFullscreenTexture(lua_State* L)
{
    const bool letterbox = lua_gettop(L) == 2 && ArgBool(L, 2);
    Handle<ZarnTexture> handle = ScriptManager::ToHandle<ZarnTexture>(L, 1);
    lua_settop(L, 0);
    if (!HasGameWindow() || sbFullscreenTextureBusy)
        return 0;
    sbFullscreenTextureBusy = true;
    ZarnTexture* texture = handle.IsEmpty() || handle.GetObjectName().Empty() ? nullptr : handle.GetObject();
    if (texture != nullptr && RenderDevice::BeginScene()) {
        RenderDevice::ClearTargetAndDepth();
        RenderDevice::DrawFullscreenTexture(texture, letterbox);
        RenderDevice::EndScene();
        RenderDevice::Present();
    }
    sbFullscreenTextureBusy = false;
    return 0;
}

// RenderEnable(enable) → nothing; false stops drawing frames.
int luaRenderEnable(lua_State* L)
{
    SetRenderingEnabled(ArgBool(L, 1));
    lua_settop(L, 0);
    return 0;
}

// RenderDelay(frames) → nothing; skips drawing for that many frames.
int luaRenderDelay(lua_State* L)
{
    RequestFrameSkip(ArgInt(L, 1));
    lua_settop(L, 0);
    return 0;
}

// RenderIsRendering() → true while frames are drawn.
int luaRenderIsRendering(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushboolean(L, IsRendering());
    return 1;
}

// RenderLightmaps(on) → nothing; false draws base textures only.
int luaRenderLightmaps(lua_State* L)
{
    const bool on = ArgBool(L, 1);
    lua_settop(L, 0);
    RenderPreferences* prefs = EngineRenderPreferences::GetPreferences();
    if (prefs != nullptr && prefs->IsLoaded()) {
        prefs->Set("Base Texture only", !on);
        prefs->Set("Lightmaps only", false);
    }
    return 0;
}

// RenderGetQualityLevel() → the antialiasing level.
int luaRenderGetQualityLevel(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushnumber(L, lua_Number(RenderDevice::GetAntialiasLevel()));
    return 1;
}

// RenderSetQualityLevel(level) → nothing; sets the antialiasing quality.
int luaRenderSetQualityLevel(lua_State* L)
{
    const int32_t level = ArgInt(L, 1);
    lua_settop(L, 0);
    RenderDevice::SetAntialiasQuality(level);
    return 0;
}

// ScreenShot([file name]) → nothing; the next picture drawn, that of the current frame (after
// everything the scripts do in it) unless the frame is not drawn, is saved into the user-data
// folder in place of being shown, under the bare file name or a path in that folder
// (FileGetUserDirectory() .. name). Any other path is a console line and nothing is saved.
int luaScreenShot(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "ScreenShot"))
        return ScriptReturnNothing(L);
    const String name = lua_type(L, 1) == LUA_TSTRING ? String(lua_tostring(L, 1)) : String();
    lua_settop(L, 0);
    RenderDevice::SetScreenShotName(name);
    return 0;
}

// RenderSetScreenSize(width, height) → nothing; sets the window and full-screen size. A size that
// is no size (below 1 or above 16384) is one console line and changes nothing.
int luaRenderSetScreenSize(lua_State* L)
{
    const Vector2 size(ArgFloat(L, 1), ArgFloat(L, 2));
    lua_settop(L, 0);
    if (!HasGameWindow())
        return 0;
    // One line for a size that is no size, not one for each of the two sizes it would set.
    if (!(size.x >= 1.0f && size.y >= 1.0f && size.x <= 16384.0f && size.y <= 16384.0f)) {
        ConsoleLine(0, "Render") << "RenderSetScreenSize: " << double(size.x) << "x" << double(size.y)
                                 << " is not a usable size, nothing changed";
        return 0;
    }
    RenderDevice::SetWindowSize(size);
    RenderDevice::SetFullscreenSize(size);
    return 0;
}

// TestResolution(width, height) → true when the display supports that full-screen mode.
int luaTestResolution(lua_State* L)
{
    const int32_t width = ArgInt(L, 1);
    const int32_t height = ArgInt(L, 2);
    lua_settop(L, 0);
    lua_pushboolean(L, HasGameWindow() && RenderDevice::IsDisplayModeSupported(width, height));
    return 1;
}

// RenderGetDisplayResolutions() → a table of the display's modes as {x = width, y = height};
// nothing when none are known.
int luaRenderGetDisplayResolutions(lua_State* L)
{
    lua_settop(L, 0);
    DCArray<Vector2> sizes;
    RenderDevice::GetDisplayResolutions(sizes);
    if (sizes.GetSize() == 0)
        return 0;
    lua_newtable(L);
    for (int i = 0; i < sizes.GetSize(); ++i) {
        lua_pushnumber(L, lua_Number(i + 1));
        ScriptManager::PushVector2(L, sizes[i]);
        lua_settable(L, -3);
    }
    return 1;
}

// RenderGetQualityLevels() → a table of the shader quality levels (1–9) the hardware supports.
int luaRenderGetQualityLevels(lua_State* L)
{
    lua_settop(L, 0);
    const uint32_t model = RenderDevice::GetPixelShaderModel();
    lua_newtable(L);
    const int top = model >= 3 ? 9 : model == 2 ? 6 : model == 1 ? 3 : 0;
    for (int level = 1; level <= top; ++level) {
        lua_pushnumber(L, lua_Number(level));
        lua_pushnumber(L, lua_Number(level));
        lua_settable(L, -3);
    }
    return 1;
}

// RenderUseLightsRadiusForDistances(on) → nothing; whether light distances use the light's radius.
int luaRenderUseLightsRadiusForDistances(lua_State* L)
{
    SetUseLightsRadiusForDistances(ArgBool(L, 1));
    lua_settop(L, 0);
    return 0;
}

// The quality levels 1 to 9: effect shader model and effect quality (0 full, 1 medium, 2 slow).
constexpr int kQualityLevels[9][2] = {{1, 2}, {1, 1}, {1, 0}, {2, 2}, {2, 1}, {2, 0}, {3, 2}, {3, 1}, {3, 0}};

// RenderGetCurQualityLevel() → the current shader quality level, 1–9.
int luaRenderGetCurQualityLevel(lua_State* L)
{
    lua_settop(L, 0);
    int model = 0, quality = 0;
    ZarnEffect::GetShaderQuality(model, quality);
    int level = model == 2 ? 4 : model == 3 ? 7 : 1;
    if (quality == 0)
        level += 2;
    else if (quality == 1)
        level += 1;
    lua_pushnumber(L, lua_Number(level));
    return 1;
}

// RenderSetCurQualityLevel(level 1–9) → nothing; a level out of range is a console line, an
// unsupported one changes nothing.
int luaRenderSetCurQualityLevel(lua_State* L)
{
    const int32_t level = ArgInt(L, 1);
    lua_settop(L, 0);
    if (level < 1 || level > 9) {
        ConsoleLine(0, "ScriptError") << "RenderSetCurQualityLevel: " << level << " is not a quality level (1 to 9)";
        return 0;
    }
    const int model = kQualityLevels[level - 1][0], quality = kQualityLevels[level - 1][1];
    if (ZarnEffect::IsShaderQualitySupported(model, quality))
        ZarnEffect::SetShaderQuality(model, quality);
    return 0;
}

// RenderForce_16_by_9_AspectRatio(on) → nothing; forces a 16:9 picture.
int luaRenderForce16by9(lua_State* L)
{
    RenderDevice::SetForce16by9(ArgBool(L, 1));
    lua_settop(L, 0);
    return 0;
}

// RenderGetScreenResolution() → the screen size in pixels as {x = width, y = height}: that of the
// window every game starts in ("Window Size") until the third frame puts the game into the mode
// and size it asked for.
int luaRenderGetScreenResolution(lua_State* L)
{
    lua_settop(L, 0);
    int width = 0, height = 0;
    RenderDevice::GetScreenSize(width, height);
    return ScriptManager::PushVector2(L, Vector2(float(width), float(height)));
}

ScriptRegistration sRender(sRenderGroup, luaRender, "Render");
ScriptRegistration sRenderReset(sRenderGroup, luaRenderReset, "RenderReset");
ScriptRegistration sRenderSetRebootTexture(sRenderGroup, luaRenderSetRebootTexture, "RenderSetRebootTexture");
ScriptRegistration sRenderFullscreenTexture(sRenderGroup, luaRenderFullscreenTexture, "RenderFullscreenTexture");
ScriptRegistration sRenderEnable(sRenderGroup, luaRenderEnable, "RenderEnable");
ScriptRegistration sRenderDelay(sRenderGroup, luaRenderDelay, "RenderDelay");
ScriptRegistration sRenderIsRendering(sRenderGroup, luaRenderIsRendering, "RenderIsRendering");
ScriptRegistration sRenderLightmaps(sRenderGroup, luaRenderLightmaps, "RenderLightmaps");
ScriptRegistration sRenderGetQualityLevel(sRenderGroup, luaRenderGetQualityLevel, "RenderGetQualityLevel");
ScriptRegistration sRenderSetQualityLevel(sRenderGroup, luaRenderSetQualityLevel, "RenderSetQualityLevel");
ScriptRegistration sScreenShot(sRenderGroup, luaScreenShot, "ScreenShot");
ScriptRegistration sRenderSetScreenSize(sRenderGroup, luaRenderSetScreenSize, "RenderSetScreenSize");
ScriptRegistration sTestResolution(sRenderGroup, luaTestResolution, "TestResolution");
ScriptRegistration sRenderGetDisplayResolutions(sRenderGroup, luaRenderGetDisplayResolutions,
                                                "RenderGetDisplayResolutions");
ScriptRegistration sRenderGetQualityLevels(sRenderGroup, luaRenderGetQualityLevels, "RenderGetQualityLevels");
ScriptRegistration sRenderGetCurQualityLevel(sRenderGroup, luaRenderGetCurQualityLevel, "RenderGetCurQualityLevel");
ScriptRegistration sRenderUseLightsRadiusForDistances(sRenderGroup, luaRenderUseLightsRadiusForDistances,
                                                      "RenderUseLightsRadiusForDistances");
ScriptRegistration sRenderSetCurQualityLevel(sRenderGroup, luaRenderSetCurQualityLevel, "RenderSetCurQualityLevel");
ScriptRegistration sRenderForce16by9(sRenderGroup, luaRenderForce16by9, "RenderForce_16_by_9_AspectRatio");
ScriptRegistration sRenderGetScreenResolution(sRenderGroup, luaRenderGetScreenResolution, "RenderGetScreenResolution");

} // namespace
