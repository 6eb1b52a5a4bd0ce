/*
 * Engine functions link themselves into per-group lists during static construction, and each
 * record can later be made a Lua global. Ordinary ones share one C closure entry, which takes its
 * record from an upvalue and runs the function between entering and leaving a deferred-removal
 * walk. That upvalue also leads from a running call back to its registered name, while removal
 * requests, which carry none, are found by searching the groups.
 */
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
    // The group must be constructed first: its constructor sets head to null and would drop
    // records already linked.
    group.head = this;
}

void ScriptRegistration::Register(lua_State* L) const
{
    lua_pushstring(L, mName);
    if (mKind == kRemovalRequest) {
        lua_pushcclosure(L, mFunction, 0);
    } else {
        // The closure keeps only the record's address, so the record must outlive the state.
        lua_pushlightuserdata(L, const_cast<ScriptRegistration*>(this));
        lua_pushcclosure(L, CallEngineFunction, 1);
    }
    lua_settable(L, LUA_GLOBALSINDEX);
}

const char* ScriptRegistration::RunningName(lua_State* L)
{
    lua_Debug ar;
    // Level 0 is the running function; "f" pushes it, and the pop at the end balances that.
    if (L == nullptr || lua_getstack(L, 0, &ar) == 0 || lua_getinfo(L, "f", &ar) == 0)
        return nullptr;
    const char* name = nullptr;
    if (lua_iscfunction(L, -1)) {
        const lua_CFunction function = lua_tocfunction(L, -1);
        if (function == CallEngineFunction) {
            if (lua_getupvalue(L, -1, 1) != nullptr) {
                if (const auto* record = static_cast<const ScriptRegistration*>(lua_touserdata(L, -1)))
                    name = record->mName;
                lua_pop(L, 1);
            }
        } else {
            // A removal request is registered bare.
            for (const ScriptFunctionGroup* group = ScriptFunctionGroup::GetList(); group && !name; group = group->next) {
                for (const ScriptRegistration* record = group->head; record != nullptr; record = record->mpNext) {
                    // A C function that matches no record leaves the name null.
                    if (record->mFunction == function) {
                        name = record->mName;
                        break;
                    }
                }
            }
        }
    }
    lua_pop(L, 1);
    return name;
}
