// The property script functions: scripts read, change, list and watch the keys of property sets
// and arrange their parents ("globals" to scripts). A set argument is a resource name or the
// table of a set; a set that does not resolve makes a function do nothing and answer false, nil
// or nothing.
#include "foundation/ConsoleLine.h"
#include "meta/MetaClassDescription.h"
#include "resources/PropertySet.h"
#include "script/LUAPropertyKeyCallback.h"
#include "script/ScriptArguments.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"

#include <cstdint>
#include <cstring>
#include <iterator>

extern "C" {
#include "lua.h"
}

namespace {

// The handle of the set named by argument index; its object (loaded when needed) is null when the
// set does not resolve. The handle keeps the entry referenced while the caller works on the set.
Handle<PropertySet> SetArg(lua_State* L, int index)
{
    return ScriptManager::ToHandle<PropertySet>(L, index);
}

// Scripts name the same few keys over and over, and the runtime keeps one string per text: a
// key's symbol is remembered by the address of that string. The bytes are compared too, since a
// string made after the first one is collected may take its address.
struct KeySlot {
    const char* mpText = nullptr;
    size_t mLength = 0;
    char mBytes[32];
    Symbol mSymbol;
};
KeySlot sKeySlots[64];

// Keys are short: a plain loop beats a call into the C library here.
bool SameBytes(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// A key argument as ScriptManager::ToSymbol reads it.
Symbol KeyArg(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TSTRING)
        return ScriptManager::ToSymbol(L, index);
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    if (length > sizeof KeySlot::mBytes)
        return Symbol(text);
    KeySlot& slot = sKeySlots[(reinterpret_cast<uintptr_t>(text) >> 4) % std::size(sKeySlots)];
    if (slot.mpText != text || slot.mLength != length || !SameBytes(slot.mBytes, text, length)) {
        slot.mpText = text;
        slot.mLength = length;
        std::memcpy(slot.mBytes, text, length);
        slot.mSymbol = Symbol(text);
    }
    return slot.mSymbol;
}

// The set (argument 1) and, for most functions, the key (argument 2), read before the stack is
// emptied; mpSet is null when the set does not resolve.
struct PropertyArgs {
    PropertyArgs(lua_State* L, bool withKey)
        : mHandle(SetArg(L, 1)), mpSet(mHandle.GetObject()), mKey(withKey ? KeyArg(L, 2) : Symbol())
    {
    }
    const Handle<PropertySet> mHandle;
    PropertySet* const mpSet;
    const Symbol mKey;
};

// An optional boolean: read only when the argument is there.
bool OptionalBool(lua_State* L, int index, bool absent)
{
    return lua_gettop(L) >= index ? lua_toboolean(L, index) != 0 : absent;
}

int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value);
    return 1;
}

int PushNil(lua_State* L)
{
    lua_pushnil(L);
    return 1;
}

// {[1] = key, ...} in Symbol order, each key a symbol table.
void PushKeyTable(lua_State* L, const Set<Symbol>& keys)
{
    lua_newtable(L);
    int index = 1;
    for (Symbol key : keys) {
        ScriptManager::PushSymbol(L, key);
        lua_rawseti(L, -2, index++);
    }
}

void PushSetHandle(lua_State* L, Handle<PropertySet> handle)
{
    ScriptManager::PushTypedValue(L, &handle, GetMetaClassDescription<Handle<PropertySet>>());
}

void ReportNilSet()
{
    ConsoleLine(0, "ScriptError") << "Property object is nil.";
}

// PropertyGet(property set, key) → the key's value (searched through the set's parents); nil when
// the set does not resolve or the key is absent.
int luaPropertyGet(lua_State* L)
{
    const PropertyArgs args(L, true);
    lua_settop(L, 0);
    if (args.mpSet == nullptr)
        return PushNil(L);
    ScriptManager::PushPropertyValue(L, args.mpSet, args.mKey);
    return 1;
}

// PropertySet(property set, key, value) → nothing; sets the key's value, converted to the key's
// type.
int luaPropertySet(lua_State* L)
{
    const PropertyArgs args(L, true);
    if (args.mpSet != nullptr)
        ScriptManager::SetPropertyValue(L, args.mpSet, args.mKey, 3);
    lua_settop(L, 0);
    return 0;
}

// PropertyExists(property set, key [, search parents = true]) → true when the set (or a parent)
// holds the key.
int luaPropertyExists(lua_State* L)
{
    const PropertyArgs args(L, true);
    const bool searchParents = OptionalBool(L, 3, true);
    lua_settop(L, 0);
    return PushBool(L, args.mpSet != nullptr && args.mpSet->ExistKey(args.mKey, searchParents));
}

// PropertyRemove(property set, key) → nothing.
// The key goes now, and its notices with it: a script that asks right after sees it gone.
int luaPropertyRemove(lua_State* L)
{
    const PropertyArgs args(L, true);
    lua_settop(L, 0);
    if (args.mpSet != nullptr) {
        args.mpSet->RemoveKey(args.mKey);
        args.mpSet->ProcessModified(true);
    }
    return 0;
}

// PropertyCreate(set, key, type name, [value]): a new own key of that type with a default value
// (an existing one is replaced), then the value when one is given.
int luaPropertyCreate(lua_State* L)
{
    const int count = lua_gettop(L);
    const String typeName(lua_type(L, 3) == LUA_TSTRING ? lua_tostring(L, 3) : "");
    MetaClassDescription* type = MetaClassDescription::FindByHash(Symbol(typeName));
    if (type == nullptr) {
        ConsoleLine(0, "ScriptError") << "Type name \"" << typeName << "\" is invalid.";
        lua_settop(L, 0);
        return 0;
    }
    const PropertyArgs args(L, true);
    if (args.mpSet != nullptr) {
        args.mpSet->AddKey(args.mKey, type);
        if (count >= 4)
            ScriptManager::SetPropertyValue(L, args.mpSet, args.mKey, 4);
    }
    lua_settop(L, 0);
    return 0;
}

// PropertyGetKeyType(property set, key) → the symbol of the key's type name; nil when the key or
// set is missing.
int luaPropertyGetKeyType(lua_State* L)
{
    const PropertyArgs args(L, true);
    lua_settop(L, 0);
    MetaClassDescription* type = args.mpSet != nullptr ? args.mpSet->GetKeyType(args.mKey) : nullptr;
    if (type == nullptr)
        return PushNil(L);
    ScriptManager::PushSymbol(L, Symbol(type->GetTypeName()));
    return 1;
}

// The keys of the set and its parents in a table; with reportNil a set that does not resolve is
// reported and answered with nil, else with nothing.
int PushKeys(lua_State* L, bool reportNil)
{
    const PropertyArgs args(L, false);
    lua_settop(L, 0);
    if (args.mpSet == nullptr) {
        if (!reportNil)
            return 0;
        ReportNilSet();
        return PushNil(L);
    }
    Set<Symbol> keys;
    args.mpSet->GetKeys(keys, true);
    PushKeyTable(L, keys);
    return 1;
}

// PropertyGetKeys(property set) → a table of the keys of the set and its parents; nothing when the
// set does not resolve. The keys are Symbols, which keep no text: they print as "" (SymbolToString
// gives ""), so a script that needs the names keeps its own list of the keys it made.
int luaPropertyGetKeys(lua_State* L)
{
    return PushKeys(L, false);
}

// PropertyKeys(property set) → a table of the keys of the set and its parents; nil (with a console
// line) when the set does not resolve.
int luaPropertyKeys(lua_State* L)
{
    return PushKeys(L, true);
}

// PropertyNumKeys(property set [, include parents = false]) → the key count; nil when the set does
// not resolve.
// Own keys, and with parents every parent's own keys once per set that holds them.
int luaPropertyNumKeys(lua_State* L)
{
    const PropertyArgs args(L, false);
    const bool includeParents = OptionalBool(L, 2, false);
    lua_settop(L, 0);
    if (args.mpSet == nullptr)
        return PushNil(L);
    int count = args.mpSet->GetOwnKeyCount();
    if (includeParents) {
        Set<Handle<PropertySet>> parents;
        args.mpSet->GetParents(parents, true);
        for (const Handle<PropertySet>& parent : parents) {
            if (PropertySet* p = parent.GetObject())
                count += p->GetOwnKeyCount();
        }
    }
    lua_pushnumber(L, lua_Number(count));
    return 1;
}

// PropertyClearKeys(property set) → nothing; removes the set's own keys.
int luaPropertyClearKeys(lua_State* L)
{
    const PropertyArgs args(L, false);
    lua_settop(L, 0);
    if (args.mpSet != nullptr)
        args.mpSet->ClearKeys(true);
    return 0;
}

// PropertyAddGlobal(property set, parent set) → nothing; adds the parent to the set.
int luaPropertyAddGlobal(lua_State* L)
{
    const Handle<PropertySet> handle = SetArg(L, 1), parentHandle = SetArg(L, 2);
    PropertySet* set = handle.GetObject();
    PropertySet* parent = parentHandle.GetObject();
    lua_settop(L, 0);
    if (set != nullptr && parent != nullptr)
        set->AddParent(parentHandle, true);
    return 0;
}

// PropertyHasGlobal(property set, parent set [, recursive = true]) → true when the set has that
// parent.
int luaPropertyHasGlobal(lua_State* L)
{
    const Handle<PropertySet> handle = SetArg(L, 1), parentHandle = SetArg(L, 2);
    PropertySet* set = handle.GetObject();
    PropertySet* parent = parentHandle.GetObject();
    const bool recursive = OptionalBool(L, 3, true);
    lua_settop(L, 0);
    return PushBool(L, set != nullptr && parent != nullptr && set->HasParent(parentHandle, recursive));
}

// PropertyRemoveGlobal(property set, parent set [, mode]) → nothing.
// Script mode 1 keeps the own keys that came from the parent; 2 and anything else remove them.
int luaPropertyRemoveGlobal(lua_State* L)
{
    const Handle<PropertySet> handle = SetArg(L, 1), parentHandle = SetArg(L, 2);
    PropertySet* set = handle.GetObject();
    PropertySet* parent = parentHandle.GetObject();
    int32_t mode = 0;
    const bool refused = lua_gettop(L) >= 3 && lua_isnumber(L, 3) && !ScriptToInt(L, 3, mode);
    lua_settop(L, 0);
    if (refused || set == nullptr || parent == nullptr)
        return 0;
    const int keyMode = mode == 1 ? PropertySet::eKeepKeys : mode == 2 ? PropertySet::eRemoveKeys : PropertySet::eRemoveKeysToo;
    set->RemoveParent(parentHandle, keyMode);
    return 0;
}

// PropertyGetGlobals(property set) → a table of the direct parents; nothing (with a console line)
// when the set does not resolve.
// The direct parents, by resource name, each as the table of its cache entry.
int luaPropertyGetGlobals(lua_State* L)
{
    const PropertyArgs args(L, false);
    lua_settop(L, 0);
    if (args.mpSet == nullptr) {
        ReportNilSet();
        return 0;
    }
    Set<Handle<PropertySet>> parents;
    args.mpSet->GetParents(parents, false);
    lua_newtable(L);
    int index = 1;
    for (const Handle<PropertySet>& parent : parents) {
        HandleObjectInfo* entry = parent.GetHandleObjectInfo();
        if (entry == nullptr)
            continue;
        ScriptObject::GetForObject(entry, ScriptCacheLinks::GetEntryDescription())->Push(L);
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

// PropertyClearGlobals(property set) → nothing; detaches the set from every parent.
int luaPropertyClearGlobals(lua_State* L)
{
    const PropertyArgs args(L, false);
    lua_settop(L, 0);
    if (args.mpSet != nullptr)
        args.mpSet->DetachFromParents();
    return 0;
}

// PropertyIsLocal(property set, key) → true when the set itself holds the key's value rather than a
// parent.
int luaPropertyIsLocal(lua_State* L)
{
    const PropertyArgs args(L, true);
    lua_settop(L, 0);
    return PushBool(L, args.mpSet != nullptr && args.mpSet->GetValuePropertySet(args.mKey) == args.mHandle);
}

// PropertyMakeLocal(property set, key) → true when the key was copied into the set from its parent.
// An inherited key becomes the set's own (a copy of the value it shows); the set is then wanted
// in saves unless it never goes into them. False when the set already held the key.
int luaPropertyMakeLocal(lua_State* L)
{
    const PropertyArgs args(L, true);
    lua_settop(L, 0);
    if (args.mpSet == nullptr || args.mpSet->GetValuePropertySet(args.mKey) == args.mHandle)
        return PushBool(L, false);
    args.mpSet->CopyKeyFromParent(args.mKey);
    if (!args.mpSet->mPropertyFlags.Test(PropertySet::eNeverInSaves))
        args.mpSet->mPropertyFlags.Set(PropertySet::eWantedInSaves);
    return PushBool(L, true);
}

// PropertyImportKeyValues(property set, source set [, restricting set]) → nothing; copies the
// source's keys and values into the set, only the keys the restricting set holds when it is given.
int luaPropertyImportKeyValues(lua_State* L)
{
    const Handle<PropertySet> handle = SetArg(L, 1), sourceHandle = SetArg(L, 2);
    PropertySet* set = handle.GetObject();
    PropertySet* source = sourceHandle.GetObject();
    const Handle<PropertySet> restricting = lua_gettop(L) >= 3 ? SetArg(L, 3) : Handle<PropertySet>();
    lua_settop(L, 0);
    if (set != nullptr && source != nullptr)
        set->ImportKeysFrom(*source, true, true, restricting);
    return 0;
}

// The set a key is found in, by the set's own rule (where it is defined, or whose value it shows):
// (property set, key) → that set; nil when the set does not resolve or the key is nowhere.
template <Handle<PropertySet> (PropertySet::*Find)(Symbol)>
int luaPushFoundSet(lua_State* L)
{
    const PropertyArgs args(L, true);
    lua_settop(L, 0);
    if (args.mpSet == nullptr)
        return PushNil(L);
    PushSetHandle(L, (args.mpSet->*Find)(args.mKey));
    return 1;
}

// PropertyDontSaveInSaveGames(property set) → nothing; the set is never written into save games.
int luaPropertyDontSaveInSaveGames(lua_State* L)
{
    const PropertyArgs args(L, false);
    lua_settop(L, 0);
    if (args.mpSet != nullptr) {
        args.mpSet->mPropertyFlags.Clear(PropertySet::eWantedInSaves);
        args.mpSet->mPropertyFlags.Set(PropertySet::eNeverInSaves);
    }
    return 0;
}

// PropertySetModified(property set, key) → nothing.
// The key is read and not used: the set's modification listeners run at the next drain.
int luaPropertySetModified(lua_State* L)
{
    const PropertyArgs args(L, false);
    KeyArg(L, 2);
    lua_settop(L, 0);
    if (args.mpSet != nullptr)
        args.mpSet->MarkModified(PropertySet::eMarkKeyQueued);
    return 0;
}

// PropertyAddKeyCallback(property set, key, function or function name) → nothing; the function is
// called with the new value when the key changes.
int luaPropertyAddKeyCallback(lua_State* L)
{
    const PropertyArgs args(L, true);
    auto* callback =
        args.mpSet != nullptr ? new LUAPropertyKeyCallback(args.mKey, args.mpSet, args.mpSet->GetKeyType(args.mKey)) : nullptr;
    if (callback != nullptr) {
        callback->SetFunctionFromArgument(L, 3);
        args.mpSet->AddKeyCallback(args.mKey, callback);
    }
    lua_settop(L, 0);
    return 0;
}

// PropertyHasKeyCallback(property set, key) → true when the key has a callback.
int luaPropertyHasKeyCallback(lua_State* L)
{
    const PropertyArgs args(L, true);
    lua_settop(L, 0);
    return PushBool(L, args.mpSet != nullptr && args.mpSet->HasKeyCallback(args.mKey));
}

// Takes off the first callback of the key that names the function; a probe made by name finds
// only callbacks that were added by name. An empty name is no name: its probe would match the
// callbacks made from function values.
void RemoveNamedCallback(PropertySet* set, Symbol key, const String& name)
{
    if (name.Empty())
        return;
    LUAPropertyKeyCallback probe(key, set, nullptr);
    probe.SetFunctionName(name);
    set->RemoveKeyCallback(key, probe);
}

// PropertyRemoveKeyCallback(property set, key, function name) → nothing; removes that named
// callback of the key.
int luaPropertyRemoveKeyCallback(lua_State* L)
{
    const PropertyArgs args(L, true);
    const bool named = lua_isstring(L, 3) != 0;
    const String name = ScriptTextArg(L, 3);
    lua_settop(L, 0);
    if (args.mpSet != nullptr && named)
        RemoveNamedCallback(args.mpSet, args.mKey, name);
    return 0;
}

// PropertyClearKeyCallbacks(property set, key) → nothing; removes every callback of the key.
int luaPropertyClearKeyCallbacks(lua_State* L)
{
    const PropertyArgs args(L, true);
    lua_settop(L, 0);
    if (args.mpSet != nullptr)
        args.mpSet->ClearKeyCallbacks(args.mKey);
    return 0;
}

// (set, key source, function name, [recursive]): the keys of the key source (argument 2 when it
// resolves, else the set itself), with the source's parents unless argument 4 is false, each
// handed to work with the set and the name. Nothing when the set does not resolve.
int ForEachMultiKey(lua_State* L, void (*work)(PropertySet* set, Symbol key, const String& name))
{
    const PropertyArgs args(L, false);
    const Handle<PropertySet> sourceHandle = lua_isnil(L, 2) ? Handle<PropertySet>() : SetArg(L, 2);
    PropertySet* source = sourceHandle.GetObject() != nullptr ? sourceHandle.GetObject() : args.mpSet;
    Set<Symbol> keys;
    if (source != nullptr)
        source->GetKeys(keys, OptionalBool(L, 4, true));
    const String name = ScriptTextArg(L, 3);
    lua_settop(L, 0);
    if (args.mpSet == nullptr)
        return 0;
    for (Symbol key : keys)
        work(args.mpSet, key, name);
    return 0;
}

// PropertyAddMultiKeyCallback(property set, key source or nil, function name [, with parents =
// true]) → nothing; adds the named callback for every key of the source (the set itself when nil).
int luaPropertyAddMultiKeyCallback(lua_State* L)
{
    return ForEachMultiKey(L, [](PropertySet* set, Symbol key, const String& name) {
        if (auto* callback = new LUAPropertyKeyCallback(key, set, set->GetKeyType(key))) {
            callback->SetFunctionName(name);
            set->AddKeyCallback(key, callback);
        }
    });
}

// PropertyRemoveMultiKeyCallback(property set, key source or nil, function name [, with parents =
// true]) → nothing; removes that named callback from every key of the source.
int luaPropertyRemoveMultiKeyCallback(lua_State* L)
{
    return ForEachMultiKey(L, &RemoveNamedCallback);
}

ScriptFunctionGroup sPropertyGroup;
ScriptRegistration sPropertyGet(sPropertyGroup, luaPropertyGet, "PropertyGet");
ScriptRegistration sPropertySet(sPropertyGroup, luaPropertySet, "PropertySet");
ScriptRegistration sPropertyExists(sPropertyGroup, luaPropertyExists, "PropertyExists");
ScriptRegistration sPropertyRemove(sPropertyGroup, luaPropertyRemove, "PropertyRemove");
ScriptRegistration sPropertyCreate(sPropertyGroup, luaPropertyCreate, "PropertyCreate");
ScriptRegistration sPropertyGetKeyType(sPropertyGroup, luaPropertyGetKeyType, "PropertyGetKeyType");
ScriptRegistration sPropertyGetKeys(sPropertyGroup, luaPropertyGetKeys, "PropertyGetKeys");
ScriptRegistration sPropertyKeys(sPropertyGroup, luaPropertyKeys, "PropertyKeys");
ScriptRegistration sPropertyNumKeys(sPropertyGroup, luaPropertyNumKeys, "PropertyNumKeys");
ScriptRegistration sPropertyClearKeys(sPropertyGroup, luaPropertyClearKeys, "PropertyClearKeys");
ScriptRegistration sPropertyAddGlobal(sPropertyGroup, luaPropertyAddGlobal, "PropertyAddGlobal");
ScriptRegistration sPropertyHasGlobal(sPropertyGroup, luaPropertyHasGlobal, "PropertyHasGlobal");
ScriptRegistration sPropertyRemoveGlobal(sPropertyGroup, luaPropertyRemoveGlobal, "PropertyRemoveGlobal");
ScriptRegistration sPropertyGetGlobals(sPropertyGroup, luaPropertyGetGlobals, "PropertyGetGlobals");
ScriptRegistration sPropertyClearGlobals(sPropertyGroup, luaPropertyClearGlobals, "PropertyClearGlobals");
ScriptRegistration sPropertyIsLocal(sPropertyGroup, luaPropertyIsLocal, "PropertyIsLocal");
ScriptRegistration sPropertyMakeLocal(sPropertyGroup, luaPropertyMakeLocal, "PropertyMakeLocal");
ScriptRegistration sPropertyImportKeyValues(sPropertyGroup, luaPropertyImportKeyValues, "PropertyImportKeyValues");
// PropertyGetKeyPropertySet(property set, key) → the set that first defines the key: its farthest
// ancestor holding the key, following at each step the first parent that reaches it; the set itself
// when no parent has the key; nil when the set does not resolve or neither it nor a parent has it.
ScriptRegistration sPropertyGetKeyPropertySet(sPropertyGroup, luaPushFoundSet<&PropertySet::GetKeyPropertySet>,
                                               "PropertyGetKeyPropertySet");
// PropertyGetValuePropertySet(property set, key) → the set whose value of the key the set shows:
// itself when it holds the key, else the first parent that does (searched depth first, in parent
// order); nil when the set does not resolve or neither it nor a parent has the key.
ScriptRegistration sPropertyGetValuePropertySet(sPropertyGroup, luaPushFoundSet<&PropertySet::GetValuePropertySet>,
                                                "PropertyGetValuePropertySet");
ScriptRegistration sPropertyDontSaveInSaveGames(sPropertyGroup, luaPropertyDontSaveInSaveGames, "PropertyDontSaveInSaveGames");
ScriptRegistration sPropertySetModified(sPropertyGroup, luaPropertySetModified, "PropertySetModified");
ScriptRegistration sPropertyAddKeyCallback(sPropertyGroup, luaPropertyAddKeyCallback, "PropertyAddKeyCallback");
ScriptRegistration sPropertyHasKeyCallback(sPropertyGroup, luaPropertyHasKeyCallback, "PropertyHasKeyCallback");
ScriptRegistration sPropertyRemoveKeyCallback(sPropertyGroup, luaPropertyRemoveKeyCallback, "PropertyRemoveKeyCallback");
ScriptRegistration sPropertyClearKeyCallbacks(sPropertyGroup, luaPropertyClearKeyCallbacks, "PropertyClearKeyCallbacks");
ScriptRegistration sPropertyAddMultiKeyCallback(sPropertyGroup, luaPropertyAddMultiKeyCallback, "PropertyAddMultiKeyCallback");
ScriptRegistration sPropertyRemoveMultiKeyCallback(sPropertyGroup, luaPropertyRemoveMultiKeyCallback,
                                                   "PropertyRemoveMultiKeyCallback");

} // namespace
