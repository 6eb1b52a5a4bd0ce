#include "script/ScriptArguments.h"

extern "C" {
#include "lua.h"
}

String ScriptTextArg(lua_State* L, int index)
{
    return lua_isstring(L, index) ? String(lua_tostring(L, index)) : String();
}
