#include "script/ScriptCacheLinks.h"

#include "meta/MetaClassDescription.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"
#include "script/ScriptLinks.h"

namespace ScriptCacheLinks {

MetaClassDescription* GetEntryDescription()
{
    static MetaClassDescription sDescription;
    return &sDescription;
}

void Install()
{
    ScriptLinks& links = GetScriptLinks();
    links.FindOrAddCachedObject = [](const String& name, MetaClassDescription* type) -> HandleObjectInfo* {
        ObjCacheMgr* cache = ObjCacheMgr::Get();
        return cache != nullptr ? cache->FindOrAddCachedObject(name, type).Get() : nullptr;
    };
    links.GetEntryType = [](HandleObjectInfo* entry) { return entry->GetClassDescription(); };
    links.GetEntryObject = [](HandleObjectInfo* entry) { return entry->GetObjectLoading(); };
    links.GetEntryDescription = &GetEntryDescription;
}

} // namespace ScriptCacheLinks
