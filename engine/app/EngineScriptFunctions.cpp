// The engine's script functions that the demo and the first games need: the preferences and
// quitting.
#include "app/GameEngine.h"
#include "app/ScriptFrame.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include <lua.h>
}

namespace {

void PushPrefValue(lua_State* L, const PrefValue& v)
{
    if (auto b = std::get_if<bool>(&v)) {
        lua_pushboolean(L, *b);
    } else if (auto i = std::get_if<int32_t>(&v)) {
        lua_pushnumber(L, *i);
    } else if (auto f = std::get_if<float>(&v)) {
        lua_pushnumber(L, *f);
    } else if (auto s = std::get_if<std::string>(&v)) {
        lua_pushlstring(L, s->data(), s->size());
    } else if (auto v2 = std::get_if<PrefVector2>(&v)) {
        lua_createtable(L, 0, 2);
        lua_pushnumber(L, v2->x);
        lua_setfield(L, -2, "x");
        lua_pushnumber(L, v2->y);
        lua_setfield(L, -2, "y");
    } else if (auto c = std::get_if<Color>(&v)) {
        lua_createtable(L, 0, 4);
        for (auto [name, value] : {std::pair{"r", c->r}, {"g", c->g}, {"b", c->b}, {"a", c->a}}) {
            lua_pushnumber(L, value);
            lua_setfield(L, -2, name);
        }
    } else if (auto set = std::get_if<PrefStringSet>(&v)) {
        lua_createtable(L, int(set->size()), 0);
        int index = 1;
        for (const std::string& e : *set) {
            lua_pushlstring(L, e.data(), e.size());
            lua_rawseti(L, -2, index++);
        }
    } else {
        lua_pushnil(L);
    }
}

// prefs[key]: the preference, parents searched; nil when missing.
int luaPrefsIndex(lua_State* L)
{
    const char* key = lua_tostring(L, 2);
    PreferenceSet* prefs = GameEngine::GetPrefs();
    const PrefValue* v = (key && prefs) ? prefs->Find(key) : nullptr;
    if (v == nullptr)
        lua_pushnil(L);
    else
        PushPrefValue(L, *v);
    return 1;
}

// Until property sets reach scripts, the preferences are a read-only table keyed by name.
int luaGetPreferences(lua_State* L)
{
    lua_settop(L, 0);
    if (GameEngine::GetPrefs() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, luaPrefsIndex);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    return 1;
}

int luaEngineQuit(lua_State* L)
{
    lua_settop(L, 0);
    GameEngine::RequestQuit(0);
    return 0;
}

ScriptFunctionGroup sGroup;
ScriptRegistration sGetPreferences(sGroup, luaGetPreferences, "GetPreferences");
ScriptRegistration sEngineQuit(sGroup, luaEngineQuit, "EngineQuit");

}  // namespace

void LinkEngineScriptFunctions() {}
