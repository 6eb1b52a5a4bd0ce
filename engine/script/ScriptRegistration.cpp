#include "script/ScriptRegistration.h"

#include "foundation/DeferredRemovals.h"

extern "C" {
#include "lua.h"
}

namespace {
// Constant-initialised, so it is valid before any group's constructor runs.
ScriptFunctionGroup* gGroupList = nullptr;

// The common entry of engine functions. No scope object: an error the function raises jumps over
// this frame, and the walk that encloses the call mends the depth.
int CallEngineFunction(lua_State* L)
{
    const auto* record = static_cast<const ScriptRegistration*>(lua_touserdata(L, lua_upvalueindex(1)));
    DeferredRemovals::Enter();
    const int results = record->mFunction(L);
    DeferredRemovals::Leave();
    return results;
}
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

ScriptRegistration::ScriptRegistration(ScriptFunctionGroup& group, lua_CFunction function, const char* name, Kind kind)
    : mName(name)
    , mFunction(function)
    , mpNext(group.head)
    , mKind(kind)
{
    group.head = this;
}

void ScriptRegistration::Register(lua_State* L) const
{
    lua_pushstring(L, mName);
    if (mKind == kRemovalRequest) {
        lua_pushcclosure(L, mFunction, 0);
    } else {
        lua_pushlightuserdata(L, const_cast<ScriptRegistration*>(this));
        lua_pushcclosure(L, CallEngineFunction, 1);
    }
    lua_settable(L, LUA_GLOBALSINDEX);
}
