#include "script/ScriptCacheLinks.h"

#include "meta/MetaClassDescription.h"
#include "resources/HandleObjectInfo.h"
#include "resources/ObjCacheMgr.h"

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

HandleObjectInfo* FindOrAddCachedObject(const String& name, MetaClassDescription* type)
{
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    // Only scripts look up through here: a name of another type's resource is their error.
    return cache != nullptr ? cache->FindOrAddCachedObject(name, type, "ScriptError").Get() : nullptr;
}

} // namespace ScriptCacheLinks
