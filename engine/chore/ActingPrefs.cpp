#include "chore/ActingPrefs.h"

#include "meta/MetaIntrinsicTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"

namespace ActingPrefs {

bool GetFloat(const char* key, float& out)
{
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (cache == nullptr)
        return false;
    Ptr<HandleObjectInfo> entry = cache->FindCachedObject(String("prefs.prop"));
    // A game could have put anything in the cache under that name.
    if (entry.Get() == nullptr || entry->GetClassDescription() != GetMetaClassDescription<PropertySet>())
        return false;
    Handle<PropertySet> prefs(entry);
    PropertySet* set = prefs.GetObject();
    float value = 0.0f;
    if (set == nullptr || !set->GetKeyValue(Symbol(key), value))
        return false;
    out = value;
    return true;
}

} // namespace ActingPrefs
