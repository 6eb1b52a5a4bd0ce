// The console and online-service script functions that games written for several platforms
// call: sign-in, storage, achievements, statistics, friends, presence, marketplace, network errors,
// content size and interruptions. This platform has none of those services, so each function reads
// its arguments and gives a fixed answer and the same scripts run unchanged. Four do real work:
// the game-controller switch, the stick dead zones, the controller cursor's limits and the
// player's global data in the registry.
#include "app/host/PlatformScriptFunctions.h"

#include "app/input/GameController.h"
#include "app/GameEngineState.h"
#include "app/host/PlatformGlobalData.h"
#include "foundation/ConsoleLine.h"
#include "foundation/String.h"
#include "script/ScriptArguments.h"
#include "script/ScriptRegistration.h"

#include <cmath>
#include <cstdlib>
#include <string>

extern "C" {
#include <lua.h>
}

uint64_t ParseStatIdentifier(std::string_view text)
{
    const std::string copy(text);
    // strtoull would take a sign and wrap it; an identifier has none.
    const size_t first = copy.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos || copy[first] == '-' || copy[first] == '+')
        return 0;
    return std::strtoull(copy.c_str(), nullptr, 0);
}

namespace {

constexpr int32_t kMinimumContentSize = 0x200000;

// () → true.
int luaTrue(lua_State* L) { return ScriptReturnBool(L, true); }
// () → false.
int luaFalse(lua_State* L) { return ScriptReturnBool(L, false); }
// (...) → nothing; this platform has no such service.
int luaNothing(lua_State* L) { return ScriptReturnNothing(L); }
// () → "".
int luaEmptyText(lua_State* L) { return ScriptReturnText(L, String()); }
// (...) → nil; this platform has no such service.
int luaNil(lua_State* L) { return ScriptReturnNil(L); }

// GetConnectionStatus() → "Unknown".
int luaGetConnectionStatus(lua_State* L) { return ScriptReturnText(L, String("Unknown")); }

// ---- Statistics and content ----

uint64_t StatIdentifierArg(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TSTRING)
        return ParseStatIdentifier(lua_tostring(L, index));
    const double value = lua_tonumber(L, index);
    return std::isfinite(value) && value >= 0.0 && value < 18446744073709551616.0 ? uint64_t(value) : 0;
}

// UpdateStatInt64(statistic, value) → nothing; there are no statistics to update.
int luaUpdateStatInt64(lua_State* L)
{
    // Read as the other platforms read them; there is no statistics service to send them to.
    (void)StatIdentifierArg(L, 1);
    (void)StatIdentifierArg(L, 2);
    return ScriptReturnNothing(L);
}

// SetContentSize(size) → nothing; a size below the minimum is a console line.
int luaSetContentSize(lua_State* L)
{
    // Truncated; sizes past what an integer holds count as its ends, so a huge size is no small one.
    const double value = lua_tonumber(L, 1);
    int64_t size = 0;
    if (value >= 2147483647.0)
        size = INT32_MAX;
    else if (value <= -2147483648.0)
        size = INT32_MIN;
    else if (!std::isnan(value))
        size = int64_t(value);
    if (size < kMinimumContentSize)
        ConsoleLine(0, nullptr) << " WARNING!! - Content size of " << size << " is below minimun.  Setting size to "
                                << kMinimumContentSize << "\n";
    return ScriptReturnNothing(L);
}

// ---- Interruptions and network errors ----

bool sbSystemInterruptionEnabled = false;
bool sbNetworkError = false;
String sLastNetworkError;

// SystemInterruptionEnable(enable) → nothing; whether system interruptions may pause the game.
int luaSystemInterruptionEnable(lua_State* L)
{
    sbSystemInterruptionEnabled = lua_toboolean(L, 1) != 0;
    return ScriptReturnNothing(L);
}

// NetworkErrorOccurred() → true when a network error was recorded since the last reset.
int luaNetworkErrorOccurred(lua_State* L) { return ScriptReturnBool(L, sbNetworkError); }
// NetworkGetLastErrorText() → the text of the last network error; "" when none.
int luaNetworkGetLastErrorText(lua_State* L) { return ScriptReturnText(L, sLastNetworkError); }

// NetworkResetErrorStatus() → nothing; forgets the last network error.
int luaNetworkResetErrorStatus(lua_State* L)
{
    sbNetworkError = false;
    sLastNetworkError = String();
    return ScriptReturnNothing(L);
}

// ---- The game controller ----

float UnitArg(lua_State* L, int index)
{
    const float value = float(lua_tonumber(L, index));
    if (!(value > 0.0f))
        return 0.0f;  // NaN too
    return value < 1.0f ? value : 1.0f;
}

// InputEnableJoystick(enable) → nothing.
int luaInputEnableJoystick(lua_State* L)
{
    SetJoystickEnabled(lua_toboolean(L, 1) != 0);
    return ScriptReturnNothing(L);
}

// InputIsJoystickEnabled() → true when the joystick is enabled.
int luaInputIsJoystickEnabled(lua_State* L) { return ScriptReturnBool(L, IsJoystickEnabled()); }

// InputSetJoystickDeadzone([dead zone [, second dead zone]]) → nothing; fractions 0–1 for the two
// sticks (one for both; none for the default).
int luaInputSetJoystickDeadzone(lua_State* L)
{
    const int count = lua_gettop(L);
    float first = GetDefaultDeadZone();
    float second = first;
    if (count >= 1)
        first = second = UnitArg(L, 1);
    if (count >= 2)
        second = UnitArg(L, 2);
    SetDeadZones(first, second);
    return ScriptReturnNothing(L);
}

// InputSetCursorLimits(min x, min y, max x, max y) → nothing; the cursor's limits as fractions of
// the full-screen size.
int luaInputSetCursorLimits(lua_State* L)
{
    const float minX = UnitArg(L, 1), minY = UnitArg(L, 2), maxX = UnitArg(L, 3), maxY = UnitArg(L, 4);
    const PreferenceSet* prefs = GameEngineState::GetPrefs();
    const PrefVector2 size = prefs ? prefs->Get<PrefVector2>("Fullscreen Size", PrefVector2{}) : PrefVector2{};
    SetCursorLimits(minX * size.x, minY * size.y, maxX * size.x, maxY * size.y);
    return ScriptReturnNothing(L);
}

// ---- Global data ----

// PlatformGlobalData_Set(section, key, text or number) → true when the value was written, into the
// engine's per-user store, which every game of the same maker reads and writes (unlike the game's
// own registry).
int luaPlatformGlobalDataSet(lua_State* L)
{
    const int kind = lua_type(L, 3);
    bool written = false;
    if (kind == LUA_TSTRING || kind == LUA_TNUMBER)
        written = PlatformGlobalData::Write(ScriptTextArg(L, 1), ScriptTextArg(L, 2), ScriptTextArg(L, 3));
    return ScriptReturnBool(L, written);
}

// PlatformGlobalData_Get(section, key) → the stored text; "" when there is none.
int luaPlatformGlobalDataGet(lua_State* L)
{
    String value;
    PlatformGlobalData::Read(ScriptTextArg(L, 1), ScriptTextArg(L, 2), value);
    return ScriptReturnText(L, value);
}

ScriptFunctionGroup sPlatformGroup;
ScriptRegistration sStartPlayingGame(sPlatformGroup, luaNothing, "StartPlayingGame");
ScriptRegistration sStopPlayingGame(sPlatformGroup, luaNothing, "StopPlayingGame");
ScriptRegistration sSetMessagesWhileLoading(sPlatformGroup, luaNothing, "SetMessagesWhileLoading");
ScriptRegistration sIsStorageSelected(sPlatformGroup, luaTrue, "IsStorageSelected");
ScriptRegistration sIsUserSignedIn(sPlatformGroup, luaTrue, "IsUserSignedIn");
ScriptRegistration sIsUserOnline(sPlatformGroup, luaFalse, "IsUserOnline");
ScriptRegistration sGetCurrentUserXUID(sPlatformGroup, luaEmptyText, "GetCurrentUserXUID");
ScriptRegistration sStorageDeviceErrorOnRemoval(sPlatformGroup, luaNothing, "StorageDeviceErrorOnRemoval");
ScriptRegistration sIsSaveGameCorrupt(sPlatformGroup, luaFalse, "IsSaveGameCorrupt");
ScriptRegistration sIsSystemUIShowing(sPlatformGroup, luaFalse, "IsSystemUIShowing");
ScriptRegistration sGetPrefsLoaded(sPlatformGroup, luaTrue, "GetPrefsLoaded");
ScriptRegistration sShowStorageDeviceSelectionUI(sPlatformGroup, luaNothing, "ShowStorageDeviceSelectionUI");
ScriptRegistration sShowAchievementsUI(sPlatformGroup, luaNothing, "ShowAchievementsUI");
ScriptRegistration sShowSignInUI(sPlatformGroup, luaNothing, "ShowSignInUI");
ScriptRegistration sShowSystemMessageUI(sPlatformGroup, luaFalse, "ShowSystemMessageUI");
ScriptRegistration sGameRelaunched(sPlatformGroup, luaFalse, "GameRelaunched");
ScriptRegistration sSetRichPresenceGameState(sPlatformGroup, luaNothing, "SetRichPresenceGameState");
ScriptRegistration sWriteAchievement(sPlatformGroup, luaNothing, "WriteAchievement");
ScriptRegistration sWriteGamerPicture(sPlatformGroup, luaNothing, "WriteGamerPicture");
ScriptRegistration sUpdateStatsAndWait(sPlatformGroup, luaNothing, "UpdateStatsAndWait");
ScriptRegistration sGetStats(sPlatformGroup, luaNil, "GetStats");
ScriptRegistration sGetStatsMeta(sPlatformGroup, luaNil, "GetStatsMeta");
ScriptRegistration sUpdateStatInt64(sPlatformGroup, luaUpdateStatInt64, "UpdateStatInt64");
ScriptRegistration sUpdateAchievementsAndWait(sPlatformGroup, luaNothing, "UpdateAchievementsAndWait");
ScriptRegistration sGetAchievements(sPlatformGroup, luaNil, "GetAchievements");
ScriptRegistration sUpdateProfileAndWait(sPlatformGroup, luaNothing, "UpdateProfileAndWait");
ScriptRegistration sGetProfile(sPlatformGroup, luaNil, "GetProfile");
ScriptRegistration sUpdateFriendsAndWait(sPlatformGroup, luaNothing, "UpdateFriendsAndWait");
ScriptRegistration sGetFriends(sPlatformGroup, luaNil, "GetFriends");
ScriptRegistration sGetConnectionStatus(sPlatformGroup, luaGetConnectionStatus, "GetConnectionStatus");
ScriptRegistration sSetContentName(sPlatformGroup, luaNothing, "SetContentName");
ScriptRegistration sSetContentSize(sPlatformGroup, luaSetContentSize, "SetContentSize");
ScriptRegistration sShowMarketplaceUI(sPlatformGroup, luaNothing, "ShowMarketplaceUI");
ScriptRegistration sShowGamerCardUI(sPlatformGroup, luaNothing, "ShowGamerCardUI");
ScriptRegistration sSetNotifyPositionUI(sPlatformGroup, luaNothing, "SetNotifyPositionUI");
ScriptRegistration sScreenBurnInProtectionEnable(sPlatformGroup, luaNothing, "ScreenBurnInProtectionEnable");
ScriptRegistration sSetSystemInterruptionDelayTime(sPlatformGroup, luaNothing, "SetSystemInterruptionDelayTime");
ScriptRegistration sSetSystemInterruptionDelayTimeToDefault(sPlatformGroup, luaNothing,
                                                            "SetSystemInterruptionDelayTimeToDefault");
ScriptRegistration sSystemInterruptionEnable(sPlatformGroup, luaSystemInterruptionEnable, "SystemInterruptionEnable");
ScriptRegistration sPointerEnable(sPlatformGroup, luaNothing, "PointerEnable");
ScriptRegistration sGetDateTimeWii(sPlatformGroup, luaEmptyText, "GetDateTimeWii");
ScriptRegistration sNetworkErrorOccurred(sPlatformGroup, luaNetworkErrorOccurred, "NetworkErrorOccurred");
ScriptRegistration sNetworkGetLastErrorText(sPlatformGroup, luaNetworkGetLastErrorText, "NetworkGetLastErrorText");
ScriptRegistration sNetworkResetErrorStatus(sPlatformGroup, luaNetworkResetErrorStatus, "NetworkResetErrorStatus");
ScriptRegistration sInputEnableJoystick(sPlatformGroup, luaInputEnableJoystick, "InputEnableJoystick");
ScriptRegistration sInputIsJoystickEnabled(sPlatformGroup, luaInputIsJoystickEnabled, "InputIsJoystickEnabled");
ScriptRegistration sInputSetJoystickDeadzone(sPlatformGroup, luaInputSetJoystickDeadzone, "InputSetJoystickDeadzone");
ScriptRegistration sInputSetCursorLimits(sPlatformGroup, luaInputSetCursorLimits, "InputSetCursorLimits");
ScriptRegistration sPlatformGlobalDataSet(sPlatformGroup, luaPlatformGlobalDataSet, "PlatformGlobalData_Set");
ScriptRegistration sPlatformGlobalDataGet(sPlatformGroup, luaPlatformGlobalDataGet, "PlatformGlobalData_Get");

}  // namespace
