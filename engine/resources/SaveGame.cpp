#include "resources/SaveGame.h"

#include "foundation/ConsoleLine.h"
#include "resources/ObjCacheMgr.h"

Handle<PropertySet> SaveGame::GetRuntimeProperties(const String& name)
{
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (cache == nullptr || name.Empty())
        return Handle<PropertySet>();
    MetaClassDescription* type = GetMetaClassDescription<PropertySet>();
    HandleObjectInfo* entry = cache->FindCachedObject(name).Get();
    const bool found = entry != nullptr && entry != HandleBase::sPlaceholder.GetHandleObjectInfo();
    // Whatever else the name holds is never taken for a property set.
    if (found && entry->GetClassDescription() != type) {
        ConsoleLine(0, "Cache") << "\"" << name << "\" is not a property set; no run-time properties are kept there.";
        return Handle<PropertySet>();
    }
    Handle<PropertySet> handle;
    if (found) {
        handle = entry;
        void* object = nullptr;
        if (!entry->HasFlag(HandleObjectInfo::eUnloadedByCache))
            object = entry->GetObjectLoading();
        if ((object != nullptr || entry->HasFlag(HandleObjectInfo::eUnloadedByCache)) && handle.IsLoaded()) {
            entry->SetNonPurgable(true);
            return handle;
        }
    }
    auto* set = static_cast<PropertySet*>(type->New());
    if (set == nullptr)
        return Handle<PropertySet>();
    set->mPropertyFlags.Set(PropertySet::eRuntimeSet);
    if (found) {
        // The entry the cache unloaded, or whose load failed, takes the new set.
        entry->ClearFlag(HandleObjectInfo::eNeedsLoad | HandleObjectInfo::eLoadFailed | HandleObjectInfo::eLoaded |
                         HandleObjectInfo::eUnloadedByCache);
        entry->SetFlag(HandleObjectInfo::eLoaded);
        entry->SetObject(set);
    } else {
        handle = cache->AddCachedObject<PropertySet>(name, set);
        entry = handle.GetHandleObjectInfo();
        if (entry == nullptr || entry->GetObject() != set) {
            type->Delete(set);
            return Handle<PropertySet>();
        }
    }
    entry->SetNonPurgable(true);
    return handle;
}
