/*
 * Checks and converts the arguments of script functions and shapes what they return. A function
 * reads its arguments first, since the return helpers empty the stack before pushing their result.
 * Integer arguments all pass through one range-checked conversion, and refusals are written to the
 * console or reported at the script's own line.
 */
#include "script/ScriptArguments.h"

#include "foundation/ConsoleLine.h"
#include "script/ScriptManager.h"

#include <climits>
#include <cmath>
#include <cstring>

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
    // The limits are open by one because the cast drops the fraction: 2147483647.9 becomes
    // 2147483647 and is accepted, while 2147483648.0 is refused. A cast beyond the range would be
    // undefined.
    if (std::isfinite(number) && number > double(INT_MIN) - 1.0 && number < double(INT_MAX) + 1.0) {
        value = int32_t(number);
        return true;
    }
    // The name the caller used for the running function, as the runtime's own argument errors
    // give it.
    lua_Debug frame;
    const char* name = nullptr;
    // Level 0 is the running function; Lua may know no name for it, and then "?" is printed.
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

bool ScriptRefusesCutName(lua_State* L, int index, const char* function)
{
    size_t length = 0;
    // The type is tested exactly, so a number is not converted in place. For "a\0b" Lua gives
    // length 3 but strlen gives 1, and the difference reveals the zero byte.
    const char* text = lua_type(L, index) == LUA_TSTRING ? lua_tolstring(L, index, &length) : nullptr;
    if (text == nullptr || std::strlen(text) == length)
        return false;
    const String message = String(": ") + function + ": the name \"" + String(text) +
                           "\" holds a zero byte, which no file name can; nothing done.";
    ScriptManager::ReportAt(L, message.c_str());
    return true;
}

void ScriptReportFolderDropped(lua_State* L, const char* function, const String& asked, const String& kept)
{
    if (asked.Empty() || kept.Empty() || !asked.HasPathSeparator())
        return;
    const String message = String(": ") + function + ": \"" + asked +
                           "\" names a folder, which this file cannot have; it is made as \"" + kept + "\".";
    ScriptManager::ReportAt(L, message.c_str());
}
