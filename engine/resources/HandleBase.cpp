/*
 * Swaps the cache entry a handle counts a reference on, finds entries by name, and answers
 * questions about load state from the entry's flags. Everything that changes the entry here ends
 * in Assign, while the queries read the current entry and give an empty handle an answer of its
 * own. One static handle holds the placeholder entry: it is empty until CreatePlaceholder runs and
 * again after ReleasePlaceholder.
 */
#include "resources/HandleBase.h"

#include "meta/MetaClassDescription.h"
#include "resources/ObjCacheMgr.h"

#include <new>

namespace {
// Never destroyed: the entry pool may be gone by the time static destructors run.
alignas(HandleBase) unsigned char gPlaceholderStorage[sizeof(HandleBase)];
} // namespace

HandleBase& HandleBase::sPlaceholder = *::new (static_cast<void*>(gPlaceholderStorage)) HandleBase();

// An entry held once and assigned to itself counts 1, 2, 1, so it never touches 0. The member
// changes before the old entry is released, so the handle never points at an entry whose count it
// has given up. Lock counts are not moved here.
void HandleBase::Assign(HandleObjectInfo* entry)
{
    HandleObjectInfo* old = mpHandleObjectInfo;
    if (entry)
        entry->ModifyRefCount(1);
    mpHandleObjectInfo = entry;
    if (old)
        old->ModifyRefCount(-1);
}

void HandleBase::Detach()
{
    Assign(nullptr);
}

void HandleBase::SetObjectByName(const String& name, MetaClassDescription* type)
{
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    if (cache == nullptr) {
        Detach();
        return;
    }
    // The pointer object the lookup returns lives until this statement ends, so the entry is still
    // referenced while Assign counts it.
    Assign(cache->FindOrAddCachedObject(name, type).Get());
}

void* HandleBase::GetHandleObjectPointer() const
{
    return mpHandleObjectInfo ? mpHandleObjectInfo->GetObjectLoading() : nullptr;
}

const String& HandleBase::GetObjectName() const
{
    return mpHandleObjectInfo ? mpHandleObjectInfo->GetName() : String::EmptyString();
}

MetaClassDescription* HandleBase::GetObjectDescription() const
{
    return mpHandleObjectInfo ? mpHandleObjectInfo->GetClassDescription() : nullptr;
}

bool HandleBase::IsLoaded() const
{
    const HandleObjectInfo* e = mpHandleObjectInfo;
    if (e == nullptr || e->HasFlag(HandleObjectInfo::eLoadFailed))
        return false;
    // An entry the cache does not hold counts as loaded once it has not failed; one the cache
    // holds needs eLoaded too.
    return !(e->HasFlag(HandleObjectInfo::eHeldByCache) && !e->HasFlag(HandleObjectInfo::eLoaded));
}

bool HandleBase::HasFailed() const
{
    return mpHandleObjectInfo && mpHandleObjectInfo->HasFlag(HandleObjectInfo::eLoadFailed);
}

bool HandleBase::HasNoFile() const
{
    return HasFailed() && mpHandleObjectInfo->HasFlag(HandleObjectInfo::eNoFile);
}

bool HandleBase::HasNoPendingLoad() const
{
    return mpHandleObjectInfo && !mpHandleObjectInfo->HasFlag(HandleObjectInfo::eNeedsLoad);
}

bool HandleBase::IsHeldByCache() const
{
    return mpHandleObjectInfo && mpHandleObjectInfo->HasFlag(HandleObjectInfo::eHeldByCache);
}

bool HandleBase::QuickSave() const
{
    return mpHandleObjectInfo && mpHandleObjectInfo->QuickSave();
}

bool HandleBase::Reload(const String& fileName) const
{
    if (mpHandleObjectInfo == nullptr)
        return false;
    return mpHandleObjectInfo->Reload(fileName);
}

bool HandleBase::LoadDependentResources() const
{
    HandleObjectInfo* e = mpHandleObjectInfo;
    if (e == nullptr || e->HasFlag(HandleObjectInfo::eLoadFailed))
        return false;
    const bool qualifies = !e->HasFlag(HandleObjectInfo::eHeldByCache) || e->HasFlag(HandleObjectInfo::eLoaded);
    // Locked while it and its dependencies load, so that their loads cannot unload it.
    e->ModifyLockCount(1);
    e->SetLastUsedFrame(HandleObjectInfo::GetCurrentFrame());
    int result = eMetaOp_Fail;
    if (qualifies || e->Load()) {
        void* object = e->GetObjectLoading();
        MetaClassDescription* type = e->GetClassDescription();
        MetaOperation op = type ? type->GetOperationSpecialization(eMetaOp_LoadDependentResources) : nullptr;
        // A type without the operation, or an entry without an object, is no failure: the method
        // then returns true.
        result = op && object ? op(object, type, nullptr, nullptr) : eMetaOp_NothingDone;
    }
    e->ModifyLockCount(-1);
    return result != eMetaOp_Fail;
}

bool HandleBase::IsCachedObject(const void* object)
{
    ObjCacheMgr* cache = ObjCacheMgr::Get();
    // A lookup that answers with the placeholder's entry means the object is not cached.
    return cache != nullptr && object != nullptr && cache->FindByObject(object).Get() != sPlaceholder.mpHandleObjectInfo;
}

void HandleBase::CreatePlaceholder()
{
    if (sPlaceholder.mpHandleObjectInfo != nullptr)
        return;
    HandleObjectInfo* entry = HandleObjectInfo::Create(String(), nullptr, nullptr);
    if (entry == nullptr)
        return;
    sPlaceholder = entry;
    entry->SetNonPurgable(true);
    entry->SetFlag(HandleObjectInfo::eLoadFailed);
    // What names no file found stand for.
    entry->SetFlag(HandleObjectInfo::eNoFile);
}

void HandleBase::ReleasePlaceholder()
{
    if (sPlaceholder.mpHandleObjectInfo == nullptr)
        return;
    // The flag is cleared first, because Detach may drop the last reference and the entry must not
    // be touched after that.
    sPlaceholder.mpHandleObjectInfo->SetNonPurgable(false);
    sPlaceholder.Detach();
}

// Two entries that hold the same object are equal; if either has no object yet, only the same
// entry is. Two empty handles are equal, an empty and a filled one are not.
bool operator==(const HandleBase& a, const HandleBase& b)
{
    const HandleObjectInfo* ea = a.mpHandleObjectInfo;
    const HandleObjectInfo* eb = b.mpHandleObjectInfo;
    if (ea == nullptr || eb == nullptr)
        return ea == eb;
    if (ea->GetObject() != nullptr && eb->GetObject() != nullptr)
        return ea->GetObject() == eb->GetObject();
    return ea == eb;
}
