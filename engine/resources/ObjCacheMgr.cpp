/*
 * Keeps entries in name-ordered buckets and, beside them, an index from objects to entries;
 * inserting and erasing update both and raise the change count. A cached entry carries one
 * reference of the cache's own, so a handle count of 1 means that nothing else refers to it, which
 * is what flushing and reclaiming look for. Unloading frees an entry's object, flushing also takes
 * the entry out of its bucket, and the sweep frees entries without references. The loading call's
 * state is kept apart from the cache object, and LoadProgressTick, reached from each flush,
 * throttles it.
 */
#include "resources/ObjCacheMgr.h"
#include "meta/FileSysBase.h"

#include "resources/ResourcesJoints.h"
#include "resources/ObjCacheChanges.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Crc.h"
#include "foundation/DeferredRemovals.h"
#include "foundation/FunctionBase.h"
#include "foundation/GameClock.h"
#include "foundation/GPoolBase.h"
#include "foundation/Heap.h"
#include "foundation/ThreadScratch.h"
#include "foundation/Timer.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaType.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleBase.h"

#include <algorithm>

namespace {

ObjCacheMgr* gCache = nullptr;
// Above 0 while ManageMemory runs, which turns a nested call into a no-op.
int gManageDepth = 0;
// Belongs to no single cache and is never set back, so a count remembered from an earlier cache
// cannot match under a later one.
uint64_t gChanges = 0;

uint32_t HeapSize() { return GetHeap().GetTotalBytes(); }
uint32_t HeapUsed() { return GetHeap().GetUsedBytes(); }
uint32_t HeapSpaceUsed(int space) { return GetHeap().GetUsedBytesOf(space); }
const ObjCacheMgr::MemoryGauge kHeapGauge{&HeapSize, &HeapUsed, &HeapSpaceUsed};
// Never null: SetMemoryGauge puts the heap's gauge back when given null.
const ObjCacheMgr::MemoryGauge* gGauge = &kHeapGauge;

double (*gClockForTest)() = nullptr;

double TimerNow()
{
    // Taken at the first call, so the seconds count from there and not from the start of the
    // process.
    static const uint64_t sBase = Timer::ReadCycleCounter();
    return Timer::ElapsedSeconds(sBase);
}

double Now()
{
    return gClockForTest != nullptr ? gClockForTest() : TimerNow();
}

// The loading-progress call and its throttle.
struct LoadingState {
    String mCall;
    String mPendingCall;
    // A change of the call is waiting for UpdateLoadingCall; mPendingCall holds the new one, empty
    // when the call is to be cleared.
    bool mbPending = false;
    int mCountdown = 2;
    // The loading call is off while this is 0. It starts at 1, so a single
    // EnableLoadingCall(false) turns the call off.
    int mEnableCount = 1;
    bool mbRunning = false;
    double mEngineStart = 0;
    double mLastRefresh = 0;
    double mCallSet = 0;
    bool mbStamped = false;
};

LoadingState& Loading()
{
    static LoadingState sState;
    // The first use stamps all three times, so the engine's start is the moment something first
    // asked for this state, until ResetEngineStartTime moves it.
    if (!sState.mbStamped) {
        sState.mbStamped = true;
        sState.mEngineStart = sState.mLastRefresh = sState.mCallSet = Now();
    }
    return sState;
}

} // namespace

// Folds A to Z only; other bytes stay as they are. Names of up to 255 characters fit the inline
// buffer, longer ones go to mLong. mView points into whichever was used, so it must not outlive
// the key, and a copied key would still view the first one's buffer.
ObjCacheMgr::Key::Key(const String& name)
{
    const uint32_t n = name.Length();
    const char* src = name.CStr();
    char* out = mChars;
    if (n >= sizeof(mChars)) {
        mLong = name;
        out = mLong.Data();
    }
    for (uint32_t i = 0; i < n; ++i) {
        const char c = src[i];
        out[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    mView = std::string_view(out, n);
    // The top byte picks the bucket: a CRC of 0xA1B2C3D4 gives 0xA1, bucket 161. The empty name
    // goes to bucket 0.
    mBucket = n == 0 ? 0 : CRC32(0, out, n) >> 24;
}

uint64_t ObjCacheChangeCount()
{
    return gChanges;
}

ObjCacheMgr::ObjCacheMgr()
{
    // A new cache makes every remembered lookup stale, even one that found nothing.
    ++gChanges;
    gCache = this;
    HandleBase::CreatePlaceholder();
}

ObjCacheMgr::~ObjCacheMgr()
{
    // Does nothing if Shutdown was called before, since the live cache is then no longer this one.
    Shutdown();
}

ObjCacheMgr* ObjCacheMgr::Get()
{
    return gCache;
}

void ObjCacheMgr::SetMemoryGauge(const MemoryGauge* gauge)
{
    gGauge = gauge ? gauge : &kHeapGauge;
}

void ObjCacheMgr::SetClockForTest(double (*seconds)())
{
    gClockForTest = seconds;
}

HandleObjectInfo* ObjCacheMgr::Placeholder() const
{
    return HandleBase::sPlaceholder.GetHandleObjectInfo();
}

// The place where the name is, or where it would have to go to keep the order: in a bucket holding
// "a" and "c", "b" gives 1 and "d" gives 2, the size. Callers must therefore check both the range
// and the name. The comparison is byte-wise, so it needs lower-cased names on both sides.
size_t ObjCacheMgr::LowerBound(const Bucket& bucket, std::string_view name) const
{
    auto it = std::lower_bound(bucket.mEntries.begin(), bucket.mEntries.end(), name,
                               [](const HandleObjectInfo* e, std::string_view key) { return e->GetName().View() < key; });
    return size_t(it - bucket.mEntries.begin());
}

HandleObjectInfo* ObjCacheMgr::Find(const Key& key) const
{
    const Bucket& bucket = mBuckets[key.mBucket];
    const size_t at = LowerBound(bucket, key.mView);
    if (at < bucket.mEntries.size() && bucket.mEntries[at]->GetName().View() == key.mView)
        return bucket.mEntries[at];
    return nullptr;
}

// The position must come from LowerBound on this same bucket, with no change to it since; a wrong
// one breaks the order, and the binary search would then miss entries that are there.
void ObjCacheMgr::InsertIntoBucket(HandleObjectInfo* entry, size_t at)
{
    Bucket& bucket = mBuckets[entry->GetBucketIndex()];
    ++gChanges;
    bucket.mEntries.insert(bucket.mEntries.begin() + std::ptrdiff_t(at), entry);
    IndexObject(entry, entry->GetObject());
}

bool ObjCacheMgr::IsInBucket(const HandleObjectInfo* entry) const
{
    const Bucket& bucket = mBuckets[entry->GetBucketIndex()];
    const size_t at = LowerBound(bucket, entry->GetName().View());
    // Compares the entry itself and not its name: a newcomer refused because its name was taken
    // shares the name without being in the bucket.
    return at < bucket.mEntries.size() && bucket.mEntries[at] == entry;
}

void ObjCacheMgr::IndexObject(HandleObjectInfo* entry, const void* object)
{
    if (object != nullptr)
        mByObject.emplace(object, entry);
}

// Several entries may hold the same object, so erasing by key would drop the others' records too;
// just the pair with this entry goes.
bool ObjCacheMgr::UnindexObject(HandleObjectInfo* entry, const void* object)
{
    if (object == nullptr)
        return false;
    auto [first, last] = mByObject.equal_range(object);
    for (auto it = first; it != last; ++it) {
        if (it->second == entry) {
            mByObject.erase(it);
            return true;
        }
    }
    return false;
}

// With an object before, the index itself tells whether the entry is cached; without one, the
// bucket has to be asked. For a cached entry, null to A adds a record, A to B moves it, and A to
// null removes it. For an entry outside the cache nothing is recorded.
void ObjCacheMgr::NoteObjectChange(HandleObjectInfo* entry, const void* before, const void* after)
{
    // Only an entry that was indexed (one in a bucket) is indexed again.
    if (before == after || (before != nullptr && !UnindexObject(entry, before)))
        return;
    if (before == nullptr && !IsInBucket(entry))
        return;
    IndexObject(entry, after);
}

// Finds its place by the entry's name and its index record by the entry's object, so it must run
// before either changes. The cache's reference and mCachedCount are left to the caller.
bool ObjCacheMgr::EraseFromBucket(HandleObjectInfo* entry)
{
    Bucket& bucket = mBuckets[entry->GetBucketIndex()];
    const size_t at = LowerBound(bucket, entry->GetName().View());
    if (at >= bucket.mEntries.size() || bucket.mEntries[at] != entry)
        return false;
    ++gChanges;
    bucket.mEntries.erase(bucket.mEntries.begin() + std::ptrdiff_t(at));
    UnindexObject(entry, entry->GetObject());
    return true;
}

Ptr<HandleObjectInfo> ObjCacheMgr::FindCachedObject(const String& name)
{
    HandleObjectInfo* found = Find(Key(name));
    return found ? found : Placeholder();
}

bool ObjCacheMgr::IsCached(const String& name)
{
    return Find(Key(name)) != nullptr;
}

Ptr<HandleObjectInfo> ObjCacheMgr::FindOrAddCachedObject(const String& name, MetaClassDescription* type,
                                                         const char* refusalChannel)
{
    if (name.Empty())
        return Placeholder();
    if (name.Length() > kMaxNameLength) {
        ConsoleLine(0, "Cache") << "ObjCacheMgr::FindOrAddCachedObject: a name of " << name.Length()
                                << " characters is refused (at most " << kMaxNameLength << ")";
        return Placeholder();
    }
    const Key key(name);
    if (HandleObjectInfo* found = Find(key)) {
        // The cache knows entries by name alone, and game data and scripts name what they like: an
        // entry made for one type is never handed out as another's.
        MetaClassDescription* foundType = found->GetClassDescription();
        if (type == nullptr || foundType == type)
            return found;
        ConsoleLine(0, refusalChannel) << "\"" << name << "\" is a "
                                       << (foundType != nullptr ? foundType->GetTypeName() : String("placeholder"))
                                       << ", not a " << type->GetTypeName() << "; it is not used as one";
        return Placeholder();
    }
    if (type == nullptr) {
        // Only what follows the last dot counts, already lower-cased: "Menu.Old.PROP" is looked up
        // as "prop".
        const size_t dot = key.mView.rfind('.');
        if (dot != std::string_view::npos) {
            const String extension(key.mView.substr(dot + 1));
            type = MetaClassDescription::FindByExtension(extension.CStr());
        }
        if (type == nullptr)
            return Placeholder();
    }
    return AddNewCachedObject(name, nullptr, type);
}

Ptr<HandleObjectInfo> ObjCacheMgr::AddNewCachedObject(const String& name, void* object, MetaClassDescription* type)
{
    // Lower-cased here because the buckets are ordered and searched by lower-cased names.
    return AddCachedObject(HandleObjectInfo::Create(name.ToLowerCopy(), type, object));
}

// Gives the entry one of three states before it goes into its bucket: loaded when it brings an
// object, failed when its file is known to fail, else waiting for its first load. The caller gets
// back the entry that holds the name, which need not be the one passed in.
Ptr<HandleObjectInfo> ObjCacheMgr::AddCachedObject(HandleObjectInfo* entry)
{
    if (entry == nullptr || entry == Placeholder())
        return entry;
    Bucket& bucket = mBuckets[entry->GetBucketIndex()];
    const size_t at = LowerBound(bucket, entry->GetName().View());
    if (at < bucket.mEntries.size() && bucket.mEntries[at]->GetName() == entry->GetName()) {
        // The name is taken: the newcomer stays out of the cache and goes with the next sweep.
        if (entry->GetHandleCount() == 0) {
            // An entry that nobody has held yet passes through 1 and back to 0, as if its last
            // holder had let go.
            entry->ModifyRefCount(1);
            entry->ModifyRefCount(-1);
        }
        return bucket.mEntries[at];
    }
    entry->SetCached(true);
    if (entry->GetObject() != nullptr) {
        entry->SetFlag(HandleObjectInfo::eLoaded);
        // Where the type has an operation for it, the object is told which entry now holds it.
        MetaClassDescription* type = entry->GetClassDescription();
        if (MetaOperation op = type ? type->GetOperationSpecialization(eMetaOp_SetHandleObjectInfo) : nullptr)
            op(entry->GetObject(), type, nullptr, entry);
    } else if (IsKnownToFail(entry->GetName())) {
        // Reported when it failed; the same file would fail again. Still missing, or there but
        // unreadable, as the entry that failed was.
        entry->SetFlag(HandleObjectInfo::eLoadFailed);
        String located = entry->GetName();
        if (FileSysBase* fs = FileSysBase::Get(); fs == nullptr || !fs->CanLocateFile(located))
            entry->SetFlag(HandleObjectInfo::eNoFile);
    } else {
        entry->SetFlag(HandleObjectInfo::eNeedsLoad);
    }
    InsertIntoBucket(entry, at);
    // The cache's own reference. Whatever takes the entry out of its bucket for good must give it
    // back exactly once, as RemoveCachedObject, FlushCachedObject and Shutdown do.
    entry->ModifyRefCount(1);
    ++mCachedCount;
    return entry;
}

// When several entries hold the object, which of them is returned is not defined.
Ptr<HandleObjectInfo> ObjCacheMgr::FindByObject(const void* object)
{
    if (object != nullptr) {
        const auto it = mByObject.find(object);
        if (it != mByObject.end())
            return it->second;
    }
    return Placeholder();
}

bool ObjCacheMgr::RenameCachedObject(const String& oldName, const String& newName)
{
    const Key oldKey(oldName);
    HandleObjectInfo* entry = Find(oldKey);
    if (entry == nullptr)
        return false;
    const Key newKey(newName);
    // A new name that differs from the old in case alone finds the entry itself: the answer is
    // false, without a line, as nothing would change.
    if (HandleObjectInfo* taken = Find(newKey)) {
        if (taken != entry)
            ConsoleLine(0, "Cache") << "ObjCacheMgr::RenameCachedObject: \"" << newKey.mView << "\" is cached already; \""
                                    << oldKey.mView << "\" keeps its name";
        return false;
    }
    // Bucket and position both follow from the name, so the entry leaves under the old name before
    // it gets the new one. It keeps its flags, its object and the cache's reference throughout, so
    // mCachedCount stays as it is.
    EraseFromBucket(entry);
    entry->SetName(String(newKey.mView));
    InsertIntoBucket(entry, LowerBound(mBuckets[entry->GetBucketIndex()], newKey.mView));
    return true;
}

// Takes the entry out without unloading it: its object stays with whoever still holds the entry.
// Erasing is the last test, so an entry that was not in its bucket loses no reference.
void ObjCacheMgr::RemoveCachedObject(const HandleBase& handle)
{
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    if (entry == nullptr || !entry->HasFlag(HandleObjectInfo::eHeldByCache) || !EraseFromBucket(entry))
        return;
    entry->SetCached(false);
    --mCachedCount;
    entry->ModifyRefCount(-1);
}

void ObjCacheMgr::GetCachedObjectNames(Set<String>& names, const String& pattern)
{
    for (const Bucket& bucket : mBuckets) {
        for (const HandleObjectInfo* e : bucket.mEntries) {
            if (pattern.Empty() || WildcardMatch(e->GetName().CStr(), pattern.CStr()))
                names.insert(e->GetName());
        }
    }
}

Ptr<HandleObjectInfo> ObjCacheMgr::GetFirstCachedObject()
{
    for (int b = 0; b < 256; ++b) {
        mWalkBucket = b;
        mWalkPosition = 0;
        const auto& entries = mBuckets[b].mEntries;
        if (!entries.empty() && !entries[0]->HasFlag(HandleObjectInfo::eLoadFailed))
            return entries[0];
    }
    mWalkBucket = 256;
    return Placeholder();
}

// Steps within the current bucket first, then to the start of the next one that has entries.
// Bucket 256 means that the walk is over, or was never begun, and further calls keep answering the
// placeholder. The position is a plain index, so an insertion or removal would make the walk skip
// or repeat entries.
Ptr<HandleObjectInfo> ObjCacheMgr::GetNextCachedObject()
{
    if (mWalkBucket >= 256)
        return Placeholder();
    if (++mWalkPosition < mBuckets[mWalkBucket].mEntries.size())
        return mBuckets[mWalkBucket].mEntries[mWalkPosition];
    while (++mWalkBucket < 256) {
        mWalkPosition = 0;
        if (!mBuckets[mWalkBucket].mEntries.empty())
            return mBuckets[mWalkBucket].mEntries[0];
    }
    return Placeholder();
}

bool ObjCacheMgr::FlushCachedObject(HandleObjectInfo* entry)
{
    if (entry == nullptr)
        return false;
    ConsoleLine(2, nullptr) << "ObjCacheMgr::FlushCachedObject: Flushing \"" << entry->GetName() << "\"";
    // Read first, because SetCached(false) below ends the cache's hold, and the later steps need
    // to know whether there was one.
    const bool held = entry->HasFlag(HandleObjectInfo::eHeldByCache);
    if (!entry->HasFlag(HandleObjectInfo::eLoadFailed) && (entry->HasFlag(HandleObjectInfo::eLoaded) || !held))
        entry->Unload();
    entry->SetCached(false);
    // What it still holds (locked, it could not be unloaded: whoever locks it still reads it) and
    // what it may load from now on are its own.
    if (held)
        entry->KeepObjectOutOfCache();
    // A reference of this function's own keeps the entry alive while the cache gives up its one.
    // For an entry that only the cache held, the count runs 1, 2, 1, 0.
    entry->ModifyRefCount(1);
    if (held && EraseFromBucket(entry)) {
        --mCachedCount;
        entry->ModifyRefCount(-1);
    }
    entry->ModifyRefCount(-1);
    // May run callbacks and scripts, so it waits until the entry is out of the bucket and the
    // counts agree.
    LoadProgressTick();
    return true;
}

void ObjCacheMgr::FlushHandle(HandleBase& handle)
{
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    // The handle lets go first, so that its reference does not outlast the flush; the entry had to
    // be read from it before that.
    handle.Detach();
    if (entry != nullptr && entry->HasFlag(HandleObjectInfo::eHeldByCache))
        FlushCachedObject(entry);
}

// Returns how many entries it tried, and through the pointer how many really lost their object.
// Locked, non-purgable and uncached entries are passed over, as are those without an object.
int ObjCacheMgr::UnloadPass(int* unloaded)
{
    int count = 0;
    *unloaded = 0;
    for (HandleObjectInfo* e = HandleObjectInfo::GetListHead(); e != nullptr; e = e->GetNext()) {
        if (e->HasFlag(HandleObjectInfo::eNonPurgable) || !e->HasFlag(HandleObjectInfo::eHeldByCache) ||
            e->GetLockCount() > 0 || e->GetObject() == nullptr)
            continue;
        ++count;
        // With the cache as sole holder the entry goes too; otherwise it stays, empty, for the
        // handles that refer to it.
        if (e->GetHandleCount() == 1)
            FlushCachedObject(e);
        else
            e->Unload();
        *unloaded += e->GetObject() == nullptr ? 1 : 0;
    }
    ConsoleLine(2, nullptr) << "ObjCacheMgr::UnloadAllUnloadable : Unloaded " << count << " objects";
    return count;
}

int ObjCacheMgr::UnloadAllUnloadable()
{
    int unloaded = 0;
    return UnloadPass(&unloaded);
}

int ObjCacheMgr::FlushUnreferencedUnloaded()
{
    // Every entry that became one to flush since the last pass is a candidate, so the candidates
    // are all there is to look at. A flush may run the loading call, whose scripts make more.
    int count = 0;
    while (HandleObjectInfo* e = HandleObjectInfo::TakeFlushCandidate()) {
        // Being a candidate says what the entry was when it was noted. It may have been loaded,
        // pinned or picked up by a handle since, so everything is tested again.
        if (e->HasFlag(HandleObjectInfo::eHeldByCache) && !e->HasFlag(HandleObjectInfo::eLoaded) &&
            !e->HasFlag(HandleObjectInfo::eNonPurgable) && e->GetHandleCount() == 1) {
            FlushCachedObject(e);
            ++count;
        }
    }
    return count;
}

// The result counts the entries flushed after the unload passes, not the objects that the passes
// freed.
int ObjCacheMgr::PurgeAll()
{
    ForgetFailedLoads();
    // Repeat while passes still unload something: an object that refuses to go must not keep the
    // loop alive.
    for (int unloaded = 1; unloaded > 0;) {
        // With five objects of which one refuses to go, the first pass tries 5 and unloads 4, the
        // second tries 1 and unloads 0, and the loop ends.
        if (UnloadPass(&unloaded) == 0)
            break;
    }
    const int flushed = FlushUnreferencedUnloaded();
    HandleObjectInfo::FreeUnreferencedEntries();
    return flushed;
}

// Starts work below kLowMemory but then aims for kTargetMemory, so that one round leaves room for
// many frames. The flush of unreferenced entries at the end runs on each outermost call, however
// much memory is free.
void ObjCacheMgr::ManageMemory()
{
    if (gManageDepth++ > 0) {
        --gManageDepth;
        return;
    }
    uint32_t freeBytes = gGauge->mpGetSize() - gGauge->mpGetBytesUsed();
    if (freeBytes < kLowMemory) {
        ResourcesJoints::Get().ReleaseIdleMovies();
        ConsoleLine(0, nullptr) << "ObjCacheMgr::ManageMemory: Freeing memory...";
        while (freeBytes < kTargetMemory) {
            const uint32_t used = gGauge->mpGetBytesUsed();
            // With 63 MB used, the floor is 53 MB and the pass asks for what lies above it. With
            // less than 10 MB used the subtraction wraps to a huge value, and the test below ends
            // the loop.
            const uint32_t floor = used - kTargetMemory;
            const uint32_t current = gGauge->mpGetSpaceBytesUsed(-1);
            if (current <= floor)
                break;
            if (ReclaimMemory(current - floor, -1, nullptr))
                break;
            const uint32_t newFree = gGauge->mpGetSize() - gGauge->mpGetBytesUsed();
            // A pass that freed nothing would be followed by the same pass forever.
            if (newFree <= freeBytes)
                break;
            freeBytes = newFree;
        }
    }
    FlushUnreferencedUnloaded();
    --gManageDepth;
}

// Unloads from the front of the purge order until use of the given space has come down to the
// goal. Given a type, it touches no object of another type, though the closing flush and sweep
// take unreferenced entries of any type.
bool ObjCacheMgr::ReclaimMemory(uint32_t bytesWanted, int space, const MetaClassDescription* type)
{
    GPoolBase::FreeEmptyChunksOfAllPools();
    const uint32_t before = gGauge->mpGetSpaceBytesUsed(space);
    // Limited to what is in use: 30 used and 10 wanted give a goal of 20, while 30 used and 50
    // wanted give 0 instead of wrapping.
    const uint32_t goal = before - std::min(before, bytesWanted);
    HandleObjectInfo::SortForPurge(type);
    for (HandleObjectInfo* e = HandleObjectInfo::GetListHead(); e != nullptr;) {
        HandleObjectInfo* next = e->GetNext();
        if (e->HasFlag(HandleObjectInfo::eNonPurgable) || !e->HasFlag(HandleObjectInfo::eHeldByCache) ||
            e->GetLockCount() >= 1 || e->GetObject() == nullptr) {
            e = next;
            continue;
        }
        // Relies on SortForPurge having put the wanted type at the front: the first entry of
        // another type that could be unloaded ends the walk.
        if (type != nullptr && e->GetClassDescription() != type)
            break;
        e->Unload();
        // Flushes the emptied entry if the cache alone refers to it. One that is still loaded, and
        // was pinned or locked while unloading was tried, is kept.
        if (e->HasFlag(HandleObjectInfo::eHeldByCache) && e->GetHandleCount() == 1 &&
            !(e->HasFlag(HandleObjectInfo::eLoaded) && (e->HasFlag(HandleObjectInfo::eNonPurgable) || e->GetLockCount() > 0)))
            FlushCachedObject(e);
        // Measured after each entry, so the walk goes no further than the goal needs.
        if (gGauge->mpGetSpaceBytesUsed(space) <= goal)
            break;
        e = next;
    }
    FlushUnreferencedUnloaded();
    HandleObjectInfo::FreeUnreferencedEntries();
    // Measured after the sweep, so that the memory of the freed entries counts as well.
    const uint32_t after = gGauge->mpGetSpaceBytesUsed(space);
    ConsoleLine(0, nullptr) << "Reclaimed " << (before - after) << " bytes from heap " << space << " (" << bytesWanted
                            << " bytes requested) : ";
    if (after > goal)
        ConsoleLine(0, nullptr) << "Failed to reclaim requested memory!";
    return after < goal;
}

bool ObjCacheMgr::ReclaimToCeiling(uint32_t ceiling, int space, const MetaClassDescription* type)
{
    const uint32_t used = gGauge->mpGetSpaceBytesUsed(space);
    // Turns a ceiling into an amount: 50 used under a ceiling of 30 asks for 20. At or below the
    // ceiling nothing is touched.
    return used > ceiling ? ReclaimMemory(used - ceiling, space, type) : true;
}

void ObjCacheMgr::ManageMemoryAndSweep()
{
    ManageMemory();
    // ManageMemory sweeps only when memory was low; here the sweep happens in every case.
    HandleObjectInfo::FreeUnreferencedEntries();
}

void ObjCacheMgr::ClearNonPurgableFlags()
{
    for (HandleObjectInfo* e = HandleObjectInfo::GetListHead(); e != nullptr; e = e->GetNext()) {
        if (e->HasFlag(HandleObjectInfo::eHeldByCache))
            e->SetNonPurgable(false);
    }
}

// True when the cache holds the single reference and no pinned or locked object is in the way. An
// entry without an object qualifies even if it is locked or non-purgable, since there is nothing
// to lose.
bool ObjCacheMgr::IsUnloadable(const HandleObjectInfo* entry) const
{
    if (entry == nullptr || !entry->HasFlag(HandleObjectInfo::eHeldByCache) || entry->GetHandleCount() != 1)
        return false;
    return !(entry->GetObject() != nullptr && (entry->HasFlag(HandleObjectInfo::eNonPurgable) || entry->GetLockCount() > 0));
}

void ObjCacheMgr::DeleteObjectsOfType(const MetaClassDescription* type)
{
    // Starts over until a pass finds nothing to delete. DeleteObjectOfCache must therefore leave
    // the entry without its object, or this would never end.
    for (bool deleted = true; deleted;) {
        deleted = false;
        for (HandleObjectInfo* e = HandleObjectInfo::GetListHead(); e != nullptr;) {
            HandleObjectInfo* next = e->GetNext();
            if (e->HasFlag(HandleObjectInfo::eHeldByCache | HandleObjectInfo::eOwnsObject) && e->GetObject() != nullptr &&
                (type == nullptr || e->GetClassDescription() == type)) {
                // The deletion may run scripts whose loads sweep: this entry and the next are held
                // so that neither is freed under the walk.
                e->ModifyRefCount(1);
                if (next != nullptr)
                    next->ModifyRefCount(1);
                e->DeleteObjectOfCache();
                e->ModifyRefCount(-1);
                if (next != nullptr)
                    next->ModifyRefCount(-1);
                deleted = true;
            }
            e = next;
        }
    }
}

// Goes from gentle to forced: failed entries, then whatever can be unloaded, then objects that are
// still locked, and last the entries that handles keep. The cache stays reachable through Get
// until the forced part is done, so code run by the deletions still finds it.
void ObjCacheMgr::Shutdown()
{
    if (gCache != this)
        return;
    ++gChanges;
    // Requests that scripts left waiting may hold entries.
    DeferredRemovals::Clear();
    HandleBase::ReleasePlaceholder();
    // The unload passes skip entries without an object, and the candidate flush skips those that
    // handles refer to, so failed entries are taken out here.
    for (HandleObjectInfo* e = HandleObjectInfo::GetListHead(); e != nullptr;) {
        HandleObjectInfo* next = e->GetNext();
        if (e->HasFlag(HandleObjectInfo::eHeldByCache) && !e->HasFlag(HandleObjectInfo::eNonPurgable) &&
            e->HasFlag(HandleObjectInfo::eLoadFailed))
            FlushCachedObject(e);
        e = next;
    }
    // Pins end here; otherwise PurgeAll would pass over the pinned entries.
    ClearNonPurgableFlags();
    PurgeAll();
    // Objects that lock one another (scenes that reference each other or themselves) never come
    // free of locks; the cache that loaded them takes them with it.
    DeleteObjectsOfType(nullptr);
    // The forced deletions leave entries without objects, and may have released others; this
    // collects them.
    PurgeAll();
    // What handles still hold stays with them; the entries only leave the list.
    while (HandleObjectInfo* e = HandleObjectInfo::GetListHead())
        e->Unlink();
    // Cleared before the last references go, so that anything they set off gets null from Get and
    // not a cache half taken apart.
    gCache = nullptr;
    for (Bucket& bucket : mBuckets) {
        std::vector<HandleObjectInfo*> entries;
        // The bucket is emptied before its entries lose their references, so nothing can find them
        // through it meanwhile.
        entries.swap(bucket.mEntries);
        for (HandleObjectInfo* e : entries) {
            e->SetCached(false);
            e->ModifyRefCount(-1);
        }
    }
    mByObject.clear();
    mCachedCount = 0;
    HandleObjectInfo::ForgetFlushCandidates();
    // Counted again because a lookup made during the shutdown may have been remembered under the
    // first new count.
    ++gChanges;
    // Deletes the callbacks that report themselves as owned and leaves the others undeleted.
    mLoadCallbacks.DeleteAllExcept([](FunctionBase* f) { return !f->IsOwned(); });
}

// ---- Loading progress ----

void ObjCacheMgr::AddLoadCallback(FunctionBase* callback)
{
    if (callback != nullptr)
        mLoadCallbacks.PushBack(callback);
}

void ObjCacheMgr::CallLoadCallbacks(int value)
{
    FunctionBase::CallList(mLoadCallbacks, &value, GetMetaClassDescription<int>());
}

// Does two things at different rates: load callbacks run at each tick once a device exists, while
// the loading call has to pass the tests on its settings and the clock.
void ObjCacheMgr::LoadProgressTick()
{
    const ResourcesJoints& joints = ResourcesJoints::Get();
    if (!joints.IsDeviceCreated())
        return;
    if (gCache != nullptr)
        gCache->CallLoadCallbacks(0);
    LoadingState& s = Loading();
    if (s.mCall.Empty() || s.mEnableCount == 0 || TempBufferIsLocked())
        return;
    const double now = Now();
    // In the first 10 seconds of the run a new call may start at once. Later it must have been set
    // for 3 seconds: one minute in, a call set 2 seconds ago is not run yet, so short loads show
    // nothing.
    if (now - s.mEngineStart > 10.0 && now - s.mCallSet < 3.0)
        return;
    // The loading call's scripts may load something and tick again; this keeps the call from
    // running inside itself.
    if (s.mbRunning)
        return;
    s.mbRunning = true;
    const double sinceRefresh = now - s.mLastRefresh;
    // Written as "not within 0 to 0.15" so that a clock that has gone backwards counts as due: 0.1
    // seconds waits, 0.2 runs, and so does -5.
    if (!(sinceRefresh >= 0.0 && sinceRefresh <= 0.15)) {
        // The loading call draws, so no frame it asks for is skipped.
        const int32_t skip = GameClock::FrameSkipCount();
        GameClock::SetFrameSkipCount(0);
        // A copy, because the scripts may set or clear the loading call while it runs.
        const String call = s.mCall;
        DeferredRemovals::Walk removals;  // whatever ticked is in the middle of a load
        joints.RunLoadingCall(call);
        // Read again after the call, so that its own running time does not use up the pause before
        // the next one.
        s.mLastRefresh = Now();
        GameClock::SetFrameSkipCount(skip);
    }
    s.mbRunning = false;
}

// Setting a call takes effect at once, but clearing one only marks it as pending. If "A" is
// cleared and "B" is set before the clearing is done, B waits in mPendingCall and replaces A at
// the next UpdateLoadingCall, with no gap between them.
void ObjCacheMgr::SetLoadingCall(const String& call)
{
    LoadingState& s = Loading();
    s.mLastRefresh = s.mCallSet = Now();
    if (s.mCall.Empty() || !call.Empty()) {
        if (s.mbPending)
            s.mPendingCall = call;
        else
            s.mCall = call;
        return;
    }
    s.mPendingCall = String();
    s.mbPending = true;
}

void ObjCacheMgr::UpdateLoadingCall()
{
    LoadingState& s = Loading();
    if (!s.mbPending)
        return;
    // A clearing waits: with the countdown at 2, the first two updates lower it to 1 and 0 and
    // return, and the third clears the call. A new call skips the wait.
    if (s.mPendingCall.Empty() && s.mCountdown-- > 0)
        return;
    s.mCall = s.mPendingCall;
    s.mbPending = false;
    s.mCountdown = 2;
}

// Clears at once, without the wait that SetLoadingCall gives an empty call, and drops whatever was
// pending.
void ObjCacheMgr::ClearLoadingCall()
{
    LoadingState& s = Loading();
    s.mCall = String();
    s.mPendingCall = String();
    s.mbPending = false;
}

const String& ObjCacheMgr::GetLoadingCall()
{
    return Loading().mCall;
}

void ObjCacheMgr::EnableLoadingCall(bool enable)
{
    Loading().mEnableCount += enable ? 1 : -1;
}

bool ObjCacheMgr::IsLoadingCallPending()
{
    return Loading().mbPending;
}

void ObjCacheMgr::ResetEngineStartTime()
{
    // Opens the 10-second window again in which a newly set call runs without its 3-second wait.
    Loading().mEngineStart = Now();
}
