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
