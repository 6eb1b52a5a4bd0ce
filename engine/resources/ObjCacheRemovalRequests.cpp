// What scripts ask the cache to free: done at once, or, while engine code walks objects (a
// callback, a finaliser, a key-change pass; foundation/DeferredRemovals.h), once it is done. A
// handle keeps the entry for the wait.
#include "resources/ObjCacheMgr.h"

#include "foundation/ConsoleLine.h"
#include "foundation/DeferredRemovals.h"
#include "meta/FileSysBase.h"

void ObjCacheMgr::RequestUnload(HandleObjectInfo* entry)
{
    if (entry == nullptr)
        return;
    DeferredRemovals::Request([held = HandleBase(entry)] {
        if (HandleObjectInfo* target = held.GetHandleObjectInfo())
            target->Unload();
    });
}

void ObjCacheMgr::RequestPurgeAll()
{
    DeferredRemovals::Request([] {
        if (ObjCacheMgr* cache = Get())
            cache->PurgeAll();
    });
}

void ObjCacheMgr::RequestFlush(HandleObjectInfo* entry)
{
    if (entry == nullptr)
        return;
    DeferredRemovals::Request([held = HandleBase(entry)] {
        HandleObjectInfo* target = held.GetHandleObjectInfo();
        if (target == nullptr)
            return;
        target->Unload();
        if (ObjCacheMgr* cache = Get())
            cache->FlushCachedObject(target);
    });
}

bool ObjCacheMgr::RequestReload(HandleObjectInfo* entry, const String& fileName)
{
    if (entry == nullptr)
        return false;
    if (!DeferredRemovals::IsWalking())
        return entry->Reload(fileName);
    // The answer is what can be known now: refused while the object is in use, or when no file of
    // that name can be found.
    if (entry->GetObject() != nullptr && entry->GetLockCount() > 0) {
        ConsoleLine(0, "Cache") << "Cannot reload \"" << entry->GetName() << "\" while it is in use";
        return false;
    }
    FileSysBase* fs = FileSysBase::Get();
    String source = fileName.Empty() ? entry->GetName() : fileName;
    if (fs == nullptr || !fs->CanLocateFile(source))
        return false;
    DeferredRemovals::Request([held = HandleBase(entry), fileName] {
        if (HandleObjectInfo* target = held.GetHandleObjectInfo()) {
            target->Reload(fileName);
        }
    });
    return true;
}
