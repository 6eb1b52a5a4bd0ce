// Calls from the engine into scripts: by stack position, by global name, by reference, and with
// the event tables of input handlers. While script threads are switched on a callback becomes a
// script thread whose first step runs at once; otherwise it is a plain protected call.

#include "script/ScriptManager.h"

#include "foundation/ConsoleLine.h"
#include "foundation/DeferredRemovals.h"
#include "script/ScriptJoints.h"
#include "script/ScriptObject.h"

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

// Protected ordinary lookup: (table, key) -> value; a guard on the table cannot raise through.
int GetFieldBody(lua_State* L)
{
    // An __index metamethod may run here and raise an error, so this body has to be run through
    // lua_pcall.
    lua_gettable(L, 1);
    return 1;
}

// Expects the table on top of the stack. The name and the number put it at -3, and lua_rawset pops
// both, so the table is on top again for the next field.
void SetNumber(lua_State* L, ScriptManager::CachedName name, lua_Number value)
{
    ScriptManager::PushName(L, name);
    lua_pushnumber(L, value);
    lua_rawset(L, -3);
}

// Leaves exactly one new table on the stack, which becomes a single argument of the handler.
void PushEvent(lua_State* L, int code, int type, float x, float y, void* agent, int controller)
{
    lua_newtable(L);
    SetNumber(L, ScriptManager::kNameCode, code);
    SetNumber(L, ScriptManager::kNameType, type);
    SetNumber(L, ScriptManager::kNameX, x);
    SetNumber(L, ScriptManager::kNameY, y);
    SetNumber(L, ScriptManager::kNameController, controller);
    ScriptManager::PushName(L, ScriptManager::kNameAgent);
    // Storing nil creates no field, so without an agent the script reads nil here, while the
    // agent's name below is still set, to the empty text.
    if (agent != nullptr)
        ScriptObject::GetForAgent(agent)->Push(L);
    else
        lua_pushnil(L);
    lua_rawset(L, -3);
    const char* name = agent != nullptr ? ScriptJoints::Get().GetAgentName(agent) : nullptr;
    ScriptManager::PushName(L, ScriptManager::kNameAgentName);
    lua_pushstring(L, name != nullptr ? name : "");
    lua_rawset(L, -3);
}

// References are positive; 0 is what GetFunctionRef hands out for "no function".
bool PushRef(lua_State* L, int ref)
{
    if (ref <= 0)
        return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    return true;
}

// A null object pushes nothing, not even nil, so the arguments close up: with first null and
// second set, the function receives second as its first argument.
void PushObject(lua_State* L, ScriptObject* object)
{
    if (object != nullptr)
        object->Push(L);
}

// Calls the function behind ref with the arguments pushArguments adds, leaving the stack as it was.
template <class PushArguments>
void CallRefWith(int ref, PushArguments pushArguments)
{
    lua_State* L = ScriptManager::GetLuaState();
    if (L == nullptr)
        return;
    // With 3 values on the stack the function lands at 4 and its arguments from 5 on.
    // pushArguments may leave nothing but arguments there, because the call counts everything
    // above the function as one.
    const int top = lua_gettop(L);
    if (!PushRef(L, ref))
        return;
    pushArguments(L);
    ScriptManager::CallFunctionAt(L, top + 1);
    lua_settop(L, top);
}

} // namespace

// Every call from the engine into scripts is a callback made in the middle of engine work.
int ScriptManager::CallFunction(lua_State* L, int functionIndex)
{
    DeferredRemovals::Walk walk;
    // With the function at 4 and the top at 6, two arguments are passed. The results, or one error
    // message on failure, then start at the function's old position, and clearing them is left to
    // the caller.
    return lua_pcall(L, lua_gettop(L) - functionIndex, LUA_MULTRET, 0);
}

bool ScriptManager::CallFunctionSucceeded(lua_State* L, int functionIndex)
{
    return CallFunction(L, functionIndex) == 0;
}

int ScriptManager::CallFunctionForBool(lua_State* L, int functionIndex, bool& result)
{
    const int status = CallFunction(L, functionIndex);
    // Results begin where the function stood, so a top below functionIndex means it returned none.
    // Only the last result is read and popped; result keeps its earlier value when the call fails
    // or returns nothing.
    if (status == 0 && lua_gettop(L) >= functionIndex) {
        result = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
    }
    return status;
}

void ScriptManager::CallFunctionAt(lua_State* L, int functionIndex)
{
    // Covers the thread's first step too, which does not pass through CallFunction. What either
    // way leaves on the stack is not tidied here, so callers restore the top themselves.
    DeferredRemovals::Walk walk;
    if (sbScriptThreadsEnabled)
        StartThread(L, functionIndex);
    else
        CallFunction(L, functionIndex);
}

bool ScriptManager::IsFunctionDefined(const String& name)
{
    if (sState == nullptr || name.Empty())
        return false;
    PushGlobalRaw(sState, name.c_str());
    const bool defined = lua_isfunction(sState, -1);
    lua_pop(sState, 1);
    return defined;
}

// One value stays on the stack even when false is returned, so the caller has to restore its top
// in both cases.
bool ScriptManager::PushFunctionByName(lua_State* L, const String& name, int& position)
{
    PushGlobalRaw(L, name.c_str());
    position = lua_gettop(L);
    if (lua_isfunction(L, -1))
        return true;
    ConsoleLine(0, "ScriptError") << "Function \"" << name << "\" does not exist.\n";
    return false;
}

void ScriptManager::CallFunctionWithObjects(const String& name, const Ptr<ScriptObject>& first, const Ptr<ScriptObject>& second)
{
    lua_State* L = sState;
    if (L == nullptr)
        return;
    const int top = lua_gettop(L);
    int function = 0;
    if (PushFunctionByName(L, name, function)) {
        PushObject(L, first.Get());
        PushObject(L, second.Get());
        CallFunctionAt(L, function);
    }
    lua_settop(L, top);
}

void ScriptManager::CallFunctionByName(const String& name)
{
    CallFunctionWithObjects(name, nullptr, nullptr);
}

// Unlike CallFunctionByName, this makes a plain protected call even while script threads are
// switched on, so no script thread is started for it.
void ScriptManager::CallFunctionByNameDirect(const String& name)
{
    lua_State* L = sState;
    if (L == nullptr)
        return;
    const int top = lua_gettop(L);
    int function = 0;
    if (PushFunctionByName(L, name, function))
        CallFunction(L, function);
    lua_settop(L, top);
}

int ScriptManager::GetFunctionRef(const String& name)
{
    if (sState == nullptr || name.Empty())
        return 0;
    PushGlobalRaw(sState, name.c_str());
    if (!lua_isfunction(sState, -1))
        ConsoleLine(0, nullptr) << "Lua Function " << name << " can not be found!\n";
    // Takes the value off the stack whether or not it is a function, which keeps the stack
    // balanced. Each stored function gets a reference of its own, even if it was stored before,
    // and stays alive until that reference is released.
    const int ref = luaL_ref(sState, LUA_REGISTRYINDEX);
    return ref == kNoRef ? 0 : ref;
}

int ScriptManager::GetFunctionRef(lua_State* L, int index)
{
    if (sState == nullptr)
        return 0;
    if (lua_isstring(L, index)) {
        // lua_tostring turns a number into text in place, so it works on a copy and leaves the
        // caller's argument alone. The name is taken before the pop, while the text is still held
        // by the stack.
        lua_pushvalue(L, index);
        const String name(lua_tostring(L, -1));
        lua_pop(L, 1);
        return GetFunctionRef(name);
    }
    lua_pushvalue(L, index);
    if (!lua_isfunction(L, -1))
        ConsoleWriteLine(0, nullptr, "Lua Function can not be found!\n");
    // L may be a script's coroutine with its own stack, whereas the reference is made from the top
    // of the main state's stack.
    if (L != sState)
        lua_xmove(L, sState, 1);
    const int ref = luaL_ref(sState, LUA_REGISTRYINDEX);
    return ref == kNoRef ? 0 : ref;
}

void ScriptManager::CallFunctionRef(int ref)
{
    // The casts select the overload taking objects rather than the one taking texts. Both are
    // null, so the function is called without arguments.
    CallFunctionRef(ref, static_cast<ScriptObject*>(nullptr), static_cast<ScriptObject*>(nullptr));
}

void ScriptManager::CallFunctionRef(int ref, const String& text)
{
    CallRefWith(ref, [&](lua_State* L) { lua_pushstring(L, text.c_str()); });
}

void ScriptManager::CallFunctionRef(int ref, const String& first, const String& second)
{
    CallRefWith(ref, [&](lua_State* L) {
        lua_pushstring(L, first.c_str());
        lua_pushstring(L, second.c_str());
    });
}

void ScriptManager::CallFunctionRef(int ref, ScriptObject* first, ScriptObject* second)
{
    CallRefWith(ref, [&](lua_State* L) {
        PushObject(L, first);
        PushObject(L, second);
    });
}

int ScriptManager::CallFunctionRefProtected(int ref, const String& text)
{
    bool ignored = false;
    return CallFunctionRefProtected(ref, text, ignored);
}

// Runs inline, never as a script thread, so the status is known on return. A missing state or a
// ref of 0 gives LUA_ERRRUN, the same as a script error, and the error message itself is dropped
// with the stack.
int ScriptManager::CallFunctionRefProtected(int ref, const String& text, bool& result)
{
    lua_State* L = sState;
    if (L == nullptr)
        return LUA_ERRRUN;
    const int top = lua_gettop(L);
    if (!PushRef(L, ref))
        return LUA_ERRRUN;
    lua_pushstring(L, text.c_str());
    const int status = CallFunctionForBool(L, top + 1, result);
    lua_settop(L, top);
    return status;
}

void ScriptManager::CallFunctionRefWithEvent(int ref, int code, int type, float x, float y, void* agent, int controller)
{
    CallRefWith(ref, [&](lua_State* L) { PushEvent(L, code, type, x, y, agent, controller); });
}

void ScriptManager::CallMethodWithEvent(int tableRef, const String& method, int code, int type, float x, float y, void* agent,
                                        int controller)
{
    lua_State* L = sState;
    if (L == nullptr)
        return;
    DeferredRemovals::Walk walk;  // the method's lookup may run a script's metamethod
    const int top = lua_gettop(L);
    lua_pushcfunction(L, GetFieldBody);
    // The lookup function is already pushed, so it has to be removed when there is no table.
    if (!PushRef(L, tableRef)) {
        lua_settop(L, top);
        return;
    }
    lua_pushstring(L, method.c_str());
    // Table and key go in and one value comes out, taking the place of GetFieldBody at top + 1,
    // where the call below expects its function.
    if (lua_pcall(L, 2, 1, 0) != 0) {
        ReportError("Cannot find an input handler method", L, -1);
        lua_settop(L, top);
        return;
    }
    // The lookup consumed the first copy of the table. It is pushed again as the method's self,
    // with the event as the second argument.
    PushRef(L, tableRef);
    PushEvent(L, code, type, x, y, agent, controller);
    CallFunctionAt(L, top + 1);
    lua_settop(L, top);
}
