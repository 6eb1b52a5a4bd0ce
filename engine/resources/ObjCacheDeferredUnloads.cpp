// Unloads that must not happen where they were asked for: script code that an engine function
// runs in the middle of its work (a value's getter, a finaliser the collector runs while the
// function allocates) may not free what that function walks. They are done at the frame's safe
// point instead.
#include "resources/ObjCacheMgr.h"

#include <utility>

void ObjCacheMgr::DeferUnload(HandleObjectInfo* entry)
{
    if (entry != nullptr)
        mDeferredUnloads.emplace_back(entry);
}

void ObjCacheMgr::DeferPurgeAll()
{
    mbDeferredPurgeAll = true;
}

void ObjCacheMgr::RunDeferredUnloads()
{
    std::vector<HandleBase> unloads;
    unloads.swap(mDeferredUnloads);
    const bool purge = std::exchange(mbDeferredPurgeAll, false);
    for (HandleBase& handle : unloads) {
        if (HandleObjectInfo* entry = handle.GetHandleObjectInfo())
            entry->Unload();
    }
    unloads.clear();
    if (purge)
        PurgeAll();
}
