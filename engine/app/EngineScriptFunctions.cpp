// The engine's general script functions: what the engine is, random numbers, frame and time
// queries, performance timers, the time scale, the script runtime, the window and the process,
// the system exits and reset codes, the system HUD, usage tracking and
// the model switch for the debug build of one character. The game identity, registry and file
// functions of the same group live in GameScriptFunctions.cpp.
//
// Every function clears its arguments before it pushes its results; arguments of the wrong kind
// read as 0, false, the empty text or nil, and no function raises a script error.
#include "app/host/EngineRestart.h"
#include "app/host/ExitActions.h"
#include "app/FrameClock.h"
#include "animation/PlaybackController.h"
#include "animation/PlaybackControllerMeta.h"
#include "scene/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "app/host/ExecuteDocument.h"
#include "app/GameEngineState.h"
#include "app/window/GameWindow.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Random.h"
#include "foundation/Timer.h"
#include "foundation/Vector3.h"
#include "input/Mouse.h"
#include "meta/ScriptEnum.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/D3DMesh.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "script/ScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"
#include "window/InputState.h"
#include "window/VirtualKey.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

extern "C" {
#include <lua.h>
}

namespace {

// ---- Arguments ----

float ArgAsFloat(lua_State* L, int index) { return float(lua_tonumber(L, index)); }

bool ArgBool(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

// ---- Engine identity and the stubs of this platform ----

// IsEnginePC() → true.
int luaTrue(lua_State* L) { return ScriptReturnBool(L, true); }
// () → false.
int luaFalse(lua_State* L) { return ScriptReturnBool(L, false); }
// (...) → nothing; does nothing.
int luaNothing(lua_State* L) { return ScriptReturnNothing(L); }

// ---- Random numbers ----

// RandomFloat(a, b) → a random number from a to b.
// a + (b − a) × r / 32767 in single precision: the top draw gives exactly b.
int luaRandomFloat(lua_State* L)
{
    const float a = ArgAsFloat(L, 1), b = ArgAsFloat(L, 2);
    const float r = float(Random::Draw()) / float(Random::kMaxDraw);
    return ScriptReturnNumber(L, a + (b - a) * r);
}

// RandomInt(lo, hi) → a random whole number from lo to hi.
// lo + (hi + 1 − lo) × r / 32767, truncated; the top draw gives hi + 1, so the result is held
// to hi.
int luaRandomInt(lua_State* L)
{
    const int32_t lo = ScriptIntArg(L, 1), hi = ScriptIntArg(L, 2);
    const float r = float(Random::Draw()) / float(Random::kMaxDraw);
    const float v = float(lo) + (float(hi) + 1.0f - float(lo)) * r;
    // Far outside the integers the float cannot be turned into one; those ends stand for it.
    const int64_t drawn = v >= 2147483648.0f ? INT_MAX : (v < -2147483648.0f ? INT_MIN : int64_t(v));
    return ScriptReturnNumber(L, double(drawn < hi ? drawn : hi));
}

// ---- Frames, time and performance ----

// GetFrameNumber() → the number of the current frame.
int luaGetFrameNumber(lua_State* L) { return ScriptReturnNumber(L, FrameClock::GetFrameNumber()); }
// GetFrameTime() → the last frame's length in seconds.
int luaGetFrameTime(lua_State* L) { return ScriptReturnNumber(L, FrameClock::GetFrameTime()); }
// GetAverageFrameTime() → the average frame length in seconds.
int luaGetAverageFrameTime(lua_State* L) { return ScriptReturnNumber(L, FrameClock::GetAverageFrameTime()); }
// GetTotalTime() → the game time in seconds since the engine started.
int luaGetTotalTime(lua_State* L) { return ScriptReturnNumber(L, FrameClock::GetTotalTime()); }

// SetTimeScale(scale) → nothing; the game clock's rate (1 normal, 0 stopped; NaN counts as 0). A
// stopped clock stops game time, not the frames: threads go on after Yield, input is read and the
// screen drawn, while sleeps, animations and walks wait for the clock. The rate is the engine's: a
// save does not keep it and LoadGame leaves it as it was.
int luaSetTimeScale(lua_State* L)
{
    const float scale = ArgAsFloat(L, 1);
    FrameClock::SetTimeScale(std::isnan(scale) ? 0.0f : scale);
    return ScriptReturnNothing(L);
}

// Set when the process loads, so that the first PerfElapsed measures from process start.
uint64_t sPerfMark = Timer::ReadCycleCounter();

float SecondsSince(uint64_t mark, uint64_t now)
{
    return float(double(int64_t(now - mark)) * GetTimer().GetSecondsPerTick());
}

// PerfReset() → nothing; restarts the performance timer.
int luaPerfReset(lua_State* L)
{
    sPerfMark = Timer::ReadCycleCounter();
    return ScriptReturnNothing(L);
}

// PerfElapsed() → the seconds since the performance timer was last reset.
int luaPerfElapsed(lua_State* L) { return ScriptReturnNumber(L, SecondsSince(sPerfMark, Timer::ReadCycleCounter())); }

// PerfElapsedAndReset() → the seconds since the last reset; resets the timer.
int luaPerfElapsedAndReset(lua_State* L)
{
    const uint64_t now = Timer::ReadCycleCounter();
    const float elapsed = SecondsSince(sPerfMark, now);
    sPerfMark = now;
    return ScriptReturnNumber(L, elapsed);
}

// ---- The script runtime ----

// GarbageCollect() → nothing; runs a full script garbage collection.
int luaGarbageCollect(lua_State* L)
{
    lua_settop(L, 0);
    ScriptManager::CollectGarbage(true);
    return 0;
}

// LoadScript(script file name) → nothing; the script is run at the next update, in place of the
// running ones. A name no script has is told at the caller's line and queues nothing, so the
// running scripts go on.
int luaLoadScript(lua_State* L)
{
    const String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    if (!ScriptManager::ScriptExists(name)) {
        const String text = String(": LoadScript: there is no script \"") + name +
                            "\"; nothing is started and the running scripts go on.\n";
        ScriptManager::ReportAt(L, text.c_str());
        return 0;
    }
    ScriptManager::QueueScript(name, false);
    return 0;
}

// DoString(script text) → the results of running the text as a console command, as strings.
int luaDoString(lua_State* L)
{
    const String text = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    const DCArray<String> results = ScriptManager::ExecuteCommand(text);
    for (const String& result : results)
        lua_pushlstring(L, result.c_str(), result.Length());
    return int(results.GetSize());
}

// ScriptManagerGetCurrentScriptName() → the name of the script being run.
int luaGetCurrentScriptName(lua_State* L)
{
    lua_settop(L, 0);
    const String& name = ScriptManager::GetCurrentScriptName();
    lua_pushlstring(L, name.c_str(), name.Length());
    return 1;
}

// ScriptManagerSetCurrentScriptName(name) → nothing; a non-string clears it.
int luaSetCurrentScriptName(lua_State* L)
{
    const String name = lua_type(L, 1) == LUA_TSTRING ? ScriptTextArg(L, 1) : String();
    lua_settop(L, 0);
    ScriptManager::SetCurrentScriptName(name);
    return 0;
}

// ValidateZarnObject(value) → true when the value is a live engine object.
int luaValidateZarnObject(lua_State* L)
{
    return ScriptReturnBool(L, ScriptManager::ToScriptObject(L, 1, false) != nullptr);
}

// SymbolToString(symbol) → "".
// A Symbol keeps only its CRC, so no text can be given back.
int luaSymbolToString(lua_State* L)
{
    ScriptManager::ToSymbol(L, 1);
    lua_settop(L, 0);
    lua_pushstring(L, "");
    return 1;
}

// ScriptEnumSetValues(type name, value name, ...) → nothing; defines the script enumeration's
// values in order. A new type counts against the scripts' memory limit for as long as it lives:
// past the limit nothing is made and the script is told (once until something fits again).
int luaScriptEnumSetValues(lua_State* L)
{
    const String name = lua_type(L, 1) == LUA_TSTRING ? ScriptTextArg(L, 1) : String();
    if (ScriptEnum::FindType(name) != nullptr) {
        lua_settop(L, 0);
        return 0;
    }
    std::vector<String> values;
    values.reserve(size_t(std::max(lua_gettop(L) - 1, 0)));
    for (int i = 2; i <= lua_gettop(L); ++i)
        values.push_back(ScriptTextArg(L, i));
    const uint64_t bytes = ScriptEnum::TypeBytes(name, values.data(), int(values.size()));
    bool report = false;
    if (!ScriptManager::HasRoomForEngineObject(bytes, report)) {
        if (report) {
            // A name can be as long as the memory allows; its start says which it is.
            constexpr uint32_t kShown = 64;
            String text(": ScriptEnumSetValues: the enumeration \"");
            text.AppendChars(name.c_str(), std::min(name.Length(), kShown));
            text.Append(name.Length() > kShown ? "...\"" : "\"");
            text.Append(" is not defined: its values would pass the scripts' memory limit.\n");
            ScriptManager::ReportAt(L, text.c_str());
        }
        lua_settop(L, 0);
        return 0;
    }
    lua_settop(L, 0);
    if (ScriptEnum::DefineType(name, values.data(), int(values.size())) == nullptr)
        ConsoleLine(0, "ScriptError") << "ScriptEnumSetValues: no memory for the enumeration's values";
    return 0;
}

// SetDoPostUpdateScriptCall(enable) → nothing; whether the post-update script call runs each frame.
int luaSetDoPostUpdateScriptCall(lua_State* L)
{
    GameEngineState::SetDoPostUpdateScriptCall(ArgBool(L, 1));
    return ScriptReturnNothing(L);
}

// ---- The window, the process and input ----

// FullScreen([full screen = true]) → nothing; switches between full screen and a window.
int luaFullScreen(lua_State* L)
{
    const bool fullScreen = lua_isnoneornil(L, 1) || ArgBool(L, 1);
    lua_settop(L, 0);
    const bool windowed = RenderDevice::GetWindowedPreference();
    if (fullScreen == windowed) {
        RenderDevice::ToggleWindowed();
        if (!fullScreen) {
            if (GameWindow* window = GameWindow::GetCurrent())
                window->RestoreWindowPosition();
        }
    }
    return 0;
}

// IsFullScreen() → true when the engine runs full screen (or has been asked to, until the switch
// is made at the end of the frame); false in a window, also from the frame where the window system
// refused full screen (an X server without a window manager), after which the game stays windowed.
int luaIsFullScreen(lua_State* L) { return ScriptReturnBool(L, RenderDevice::IsFullScreen()); }

// GameMode() → nothing; the window enters game mode.
int luaGameMode(lua_State* L)
{
    if (GameWindow* window = GameWindow::GetCurrent())
        window->EnterGameMode();
    return ScriptReturnNothing(L);
}

// EditorMode() → nothing.
// The game window never has an editor mode, so this changes nothing.
int luaEditorMode(lua_State* L)
{
    if (GameWindow* window = GameWindow::GetCurrent())
        window->EnterEditorMode();
    return ScriptReturnNothing(L);
}

// EngineQuit() → nothing; asks the engine to quit.
int luaEngineQuit(lua_State* L)
{
    lua_settop(L, 0);
    GameEngineState::RequestQuit(0);
    return 0;
}

// Execute(file [, parameters [, verb]]) → the number the system's shell gives for opening the file
// or program with the verb. Only a web address or a file the game ships (in its data folders)
// opens; a file in the user-data folder, which a script may have written, never does.
int luaExecute(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "Execute"))
        return ScriptReturnNumber(L, 0);
    const String file = ScriptTextArg(L, 1);
    const String parameters = ScriptTextArg(L, 2);
    const String verb = ScriptTextArg(L, 3);
    lua_settop(L, 0);
    lua_pushnumber(L, ExecuteDocument(file, parameters, verb));
    return 1;
}

// MouseClick() → nothing; a left click at the cursor.
// The click arrives through the message pump like the player's own, at the cursor.
int luaMouseClick(lua_State* L)
{
    lua_settop(L, 0);
    platform::mouse::SynthesizeLeftClick();
    return 0;
}

// DeveloperKeyPressed() → true while Shift, Control and D are held.
int luaDeveloperKeyPressed(lua_State* L)
{
    const platform::InputState& keys = platform::InputState::Get();
    return ScriptReturnBool(L, keys.IsDown(platform::vk::Shift) && keys.IsDown(platform::vk::Control) &&
                           keys.IsDown(platform::vk::LetterA + ('D' - 'A')));
}

// ---- System exits and reset codes ----

// A reset the scripts asked for is taken as soon as the exits allow it (the restart follows the
// frame): the old game's scripts stop where they stand, the calling thread at the call.
int TakeAskedReset(lua_State* L)
{
    ExitActions::HardwareExit* reset = ExitActions::GetHardwareExitReset();
    if (reset->IsRequested())
        reset->TryPerform();
    return EngineRestart::IsRestarting() ? ScriptManager::StopScriptsActingHere(L) : 0;
}

// SuspendSystemExits(suspend) → nothing; true disables the hardware exits (reset, power and the
// like); false lets them go again, and a reset asked for meanwhile is taken.
int luaSuspendSystemExits(lua_State* L)
{
    const bool enable = !ArgBool(L, 1);
    lua_settop(L, 0);
    for (ExitActions::HardwareExit* exit :
         {ExitActions::GetHardwareExitReset(), ExitActions::GetHardwareExitPower(),
          ExitActions::GetHardwareExitChannel(), ExitActions::GetHardwareExitDataScreen(),
          ExitActions::GetHardwareExitManual()})
        exit->Enable(enable);
    return enable ? TakeAskedReset(L) : 0;
}

// ResetSystemHardware() → nothing; requests a hardware reset, taken at once unless the exits are
// suspended (then when they are let go).
int luaResetSystemHardware(lua_State* L)
{
    lua_settop(L, 0);
    EngineRestart::SetResetReason(0x20, true);
    ExitActions::GetHardwareExitReset()->Request();
    return TakeAskedReset(L);
}

// GetResetCode() → the reason of the last reset, as a number.
int luaGetResetCode(lua_State* L) { return ScriptReturnNumber(L, EngineRestart::GetResetReasonForScripts()); }

// SetResetUserBit(bit, on) → nothing; sets or clears that bit of the reset code.
int luaSetResetUserBit(lua_State* L)
{
    const int32_t bit = ScriptIntArg(L, 1);
    const bool on = ArgBool(L, 2);
    lua_settop(L, 0);
    EngineRestart::SetResetUserBit(bit, on);
    return 0;
}

// GetResetUserBit(bit) → true when that bit of the reset code is set.
int luaGetResetUserBit(lua_State* L)
{
    return ScriptReturnBool(L, EngineRestart::GetResetUserBit(ScriptIntArg(L, 1)));
}

// SystemHUDSetBGTexture(...) → nothing.
// The system HUD exists on consoles only.
int luaSystemHUDSetBGTexture(lua_State* L) { return ScriptReturnNothing(L); }

// ---- Tracking and debugging ----

// VyxSendTracking(...) → nothing.
// Usage tracking would load an outside library by name and send usage data out of the player's
// machine; the engine never does either, so every event is dropped as if no library were there.
int luaVyxSendTracking(lua_State* L) { return ScriptReturnNothing(L); }

// The model toggle: 0 selects the four-legged model next, 1 the two-legged one.
uint8_t sModelToggle = 0;

// Gives the agent the mesh and rebuilds its skeleton instance on the skeleton; false (nothing
// done) when the agent has no skeleton instance.
bool SwitchModel(Agent& agent, const char* mesh, const char* skeleton)
{
    SkeletonInstance* instance = agent.mpNode ? agent.mpNode->GetObject<SkeletonInstance>(Symbol(), false) : nullptr;
    PropertySet* props = agent.GetRuntimeProps();
    if (instance == nullptr || props == nullptr)
        return false;
    props->SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>(String(mesh)));
    instance->ResetHomogenousInfo(Handle<Skeleton>(String(skeleton)));
    return true;
}

// Test() → nothing; a developer's test that switches one agent's model.
int luaTest(lua_State* L)
{
    lua_settop(L, 0);
    const Ptr<Agent> agent = Agent::FindAgent("tovrin");
    if (!agent)
        return 0;
    const bool dog = sModelToggle == 0;
    if (!SwitchModel(*agent, dog ? "sk46_tovrinDog.d3dmesh" : "sk42_tovrin.d3dmesh",
                     dog ? "sk46_tovrinDog.skl" : "sk42_tovrin.skl"))
        return 0;
    sModelToggle = dog ? 1 : 0;
    ConsoleLine(0, nullptr) << (dog ? "sk46 - quadraped" : "sk42 - biped");
    return 0;
}

ScriptFunctionGroup sEngineGroup;
ScriptRegistration sIsToolBuild(sEngineGroup, luaFalse, "IsToolBuild");
ScriptRegistration sIsEnginePC(sEngineGroup, luaTrue, "IsEnginePC");
ScriptRegistration sIsEngineWii(sEngineGroup, luaFalse, "IsEngineWii");
ScriptRegistration sIsEngineXbox360(sEngineGroup, luaFalse, "IsEngineXbox360");
ScriptRegistration sIsRunningFromMaya(sEngineGroup, luaFalse, "IsRunningFromMaya");
ScriptRegistration sIsEditorMode(sEngineGroup, luaFalse, "IsEditorMode");
ScriptRegistration sResetSourceSafe(sEngineGroup, luaNothing, "ResetSourceSafe");
ScriptRegistration sConsoleSetVerbosity(sEngineGroup, luaNothing, "ConsoleSetVerbosity");
ScriptRegistration sPrint(sEngineGroup, luaNothing, "Print");
ScriptRegistration sRandomFloat(sEngineGroup, luaRandomFloat, "RandomFloat");
ScriptRegistration sRandomInt(sEngineGroup, luaRandomInt, "RandomInt");
ScriptRegistration sGetFrameNumber(sEngineGroup, luaGetFrameNumber, "GetFrameNumber");
ScriptRegistration sGetFrameTime(sEngineGroup, luaGetFrameTime, "GetFrameTime");
ScriptRegistration sGetAverageFrameTime(sEngineGroup, luaGetAverageFrameTime, "GetAverageFrameTime");
ScriptRegistration sGetTotalTime(sEngineGroup, luaGetTotalTime, "GetTotalTime");
ScriptRegistration sSetTimeScale(sEngineGroup, luaSetTimeScale, "SetTimeScale");
ScriptRegistration sPerfReset(sEngineGroup, luaPerfReset, "PerfReset");
ScriptRegistration sPerfElapsed(sEngineGroup, luaPerfElapsed, "PerfElapsed");
ScriptRegistration sPerfElapsedAndReset(sEngineGroup, luaPerfElapsedAndReset, "PerfElapsedAndReset");
ScriptRegistration sGarbageCollect(sEngineGroup, luaGarbageCollect, "GarbageCollect");
ScriptRegistration sLoadScript(sEngineGroup, luaLoadScript, "LoadScript");
ScriptRegistration sDoString(sEngineGroup, luaDoString, "DoString");
ScriptRegistration sGetCurrentScriptName(sEngineGroup, luaGetCurrentScriptName, "ScriptManagerGetCurrentScriptName");
ScriptRegistration sSetCurrentScriptName(sEngineGroup, luaSetCurrentScriptName, "ScriptManagerSetCurrentScriptName");
ScriptRegistration sValidateZarnObject(sEngineGroup, luaValidateZarnObject, "ValidateZarnObject");
ScriptRegistration sSymbolToString(sEngineGroup, luaSymbolToString, "SymbolToString");
ScriptRegistration sScriptEnumSetValues(sEngineGroup, luaScriptEnumSetValues, "ScriptEnumSetValues");
ScriptRegistration sSetDoPostUpdateScriptCall(sEngineGroup, luaSetDoPostUpdateScriptCall, "SetDoPostUpdateScriptCall");
ScriptRegistration sFullScreen(sEngineGroup, luaFullScreen, "FullScreen");
ScriptRegistration sIsFullScreen(sEngineGroup, luaIsFullScreen, "IsFullScreen");
ScriptRegistration sGameMode(sEngineGroup, luaGameMode, "GameMode");
ScriptRegistration sEditorMode(sEngineGroup, luaEditorMode, "EditorMode");
ScriptRegistration sEngineQuit(sEngineGroup, luaEngineQuit, "EngineQuit");
ScriptRegistration sExecute(sEngineGroup, luaExecute, "Execute");
ScriptRegistration sMouseClick(sEngineGroup, luaMouseClick, "MouseClick");
ScriptRegistration sDeveloperKeyPressed(sEngineGroup, luaDeveloperKeyPressed, "DeveloperKeyPressed");
ScriptRegistration sSuspendSystemExits(sEngineGroup, luaSuspendSystemExits, "SuspendSystemExits");
ScriptRegistration sResetSystemHardware(sEngineGroup, luaResetSystemHardware, "ResetSystemHardware");
ScriptRegistration sGetResetCode(sEngineGroup, luaGetResetCode, "GetResetCode");
ScriptRegistration sSetResetUserBit(sEngineGroup, luaSetResetUserBit, "SetResetUserBit");
ScriptRegistration sGetResetUserBit(sEngineGroup, luaGetResetUserBit, "GetResetUserBit");
ScriptRegistration sActivateSystemHUD(sEngineGroup, luaFalse, "ActivateSystemHUD");
ScriptRegistration sCanActivateSystemHUD(sEngineGroup, luaFalse, "CanActivateSystemHUD");
ScriptRegistration sSystemHUDSetBGTexture(sEngineGroup, luaSystemHUDSetBGTexture, "SystemHUDSetBGTexture");
ScriptRegistration sVyxSendTracking(sEngineGroup, luaVyxSendTracking, "VyxSendTracking");
ScriptRegistration sTest(sEngineGroup, luaTest, "Test");

}  // namespace
