// The generic push of any described engine value.

#include "script/ScriptManager.h"

#include "foundation/Color.h"
#include "foundation/ContainerInterface.h"
#include "foundation/MetaDescriptionHook.h"
#include "foundation/Polar.h"
#include "foundation/TRange.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaSymbolTypes.h"
#include "resources/HandleObjectInfo.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptObject.h"

#include <algorithm>
#include <vector>

extern "C" {
#include "lua.h"
}

namespace {

constexpr uint32_t kScriptEnumTypeFlag = 0x200;

// The types ReadAsNumber named; a handful at most, registered once at start-up.
std::vector<MetaClassDescription*>& NumberTypes()
{
    static std::vector<MetaClassDescription*> types;
    return types;
}

bool IsNumberType(MetaClassDescription* type)
{
    const std::vector<MetaClassDescription*>& types = NumberTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
}

void DetachContainer(ScriptObject::List& list, ContainerInterface* container, MetaClassDescription* interface)
{
    for (ScriptObject* record = list.GetHead(); record != nullptr; record = ScriptObject::List::Next(record)) {
        if (record->mpObject == container && record->mpObjectDescription == interface)
            record->SetObject(nullptr, nullptr);
    }
}

} // namespace

Ptr<ScriptObject> ScriptObject::GetForContainer(ContainerInterface* container)
{
    // The interface's description is built here if need be: a record without a type would stand
    // for nothing.
    return GetForObject(container, GetMetaClassDescription<ContainerInterface>());
}

void ScriptObject::ReleaseContainerHolds(ContainerInterface* container)
{
    // Every push of a container makes a record of its own, most of them already handed to the
    // collector, so the lists are walked rather than the map.
    MetaClassDescription* interface = GetMetaClassDescription<ContainerInterface>();
    DetachContainer(sObjectList, container, interface);
    DetachContainer(sReleasedList, container, interface);
}

void ScriptManager::ReadAsNumber(MetaClassDescription* type)
{
    // Only a type whose first member is a whole number at its start can be read so.
    MetaMemberDescription* first = type != nullptr ? type->mpFirstMember : nullptr;
    if (first == nullptr || first->mOffset != 0 || first->GetMemberClassDescription() != GetMetaClassDescription<int>() ||
        IsNumberType(type))
        return;
    NumberTypes().push_back(type);
}

int ScriptManager::PushTypedValue(lua_State* L, void* value, MetaClassDescription* type)
{
    if (value == nullptr || type == nullptr) {
        lua_pushnil(L);
        return lua_gettop(L);
    }
    if (type == GetMetaClassDescription<int>() || IsNumberType(type))
        lua_pushnumber(L, lua_Number(*static_cast<int*>(value)));
    else if (type == GetMetaClassDescription<float>())
        lua_pushnumber(L, lua_Number(*static_cast<float*>(value)));
    else if (type == GetMetaClassDescription<bool>())
        lua_pushboolean(L, *static_cast<bool*>(value));
    else if (type == GetMetaClassDescription<String>())
        lua_pushstring(L, static_cast<String*>(value)->c_str());
    else if (IsDescriptionOf<Vector3>(type))
        PushVector3(L, *static_cast<Vector3*>(value));
    else if (IsDescriptionOf<Vector2>(type))
        PushVector2(L, *static_cast<Vector2*>(value));
    else if (IsDescriptionOf<Color>(type))
        PushColor(L, *static_cast<Color*>(value));
    else if (IsDescriptionOf<Polar>(type))
        PushPolar(L, *static_cast<Polar*>(value));
    else if (IsDescriptionOf<TRange<float>>(type))
        PushRange(L, *static_cast<TRange<float>*>(value));
    else if (type == GetMetaClassDescription<Symbol>())
        PushSymbol(L, *static_cast<Symbol*>(value));
    else if (type->mFlags & MetaFlag_Container) {
        // Containers have the interface as their first base, at the object's own address.
        Ptr<ScriptObject> record = ScriptObject::GetForContainer(static_cast<ContainerInterface*>(value));
        record->Push(L, true);
        record->Release(L, true);
    } else if (type->mFlags & kScriptEnumTypeFlag) {
        const MetaMemberDescription* current = type->mpFirstMember;
        lua_pushstring(L, current != nullptr ? reinterpret_cast<String*>(static_cast<char*>(value) + current->mOffset)->c_str() : "");
    } else if (type->mFlags & MetaFlag_Handle) {
        // A handle's one member is its cache entry.
        HandleObjectInfo* entry = *static_cast<HandleObjectInfo**>(value);
        if (entry != nullptr && entry->GetObjectLoading() != nullptr)
            ScriptObject::GetForObject(entry, ScriptCacheLinks::GetEntryDescription())->Push(L);
        else
            lua_pushnil(L);
    } else {
        ScriptObject::GetForObject(value, type)->Push(L);
    }
    return lua_gettop(L);
}
