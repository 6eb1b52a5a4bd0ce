#include "script/ScriptCacheLinks.h"

#include "meta/MetaClassDescription.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptLinks.h"
#include "script/ScriptObject.h"

namespace ScriptCacheLinks {

MetaClassDescription* GetEntryDescription()
{
    // Named so that messages about a script value's type can say what it is.
    static MetaClassDescription sDescription = [] {
        MetaClassDescription description;
        description.mpTypeInfoName = "class HandleObjectInfo";
        return description;
    }();
    return &sDescription;
}

void Install()
{
    ScriptLinks& links = GetScriptLinks();
    links.FindOrAddCachedObject = [](const String& name, MetaClassDescription* type) -> HandleObjectInfo* {
        ObjCacheMgr* cache = ObjCacheMgr::Get();
        // Only scripts look up through here: a name of another type's resource is their error.
        return cache != nullptr ? cache->FindOrAddCachedObject(name, type, "ScriptError").Get() : nullptr;
    };
    links.GetEntryType = [](HandleObjectInfo* entry) { return entry->GetClassDescription(); };
    links.GetEntryObject = [](HandleObjectInfo* entry) { return entry->GetObjectLoading(); };
    links.GetEntryDescription = &GetEntryDescription;
    // A table that outlives its entry must not reach whatever entry the pool puts in its place.
    HandleObjectInfo::SetFreeHook([](HandleObjectInfo* entry) { ScriptObject::ForgetEntry(entry); });
}

} // namespace ScriptCacheLinks
