#include "script/ScriptArguments.h"

#include <climits>
#include <cmath>

extern "C" {
#include "lua.h"
}

String ScriptTextArg(lua_State* L, int index)
{
    return lua_isstring(L, index) ? String(lua_tostring(L, index)) : String();
}

int32_t ScriptIntArg(lua_State* L, int index)
{
    const double value = lua_tonumber(L, index);
    if (!std::isfinite(value) || value <= double(INT_MIN) - 1.0 || value >= double(INT_MAX) + 1.0)
        return 0;
    return int32_t(value);
}

int ScriptReturnNothing(lua_State* L)
{
    lua_settop(L, 0);
    return 0;
}

int ScriptReturnNil(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushnil(L);
    return 1;
}

int ScriptReturnBool(lua_State* L, bool value)
{
    lua_settop(L, 0);
    lua_pushboolean(L, value);
    return 1;
}

int ScriptReturnNumber(lua_State* L, double value)
{
    lua_settop(L, 0);
    lua_pushnumber(L, value);
    return 1;
}

int ScriptReturnText(lua_State* L, const String& text)
{
    lua_settop(L, 0);
    lua_pushlstring(L, text.CStr(), text.Length());
    return 1;
}
