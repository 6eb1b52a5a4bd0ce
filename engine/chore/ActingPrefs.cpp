/*
 * Reads typed values out of the cached preference set. The public getters forward to one template,
 * which looks the set up anew on every call, so no pointer is held between reads and a set cached
 * later is found by the next one.
 */
#include "chore/ActingPrefs.h"

#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

namespace ActingPrefs {

namespace {

PropertySet* Prefs()
{
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (cache == nullptr)
        return nullptr;
    Ptr<HandleObjectInfo> entry = cache->FindCachedObject(String("prefs.prop"));
    // A game could have put anything in the cache under that name.
    if (entry.Get() == nullptr || entry->GetClassDescription() != GetMetaClassDescription<PropertySet>())
        return nullptr;
    Handle<PropertySet> prefs(entry);
    return prefs.GetObject();
}

template <class T>
bool Get(const char* key, T& out)
{
    PropertySet* set = Prefs();
    // Read into a local first, so the caller's value survives a failed lookup whatever GetKeyValue
    // does to its argument.
    T value{};
    if (set == nullptr || !set->GetKeyValue(Symbol(key), value))
        return false;
    out = value;
    return true;
}

} // namespace

bool Available()
{
    return Prefs() != nullptr;
}

bool GetFloat(const char* key, float& out)
{
    return Get(key, out);
}

bool GetInt(const char* key, int& out)
{
    return Get(key, out);
}

bool GetRange(const char* key, TRange<float>& out)
{
    return Get(key, out);
}

bool GetString(const char* key, String& out)
{
    return Get(key, out);
}

} // namespace ActingPrefs
