// Script values as resources (cache entries) and property sets used as script tables.

#include "script/ScriptManager.h"

#include "foundation/Color.h"
#include "foundation/ConsoleLine.h"
#include "foundation/MetaDescriptionHook.h"
#include "foundation/Polar.h"
#include "foundation/TRange.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperation.h"
#include "resources/HandleBase.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/HandleMeta.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptPropertyLinks.h"
#include "script/ScriptObject.h"

#include <cstring>

extern "C" {
#include "lua.h"
}

namespace {

// The cache entry a script object stands for, or null.
HandleObjectInfo* EntryOf(ScriptObject* record)
{
    if (record == nullptr || record->mpObjectDescription != ScriptCacheLinks::GetEntryDescription())
        return nullptr;
    return static_cast<HandleObjectInfo*>(record->mpObject);
}

// The entry behind the table at index; a table whose entry has gone (its record was told so when
// the entry was freed) acts on nothing and says so once.
HandleObjectInfo* EntryAt(lua_State* L, int index)
{
    ScriptObject* record = ScriptManager::ToScriptObject(L, index);
    if (ScriptManager::IsGoneResource(record)) {
        ScriptManager::ReportArgumentAt(L, ": The resource this table stood for is no longer loaded.\n");
        return nullptr;
    }
    return EntryOf(record);
}

HandleObjectInfo* EntryForName(const String& name, MetaClassDescription* type)
{
    return ScriptCacheLinks::FindOrAddCachedObject(name, type);
}

String TextAt(lua_State* L, int index)
{
    lua_pushvalue(L, index);
    String text(lua_tostring(L, -1));
    lua_pop(L, 1);
    return text;
}

// The property set behind the script object at index 1 of a metamethod call, or null.
void* PropertySetOf(lua_State* L)
{
    HandleObjectInfo* entry = EntryOf(ScriptManager::ToScriptObject(L, 1));
    return entry != nullptr ? entry->GetObjectLoading() : nullptr;
}

template <class T>
void Store(void* set, Symbol key, const T& value)
{
    ScriptPropertyLinks::SetKeyValue(set, key, &value, GetMetaClassDescription<T>());
}

template <class T>
void StoreDescribed(void* set, Symbol key, const T& value)
{
    ScriptPropertyLinks::SetKeyValue(set, key, &value, MetaDescriptionHook<T>::Get());
}

// Enumeration wrappers, whose conversion would take any int: they are set by their names.
constexpr uint32_t kEnumWrapperFlag = 0x8000;

// A number for a key of a type that is neither a number nor text (a light's type, flags) goes
// through the type's own conversion, from an int when the number is a whole one and from a float
// otherwise. A type without one takes nothing, and so do enumerations and handles; one that
// refuses the value has said why, and the script's line says where.
void StoreConvertedNumber(lua_State* L, void* set, Symbol key, MetaClassDescription* type, lua_Number number)
{
    if (type == nullptr || (type->mFlags & (kEnumWrapperFlag | MetaFlag_Handle)) != 0)
        return;
    const MetaOperation convert = type->GetOperationSpecialization(eMetaOp_ConvertFrom);
    void* value = convert != nullptr ? type->New() : nullptr;
    if (value == nullptr)
        return;
    const bool whole = number >= -2147483648.0 && number <= 2147483647.0 && number == lua_Number(int32_t(number));
    const int32_t asInt = whole ? int32_t(number) : 0;
    const float asFloat = float(number);
    MetaConvertFromInfo from;
    from.mpFromObject = whole ? static_cast<const void*>(&asInt) : static_cast<const void*>(&asFloat);
    from.mpFromObjDescription = whole ? GetMetaClassDescription<int>() : GetMetaClassDescription<float>();
    if (convert(value, type, nullptr, &from) == eMetaOp_Succeed)
        ScriptPropertyLinks::SetKeyValue(set, key, value, type);
    else
        ScriptManager::ReportArgumentAt(L, " Property value not a supported type!\n");
    type->Delete(value);
}

} // namespace

bool ScriptManager::IsGoneResource(const ScriptObject* record)
{
    return record != nullptr && !record->IsThread() && record->mState != ScriptObject::eSymbol &&
           record->mpObject == nullptr;
}

HandleObjectInfo* ScriptManager::ToHandleObjectInfo(lua_State* L, int index)
{
    if (lua_isstring(L, index)) {
        const String name = TextAt(L, index);
        const String extension = name.Extension();
        return EntryForName(name, MetaClassDescription::FindByExtension(extension.c_str()));
    }
    return EntryAt(L, index);
}

HandleObjectInfo* ScriptManager::ToResourceHandle(lua_State* L, int index)
{
    return ToHandleObjectInfo(L, index);
}

HandleObjectInfo* ScriptManager::ToHandleEntry(lua_State* L, int index, MetaClassDescription* type)
{
    if (lua_isstring(L, index)) {
        size_t length = 0;
        const char* text = lua_type(L, index) == LUA_TSTRING ? lua_tolstring(L, index, &length) : nullptr;
        if (text != nullptr && std::strlen(text) != length) {
            // Cut at the zero byte it would name another file.
            ReportArgumentAt(L, (String(": the name \"") + String(text) +
                                 "\" holds a zero byte, which no file name can; nothing done.\n").c_str());
            return nullptr;
        }
        String name = TextAt(L, index);
        if (type != nullptr && type->mpExt != nullptr && type->mpExt[0] != '\0')
            name.SetExtension(type->mpExt);
        return EntryForName(name, type);
    }
    HandleObjectInfo* entry = EntryAt(L, index);
    if (entry == nullptr || type == nullptr)
        return entry;
    // A handle of one type must never reach an object of another.
    if (entry->GetClassDescription() != type) {
        ReportArgumentAt(L, ": Resource is not of the requested type.\n");
        return nullptr;
    }
    return entry;
}

int ScriptManager::PushPropertyValue(lua_State* L, void* set, Symbol key)
{
    MetaClassDescription* type = nullptr;
    void* value = nullptr;
    if (set == nullptr || !ScriptPropertyLinks::GetKeyInfo(set, key, &type, &value)) {
        lua_pushnil(L);
        return lua_gettop(L);
    }
    if (type == nullptr) {
        String line = GetCallSite(L);
        line.Append(":Property Value Key \"\" was not found.\n");
        ConsoleWriteLine(0, nullptr, line.c_str());
        lua_pushnil(L);
        return lua_gettop(L);
    }
    // The script now holds the container by reference: the key must stay even when it equals
    // its parents'.
    if (type->mFlags & MetaFlag_Container)
        ScriptPropertyLinks::MarkKeyHeld(set, key);
    return PushTypedValue(L, value, type);
}

namespace {

// Names the key by the script's own text when the call gave it as its second argument, and the
// set by the name the cache knows it by: a key that is missing because a parent set was refused
// as damaged is then found in the lines before.
void ReportMissingKey(lua_State* L, void* set, Symbol key)
{
    ConsoleLine line(0, "ScriptError");
    line << "Key \"";
    const char* text = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    line << (text != nullptr && Symbol(text) == key ? text : "UNKNOWN") << "\" not found in property set";
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    const Ptr<HandleObjectInfo> entry = cache != nullptr && set != nullptr ? cache->FindByObject(set) : Ptr<HandleObjectInfo>();
    // Names the cache makes up are quoted already.
    const String name = entry ? entry->GetName() : String();
    if (name.Contains("\""))
        line << " " << name;
    else if (!name.Empty())
        line << " \"" << name << "\"";
}

} // namespace

void ScriptManager::SetPropertyValue(lua_State* L, void* set, Symbol key, int index)
{
    MetaClassDescription* type = nullptr;
    void* current = nullptr;
    if (set == nullptr || !ScriptPropertyLinks::GetKeyInfo(set, key, &type, &current)) {
        ReportMissingKey(L, set, key);
        return;
    }
    ScriptPropertyLinks::MarkChangedByScript(set);

    const int kind = lua_type(L, index);
    if (kind == LUA_TNUMBER || (kind == LUA_TSTRING && lua_isnumber(L, index))) {
        const lua_Number number = lua_tonumber(L, index);
        if (type == GetMetaClassDescription<float>())
            Store(set, key, float(number));
        else if (type == GetMetaClassDescription<int>())
            Store(set, key, int(number));
        else if (type == GetMetaClassDescription<String>())
            Store(set, key, TextAt(L, index));
        else
            StoreConvertedNumber(L, set, key, type, number);
    } else if (kind == LUA_TBOOLEAN) {
        Store(set, key, lua_toboolean(L, index) != 0);
    } else if (kind == LUA_TSTRING) {
        ScriptPropertyLinks::SetKeyFromText(set, key, lua_tostring(L, index));
    } else if (kind == LUA_TTABLE) {
        MetaClassDescription* resourceType = HandleMeta::GetResourceType(type);
        if (IsDescriptionOf<Vector3>(type)) {
            Vector3 value;
            ToVector3(L, index, value);
            StoreDescribed(set, key, value);
        } else if (IsDescriptionOf<Vector2>(type)) {
            Vector2 value;
            ToVector2(L, index, value);
            StoreDescribed(set, key, value);
        } else if (IsDescriptionOf<Color>(type)) {
            Color value;
            ToColor(L, index, value);
            StoreDescribed(set, key, value);
        } else if (IsDescriptionOf<Polar>(type)) {
            Polar value;
            ToPolar(L, index, value);
            StoreDescribed(set, key, value);
        } else if (IsDescriptionOf<TRange<float>>(type)) {
            TRange<float> value;
            ToRange(L, index, value);
            StoreDescribed(set, key, value);
        } else if (resourceType != nullptr) {
            ScriptPropertyLinks::SetKeyHandle(set, key, type, ToHandleEntry(L, index, resourceType));
        } else if (type == GetMetaClassDescription<String>()) {
            ScriptObject* record = ToScriptObject(L, index);
            String text;
            if (record != nullptr && record->mpObjectDescription != nullptr) {
                if (MetaOperation toString = record->mpObjectDescription->GetOperationSpecialization(eMetaOp_ToString))
                    toString(record->mpObject, record->mpObjectDescription, nullptr, &text);
            }
            if (!text.Empty())
                Store(set, key, text);
        } else {
            ReportArgumentAt(L, " Property value not a supported type!\n");
        }
    }
}

int ScriptManager::PropertySetIndex(lua_State* L)
{
    void* set = PropertySetOf(L);
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    if (key == nullptr || key[0] == '\0')
        return 0;
    if (set == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    PushPropertyValue(L, set, Symbol(key));
    return 1;
}

int ScriptManager::PropertySetNewIndex(lua_State* L)
{
    void* set = PropertySetOf(L);
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    if (set != nullptr && key != nullptr && key[0] != '\0')
        SetPropertyValue(L, set, Symbol(key), 3);
    return 0;
}

int ScriptManager::PushHandle(lua_State* L, const HandleBase& handle)
{
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    if (entry == nullptr || entry->GetObjectLoading() == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptObject::GetForObject(entry, ScriptCacheLinks::GetEntryDescription())->Push(L);
    return 1;
}
