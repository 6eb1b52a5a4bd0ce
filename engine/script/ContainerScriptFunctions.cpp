// The container script functions: scripts count, read, add, replace and remove the elements of
// engine containers (usually property values) through ContainerInterface. Script values are
// converted to the container's element type by LuaHelperContainerModify. Every index, count and
// value comes from a game script: each is checked here, and a bad one is a console line and no
// change.
#include "foundation/Color.h"
#include "foundation/ConsoleLine.h"
#include "foundation/ContainerInterface.h"
#include "foundation/Vector3.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaSymbolTypes.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"
#include "resources/PropertySet.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"

#include <climits>

extern "C" {
#include "lua.h"
}

namespace {

constexpr int kNoArg = -1;
constexpr const char* kModifyName = "LuaHelperContainerModify";

// A script number as an index, truncated toward zero; anything outside the int range (NaN
// included) lands on the side no container reaches.
int IndexOf(lua_Number number)
{
    if (number != number || number < lua_Number(INT_MIN))
        return INT_MIN;
    if (number >= lua_Number(2147483648.0))
        return INT_MAX;
    return int(number);
}

int IndexArg(lua_State* L, int index)
{
    return IndexOf(lua_tonumber(L, index));
}

// The container a script object stands for: a container value, or the object of a cache entry
// whose type is a container. Null for anything else.
ContainerInterface* ContainerArg(lua_State* L, int index)
{
    // The table of a live record is taken as it is; the converter reports anything else.
    ScriptObject* record = ScriptManager::GetTableScriptObject(L, index);
    if (record == nullptr)
        record = ScriptManager::ToScriptObject(L, index);
    if (record == nullptr || record->mpObject == nullptr)
        return nullptr;
    MetaClassDescription* interface = GetMetaClassDescription<ContainerInterface>();
    if (record->mpObjectDescription == interface)
        return static_cast<ContainerInterface*>(record->mpObject);
    if (record->mpObjectDescription != ScriptCacheLinks::GetEntryDescription())
        return nullptr;
    auto* entry = static_cast<HandleObjectInfo*>(record->mpObject);
    MetaClassDescription* type = entry->GetClassDescription();
    if (type != interface) {
        ScriptObject::ReportWrongType();
        // Only an object that really is a container may be used as one.
        if (type == nullptr || !type->IsDerivedFrom(interface))
            return nullptr;
    }
    void* object = entry->GetObjectLoading();
    if (object == nullptr || type == interface)
        return static_cast<ContainerInterface*>(object);
    return static_cast<ContainerInterface*>(type->CastToBase(object, interface));
}

// The optional owning set: marked as wanted in save games unless it never is, before the
// container is touched.
void MarkOwningSet(lua_State* L, int index)
{
    const Handle<PropertySet> set = ScriptManager::ToHandle<PropertySet>(L, index);
    PropertySet* properties = set.GetObject();
    if (properties != nullptr && (properties->mPropertyFlags.Get() & PropertySet::eNeverInSaves) == 0)
        properties->mPropertyFlags.Set(PropertySet::eWantedInSaves);
}

// An object of a type made from text through the type's from-string operation, deleted with
// this; Get() is null when the type has no such operation or it fails.
class ObjectFromText {
public:
    ObjectFromText() = default;
    ObjectFromText(MetaClassDescription* type, const String& text) { Make(type, text); }
    ~ObjectFromText()
    {
        if (mpObject != nullptr)
            mpType->Delete(mpObject);
    }
    ObjectFromText(const ObjectFromText&) = delete;
    ObjectFromText& operator=(const ObjectFromText&) = delete;

    void Make(MetaClassDescription* type, const String& text)
    {
        MetaOperation fromString = type != nullptr ? type->GetOperationSpecialization(eMetaOp_FromString) : nullptr;
        if (fromString == nullptr || mpObject != nullptr || (mpObject = type->New()) == nullptr)
            return;
        mpType = type;
        String copy(text);
        if (fromString(mpObject, type, nullptr, &copy) == eMetaOp_Fail) {
            type->Delete(mpObject);
            mpObject = nullptr;
        }
    }
    void* Get() const { return mpObject; }

private:
    MetaClassDescription* mpType = nullptr;
    void* mpObject = nullptr;
};

// A key of a keyed container's key type made from a name: the name itself for String keys, else
// through the key type's from-string operation. Get() is null without a name, for a container
// without keys, and when the key type cannot be made from text.
class NamedKey {
public:
    NamedKey(ContainerInterface& container, const String* name)
    {
        if (name == nullptr || !container.IsKeyed() || (mpType = container.GetContainerKeyClassDescription()) == nullptr)
            return;
        mName = *name;
        if (mpType == GetMetaClassDescription<String>()) {
            mpKey = &mName;
            return;
        }
        mObject.Make(mpType, mName);
        mpKey = mObject.Get();
    }

    const void* Get() const { return mpKey; }

    // Whether the container's key at position i is this key: String and Symbol keys by value,
    // others through their type's equivalence operation, else through their text.
    bool Matches(ContainerInterface& container, int i) const
    {
        const void* key = container.GetKey(i);
        if (mpKey == nullptr || key == nullptr)
            return false;
        if (mpKey == &mName)
            return *static_cast<const String*>(key) == mName;
        if (mpType == GetMetaClassDescription<Symbol>())
            return *static_cast<const Symbol*>(key) == *static_cast<const Symbol*>(mpKey);
        if (MetaOperation equivalence = mpType->GetOperationSpecialization(eMetaOp_Equivalence)) {
            MetaEquivalence equal{false, mpKey};
            equivalence(const_cast<void*>(key), mpType, nullptr, &equal);
            return equal.mbEqual;
        }
        MetaOperation toString = mpType->GetOperationSpecialization(eMetaOp_ToString);
        if (toString == nullptr)
            return false;
        String text;
        String wanted;
        return toString(const_cast<void*>(key), mpType, nullptr, &text) != eMetaOp_Fail &&
               toString(mObject.Get(), mpType, nullptr, &wanted) != eMetaOp_Fail && text == wanted;
    }

private:
    String mName;
    MetaClassDescription* mpType = nullptr;
    ObjectFromText mObject;
    const void* mpKey = nullptr;
};

// The position of the first element whose key is the name; -1 when none is (a key type that
// cannot be made from text names nothing).
int FindByName(ContainerInterface& container, const String& name)
{
    const NamedKey key(container, &name);
    if (key.Get() == nullptr)
        return -1;
    const int count = container.GetNumElements();
    for (int i = 0; i < count; ++i) {
        if (key.Matches(container, i))
            return i;
    }
    return -1;
}

bool IsNameArg(lua_State* L, int index, ContainerInterface* container)
{
    return lua_type(L, index) == LUA_TSTRING && container != nullptr && container->IsKeyed();
}

String TextArg(lua_State* L, int index)
{
    lua_pushvalue(L, index);
    const char* text = lua_tostring(L, -1);
    String result(text != nullptr ? text : "");
    lua_pop(L, 1);
    return result;
}

// The position an argument names: for a string given to a keyed container the position of the
// first key that matches it (-1 when none does), else the number truncated toward zero.
int PositionArg(lua_State* L, int index, ContainerInterface& container)
{
    return IsNameArg(L, index, &container) ? FindByName(container, TextArg(L, index)) : IndexArg(L, index);
}

void PrintWrongType(MetaClassDescription* expected, MetaClassDescription* received)
{
    ConsoleLine(0, nullptr) << kModifyName << "Expected type '" << (expected != nullptr ? expected->GetTypeName() : String())
                            << "' but received type '" << (received != nullptr ? received->GetTypeName() : String())
                            << "'.";
}

// A script value converted for a container: the object and its type.
struct ConvertedValue {
    int mInt = 0;
    String mString;
    Vector3 mVector;
    Color mColor{0.0f, 0.0f, 0.0f, 1.0f};
    const void* mpValue = nullptr;
    MetaClassDescription* mpType = nullptr;
};

// Step 4 of the conversion; false (with its message printed) when the value has no conversion.
bool ConvertValue(lua_State* L, int index, MetaClassDescription* elementType, ConvertedValue& out)
{
    if (lua_isnumber(L, index)) {
        // Numbers always arrive as int: a float container refuses them.
        const lua_Number number = lua_tonumber(L, index);
        out.mInt = number != number ? 0 : IndexOf(number);
        out.mpValue = &out.mInt;
        out.mpType = GetMetaClassDescription<int>();
        return true;
    }
    if (lua_isstring(L, index)) {
        out.mString = TextArg(L, index);
        out.mpValue = &out.mString;
        out.mpType = GetMetaClassDescription<String>();
        return true;
    }
    if (lua_istable(L, index)) {
        if (ScriptObject* record = ScriptManager::GetTableScriptObject(L, index)) {
            if (record->mState == ScriptObject::eSymbol) {
                out.mpValue = &record->mSymbol;
                out.mpType = GetMetaClassDescription<Symbol>();
            } else {
                out.mpValue = record->mpObject;
                out.mpType = record->mpObject != nullptr ? record->mpObjectDescription : nullptr;
            }
            return true;
        }
        if (elementType != nullptr && IsDescriptionOf<Vector3>(elementType)) {
            ScriptManager::ToVector3(L, index, out.mVector);
            out.mpValue = &out.mVector;
            out.mpType = elementType;
            return true;
        }
        if (elementType != nullptr && IsDescriptionOf<Color>(elementType)) {
            ScriptManager::ToColor(L, index, out.mColor);
            out.mpValue = &out.mColor;
            out.mpType = elementType;
            return true;
        }
        ConsoleLine(0, nullptr) << kModifyName << ": Unimplemented LUA table types";
        return false;
    }
    ConsoleLine(0, nullptr) << kModifyName << "Type not implemented.";
    return false;
}

// A handle of the element type naming the entry's resource, made through the type's from-string
// operation; the entry must hold a resource of the type the handle refers to.
class EntryHandle {
public:
    EntryHandle(HandleObjectInfo* entry, MetaClassDescription* handleType)
    {
        MetaClassDescription* resourceType = HandleMeta::GetResourceType(handleType);
        if (entry != nullptr && resourceType != nullptr && resourceType == entry->GetClassDescription())
            mHandle.Make(handleType, entry->GetName());
    }
    const void* Get() const { return mHandle.Get(); }

private:
    ObjectFromText mHandle;
};

// SetElement at the index argument (checked against the count) or AddElement at the end.
void StoreElement(lua_State* L, ContainerInterface& container, int indexArg, const void* key, const void* value,
                  MetaClassDescription* elementType)
{
    const int count = container.GetNumElements();
    if (indexArg == kNoArg) {
        container.AddElement(count, key, value, elementType);
        return;
    }
    const int index = IndexArg(L, indexArg);
    if (index < 0 || index >= count) {
        String text(": Index ");
        text.Append(String::ConstructFromInt(index));
        text.Append(" is out of range!\n");
        ScriptManager::ReportAt(L, text.c_str());
        return;
    }
    // Without a name, a keyed element is replaced under its own key.
    if (key == nullptr && container.IsKeyed())
        key = container.GetKey(index);
    container.SetElement(index, key, value, elementType);
}

void ModifyContainer(ContainerInterface* container, int nameArg, lua_State* L, int indexArg, int valueArg)
{
    if (container == nullptr)
        return;
    MetaClassDescription* elementType = container->GetContainerDataClassDescription();
    ConvertedValue value;
    if (!ConvertValue(L, valueArg, elementType, value))
        return;

    // A name is only ever the key of a keyed container; elsewhere it is not passed on.
    const String name = nameArg != kNoArg ? TextArg(L, nameArg) : String();
    const bool named = nameArg != kNoArg && container->IsKeyed();
    const NamedKey key(*container, named ? &name : nullptr);
    if (named && key.Get() == nullptr) {
        ConsoleLine(0, nullptr) << kModifyName << ": no key of this container can be made from \"" << name << "\".";
        return;
    }

    if (elementType != nullptr && value.mpType == elementType) {
        StoreElement(L, *container, indexArg, key.Get(), value.mpValue, elementType);
        return;
    }
    if (elementType != nullptr && value.mpType == ScriptCacheLinks::GetEntryDescription() &&
        (elementType->mFlags & MetaFlag_Handle)) {
        const EntryHandle handle(static_cast<HandleObjectInfo*>(const_cast<void*>(value.mpValue)), elementType);
        if (handle.Get() != nullptr) {
            StoreElement(L, *container, indexArg, key.Get(), handle.Get(), elementType);
            return;
        }
    }
    PrintWrongType(elementType, value.mpType);
}

// Stores the script value at valueArg into the container at containerArg: at the index at
// indexArg, or appended; under the name at nameArg for keyed containers. kNoArg for a name or
// index that is not given.
void LuaHelperContainerModify(int nameArg, lua_State* L, int containerArg, int indexArg, int valueArg)
{
    ModifyContainer(ContainerArg(L, containerArg), nameArg, L, indexArg, valueArg);
}

// ContainerGetNumElements(container) → the number of elements; 0 when the argument is not a
// container.
int luaContainerGetNumElements(lua_State* L)
{
    ContainerInterface* container = ContainerArg(L, 1);
    lua_settop(L, 0);
    lua_pushnumber(L, lua_Number(container != nullptr ? container->GetNumElements() : 0));
    return 1;
}

// ContainerGetElement(container, index or key name) → the element as a script value (indices from
// 0); nil when the position is out of range, the key is absent or the argument is not a container.
int luaContainerGetElement(lua_State* L)
{
    ContainerInterface* container = ContainerArg(L, 1);
    const int index = container != nullptr ? PositionArg(L, 2, *container) : -1;
    lua_settop(L, 0);
    void* element = nullptr;
    if (container != nullptr && index >= 0 && index < container->GetNumElements())
        element = container->GetElement(index);
    if (element == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushTypedValue(L, element, container->GetContainerDataClassDescription());
    return 1;
}

// ContainerGetElementName(container, index) → the element's name (its key as text); "" when the
// index is out of range or the argument is not a container.
int luaContainerGetElementName(lua_State* L)
{
    ContainerInterface* container = ContainerArg(L, 1);
    const int index = IndexArg(L, 2);
    lua_settop(L, 0);
    String name;
    if (container != nullptr && index >= 0 && index < container->GetNumElements())
        name = container->GetElementName(index);
    lua_pushstring(L, name.c_str());
    return 1;
}

// ContainerClear(container) → nothing; removes every element. A non-container changes nothing.
int luaContainerClear(lua_State* L)
{
    ContainerInterface* container = ContainerArg(L, 1);
    lua_settop(L, 0);
    if (container == nullptr)
        return 0;
    // A container whose removal does nothing must not hold the script here.
    for (int count = container->GetNumElements(); count > 0;) {
        container->RemoveElement(0);
        const int left = container->GetNumElements();
        if (left >= count)
            break;
        count = left;
    }
    return 0;
}

// ContainerInsertElement(container, value [, key name]) → nothing; appends the value converted to
// the element type, under the key for a keyed container. A value that cannot be converted is a
// console line and no change.
int luaContainerInsertElement(lua_State* L)
{
    const int nameArg = lua_gettop(L) == 3 ? 3 : kNoArg;
    LuaHelperContainerModify(nameArg, L, 1, kNoArg, 2);
    lua_settop(L, 0);
    return 0;
}

// ContainerRemoveElement(container, index or key name [, owning property set]) → nothing; removes
// that element. The owning set is marked as wanted in save games. An unknown position changes
// nothing.
int luaContainerRemoveElement(lua_State* L)
{
    if (lua_gettop(L) == 3)
        MarkOwningSet(L, 3);
    ContainerInterface* container = ContainerArg(L, 1);
    // At or past the end the container's own rule applies (an array loses its last element).
    const int index = container != nullptr ? PositionArg(L, 2, *container) : -1;
    if (index >= 0)
        container->RemoveElement(index);
    lua_settop(L, 0);
    return 0;
}

// ContainerSetElement(container, index or key name, value [, owning property set]) → nothing;
// replaces the element at the index (a key name on a keyed container sets or adds under that key).
// An index out of range or an unconvertible value is a console line and no change.
int luaContainerSetElement(lua_State* L)
{
    if (lua_gettop(L) == 4)
        MarkOwningSet(L, 4);
    // The container is resolved once: a wrong type is reported once.
    ContainerInterface* container = ContainerArg(L, 1);
    if (IsNameArg(L, 2, container))
        ModifyContainer(container, 2, L, kNoArg, 3);
    else
        ModifyContainer(container, kNoArg, L, 2, 3);
    lua_settop(L, 0);
    return 0;
}

ScriptFunctionGroup sContainerGroup;
ScriptRegistration sContainerGetNumElements(sContainerGroup, luaContainerGetNumElements, "ContainerGetNumElements");
ScriptRegistration sContainerGetElement(sContainerGroup, luaContainerGetElement, "ContainerGetElement");
ScriptRegistration sContainerGetElementName(sContainerGroup, luaContainerGetElementName, "ContainerGetElementName");
ScriptRegistration sContainerClear(sContainerGroup, luaContainerClear, "ContainerClear");
ScriptRegistration sContainerInsertElement(sContainerGroup, luaContainerInsertElement, "ContainerInsertElement");
ScriptRegistration sContainerRemoveElement(sContainerGroup, luaContainerRemoveElement, "ContainerRemoveElement");
ScriptRegistration sContainerSetElement(sContainerGroup, luaContainerSetElement, "ContainerSetElement");

} // namespace
