#pragma once
// Typed resource handles from script values: a name (its extension forced to T's) or the script
// object of a cache entry holding a T. Anything else, an entry of another type included, gives
// an empty handle.

#include "meta/MetaType.h"
#include "resources/HandleBase.h"
#include "script/ScriptManager.h"

template <class T>
Handle<T> ScriptManager::ToHandle(lua_State* L, int index)
{
    return Handle<T>(ToHandleEntry(L, index, GetMetaClassDescription<T>()));
}
