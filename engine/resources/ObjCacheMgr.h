#pragma once
// The engine's single object cache: the map from resource names to their entries. It creates
// entries on demand (unloaded; the first access loads them), adopts objects code creates under a
// name, renames and removes entries, and decides what to unload and drop: once a frame it flushes
// entries that only it refers to and that are not loaded, and when the heap runs low it unloads
// resources least recently used first. It also runs the throttled loading-progress call.
//
// 256 buckets, chosen by the top 8 bits of the CRC-32 of the lower-cased name, each ordered by
// name. A lookup of a cached name allocates nothing. Main thread only.

#include "foundation/LinkedList.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"
#include "resources/HandleObjectInfo.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class FunctionBase;
class MetaClassDescription;

class ObjCacheMgr {
public:
    static constexpr uint32_t kLowMemory = 0x200000;      // 2 MB free: start unloading
    static constexpr uint32_t kTargetMemory = 0xA00000;   // until 10 MB are free

    ObjCacheMgr();
    ~ObjCacheMgr();
    ObjCacheMgr(const ObjCacheMgr&) = delete;
    ObjCacheMgr& operator=(const ObjCacheMgr&) = delete;

    // The live cache, or null before construction and after shutdown.
    static ObjCacheMgr* Get();

    // Lookups by name, without regard to ASCII case; the placeholder when missing.
    Ptr<HandleObjectInfo> FindCachedObject(const String& name);
    bool IsCached(const String& name);
    // The cached entry of the name, else a new unloaded one of the given type (from the name's
    // extension when null); the placeholder for an empty name, an unknown type or a name longer
    // than kMaxNameLength (refused with a line: game data and scripts name what they like, and
    // every entry keeps its name). With a type, an entry cached under the name for another type is
    // refused too, with a line on the channel given: every lookup by name from a script, a save or
    // a resource passes here, and none may reach an object of another type. Without one, the entry
    // is whatever the name holds, and the caller goes by its description.
    static constexpr size_t kMaxNameLength = 4096;
    Ptr<HandleObjectInfo> FindOrAddCachedObject(const String& name, MetaClassDescription* type,
                                                const char* refusalChannel = "Cache");
    Ptr<HandleObjectInfo> AddNewCachedObject(const String& name, void* object, MetaClassDescription* type);
    // Puts an entry into its bucket; when the name is taken, the earlier entry is returned and the
    // new one is left to the sweep.
    Ptr<HandleObjectInfo> AddCachedObject(HandleObjectInfo* entry);
    // How code registers an object it made itself (a property set, for one) under a name.
    template <class T>
    Ptr<HandleObjectInfo> AddCachedObject(const String& name, T* object)
    {
        return AddNewCachedObject(name, object, GetMetaClassDescription<T>());
    }
    // The cached entry holding the object, found through an index by object (the placeholder when
    // none): asked on every missing property key, so it must not walk the cache.
    Ptr<HandleObjectInfo> FindByObject(const void* object);
    // An entry's object changed; the index follows it when the entry is cached.
    void NoteObjectChange(HandleObjectInfo* entry, const void* before, const void* after);
    // False (with a console line) when the new name is cached already; false when the old is not.
    bool RenameCachedObject(const String& oldName, const String& newName);
    void RemoveCachedObject(const HandleBase& handle);
    // Every cached name matching the pattern (case-insensitive wildcards); all for an empty one.
    void GetCachedObjectNames(Set<String>& names, const String& pattern = String());
    // A walk over the buckets in order; the placeholder ends it. No changes during a walk.
    Ptr<HandleObjectInfo> GetFirstCachedObject();
    Ptr<HandleObjectInfo> GetNextCachedObject();
    int GetCachedCount() const { return mCachedCount; }

    // When the folders the file system searches change (a localization opens or closes), a name
    // may be found in another folder than the one its entry read: NoteFileLocations, taken before
    // the change, says where each cached one of the names that holds what its file gave (loaded,
    // or failed to load) is found; LetGoOfMovedFiles, after it, lets go of each now found in
    // another folder or in none, so that the next lookup of the name reads the file found now.
    // Returns how many it let go of.
    struct FileLocation {
        String mName;
        const void* mpDirectory = nullptr;
    };
    std::vector<FileLocation> NoteFileLocations(const Set<String>& names);
    int LetGoOfMovedFiles(const std::vector<FileLocation>& before);
    // Takes the entry out of the cache without unloading it: whoever still refers to it keeps the
    // object it had, until the last reference goes; the next lookup of the name makes a new entry.
    bool LetGoOfCachedObject(HandleObjectInfo* entry);

    // A named resource that failed to load is not read again (nor reported again) while its file
    // stays as it was; PurgeAll forgets every failure.
    void NoteLoadResult(const String& name, bool loaded);
    bool IsKnownToFail(const String& name);
    void ForgetFailedLoads();
    // The engine has just written the named file: a failure to load it is forgotten, and its cached
    // entry, if that failed, loads at its next lookup.
    void ForgetFailedLoad(const String& name);

    // What scripts ask to free: done at once, or, while engine code walks objects that it may
    // free, once that code is done (foundation/DeferredRemovals.h). A deferred reload answers what
    // can be known when it is asked: refused while in use, or when no such file can be found.
    static void RequestUnload(HandleObjectInfo* entry);
    static void RequestPurgeAll();
    static void RequestFlush(HandleObjectInfo* entry);  // unloaded, then out of the cache
    static bool RequestReload(HandleObjectInfo* entry, const String& fileName);

    bool FlushCachedObject(HandleObjectInfo* entry);
    void FlushHandle(HandleBase& handle);
    int UnloadAllUnloadable();
    int PurgeAll();
    void ManageMemory();
    bool ReclaimMemory(uint32_t bytesWanted, int space, const MetaClassDescription* type);
    bool ReclaimToCeiling(uint32_t ceiling, int space, const MetaClassDescription* type);
    void ManageMemoryAndSweep();
    void ClearNonPurgableFlags();
    bool IsUnloadable(const HandleObjectInfo* entry) const;
    // UnloadHandle stays with the rest of this interface, though nothing in the engine calls it.
    bool UnloadHandle(HandleObjectInfo* entry) { return entry != nullptr && entry->Unload(); }
    // Deletes the objects of every cached entry of the type (all types when null), and of those the
    // cache let go of, locked or not; for shutdown, where objects that lock one another never come
    // free. Deleting one can free others, so it repeats until none is left.
    void DeleteObjectsOfType(const MetaClassDescription* type);
    void Shutdown();

    // Loading progress.
    static void LoadProgressTick();
    void AddLoadCallback(FunctionBase* callback);
    void CallLoadCallbacks(int value);
    static void SetLoadingCall(const String& call);
    static void UpdateLoadingCall();
    static void ClearLoadingCall();
    static const String& GetLoadingCall();
    static void EnableLoadingCall(bool enable);
    static bool IsLoadingCallPending();
    // The computer resumed from a suspend: the run counts as just started.
    static void ResetEngineStartTime();

    // Where the memory figures come from: the engine heap unless a test installs its own.
    struct MemoryGauge {
        uint32_t (*mpGetSize)();
        uint32_t (*mpGetBytesUsed)();
        uint32_t (*mpGetSpaceBytesUsed)(int space);
    };
    static void SetMemoryGauge(const MemoryGauge* gauge);

    // The loading call's throttle reads this clock in seconds; null puts the engine timer back.
    static void SetClockForTest(double (*seconds)());

private:
    struct Bucket {
        std::vector<HandleObjectInfo*> mEntries;  // ordered by name, byte-wise
    };

    // The lower-cased key of a name, in a buffer of the caller's (a String only for long names).
    struct Key {
        char mChars[256];
        String mLong;
        std::string_view mView;
        uint32_t mBucket = 0;
        explicit Key(const String& name);
    };

    HandleObjectInfo* Find(const Key& key) const;
    size_t LowerBound(const Bucket& bucket, std::string_view name) const;
    bool EraseFromBucket(HandleObjectInfo* entry);
    void InsertIntoBucket(HandleObjectInfo* entry, size_t at);
    int UnloadPass(int* unloaded);
    int FlushUnreferencedUnloaded();
    HandleObjectInfo* Placeholder() const;
    bool IsInBucket(const HandleObjectInfo* entry) const;
    void IndexObject(HandleObjectInfo* entry, const void* object);
    bool UnindexObject(HandleObjectInfo* entry, const void* object);

    // What a failed file looked like when it failed: where it was found, when it was written
    // and how long it was.
    struct FileStamp {
        const void* mpDirectory = nullptr;
        uint64_t mWriteTime = 0;
        int64_t mSize = -1;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp StampOf(const String& name);

    LinkedList<FunctionBase, 0> mLoadCallbacks;
    std::map<std::string, FileStamp, std::less<>> mFailedLoads;  // by lower-cased name
    int mCachedCount = 0;
    Bucket mBuckets[256];
    // Object to entry, for every entry in a bucket that holds an object (more than one may).
    std::unordered_multimap<const void*, HandleObjectInfo*> mByObject;
    int mWalkBucket = 256;
    size_t mWalkPosition = 0;
};
