#include "script/ScriptArguments.h"

#include "foundation/ConsoleLine.h"

#include <climits>
#include <cmath>

extern "C" {
#include "lua.h"
}

String ScriptTextArg(lua_State* L, int index)
{
    return lua_isstring(L, index) ? String(lua_tostring(L, index)) : String();
}

bool ScriptToInt(lua_State* L, int index, int32_t& value)
{
    if (!lua_isnumber(L, index))
        return false;
    const double number = lua_tonumber(L, index);
    if (std::isfinite(number) && number > double(INT_MIN) - 1.0 && number < double(INT_MAX) + 1.0) {
        value = int32_t(number);
        return true;
    }
    // The name the caller used for the running function, as the runtime's own argument errors
    // give it.
    lua_Debug frame;
    const char* name = nullptr;
    if (lua_getstack(L, 0, &frame) && lua_getinfo(L, "n", &frame))
        name = frame.name;
    ConsoleLine(0, "ScriptError") << (name != nullptr ? name : "?") << ": argument " << index << " ("
                                  << number << ") is not a 32-bit integer";
    return false;
}

int32_t ScriptIntArg(lua_State* L, int index)
{
    int32_t value = 0;
    return ScriptToInt(L, index, value) ? value : 0;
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
