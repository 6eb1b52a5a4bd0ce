#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {
// Constant-initialised, so it is valid before any group's constructor runs.
ScriptFunctionGroup* gGroupList = nullptr;
}

ScriptFunctionGroup::ScriptFunctionGroup()
    : next(gGroupList)
{
    gGroupList = this;
}

ScriptFunctionGroup* ScriptFunctionGroup::GetList()
{
    return gGroupList;
}

ScriptRegistration::ScriptRegistration(ScriptFunctionGroup& group, lua_CFunction function, const char* name)
    : mName(name)
    , mFunction(function)
    , mpNext(group.head)
{
    group.head = this;
}

void ScriptRegistration::Register(lua_State* L) const
{
    lua_pushstring(L, mName);
    lua_pushcclosure(L, mFunction, 0);
    lua_settable(L, LUA_GLOBALSINDEX);
}
