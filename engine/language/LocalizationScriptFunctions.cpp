// The script functions of localizations: which localization folders are available, and the
// preference "Open Localizations" that opens and closes them. None reports an error; a name that
// names nothing gives false or an empty result.
#include "language/LanguagePrefs.h"
#include "language/LanguageJoints.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include <lua.h>
}

namespace {

ScriptFunctionGroup sLocalizationGroup;

String ArgText(lua_State* L, int index)
{
    return ScriptManager::IsString(L, index) ? String(ScriptManager::ToString(L, index)) : String();
}

// LocalizationGetEnabled(name): whether the folder "Localized\<name>\" of the game data folder
// exists and is available; the open set is not consulted.
int LuaLocalizationGetEnabled(lua_State* L)
{
    const String name = ArgText(L, 1);
    lua_settop(L, 0);
    bool enabled = false;
    if (FileSysBase* fs = FileSysBase::Get()) {
        String path = fs->GetSpecialDirectoryPath(FileSysBase::kSpecialGameData);
        // Only a folder the tree already holds can answer, so no name leads anywhere else.
        if (!path.Empty()) {
            path.Append("Localized\\");
            path.Append(name);
            path.Append('\\');
            const FileSys_Directory* folder = fs->FindDirectory(path);
            enabled = folder != nullptr && !folder->IsUnavailable();
        }
    }
    lua_pushboolean(L, enabled);
    return 1;
}

// LocalizationSetEnabled(name, enable): opens or closes a localization, then makes the folders
// follow the open set. Opening one adds it: a line reads from the first open language that has it.
int LuaLocalizationSetEnabled(lua_State* L)
{
    const String name = ArgText(L, 1);
    const bool enable = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    const LanguageJoints& joints = LanguageJoints::Get();
    joints.SetLocalizationOpen(name, enable);
    joints.ApplyOpenLocalizations(LanguagePrefs::GetOpenLocalizations());
    return 0;
}

// LocalizationGetAll(): the open names in ascending order (the order lines look in the languages
// among them), as a table or, when tables go to scripts as strings, as separate results. Values
// passed in stay ahead of them.
int LuaLocalizationGetAll(lua_State* L)
{
    const Set<String> names = LanguagePrefs::GetOpenLocalizations();
    if (ScriptManager::GetPushTablesAsStrings()) {
        if (!lua_checkstack(L, int(names.size())))
            return lua_gettop(L);
        for (const String& name : names)
            lua_pushlstring(L, name.Data(), name.Length());
    } else {
        lua_newtable(L);
        int key = 1;
        for (const String& name : names) {
            lua_pushlstring(L, name.Data(), name.Length());
            lua_rawseti(L, -2, key++);
        }
    }
    return lua_gettop(L);
}

// LocalizationClearAll(): closes every localization. Values passed in come back.
int LuaLocalizationClearAll(lua_State* L)
{
    const Set<String> none;
    LanguagePrefs::SetOpenLocalizations(none);
    LanguageJoints::Get().ApplyOpenLocalizations(none);
    return lua_gettop(L);
}

ScriptRegistration sGetEnabled(sLocalizationGroup, LuaLocalizationGetEnabled, "LocalizationGetEnabled");
ScriptRegistration sSetEnabled(sLocalizationGroup, LuaLocalizationSetEnabled, "LocalizationSetEnabled");
ScriptRegistration sGetAll(sLocalizationGroup, LuaLocalizationGetAll, "LocalizationGetAll");
ScriptRegistration sClearAll(sLocalizationGroup, LuaLocalizationClearAll, "LocalizationClearAll");

}  // namespace
