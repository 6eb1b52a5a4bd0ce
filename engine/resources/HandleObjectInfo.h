#pragma once
// The record that stands for one resource: its name, type, object when loaded, how many handles
// refer to it, how many locks hold it, and where it is in its life. Handles point at entries; the
// object cache keeps the entries of named resources. An entry loads its object through the type's
// load operation, writes it back (quick save) and unloads it. Every entry, cached or not, is in
// one global list, which is also the order in which purging considers them.
//
// Main thread only; counts and flags are plain integers.

#include "foundation/GameClock.h"
#include "foundation/LinkedList.h"
#include "foundation/Ptr.h"
#include "foundation/String.h"

#include <cstdint>

template <class T>
struct MetaType;

class HandleObjectInfo;
class MetaClassDescription;

// What the load operation (meta operation 25) receives as user data and fills in. An object that
// is a part of another resource's object (a record inside a database) names that resource's entry
// as its whole.
struct ResourceLoadRequest {
    String mFileName;
    bool mbLoaded = false;
    void* mpObject = nullptr;
    HandleObjectInfo* mpWholeEntry = nullptr;
};

class HandleObjectInfo : private ListNode<HandleObjectInfo, 0>, private ListNode<HandleObjectInfo, 1> {
public:
    enum : uint32_t {
        eNonPurgable = 0x1,
        eHeldByCache = 0x2,
        eNeedsLoad = 0x1000,
        eLoadFailed = 0x2000,
        eLoaded = 0x4000,
        eUnloadedByCache = 0x8000,
        eLoading = 0x10000,
        eOwnsObject = 0x20000,  // taken out of the cache: owns the objects it holds from then on
        eDeleting = 0x40000,    // its object is being deleted; no load meanwhile
        eKeptWhileReferenced = 0x80000,  // taken out of the cache: its object stays while referred to
        eNoFile = 0x100000,  // its last load failed for want of a file, not for what the file held
        eBucketMask = 0xFF000000u,
    };

    // A new entry from the pool, appended to the entry list; not cached, no operation called.
    static HandleObjectInfo* Create(const String& name, MetaClassDescription* type, void* object);

    // Returns the new count; reaching exactly 0 counts the entry for the next sweep.
    int ModifyRefCount(int delta);
    // Returns the new count; tells the object's type when the count leaves or reaches 0. A lock
    // on a part locks its whole too: nothing frees a record while a line still reads it.
    int ModifyLockCount(int delta);
    // Adopts a new object (tells it its entry when cached, locks it when the entry is locked);
    // the old one is neither unlocked nor deleted here. The entries whose objects were parts of
    // the old one let go of them, and this entry stops being a part of any whole.
    void SetObject(void* object);
    // The entry whose object holds this entry's object (null: none). It stays in the list while
    // this refers to it, and carries this entry's locks.
    void SetWholeEntry(HandleObjectInfo* whole);
    void SetName(const String& name);
    void SetNonPurgable(bool on) { SetFlag(eNonPurgable, on); }
    void SetCached(bool on) { SetFlag(eHeldByCache, on); }
    void MarkNeedsLoad();
    // ClearName stays with the rest of this interface, though nothing in the engine calls it.
    void ClearName() { SetName(String()); }
    void SetFlag(uint32_t flag) { SetFlag(flag, true); }
    void ClearFlag(uint32_t flag) { SetFlag(flag, false); }

    // Loads the object (from fileName when given, else from the entry's name). A loaded entry
    // answers true and a failed one false at once: a failure is reported once and not retried
    // until MarkNeedsLoad.
    bool Load(const String& fileName = String());
    bool Reload(const String& fileName);
    // Deletes the object; refused for locked, non-purgable, failed or never-loaded entries.
    bool Unload();
    // Writes the object back to the file it came from.
    bool QuickSave();
    // True when loaded; false when failed; else whether the file system can locate the name.
    bool CanLoad();
    // When the type has an extension and the name's (1 to 10 characters) differs, the entry is
    // marked failed and false returned.
    bool CheckExtension();
    bool IsPrefs() const;

    // The object, stamping the frame and loading first when a load is due.
    void* GetObjectLoading();

    const String& GetName() const { return mObjectName; }
    void* GetObject() const { return mpObject; }
    MetaClassDescription* GetClassDescription() const { return mpClassDescription; }
    uint32_t GetFlags() const { return mFlags; }
    bool HasFlag(uint32_t flag) const { return (mFlags & flag) != 0; }
    int GetBucketIndex() const { return int(mFlags >> 24); }
    int GetHandleCount() const { return mHandleCount; }
    int GetLockCount() const { return mLockCount; }
    int GetLastUsedFrame() const { return mLastUsedFrame; }
    void SetLastUsedFrame(int frame) { mLastUsedFrame = frame; }
    HandleObjectInfo* GetNext() const { return ListNode<HandleObjectInfo, 0>::next; }

    // Purge candidates (purgable, cached, unlocked, with an object) to the head of the list, those
    // of the filter type (all when null) least recently used first; other candidates to the tail.
    static void SortForPurge(const MetaClassDescription* filter);
    // Frees every entry without references, when some count reached 0 since the last sweep. Their
    // objects are not deleted (an entry outside the cache does not own its object), except those of
    // entries the cache let go of, which go first, once nothing locks them.
    static void FreeUnreferencedEntries();
    static HandleObjectInfo* GetListHead() { return sList.GetHead(); }
    static int GetListCount() { return sList.GetCount(); }

    // The entries that may have become ones the cache flushes (held by it, neither loaded nor
    // non-purgable, referred to by the cache alone) since they were last taken: every change that
    // can make an entry one puts it here, so the cache looks at what changed, not at every entry.
    // The oldest first; null when none is left.
    static HandleObjectInfo* TakeFlushCandidate();
    static int GetFlushCandidateCount() { return sFlushCandidates.GetCount(); }
    static void ForgetFlushCandidates() { sFlushCandidates.RemoveAll(); }

    // The engine's frame counter, advanced once a frame by the game clock: the cache's last-use
    // stamps and the scripts' frame numbers are the same count.
    static int GetCurrentFrame() { return GameClock::FrameNumber(); }

    // The preference property set's entry: its quick save writes the preference files
    // (ResourcesJoints.SavePrefsFiles).
    static void SetPrefsEntry(HandleObjectInfo* entry);

    // The bucket index of a name: the top 8 bits of its CRC-32, bytes as they are.
    static uint32_t BucketOf(const String& name);

    // An object is told its entry's name (operation 22) after a load from another file. A type
    // registered here is told after every load, so that what the file says never stands.
    static void NameAfterEveryLoad(MetaClassDescription* type);

private:
    HandleObjectInfo() = default;
    ~HandleObjectInfo() = default;
    void SetFlag(uint32_t flag, bool on)
    {
        mFlags = on ? (mFlags | flag) : (mFlags & ~flag);
        if ((flag & (on ? uint32_t(eHeldByCache) : uint32_t(eLoaded | eNonPurgable))) != 0)
            NoteFlushCandidate();
    }
    void NoteFlushCandidate();
    friend class ObjCacheMgr;
    void DeleteObject();
    // A new object read from fileName (the entry's name when empty); null when it cannot be read
    // whole. The entry's own object is not touched. whole receives the entry of the object it is
    // a part of, if any.
    void* ReadObject(const String& fileName, HandleObjectInfo*& whole);
    // The object just read becomes the entry's, told its name where the type wants that.
    void AdoptLoaded(void* object, const String& fileName, HandleObjectInfo* whole);
    // Every entry whose object is a part of this one's lets go of it and loads it again when next
    // read: this one's object is going.
    void ReleaseParts();
    // The cache deletes the object: a cached entry loads it again when next read; one the cache let
    // go of does not (its file may be gone, or another entry may hold the name now).
    void DeleteObjectOfCache();
    void Unlink();
    void Free();
    // The cache lets go of the entry: the object it holds (one locked, which could not be unloaded)
    // and any it loads later (a reload asked for earlier, a handle's read) are its own, until
    // nothing locks them (a non-purgable one: until nothing refers to it either).
    void KeepObjectOutOfCache();
    // The cache lets go of the entry without unloading it: whoever still refers to it keeps the
    // object it had, which goes with the last reference (those of the entry's parts aside) and lock.
    void KeepObjectWhileReferenced();
    static void ReleaseKeptObjects();

    friend class LinkedList<HandleObjectInfo, 0>;
    friend class LinkedList<HandleObjectInfo, 1>;
    friend struct MetaType<HandleObjectInfo>;
    using EntryList = LinkedList<HandleObjectInfo, 0>;
    using CandidateList = LinkedList<HandleObjectInfo, 1>;

    String mObjectName;
    void* mpObject = nullptr;
    MetaClassDescription* mpClassDescription = nullptr;
    uint32_t mFlags = 0;
    int mLastUsedFrame = -1;
    int mHandleCount = 0;
    int mLockCount = 0;
    HandleObjectInfo* mpWholeEntry = nullptr;
    int mPartCount = 0;  // entries that name this one as their whole

    static EntryList sList;
    static CandidateList sFlushCandidates;
    static int sUnreferencedCount;
    static int sKeptObjectCount;
};

// Copies of a Ptr<HandleObjectInfo> do not count: only handles do.
inline void PtrModifyRefCount(HandleObjectInfo*, int) {}
