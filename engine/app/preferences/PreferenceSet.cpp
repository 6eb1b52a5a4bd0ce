/*
 * Presents a property set as plain C++ values, with two conversion functions between the two
 * forms. Writes go through Store, which notes the key's spelling under its symbol's CRC and hands
 * the value to StorePrefValue. Lookups, key listings and callbacks come back through
 * PrefValueFromStored, so a key of a type it does not know looks absent to them. The property set
 * behind an object is reached through a cache handle or, failing that, owned through mpOwned, and
 * parent links can only be made to sets that have the handle.
 */
#include "app/preferences/PreferenceSet.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Rect.h"
#include "foundation/Set.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

#include <string_view>

namespace {

using StringSet = Set<String, std::less<String>>;

Symbol KeySymbol(const std::string& key) { return Symbol(std::string_view(key)); }

// A key callback of the property set that hands the value on as a preference value.
class PrefKeyCallback : public FunctionBase {
public:
    explicit PrefKeyCallback(PreferenceSet::Callback callback)
        : mpCallback(new PreferenceSet::Callback(std::move(callback)))
    {
    }
    ~PrefKeyCallback() override { delete mpCallback; }
    void* GetTarget() const override { return mpCallback; }
    // The heap address of the callable is the binding's identity, so two objects made from the
    // same function still count as different bindings.
    bool IsSameBinding(const FunctionBase& other) const override
    {
        return other.GetTarget() == mpCallback && dynamic_cast<const PrefKeyCallback*>(&other) != nullptr;
    }
    bool Call(void* value, MetaClassDescription* type) override
    {
        PrefValue converted;
        if (!PrefValueFromStored(value, type, converted))
            return false;
        (*mpCallback)(converted);
        return true;
    }

private:
    PreferenceSet::Callback* mpCallback;
};

}  // namespace

// The description pointer decides which cast is valid, so a branch must cast to exactly the type
// it compared. out is written only on success; on false it keeps what it held.
bool PrefValueFromStored(const void* v, MetaClassDescription* type, PrefValue& out)
{
    if (type == nullptr || v == nullptr)
        return false;
    if (type == GetMetaClassDescription<bool>()) {
        out = *static_cast<const bool*>(v);
    } else if (type == GetMetaClassDescription<int>()) {
        out = int32_t(*static_cast<const int*>(v));
    } else if (type == GetMetaClassDescription<float>()) {
        out = *static_cast<const float*>(v);
    } else if (type == GetMetaClassDescription<String>()) {
        out = std::string(static_cast<const String*>(v)->CStr());
    } else if (type == GetMetaClassDescription<Vector2>()) {
        const auto* p = static_cast<const Vector2*>(v);
        out = PrefVector2{p->x, p->y};
    } else if (type == GetMetaClassDescription<Rect>()) {
        const auto* r = static_cast<const Rect*>(v);
        out = PrefRect{r->left, r->right, r->top, r->bottom};
    } else if (type == GetMetaClassDescription<StringSet>()) {
        PrefStringSet names;
        for (const String& e : *static_cast<const StringSet*>(v))
            names.insert(std::string(e.CStr()));
        out = names;
    } else if (type == GetMetaClassDescription<Color>()) {
        out = *static_cast<const Color*>(v);
    } else {
        return false;
    }
    return true;
}

// get_if matches the exact alternative, so an int32_t 1 is stored as an int, never as a bool or a
// float. The branches cover all the alternatives of PrefValue, and a type added there needs a
// branch here and in PrefValueFromStored.
bool StorePrefValue(PropertySet& set, Symbol key, const PrefValue& value)
{
    if (auto b = std::get_if<bool>(&value))
        return set.SetKeyValue(key, *b);
    if (auto i = std::get_if<int32_t>(&value))
        return set.SetKeyValue(key, int(*i));
    if (auto f = std::get_if<float>(&value))
        return set.SetKeyValue(key, *f);
    // Passing c_str() ends the stored text at its first zero character.
    if (auto s = std::get_if<std::string>(&value))
        return set.SetKeyValue(key, String(s->c_str()));
    if (auto v = std::get_if<PrefVector2>(&value))
        return set.SetKeyValue(key, Vector2(v->x, v->y));
    // The order is left, right, top, bottom, the same as in PrefRect; swapping the middle two
    // would still compile.
    if (auto r = std::get_if<PrefRect>(&value))
        return set.SetKeyValue(key, Rect(r->left, r->right, r->top, r->bottom));
    if (auto names = std::get_if<PrefStringSet>(&value)) {
        StringSet stored;
        for (const std::string& e : *names)
            stored.insert(String(e.c_str()));
        return set.SetKeyValue(key, stored);
    }
    if (auto c = std::get_if<Color>(&value))
        return set.SetKeyValue(key, *c);
    return false;
}

PreferenceSet::PreferenceSet(std::string name) : mName(std::move(name))
{
    auto* made = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (cache != nullptr && !mName.empty()) {
        mHandle = Handle<PropertySet>(cache->AddCachedObject<PropertySet>(String(mName.c_str()), made));
        if (HandleObjectInfo* entry = mHandle.GetHandleObjectInfo())
            entry->SetNonPurgable(true);
        mpSet = mHandle.GetObject();
    }
    // Reached without a cache, with an empty name, or when the handle yields no object. The handle
    // is emptied so that AddParent and HasParent treat the set as uncached, and mpOwned tells the
    // destructor to delete it.
    if (mpSet == nullptr) {
        mHandle = Handle<PropertySet>();
        mpOwned = made;
        mpSet = made;
    }
}

// Can leave mpSet null, which the other methods dereference unchecked. Load is the one caller and
// drops such an object before anyone sees it.
PreferenceSet::PreferenceSet(std::string name, Loaded) : mName(std::move(name))
{
    if (ObjCacheMgr::Get() == nullptr)
        return;
    mHandle = Handle<PropertySet>(String(mName.c_str()));
    mpSet = mHandle.GetObject();
}

std::unique_ptr<PreferenceSet> PreferenceSet::Load(const std::string& name)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<PreferenceSet> set(new PreferenceSet(name, Loaded{}));
    if (set->mpSet == nullptr)
        return nullptr;
    if (HandleObjectInfo* entry = set->mHandle.GetHandleObjectInfo())
        entry->SetNonPurgable(true);
    return set;
}

PreferenceSet::~PreferenceSet()
{
    // A cached set is left to its handle. An owned one came from the class description's New() and
    // goes back through the matching Delete().
    if (mpOwned != nullptr)
        GetMetaClassDescription<PropertySet>()->Delete(mpOwned);
}

void PreferenceSet::Store(Symbol key, const std::string& name, const PrefValue& value)
{
    // emplace does not overwrite, so the first spelling wins: after "Volume", a write to "volume"
    // changes the value but the key is still listed as "Volume". RemoveKey leaves the name here
    // too, so a key added again gets its old spelling back.
    if (!name.empty())
        mNames.emplace(key.GetCRC(), name);
    if (!StorePrefValue(*mpSet, key, value))
        ConsoleLine(0, nullptr) << "Warning, the preference \"" << (name.empty() ? std::string("?") : name)
                                << "\" keeps the type it has";
}

void PreferenceSet::SetValue(const std::string& key, const PrefValue& value) { Store(KeySymbol(key), key, value); }

void PreferenceSet::SetStoredValue(Symbol key, const PrefValue& value) { Store(key, std::string(), value); }

void PreferenceSet::RemoveKey(const std::string& key) { mpSet->RemoveKey(KeySymbol(key)); }

// Converts into a local first and touches mFound only on success, so a failed lookup leaves an
// earlier result in place. Map nodes do not move, so finding other keys keeps a returned pointer
// valid. Searches with and without parents share one slot per key, and ExistKey and Get also come
// through here, so each of them can overwrite the value behind a pointer still in use.
const PrefValue* PreferenceSet::Find(const std::string& key, bool searchParents) const
{
    const Symbol symbol = KeySymbol(key);
    PropertySet::KeyInfo* info = mpSet->GetKeyInfo(symbol, false, searchParents);
    PrefValue value;
    if (info == nullptr || info->IsRemovalPending() ||
        !PrefValueFromStored(info->GetValue(), info->GetValueType(), value))
        return nullptr;
    PrefValue& kept = mFound[symbol.GetCRC()];
    kept = std::move(value);
    return &kept;
}

bool PreferenceSet::ExistKey(const std::string& key, bool searchParents) const
{
    return Find(key, searchParents) != nullptr;
}

// The result is a copy ordered by CRC, not by name. Keys waiting for removal and keys of
// unsupported types are left out.
std::map<uint64_t, PreferenceSet::Key> PreferenceSet::GetLocalKeys() const
{
    std::map<uint64_t, Key> keys;
    for (const auto& [symbol, info] : mpSet->mKeyMap) {
        PrefValue value;
        if (info == nullptr || info->IsRemovalPending() ||
            !PrefValueFromStored(info->GetValue(), info->GetValueType(), value))
            continue;
        auto name = mNames.find(symbol.GetCRC());
        keys.emplace(symbol.GetCRC(), Key{name != mNames.end() ? name->second : std::string(), std::move(value)});
    }
    return keys;
}

// Existing keys are overwritten, but a spelling already noted in this set stays. The symbol is
// rebuilt from its CRC because the name may be empty.
void PreferenceSet::ImportKeysFrom(const PreferenceSet& other)
{
    for (const auto& [crc, key] : other.GetLocalKeys()) {
        Symbol symbol;
        symbol.SetCRC(crc);
        Store(symbol, key.name, key.value);
    }
}

void PreferenceSet::AddParent(PreferenceSet* parent)
{
    // The duplicate check looks at direct parents only, so a set already reached through another
    // parent can still be added directly.
    if (parent == nullptr || parent == this || !parent->mHandle.GetHandleObjectInfo() || HasParent(parent, false))
        return;
    // A parent that already reaches this set would make lookups circle for ever.
    if (parent->mpSet->Reaches(mpSet))
        return;
    mpSet->AddParent(parent->mHandle, false);
}

bool PreferenceSet::HasParent(const PreferenceSet* parent, bool recursive) const
{
    return parent != nullptr && parent->mHandle.GetHandleObjectInfo() != nullptr &&
           mpSet->HasParent(parent->mHandle, recursive);
}

void PreferenceSet::AddKeyCallback(const std::string& key, Callback callback)
{
    mpSet->AddKeyCallback(KeySymbol(key), new PrefKeyCallback(std::move(callback)));
}

void PreferenceSet::CallAllCallbacks() { mpSet->CallAllCallbacks(); }

void PreferenceSet::ProcessModified() { PropertySet::ProcessAllModified(); }
