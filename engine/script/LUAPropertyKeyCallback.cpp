/*
 * Calls a script function with a property key and the key's current value. The base class holds
 * the function reference and identifier; this class mixes the key into the target, and comparison
 * rests on that target.
 */
#include "script/LUAPropertyKeyCallback.h"

#include "foundation/ByteOrder.h"
#include "foundation/Crc.h"
#include "meta/MetaSymbolTypes.h"
#include "resources/PropertySet.h"
#include "script/ScriptManager.h"

#include <cstdint>

extern "C" {
#include "lua.h"
}

LUAPropertyKeyCallback::LUAPropertyKeyCallback(Symbol key, PropertySet* set, MetaClassDescription* keyType)
    : mKey(key), mpSet(set), mpKeyType(keyType)
{
}

void LUAPropertyKeyCallback::SetFunctionFromArgument(lua_State* L, int index)
{
    if (lua_isstring(L, index)) {
        // lua_tostring turns a number into a string in place, so it works on a copy and the
        // argument keeps its type.
        lua_pushvalue(L, index);
        const String name(lua_tostring(L, -1));
        lua_pop(L, 1);
        SetFunctionName(name);
    } else {
        SetFunctionValue(L, index);
    }
}

void* LUAPropertyKeyCallback::GetTarget() const
{
    // The key's bytes continue a CRC that starts from the function's identifier, so one function
    // watching two keys gets different targets. The fixed byte order keeps the result the same on
    // any host.
    uint8_t key[8];
    StoreU64LE(key, mKey.mCrc64);
    const uint32_t target = CRC32(uint32_t(GetIdentifier()), key, sizeof key);
    return reinterpret_cast<void*>(uintptr_t(target));
}

bool LUAPropertyKeyCallback::Call(void*, MetaClassDescription*)
{
    lua_State* L = ScriptManager::GetLuaState();
    if (GetReference() == ScriptManager::kNoRef || L == nullptr)
        return false;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, GetReference());
    const int function = lua_gettop(L);
    Symbol key = mKey;
    ScriptManager::PushTypedValue(L, &key, GetMetaClassDescription<Symbol>());
    ScriptManager::PushPropertyValue(L, mpSet, mKey);
    ScriptManager::CallFunctionAt(L, function);
    lua_settop(L, top);
    return true;
}

bool LUAPropertyKeyCallback::IsSameBinding(const FunctionBase& other) const
{
    // Any other kind of callback casts to null and never matches.
    const auto* callback = dynamic_cast<const LUAPropertyKeyCallback*>(&other);
    return callback != nullptr && callback->GetTarget() == GetTarget();
}
