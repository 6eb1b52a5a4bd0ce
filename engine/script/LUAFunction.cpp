/*
 * Binds engine callbacks to Lua functions through references in the main state's registry. The
 * setters drop the old reference and take a new one, Call pushes the referenced function with one
 * argument, and the identifier serves only for comparison. Construction and destruction keep the
 * shared list current, which ResetAll walks.
 */
#include "script/LUAFunction.h"

#include "script/ScriptManager.h"

#include <cstdint>
#include <typeinfo>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

// A function-local static is built on first use, so even an object created during static
// initialization finds the list ready.
LinkedList<LUAFunction, 0>& LUAFunction::GetList()
{
    static LinkedList<LUAFunction, 0> sList;
    return sList;
}

LUAFunction::LUAFunction()
{
    mKind = kKind;
    GetList().PushBack(this);
}

LUAFunction::LUAFunction(int stackIndex) : LUAFunction()
{
    lua_State* L = ScriptManager::GetLuaState();
    if (L == nullptr)
        return;
    // luaL_ref pops what it stores, so a copy is pushed and the caller's stack stays as it was.
    lua_pushvalue(L, stackIndex);
    mReference = luaL_ref(L, LUA_REGISTRYINDEX);
    mIdentifier = mReference;
}

LUAFunction* LUAFunction::ConstructFromStack(lua_State* L, int index)
{
    auto* function = new LUAFunction();
    function->SetFunctionValue(L, index);
    return function;
}

LUAFunction::~LUAFunction()
{
    GetList().Remove(this);
}

LUAFunction* LUAFunction::ConstructFromName(const String& name)
{
    auto* function = new LUAFunction();
    function->SetFunctionName(name);
    return function;
}

int LUAFunction::SetFunctionName(const String& name)
{
    ScriptManager::ReleaseRef(mReference);
    // Stays this way when the name is empty or there is no state, and Call then returns false.
    mReference = ScriptManager::kNoRef;
    lua_State* L = ScriptManager::GetLuaState();
    if (!name.Empty() && L != nullptr) {
        ScriptManager::PushGlobalRaw(L, name.c_str());
        mReference = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    // Taken from the name alone, so bindings compare equal by name even when the global was
    // undefined.
    mIdentifier = name.Empty() ? 0 : int(name.Crc32(true));
    return mIdentifier;
}

void LUAFunction::SetFunctionValue(lua_State* L, int index)
{
    ScriptManager::ReleaseRef(mReference);
    mReference = ScriptManager::kNoRef;
    mIdentifier = 0;
    lua_State* main = ScriptManager::GetLuaState();
    if (main == nullptr || L == nullptr)
        return;
    lua_pushvalue(L, index);
    // A value pushed on a script thread's stack is moved to the main state, which owns the
    // reference and outlives the thread.
    if (L != main)
        lua_xmove(L, main, 1);
    mReference = luaL_ref(main, LUA_REGISTRYINDEX);
}

void* LUAFunction::GetTarget() const
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(mIdentifier));
}

bool LUAFunction::Call(void* arg, MetaClassDescription* argDesc)
{
    lua_State* L = ScriptManager::GetLuaState();
    if (mReference == ScriptManager::kNoRef || L == nullptr)
        return false;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, mReference);
    // With 2 values already on the stack, the function sits at 3 and its argument at 4; restoring
    // the top to 2 drops whatever the call left.
    const int function = lua_gettop(L);
    ScriptManager::PushTypedValue(L, arg, argDesc);
    ScriptManager::CallFunctionAt(L, function);
    lua_settop(L, top);
    return true;
}

bool LUAFunction::IsSameBinding(const FunctionBase& other) const
{
    // The exact type match is what makes the static_cast valid.
    return typeid(other) == typeid(*this) && static_cast<const LUAFunction&>(other).mIdentifier == mIdentifier;
}

void LUAFunction::ResetAll()
{
    LinkedList<LUAFunction, 0>& list = GetList();
    for (LUAFunction* function = list.GetHead(); function != nullptr; function = list.Next(function)) {
        // Nothing is released here: an old number could name an unrelated value in a new state.
        // The objects stay listed and can be bound again.
        function->mReference = ScriptManager::kNoRef;
        function->mIdentifier = 0;
    }
}
