// The game's identity, preferences, registry values, text files, language and region as scripts
// reach them. Same conventions as the engine's other script functions: arguments cleared before
// results are pushed, wrong arguments read as 0, false, the empty text or nil, no script errors.
#include "app/FrameClock.h"
#include "app/host/GameNames.h"
#include "app/preferences/EngineSettingNames.h"
#include "app/GameEngineState.h"
#include "app/host/RegistrySettings.h"
#include "foundation/ConsoleLine.h"
#include "foundation/FloatBytes.h"
#include "os/Registry.h"
#include "os/TextForm.h"
#include "os/UserLocale.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "script/ScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

extern "C" {
#include <lua.h>
}

namespace {

constexpr os::RegistryHive kUserHive = os::RegistryHive::CurrentUser;
constexpr size_t kMaxLanguageNameChars = 63;

String TextArg(lua_State* L, int index) { return ScriptTextArg(L, index); }

int PushText(lua_State* L, const char* text)
{
    lua_settop(L, 0);
    lua_pushstring(L, text);
    return 1;
}

// ---- Game, project and sub-project ----

// GetProjectName() → the project's name.
int luaGetProjectName(lua_State* L) { return PushText(L, GameNames::GetProjectName()); }

// ProjectSetID(number) → nothing; sets the project's id.
int luaProjectSetID(lua_State* L)
{
    const int32_t id = ScriptIntArg(L, 1);
    lua_settop(L, 0);
    GameNames::SetProjectID(id);
    return 0;
}

// SetSubProject(name) → nothing; sets the sub-project and prints it.
int luaSetSubProject(lua_State* L)
{
    const String name = TextArg(L, 1);
    lua_settop(L, 0);
    ConsoleLine(0, nullptr) << "SubProject is " << name;
    GameEngineState::SetSubProject(name);
    return 0;
}

// GameGetName() → the game's name.
int luaGameGetName(lua_State* L) { return PushText(L, GameNames::GetGameName()); }
// GameGetFriendlyName() → the game's friendly (displayed) name, or its name when it has none.
int luaGameGetFriendlyName(lua_State* L) { return PushText(L, GameNames::GetFriendlyName()); }

// The name setters: (text) → nothing. Anything but a string or a number reads as the empty text;
// a text that does not fit its buffer is cut.
template <void (*Set)(const char*)>
int SetText(lua_State* L)
{
    const String text = TextArg(L, 1);
    lua_settop(L, 0);
    Set(text.c_str());
    return 0;
}

// GameSetPermitsManualSaves(permit) → nothing.
int luaGameSetPermitsManualSaves(lua_State* L)
{
    GameNames::SetPermitsManualSaves(lua_toboolean(L, 1) != 0);
    lua_settop(L, 0);
    return 0;
}

// ---- Preferences ----

// GetPreferences() → the preference property set; nil before the preferences exist.
int luaGetPreferences(lua_State* L)
{
    lua_settop(L, 0);
    PreferenceSet* prefs = GameEngineState::GetPrefs();
    if (prefs == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    return ScriptManager::PushHandle(L, prefs->GetHandle());
}

// UpdateUsagePrefs() → nothing; stores the session's running time in the preferences.
int luaUpdateUsagePrefs(lua_State* L)
{
    lua_settop(L, 0);
    if (PreferenceSet* prefs = GameEngineState::GetPrefs())
        prefs->SetValue(EngineSettingNames::kUsageSessionExecutionTime.CStr(), FrameClock::GetTotalTime());
    return 0;
}

// ---- Registry ----

String RegistryKey(const String& path) { return String::ConcatCStr("Software\\Corvane Games\\", path); }

// What the registries met on one call, each naming its file ("; " between them): said once with
// the call's own outcome, so a refused call is one line.
void Gather(const os::Registry& store, std::string& problems)
{
    if (store.GetProblem().empty())
        return;
    problems += problems.empty() ? "Registry file " : "; Registry file ";
    problems += store.GetProblem();
}

void ReportUnopenedKey(const String& key, const std::string& problems)
{
    ConsoleLine line(0, "ScriptError");
    line << "Unable to open registry key " << key;
    if (!problems.empty())
        line << " (" << problems.c_str() << ")";
}

void ReportProblems(const std::string& problems)
{
    if (!problems.empty())
        ConsoleLine(0, "FileSystem") << problems.c_str();
}

// Where a script's key is read: the game's own registry, else the engine's store (which holds the
// keys a game's installer or an earlier version wrote). What either met goes to problems.
const os::Registry* StoreWithKey(const String& key, std::string& problems)
{
    const os::Registry* game = GetGameRegistry(false);
    if (game != nullptr) {
        const bool opened = game->OpenKey(kUserHive, key.View()) == os::OsError::Ok;
        Gather(*game, problems);
        if (opened)
            return game;
    }
    const os::Registry& engine = GetRegistryForEngine();
    const bool opened = engine.OpenKey(kUserHive, key.View()) == os::OsError::Ok;
    Gather(engine, problems);
    return opened ? &engine : nullptr;
}

// RegistryKeyExists(key path) → true when the game's user registry key of that path opens (in the
// game's own registry, kept in its user-data folder, else in the engine's shared one).
int luaRegistryKeyExists(lua_State* L)
{
    const String key = RegistryKey(TextArg(L, 1));
    lua_settop(L, 0);
    std::string problems;
    lua_pushboolean(L, StoreWithKey(key, problems) != nullptr);
    ReportProblems(problems);
    return 1;
}

// RegistryGetValue(key path, value name) → the stored number, text (whatever its length) or
// boolean; nil when the key (reported) or the value is missing or of an unsupported type.
int luaRegistryGetValue(lua_State* L)
{
    const String key = RegistryKey(TextArg(L, 1));
    const String name = TextArg(L, 2);
    lua_settop(L, 0);
    std::string problems;
    const os::Registry* store = StoreWithKey(key, problems);
    if (store == nullptr) {
        ReportUnopenedKey(key, problems);
        lua_pushnil(L);
        return 1;
    }
    os::RegistryValue value;
    const bool read = store->ReadValue(kUserHive, key.View(), name.View(), value) == os::OsError::Ok;
    Gather(*store, problems);
    ReportProblems(problems);
    if (!read) {
        lua_pushnil(L);
        return 1;
    }
    switch (value.type) {
    case os::RegistryType::Binary:
        // Only the 4 bytes of a float are a number; any other length is no value of ours.
        if (value.text.size() == 4)
            lua_pushnumber(L, LoadFloatLE(reinterpret_cast<const uint8_t*>(value.text.data())));
        else
            lua_pushnil(L);
        break;
    case os::RegistryType::String:
        // Whatever its length: the file's own limit bounds what RegistrySetValue stored.
        lua_pushstring(L, value.text.c_str());  // up to a zero byte, as the system reads it
        break;
    case os::RegistryType::Dword: lua_pushboolean(L, value.number != 0); break;
    case os::RegistryType::Other:
        ConsoleLine(0, "ScriptError") << "Unsupported registry data type.";
        lua_pushnil(L);
        break;
    }
    return 1;
}

// RegistrySetValue(key path, value name, number, text or boolean) → nothing; the value goes to the
// game's own registry, a file in its user-data folder that no other game writes. Other types, a key
// that cannot be written, a user-data folder that takes no writes, and a value that would grow the
// file past 1 MiB are a console line.
int luaRegistrySetValue(lua_State* L)
{
    const String key = RegistryKey(TextArg(L, 1));
    const String name = TextArg(L, 2);
    os::Registry* game = GetGameRegistry(true);
    if (game == nullptr) {
        lua_settop(L, 0);
        ConsoleLine(0, "ScriptError") << "RegistrySetValue: the user-data folder takes no writes this run; \"" << name
                                      << "\" of " << key << " is not written.";
        return 0;
    }
    os::Registry& store = *game;
    os::OsError result;
    // A text that reads as a number is stored as one, so "12" comes back as 12.
    if (lua_isnumber(L, 3)) {
        uint8_t bytes[4];
        StoreFloatLE(bytes, float(lua_tonumber(L, 3)));
        result = store.WriteBinary(kUserHive, key.View(), name.View(),
                                   std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
    } else if (lua_type(L, 3) == LUA_TSTRING) {
        const char* text = lua_tostring(L, 3);
        result = store.WriteString(kUserHive, key.View(), name.View(), std::string_view(text, std::strlen(text)));
    } else if (lua_type(L, 3) == LUA_TBOOLEAN) {
        result = store.WriteDword(kUserHive, key.View(), name.View(), lua_toboolean(L, 3) ? 1 : 0);
    } else {
        lua_settop(L, 0);
        ConsoleLine(0, "ScriptError") << "Unsupported registry value type.";
        return 0;
    }
    lua_settop(L, 0);
    std::string problems;
    Gather(store, problems);
    if (result == os::OsError::NoSpace && problems.empty())
        ConsoleLine(0, "ScriptError") << "RegistrySetValue: the game's registry file \"" << store.GetFile()
                                      << "\" is full; \"" << name << "\" of " << key << " is not written.";
    else if (result != os::OsError::Ok && !problems.empty())
        ConsoleLine(0, "ScriptError") << "RegistrySetValue: \"" << name << "\" of " << key << " is not written ("
                                      << problems.c_str() << ")";
    else if (result != os::OsError::Ok)
        ReportUnopenedKey(key, problems);
    else
        ReportProblems(problems);
    return 0;
}

// ---- Files ----

// What one call may read: a larger file would hold the frame and its size in memory at once.
constexpr int64_t kMaxTextFileBytes = 16 << 20;

// The file's text as every text is read (a byte-order mark dropped, UTF-16 converted, line ends as
// LF), without trailing line ends; empty on any failure, with a line when it is no UTF-8 text.
// Names go through the file system, which refuses absolute names, drive letters and "..".
String ReadTextFile(const String& name)
{
    FileSysBase* files = FileSysBase::Get();
    if (files == nullptr || name.Empty() || !files->ExistFile(name))
        return String();
    FileInterface* file = files->LocateFile(name, FileInterface::kModeRead, 0);
    if (file == nullptr)
        return String();
    const int64_t size = file->GetSize64();
    if (size > kMaxTextFileBytes) {
        files->CloseFile(file);
        ConsoleLine(0, nullptr) << "GetTextFileContents: \"" << name << "\" holds "
                                << String::ConstructFromUInt64(uint64_t(size)) << " bytes, more than the "
                                << String::ConstructFromUInt64(uint64_t(kMaxTextFileBytes))
                                << " a script may read at once; nothing is read";
        return String();
    }
    std::string data;
    if (size > 0) {
        data.resize(size_t(size));
        const int got = file->Read(data.data(), int(size));
        data.resize(got > 0 ? size_t(got) : 0);
    }
    files->CloseFile(file);
    std::string_view decoded;
    std::string storage, why;
    if (!os::DecodeText(data, decoded, storage, why)) {
        ConsoleLine(0, nullptr) << "GetTextFileContents: \"" << name << "\" " << why;
        return String();
    }
    String text(decoded);
    text.TrimTrailingNewlines();
    return text;
}

// GetTextFileContents(file name) → the file's text (in UTF-8 with LF line ends, whichever form it was saved in); "" when it does not exist or cannot be read, and "" with a console line when it is not a text in UTF-8 or UTF-16.
int luaGetTextFileContents(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "GetTextFileContents"))
        return ScriptReturnText(L, String());
    const String name = TextArg(L, 1);
    lua_settop(L, 0);
    const String text = ReadTextFile(name);
    lua_pushlstring(L, text.c_str(), text.Length());
    return 1;
}

// ---- Language and region ----

// GetUserSystemLanguage() → the user's system language name; nil when it is unknown.
int luaGetUserSystemLanguage(lua_State* L)
{
    lua_settop(L, 0);
    std::string name = os::GetUserLanguageName();
    if (name.empty()) {
        lua_pushnil(L);
        return 1;
    }
    if (name.size() > kMaxLanguageNameChars)
        name.resize(kMaxLanguageNameChars);
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int PushGeoId(lua_State* L, os::GeoClass geoClass)
{
    lua_settop(L, 0);
    const os::Registry& store = GetRegistryForEngine();
    const int32_t id = os::GetUserGeoId(store, geoClass);
    Reported(store, os::OsError::Ok);
    lua_pushnumber(L, id);
    return 1;
}

// RegionGetGeo() → the user's region id (a number).
int luaRegionGetGeo(lua_State* L) { return PushGeoId(L, os::GeoClass::Region); }
// RegionGetLocale() → the user's nation id (a number).
int luaRegionGetLocale(lua_State* L) { return PushGeoId(L, os::GeoClass::Nation); }

ScriptFunctionGroup sGameGroup;
ScriptRegistration sGetProjectName(sGameGroup, luaGetProjectName, "GetProjectName");
ScriptRegistration sProjectSetID(sGameGroup, luaProjectSetID, "ProjectSetID");
ScriptRegistration sSetSubProject(sGameGroup, luaSetSubProject, "SetSubProject");
ScriptRegistration sGameGetName(sGameGroup, luaGameGetName, "GameGetName");
// GameSetName(text) → nothing; sets the game's name (up to 511 bytes).
ScriptRegistration sGameSetName(sGameGroup, SetText<GameNames::SetGameName>, "GameSetName");
ScriptRegistration sGameGetFriendlyName(sGameGroup, luaGameGetFriendlyName, "GameGetFriendlyName");
// GameSetFriendlyName(text) → nothing; sets the name shown to the player (up to 511 bytes); the
// empty text makes GameGetFriendlyName answer the game's name.
ScriptRegistration sGameSetFriendlyName(sGameGroup, SetText<GameNames::SetFriendlyName>, "GameSetFriendlyName");
// GameSetSaveDataGameName(text) → nothing; sets the game name kept for saved data (up to 127
// bytes); nothing else in the engine reads it.
ScriptRegistration sGameSetSaveDataGameName(sGameGroup, SetText<GameNames::SetSaveDataGameName>, "GameSetSaveDataGameName");
// GameSetSaveDataComment(text) → nothing; sets the comment kept for saved data (up to 63 bytes,
// "by Corvane" until set); nothing else in the engine reads it.
ScriptRegistration sGameSetSaveDataComment(sGameGroup, SetText<GameNames::SetSaveDataComment>, "GameSetSaveDataComment");
ScriptRegistration sGameSetPermitsManualSaves(sGameGroup, luaGameSetPermitsManualSaves, "GameSetPermitsManualSaves");
ScriptRegistration sGetPreferences(sGameGroup, luaGetPreferences, "GetPreferences");
ScriptRegistration sUpdateUsagePrefs(sGameGroup, luaUpdateUsagePrefs, "UpdateUsagePrefs");
ScriptRegistration sRegistryKeyExists(sGameGroup, luaRegistryKeyExists, "RegistryKeyExists");
ScriptRegistration sRegistryGetValue(sGameGroup, luaRegistryGetValue, "RegistryGetValue");
ScriptRegistration sRegistrySetValue(sGameGroup, luaRegistrySetValue, "RegistrySetValue");
ScriptRegistration sGetTextFileContents(sGameGroup, luaGetTextFileContents, "GetTextFileContents");
ScriptRegistration sGetUserSystemLanguage(sGameGroup, luaGetUserSystemLanguage, "GetUserSystemLanguage");
ScriptRegistration sRegionGetGeo(sGameGroup, luaRegionGetGeo, "RegionGetGeo");
ScriptRegistration sRegionGetLocale(sGameGroup, luaRegionGetLocale, "RegionGetLocale");

}  // namespace
