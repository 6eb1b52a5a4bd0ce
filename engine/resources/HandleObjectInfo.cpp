#include "resources/HandleObjectInfo.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Crc.h"
#include "foundation/DeferredRemovals.h"
#include "foundation/GPool.h"
#include "resources/ResourcesJoints.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"
#include "resources/ObjCacheMgr.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

HandleObjectInfo::EntryList HandleObjectInfo::sList;
HandleObjectInfo::CandidateList HandleObjectInfo::sFlushCandidates;
int HandleObjectInfo::sUnreferencedCount = 0;
int HandleObjectInfo::sKeptObjectCount = 0;

namespace {

// One more reference on an entry for a scope: no sweep frees it meanwhile.
class EntryHold {
public:
    explicit EntryHold(HandleObjectInfo& entry) : mEntry(entry) { mEntry.ModifyRefCount(1); }
    ~EntryHold() { mEntry.ModifyRefCount(-1); }
    EntryHold(const EntryHold&) = delete;
    EntryHold& operator=(const EntryHold&) = delete;

private:
    HandleObjectInfo& mEntry;
};

using EntryPool = GPool<HandleObjectInfo, 5120, 1024, -3>;

void EnsurePool()
{
    // Made on first use; its first chunk holds 5120 entries. Never destroyed: a handle kept in
    // static storage (the game's language database) is released by exit-time destructors, which
    // would otherwise run after the pool's own, made later, had freed its entry.
    static EntryPool* const spPool = new EntryPool;
    (void)spPool;
}

HandleObjectInfo* gPrefsEntry = nullptr;

std::vector<MetaClassDescription*>& TypesNamedAfterEveryLoad()
{
    static std::vector<MetaClassDescription*> sTypes;
    return sTypes;
}

bool IsNamedAfterEveryLoad(MetaClassDescription* type)
{
    const auto& types = TypesNamedAfterEveryLoad();
    return std::find(types.begin(), types.end(), type) != types.end();
}

int CallOperation(MetaClassDescription* type, int id, void* object, void* userData)
{
    MetaOperation op = type ? type->GetOperationSpecialization(id) : nullptr;
    return op ? op(object, type, nullptr, userData) : eMetaOp_NothingDone;
}

// A type without a serializer of its own is stored member by member.
MetaOperation SerializerOf(MetaClassDescription* type)
{
    MetaOperation serialize = type->GetOperationSpecialization(eMetaOp_Serialize);
    return serialize != nullptr ? serialize : &Meta::MetaOperation_SerializeDefault;
}

// The load of a type without its own: a stream read through the type's serializer. The object
// comes back even when the stream failed; the caller decides what a failed read is worth.
int DefaultLoad(MetaClassDescription* type, ResourceLoadRequest& request)
{
    request.mbLoaded = false;
    request.mpObject = nullptr;
    MetaOperation serialize = SerializerOf(type);
    MetaStream stream;
    if (!stream.Open(request.mFileName, MetaStream::eMode_Read))
        return eMetaOp_Fail;
    request.mpObject = type->New();
    if (request.mpObject == nullptr)
        return eMetaOp_Fail;
    const bool read = serialize(request.mpObject, type, nullptr, &stream) != eMetaOp_Fail;
    const bool closed = stream.Close();
    request.mbLoaded = true;
    return read && closed ? eMetaOp_Succeed : eMetaOp_Fail;
}

} // namespace

uint32_t HandleObjectInfo::BucketOf(const String& name)
{
    return name.Empty() ? 0 : CRC32(0, name.CStr(), name.Length()) >> 24;
}

void HandleObjectInfo::NameAfterEveryLoad(MetaClassDescription* type)
{
    if (type != nullptr && !IsNamedAfterEveryLoad(type))
        TypesNamedAfterEveryLoad().push_back(type);
}

HandleObjectInfo* HandleObjectInfo::Create(const String& name, MetaClassDescription* type, void* object)
{
    EnsurePool();
    void* storage = EntryPool::Alloc();
    if (storage == nullptr)
        return nullptr;
    HandleObjectInfo* entry = ::new (storage) HandleObjectInfo();
    entry->mObjectName = name;
    entry->mpClassDescription = type;
    entry->mpObject = object;
    entry->mFlags = BucketOf(name) << 24;
    sList.PushBack(entry);
    return entry;
}

void HandleObjectInfo::Unlink()
{
    sList.Remove(this);
}

void HandleObjectInfo::NoteFlushCandidate()
{
    // Once in the list is enough: it is looked at as it is when taken.
    if (sFlushCandidates.GetHead() != this && ListNode<HandleObjectInfo, 1>::prev == nullptr)
        sFlushCandidates.PushBack(this);
}

HandleObjectInfo* HandleObjectInfo::TakeFlushCandidate()
{
    HandleObjectInfo* entry = sFlushCandidates.GetHead();
    if (entry != nullptr)
        sFlushCandidates.Remove(entry);
    return entry;
}

void HandleObjectInfo::Free()
{
    // Whatever outside the cache names this entry (a script's table) stops naming it before the
    // pool hands its memory to another entry.
    ResourcesJoints::Get().ForgetScriptObject(this);
    ReleaseParts();
    SetWholeEntry(nullptr);
    Unlink();
    sFlushCandidates.Remove(this);
    if (gPrefsEntry == this)
        gPrefsEntry = nullptr;
    this->~HandleObjectInfo();
    EntryPool::Free(this);
}

int HandleObjectInfo::ModifyRefCount(int delta)
{
    mHandleCount += delta;
    if (mHandleCount == 0)
        ++sUnreferencedCount;
    else if (mHandleCount == 1)
        NoteFlushCandidate();
    return mHandleCount;
}

int HandleObjectInfo::ModifyLockCount(int delta)
{
    const int old = mLockCount;
    mLockCount += delta;
    // Only the locks this entry holds count on its whole; a count below 0 holds nothing.
    if (HandleObjectInfo* whole = mpWholeEntry) {
        const int held = std::max(mLockCount, 0) - std::max(old, 0);
        if (held != 0)
            whole->ModifyLockCount(held);
    }
    if (mpObject != nullptr) {
        if (old <= 0 && mLockCount > 0)
            CallOperation(mpClassDescription, eMetaOp_Lock, mpObject, nullptr);
        else if (old > 0 && mLockCount <= 0)
            CallOperation(mpClassDescription, eMetaOp_Unlock, mpObject, nullptr);
    }
    return mLockCount;
}

void HandleObjectInfo::SetWholeEntry(HandleObjectInfo* whole)
{
    if (whole == mpWholeEntry || whole == this)
        return;
    HandleObjectInfo* old = mpWholeEntry;
    mpWholeEntry = whole;
    const int held = std::max(mLockCount, 0);
    if (whole != nullptr) {
        whole->ModifyRefCount(1);
        ++whole->mPartCount;
        if (held > 0)
            whole->ModifyLockCount(held);
    }
    if (old != nullptr) {
        if (held > 0)
            old->ModifyLockCount(-held);
        --old->mPartCount;
        old->ModifyRefCount(-1);
    }
}

void HandleObjectInfo::ReleaseParts()
{
    for (HandleObjectInfo* e = sList.GetHead(); e != nullptr && mPartCount > 0; e = e->GetNext()) {
        if (e->mpWholeEntry != this)
            continue;
        e->SetObject(nullptr);
        e->MarkNeedsLoad();
    }
}

void HandleObjectInfo::SetObject(void* object)
{
    if (object == mpObject)
        return;
    if (mpObject != nullptr && mPartCount > 0)
        ReleaseParts();
    SetWholeEntry(nullptr);
    if (object != nullptr) {
        if (HasFlag(eHeldByCache))
            CallOperation(mpClassDescription, eMetaOp_SetHandleObjectInfo, object, this);
        if (mLockCount > 0)
            CallOperation(mpClassDescription, eMetaOp_Lock, object, nullptr);
        if (HasFlag(eOwnsObject))
            ++sKeptObjectCount;  // the next sweep sees to it
    }
    if (ObjCacheMgr* cache = ObjCacheMgr::Get())
        cache->NoteObjectChange(this, mpObject, object);
    mpObject = object;
}

void HandleObjectInfo::SetName(const String& name)
{
    mObjectName = name;
    mFlags = (mFlags & ~uint32_t(eBucketMask)) | (BucketOf(name) << 24);
}

void HandleObjectInfo::MarkNeedsLoad()
{
    mFlags &= ~uint32_t(eNeedsLoad | eLoadFailed | eLoaded | eUnloadedByCache);
    mFlags |= eNeedsLoad;
    NoteFlushCandidate();
}

void HandleObjectInfo::DeleteObject()
{
    void* object = mpObject;
    if (object != nullptr && mPartCount > 0)
        ReleaseParts();
    SetWholeEntry(nullptr);
    if (ObjCacheMgr* cache = ObjCacheMgr::Get())
        cache->NoteObjectChange(this, object, nullptr);
    mpObject = nullptr;
    if (object == nullptr || mpClassDescription == nullptr)
        return;
    // The destruction may run scripts (a scene's agents go) that ask for this resource: a new
    // object loaded now would be lost to whoever is letting the entry's object go.
    const uint32_t deleting = mFlags & eDeleting;
    mFlags |= eDeleting;
    mpClassDescription->Delete(object);
    mFlags = (mFlags & ~uint32_t(eDeleting)) | deleting;
}

void HandleObjectInfo::DeleteObjectOfCache()
{
    mFlags &= ~uint32_t(eLoaded | eNeedsLoad | eUnloadedByCache);
    if (HasFlag(eHeldByCache))
        mFlags |= eUnloadedByCache | eNeedsLoad;
    NoteFlushCandidate();
    DeleteObject();
}

bool HandleObjectInfo::Load(const String& fileName)
{
    // A load's progress calls and the finalisers its allocations set off run scripts while the
    // entry is half made.
    DeferredRemovals::Walk removals;
    // The cache's passes (this load's own, and those of the loads it leads to) flush unloaded
    // entries nobody else holds: held across the load, this one stays in the cache and keeps the
    // object it loads.
    const EntryHold hold(*this);
    if (!HasFlag(eLoaded) && !HasFlag(eLoadFailed)) {
        if (ObjCacheMgr* cache = ObjCacheMgr::Get())
            cache->ManageMemory();
    }
    if (HasFlag(eLoaded))
        return true;
    if (HasFlag(eLoadFailed))
        return false;
    ResourcesJoints::Get().FinishPendingWrite(mObjectName);
    // A resource that, while loading, asks for itself would load forever.
    if (HasFlag(eLoading | eDeleting))
        return false;
    // Whoever holds the lock still reads the object: it must outlive the lock.
    if (mpObject != nullptr && mLockCount > 0) {
        ConsoleLine(0, "Cache") << "Cannot reload \"" << mObjectName << "\" while it is in use";
        return false;
    }
    mFlags |= eLoading;
    ObjCacheMgr::LoadProgressTick();
    mFlags &= ~uint32_t(eNeedsLoad | eLoadFailed | eLoaded | eUnloadedByCache | eNoFile);
    NoteFlushCandidate();
    DeleteObject();
    HandleObjectInfo* whole = nullptr;
    if (void* object = ReadObject(fileName, whole)) {
        mFlags |= eLoaded;
        AdoptLoaded(object, fileName, whole);
    } else {
        mFlags |= eLoadFailed;
        // A file that is there but cannot be read (a pipe, a folder, a damaged file) is news to
        // whoever asked for it; one that is not there may be no more than an optional file.
        String located = fileName.Empty() ? mObjectName : fileName;
        if (FileSysBase* fs = FileSysBase::Get(); fs == nullptr || !fs->CanLocateFile(located))
            mFlags |= eNoFile;
        ConsoleLine(2, "Cache") << "Failed to load: " << mObjectName;
    }
    mFlags &= ~uint32_t(eLoading);
    // Only a load of the entry's own file says something about that file.
    if (fileName.Empty() && HasFlag(eHeldByCache)) {
        if (ObjCacheMgr* cache = ObjCacheMgr::Get())
            cache->NoteLoadResult(mObjectName, !HasFlag(eLoadFailed));
    }
    return !HasFlag(eLoadFailed);
}

void* HandleObjectInfo::ReadObject(const String& fileName, HandleObjectInfo*& whole)
{
    whole = nullptr;
    ResourceLoadRequest request;
    request.mFileName = fileName.Empty() ? mObjectName : fileName;
    int result = eMetaOp_Fail;
    if (mpClassDescription != nullptr) {
        if (MetaOperation load = mpClassDescription->GetOperationSpecialization(eMetaOp_Load))
            result = load(nullptr, mpClassDescription, nullptr, &request);
        else
            result = DefaultLoad(mpClassDescription, request);
    }
    // Only a whole object counts: one whose reading failed half-way is thrown away.
    if (request.mbLoaded && request.mpObject != nullptr && result != eMetaOp_Fail) {
        whole = request.mpWholeEntry;
        return request.mpObject;
    }
    if (request.mpObject != nullptr && mpClassDescription != nullptr)
        mpClassDescription->Delete(request.mpObject);
    return nullptr;
}

void HandleObjectInfo::AdoptLoaded(void* object, const String& fileName, HandleObjectInfo* whole)
{
    SetObject(object);
    SetWholeEntry(whole);
    if (!fileName.Empty() || IsNamedAfterEveryLoad(mpClassDescription)) {
        String name = mObjectName;
        CallOperation(mpClassDescription, eMetaOp_SetObjectName, mpObject, &name);
    }
    ConsoleLine(2, "Cache") << "Loaded: " << mObjectName;
}

bool HandleObjectInfo::Reload(const String& fileName)
{
    // While its object is being deleted the entry loads nothing (a load then would be lost).
    if (HasFlag(eDeleting))
        return false;
    if (mpObject != nullptr && mLockCount > 0) {
        ConsoleLine(0, "Cache") << "Cannot reload \"" << mObjectName << "\" while it is in use";
        return false;
    }
    if (mpObject == nullptr || HasFlag(eLoading)) {
        MarkNeedsLoad();
        return Load(fileName);
    }
    // The loaded object stays until its replacement has been read whole: a reload that fails
    // leaves the resource as it was, changes included. Held as a load is, so that the loads the
    // read leads to cannot flush the entry the replacement goes into.
    DeferredRemovals::Walk removals;
    const EntryHold hold(*this);
    mFlags |= eLoading;
    ObjCacheMgr::LoadProgressTick();
    HandleObjectInfo* whole = nullptr;
    void* object = ReadObject(fileName, whole);
    // The old object's deletion below may run scripts that sweep: the whole stays meanwhile.
    std::optional<EntryHold> holdWhole;
    if (whole != nullptr)
        holdWhole.emplace(*whole);
    mFlags &= ~uint32_t(eLoading);
    if (object == nullptr) {
        ConsoleLine(1, "Cache") << "Failed to reload " << mObjectName << " from "
                                << (fileName.Empty() ? mObjectName : fileName) << "; it stays as it was";
        return false;
    }
    // The read ran scripts: one of them may have locked the object, whose reader must keep it.
    if (mpObject != nullptr && mLockCount > 0) {
        mpClassDescription->Delete(object);
        ConsoleLine(0, "Cache") << "Cannot reload \"" << mObjectName << "\" while it is in use";
        return false;
    }
    DeleteObject();
    mFlags &= ~uint32_t(eNeedsLoad | eLoadFailed | eUnloadedByCache);
    mFlags |= eLoaded;
    AdoptLoaded(object, fileName, whole);
    if (fileName.Empty() && HasFlag(eHeldByCache)) {
        if (ObjCacheMgr* cache = ObjCacheMgr::Get())
            cache->NoteLoadResult(mObjectName, true);
    }
    return true;
}

bool HandleObjectInfo::Unload()
{
    if (mpObject == nullptr || mLockCount > 0 || HasFlag(eNonPurgable | eNeedsLoad | eLoadFailed))
        return false;
    ConsoleLine(2, nullptr) << "HandleObjectInfo::Unload : Unloading: " << mObjectName << " ("
                            << (GetCurrentFrame() - mLastUsedFrame) << " frames old.)";
    mFlags &= ~uint32_t(eLoaded);
    mFlags |= eUnloadedByCache | eNeedsLoad;
    mLastUsedFrame = GetCurrentFrame();
    NoteFlushCandidate();
    DeleteObject();
    return true;
}

void* HandleObjectInfo::GetObjectLoading()
{
    mLastUsedFrame = GetCurrentFrame();
    if (mpObject == nullptr && !mObjectName.Empty() && HasFlag(eNeedsLoad | eUnloadedByCache))
        Load();
    return mpObject;
}

bool HandleObjectInfo::QuickSave()
{
    if (HasFlag(eLoadFailed) || (HasFlag(eHeldByCache) && !HasFlag(eLoaded)))
        Load();
    String name = mObjectName;
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr || !fs->CanLocateFile(name)) {
        ConsoleLine(0, "FileSystem") << "HandleObjectInfo::QuickSave: No file named \"" << name << "\" could be found!";
        return false;
    }
    if (IsPrefs()) {
        ConsoleLine(0, "FileSystem") << "HandleObjectInfo::QuickSave: Saved to \"" << name << "\".";
        return ResourcesJoints::Get().SavePrefsFiles();
    }
    void* object = GetObjectLoading();
    if (object == nullptr || mpClassDescription == nullptr)
        return false;
    MetaOperation serialize = SerializerOf(mpClassDescription);
    MetaStream stream;
    if (!stream.Open(name, MetaStream::eMode_Write))
        return false;
    const bool written = serialize(object, mpClassDescription, nullptr, &stream) != eMetaOp_Fail;
    const bool closed = stream.Close();
    return written && closed;
}

bool HandleObjectInfo::CanLoad()
{
    if (HasFlag(eLoaded))
        return true;
    if (HasFlag(eLoadFailed))
        return false;
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr)
        return false;
    ResourcesJoints::Get().FinishPendingWrite(mObjectName);
    String name = mObjectName;
    return fs->CanLocateFile(name);
}

bool HandleObjectInfo::CheckExtension()
{
    const char* ext = mpClassDescription ? mpClassDescription->mpExt : nullptr;
    if (ext == nullptr || ext[0] == 0)
        return true;
    const uint32_t dot = mObjectName.RFind('.');
    if (dot == String::npos)
        return true;
    const String nameExt = mObjectName.Substr(dot + 1);
    if (nameExt.Length() >= 1 && nameExt.Length() <= 10 && nameExt != String(ext)) {
        mFlags |= eLoadFailed;
        return false;
    }
    return true;
}

bool HandleObjectInfo::IsPrefs() const
{
    return gPrefsEntry == this;
}

void HandleObjectInfo::SetPrefsEntry(HandleObjectInfo* entry) { gPrefsEntry = entry; }

void HandleObjectInfo::SortForPurge(const MetaClassDescription* filter)
{
    std::vector<HandleObjectInfo*> candidates;
    candidates.reserve(size_t(sList.GetCount()));
    for (HandleObjectInfo* e = sList.GetHead(); e != nullptr;) {
        HandleObjectInfo* next = e->GetNext();
        if (!e->HasFlag(eNonPurgable) && e->HasFlag(eHeldByCache) && e->mLockCount <= 0 && e->mpObject != nullptr) {
            e->Unlink();
            candidates.push_back(e);
        }
        e = next;
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const HandleObjectInfo* a, const HandleObjectInfo* b) { return a->mLastUsedFrame > b->mLastUsedFrame; });
    for (HandleObjectInfo* e : candidates) {
        if (filter != nullptr && e->mpClassDescription != filter)
            sList.PushBack(e);
        else
            sList.PushFront(e);
    }
}

void HandleObjectInfo::KeepObjectOutOfCache()
{
    if (HasFlag(eOwnsObject | eHeldByCache))
        return;
    mFlags |= eOwnsObject;
    if (mpObject != nullptr)
        ++sKeptObjectCount;
}

void HandleObjectInfo::KeepObjectWhileReferenced()
{
    if (HasFlag(eHeldByCache))
        return;
    if (!HasFlag(eOwnsObject) && mpObject != nullptr)
        ++sKeptObjectCount;
    mFlags |= eOwnsObject | eKeptWhileReferenced;
}

void HandleObjectInfo::ReleaseKeptObjects()
{
    // Counted anew: entries that left the list (the cache's shutdown) are kept no more. The count
    // only has to be above 0 while some entry keeps an object: one too many costs a walk.
    int stillLocked = 0;
    int released = 0;
    for (HandleObjectInfo* e = sList.GetHead(); e != nullptr; e = e->GetNext()) {
        if (!e->HasFlag(eOwnsObject) || e->mpObject == nullptr)
            continue;
        // The engine reads some non-purgable objects through a handle without a lock (the
        // preferences): those stay while anything refers to them.
        if (e->mLockCount > 0 || (e->HasFlag(eNonPurgable) && e->mHandleCount > 0) ||
            (e->HasFlag(eKeptWhileReferenced) && e->mHandleCount > e->mPartCount)) {
            ++stillLocked;
            continue;
        }
        {
            // The deletion's scripts may load, and a load short of memory sweeps: held, the entry
            // stays in the list this walk goes on from. Let go, one nothing refers to is counted
            // for this sweep's frees.
            const EntryHold hold(*e);
            e->DeleteObjectOfCache();
        }
        ++released;
    }
    // A deletion runs scripts, which may give objects to entries this walk has passed: the next
    // sweep looks again.
    sKeptObjectCount = stillLocked + released;
}

void HandleObjectInfo::FreeUnreferencedEntries()
{
    // First, so that an object that held its own entry lets it go in this same sweep.
    if (sKeptObjectCount > 0)
        ReleaseKeptObjects();
    const int pending = sUnreferencedCount;
    sUnreferencedCount = 0;
    if (pending <= 0)
        return;
    for (HandleObjectInfo* e = sList.GetHead(); e != nullptr;) {
        HandleObjectInfo* next = e->GetNext();
        // One keeping an object that something other than a handle locks waits for it to go.
        if (e->mHandleCount == 0 && !(e->HasFlag(eOwnsObject) && e->mpObject != nullptr))
            e->Free();
        e = next;
    }
}
