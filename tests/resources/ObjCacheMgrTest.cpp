#include "CacheTestFixture.h"
#include "foundation/GameClock.h"
#include "joints/ScopedJoints.h"
#include "resources/ResourcesJoints.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct FakeSound {
    int mValue = 0;
};

} // namespace

template <>
struct MetaType<FakeSound> {
    static const char* TypeInfoName() { return "class SoundData"; }
};

namespace {

using restest::CacheTest;
using restest::Control;
using restest::OtherResource;
using restest::TestResource;
using restest::TestResourceControl;

using ObjCacheTest = CacheTest;

String Numbered(const char* prefix, int i)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%d.tres", prefix, i);
    return String(text);
}

TEST_F(ObjCacheTest, FindOrAddTakesTheTypeFromTheExtensionWithoutRegardToCase)
{
    MetaClassDescription* sound = GetMetaClassDescription<FakeSound>();
    const struct {
        const char* name;
        MetaClassDescription* expected;  // null: the placeholder
    } cases[] = {
        {"Thunder.WAV", sound},
        {"voice.Vox", sound},
        {"FOREST.TRES", mTestType},
        {"other.ores", mOtherType},
        {"unknown.zzz", nullptr},
        {"", nullptr},
    };
    int added = 0;
    for (const auto& c : cases) {
        Ptr<HandleObjectInfo> entry = mCache->FindOrAddCachedObject(String(c.name), nullptr);
        if (c.expected == nullptr) {
            EXPECT_EQ(entry.Get(), HandleBase::sPlaceholder.GetHandleObjectInfo()) << c.name;
            continue;
        }
        ++added;
        EXPECT_EQ(entry->GetClassDescription(), c.expected) << c.name;
        EXPECT_TRUE(entry->HasFlag(HandleObjectInfo::eHeldByCache | HandleObjectInfo::eNeedsLoad));
        EXPECT_EQ(entry->GetName(), String(c.name).ToLowerCopy());
        EXPECT_EQ(entry->GetBucketIndex(), int(HandleObjectInfo::BucketOf(entry->GetName())));
    }
    EXPECT_EQ(mCache->GetCachedCount(), added);
    // A found entry is returned to a lookup of its own type or of none; one of another type gets
    // nothing, with one line, and the entry stays as it was.
    EXPECT_EQ(mCache->FindOrAddCachedObject(String("forest.tres"), nullptr)->GetClassDescription(), mTestType);
    EXPECT_EQ(mCache->FindOrAddCachedObject(String("Forest.tres"), mTestType)->GetClassDescription(), mTestType);
    const size_t lines = mCapture.Lines().size();
    EXPECT_EQ(mCache->FindOrAddCachedObject(String("forest.tres"), mOtherType).Get(),
              HandleBase::sPlaceholder.GetHandleObjectInfo());
    ASSERT_EQ(mCapture.Lines().size(), lines + 1);
    EXPECT_EQ(mCapture.Lines().back().text, "\"forest.tres\" is a TestResource, not a OtherResource; it is not used as one");
    EXPECT_EQ(mCapture.Lines().back().channel, "Cache");
    EXPECT_EQ(Handle<OtherResource>(String("forest.tres")).GetObject(), nullptr);
    EXPECT_EQ(mCache->FindOrAddCachedObject(String("forest.tres"), nullptr)->GetClassDescription(), mTestType);
    EXPECT_TRUE(mCache->IsCached(String("THUNDER.wav")));
    EXPECT_EQ(mCache->GetCachedCount(), added);
    EXPECT_EQ(Control().mLoads, 0);
}

// A name is kept by its entry for as long as the entry lives: one longer than 4 KB is no resource
// name, and taking it would grow memory no script limit counts.
TEST_F(ObjCacheTest, NamesLongerThanFourKilobytesAreRefusedWithOneLine)
{
    const std::string longest = std::string(4096 - 5, 'a') + ".tres";
    Ptr<HandleObjectInfo> kept = mCache->FindOrAddCachedObject(String(longest.c_str()), nullptr);
    EXPECT_NE(kept.Get(), HandleBase::sPlaceholder.GetHandleObjectInfo());
    const int cached = mCache->GetCachedCount();
    for (size_t length : {size_t(4097), size_t(1) << 20}) {
        const std::string name = std::string(length - 5, 'b') + ".tres";
        const size_t before = mCapture.Lines().size();
        Ptr<HandleObjectInfo> entry = mCache->FindOrAddCachedObject(String(name.c_str()), nullptr);
        EXPECT_EQ(entry.Get(), HandleBase::sPlaceholder.GetHandleObjectInfo()) << length;
        ASSERT_EQ(mCapture.Lines().size(), before + 1) << length;
        EXPECT_NE(mCapture.Lines().back().text.find("refused"), std::string::npos);
    }
    EXPECT_EQ(mCache->GetCachedCount(), cached);
}

TEST_F(ObjCacheTest, EntriesNobodyRefersToLeaveTheCacheAtTheNextFrame)
{
    const int before = HandleObjectInfo::GetListCount();
    {
        Handle<TestResource> named(String("named.tres"));  // never loaded
    }
    Handle<TestResource> kept = Loaded("kept.tres");
    {
        Handle<TestResource> loaded = Loaded("loaded.tres");
    }
    EXPECT_EQ(HandleObjectInfo::GetListCount(), before + 3);
    mCache->ManageMemoryAndSweep();
    EXPECT_FALSE(mCache->IsCached(String("named.tres")));
    EXPECT_EQ(HandleObjectInfo::GetListCount(), before + 2);
    EXPECT_TRUE(mCache->IsCached(String("loaded.tres")));  // loaded: stays
    EXPECT_EQ(Control().mLive, 2);
}

// The cache looks only at the entries that changed since its last pass: every road by which an
// entry comes to be held by the cache alone and unloaded must bring it to that pass, however long
// ago the entry was made and whatever else changed meanwhile; an entry that is not yet one to
// flush stays until the change that makes it one.
TEST_F(ObjCacheTest, EveryRoadToAnEntryOnlyTheCacheHoldsUnloadedEndsInTheNextPass)
{
    const struct {
        const char* road;
        void (*setUp)(Handle<TestResource>& held);   // the entry, loaded and held by the handle
        void (*change)(Handle<TestResource>& held);  // what makes it one to flush
    } cases[] = {
        {"the last handle goes after an unload", [](Handle<TestResource>& h) { h.GetHandleObjectInfo()->Unload(); },
         [](Handle<TestResource>& h) { h = Handle<TestResource>(); }},
        {"unloaded once nothing else refers to it", [](Handle<TestResource>& h) { h = Handle<TestResource>(); },
         [](Handle<TestResource>&) { ObjCacheMgr::Get()->FindCachedObject(String("road.tres"))->Unload(); }},
        {"marked to load again", [](Handle<TestResource>& h) { h = Handle<TestResource>(); },
         [](Handle<TestResource>&) { ObjCacheMgr::Get()->FindCachedObject(String("road.tres"))->MarkNeedsLoad(); }},
        {"its loaded flag cleared", [](Handle<TestResource>& h) { h = Handle<TestResource>(); },
         [](Handle<TestResource>&) {
             ObjCacheMgr::Get()->FindCachedObject(String("road.tres"))->ClearFlag(HandleObjectInfo::eLoaded);
         }},
        {"no longer non-purgable",
         [](Handle<TestResource>& h) {
             h.GetHandleObjectInfo()->SetNonPurgable(true);
             h.GetHandleObjectInfo()->Unload();  // refused: non-purgable
             h.GetHandleObjectInfo()->MarkNeedsLoad();
             h = Handle<TestResource>();
         },
         [](Handle<TestResource>&) {
             ObjCacheMgr::Get()->FindCachedObject(String("road.tres"))->SetNonPurgable(false);
         }},
        {"a reload that fails",
         [](Handle<TestResource>& h) { h = Handle<TestResource>(); },
         [](Handle<TestResource>&) {
             Control().mMode = TestResourceControl::kFail;
             HandleObjectInfo* entry = ObjCacheMgr::Get()->FindCachedObject(String("road.tres")).Get();
             entry->MarkNeedsLoad();
             entry->Load();
         }},
    };
    for (const auto& c : cases) {
        Control() = TestResourceControl();
        Handle<TestResource> held = Loaded("road.tres");
        // Entries that stay, known and loaded since long before.
        std::vector<Handle<TestResource>> others;
        for (int i = 0; i < 5; ++i)
            others.push_back(Loaded(Numbered("other", i).CStr()));
        c.setUp(held);
        mCache->ManageMemoryAndSweep();
        mCache->ManageMemoryAndSweep();
        ASSERT_TRUE(mCache->IsCached(String("road.tres"))) << c.road << ": flushed before its change";
        c.change(held);
        Control().mMode = TestResourceControl::kSucceed;
        mCache->ManageMemoryAndSweep();
        EXPECT_FALSE(mCache->IsCached(String("road.tres"))) << c.road;
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(mCache->IsCached(Numbered("other", i))) << c.road;
        others.clear();
        mCache->PurgeAll();
        EXPECT_EQ(HandleObjectInfo::GetFlushCandidateCount(), 0) << c.road;
    }
}

// An entry that changed and was freed before the cache's next pass leaves nothing for it to read;
// a load's own pass flushes what changed before it.
TEST_F(ObjCacheTest, ALoadFlushesWhatChangedBeforeItAndNothingFreedIsLookedAt)
{
    {
        Handle<TestResource> named(String("gone.tres"));
        Handle<TestResource> alone = Loaded("alone.tres");
    }
    HandleObjectInfo* alone = mCache->FindCachedObject(String("alone.tres")).Get();
    alone->Unload();
    // Unloaded (a candidate), taken out of the cache and freed by the sweep, still a candidate.
    Handle<TestResource> taken = Loaded("taken.tres");
    ASSERT_TRUE(taken.GetHandleObjectInfo()->Unload());
    mCache->RemoveCachedObject(taken);
    taken = Handle<TestResource>();
    HandleObjectInfo::FreeUnreferencedEntries();

    Handle<TestResource> next = Loaded("next.tres");
    EXPECT_FALSE(mCache->IsCached(String("gone.tres")));
    EXPECT_FALSE(mCache->IsCached(String("alone.tres")));
    EXPECT_TRUE(mCache->IsCached(String("next.tres")));
}

TEST_F(ObjCacheTest, PurgeAllDropsWhatOnlyTheCacheHoldsAndUnloadsTheRest)
{
    { Handle<TestResource> h = Loaded("alone.tres"); }
    Handle<TestResource> referenced = Loaded("referenced.tres");
    HandleLock<TestResource> locked(Loaded("locked.tres"));
    Handle<TestResource> pinned = Loaded("pinned.tres");
    pinned.GetHandleObjectInfo()->SetNonPurgable(true);
    { Handle<TestResource> never(String("never.tres")); }

    const int flushed = mCache->PurgeAll();
    EXPECT_EQ(flushed, 1);  // the never-loaded one; the loaded lone one went in the unload pass
    EXPECT_FALSE(mCache->IsCached(String("alone.tres")));
    EXPECT_FALSE(mCache->IsCached(String("never.tres")));
    EXPECT_TRUE(mCache->IsCached(String("referenced.tres")));
    EXPECT_FALSE(referenced.IsLoaded());
    EXPECT_TRUE(locked.IsLoaded());
    EXPECT_TRUE(pinned.IsLoaded());
    EXPECT_EQ(Control().mLive, 2);
    EXPECT_NE(referenced.GetObject(), nullptr);  // back on the next access
}

TEST_F(ObjCacheTest, LowMemoryUnloadsLeastRecentlyUsedFirstUntilTenMegabytesAreFree)
{
    // 63 objects of one megabyte in a 64 MB heap leave 1 MB free.
    std::vector<Handle<TestResource>> handles;
    for (int i = 0; i < 63; ++i) {
        GameClock::SetFrameNumberForTest(100 + i);
        handles.push_back(Loaded(Numbered("r", i).CStr()));
    }
    handles.resize(40);  // r40..r62 are held by the cache alone
    HandleLock<TestResource> oldestLocked(handles[0]);
    mCache->ManageMemory();
    EXPECT_TRUE(mCapture.Contains("ObjCacheMgr::ManageMemory: Freeing memory..."));
    EXPECT_EQ(Control().mLive, 53);
    EXPECT_TRUE(handles[0].IsLoaded());  // locked
    for (int i = 1; i <= 10; ++i)
        EXPECT_FALSE(handles[size_t(i)].IsLoaded()) << i;
    EXPECT_TRUE(handles[11].IsLoaded());
    EXPECT_TRUE(handles[1].IsHeldByCache());  // referenced: unloaded but kept
}

TEST_F(ObjCacheTest, ManagingMemoryEndsWhenNothingCanBeFreed)
{
    std::vector<HandleLock<TestResource>> locks;
    for (int i = 0; i < 63; ++i)
        locks.emplace_back(Loaded(Numbered("l", i).CStr()));
    mCache->ManageMemory();  // must return although every object is locked
    EXPECT_EQ(Control().mLive, 63);
    EXPECT_TRUE(mCapture.Contains("Failed to reclaim requested memory!"));
}

TEST_F(ObjCacheTest, ReclaimWithATypeUnloadsOnlyThatTypeOldestFirst)
{
    std::vector<HandleBase> held;
    const struct {
        const char* name;
        int frame;
    } loads[] = {{"a.ores", 5}, {"b.tres", 1}, {"c.ores", 3}, {"d.ores", 9}, {"e.tres", 2}};
    for (const auto& l : loads) {
        GameClock::SetFrameNumberForTest(l.frame);
        HandleBase h;
        h.SetObjectByName(String(l.name), nullptr);
        ASSERT_NE(h.GetHandleObjectPointer(), nullptr);
        held.push_back(h);
    }
    HandleObjectInfo::SortForPurge(nullptr);
    EXPECT_EQ(HandleObjectInfo::GetListHead()->GetName(), "b.tres");

    EXPECT_FALSE(mCache->ReclaimMemory(2u << 20, -1, mOtherType));
    std::string unloaded;
    for (const HandleBase& h : held)
        unloaded += h.IsLoaded() ? "" : std::string(h.GetObjectName().View()) + " ";
    EXPECT_EQ(unloaded, "a.ores c.ores ");  // c (frame 3) and a (frame 5); d stays
    EXPECT_TRUE(mCapture.Contains("Reclaimed 2097152 bytes from heap -1 (2097152 bytes requested) : "));
}

TEST_F(ObjCacheTest, RenamingOntoACachedNameIsRefused)
{
    Handle<TestResource> a = Loaded("a.tres");
    Handle<TestResource> b(String("b.tres"));
    EXPECT_FALSE(mCache->RenameCachedObject(String("A.tres"), String("B.TRES")));
    EXPECT_TRUE(mCapture.Contains("\"b.tres\" is cached already"));
    EXPECT_FALSE(mCache->RenameCachedObject(String("missing.tres"), String("x.tres")));

    EXPECT_TRUE(mCache->RenameCachedObject(String("A.TRES"), String("Renamed.TRES")));
    EXPECT_EQ(a.GetObjectName(), "renamed.tres");
    EXPECT_EQ(a.GetHandleObjectInfo()->GetBucketIndex(), int(HandleObjectInfo::BucketOf(String("renamed.tres"))));
    EXPECT_FALSE(mCache->IsCached(String("a.tres")));
    EXPECT_EQ(mCache->FindCachedObject(String("renamed.tres")).Get(), a.GetHandleObjectInfo());
    EXPECT_EQ(mCache->GetCachedCount(), 2);
    EXPECT_TRUE(a.IsLoaded());
    a.Detach();
    mCache->ManageMemoryAndSweep();  // the renamed entry still flushes cleanly
    EXPECT_TRUE(mCache->IsCached(String("renamed.tres")));
    EXPECT_EQ(mCache->PurgeAll(), 0);  // loaded and alone: it goes in the unload pass
    EXPECT_FALSE(mCache->IsCached(String("renamed.tres")));
}

TEST_F(ObjCacheTest, AdoptedObjectsAndDuplicateNames)
{
    auto* object = static_cast<TestResource*>(mTestType->New());
    Ptr<HandleObjectInfo> entry = mCache->AddNewCachedObject(String("Made.TRES"), object, mTestType);
    EXPECT_TRUE(entry->HasFlag(HandleObjectInfo::eLoaded | HandleObjectInfo::eHeldByCache));
    EXPECT_EQ(Control().mAttached, 1);
    EXPECT_EQ(mCache->FindByObject(object).Get(), entry.Get());
    EXPECT_TRUE(HandleBase::IsCachedObject(object));

    const int listed = HandleObjectInfo::GetListCount();
    Ptr<HandleObjectInfo> again = mCache->AddNewCachedObject(String("made.tres"), nullptr, mTestType);
    EXPECT_EQ(again.Get(), entry.Get());  // the earlier entry
    EXPECT_EQ(mCache->GetCachedCount(), 1);
    HandleObjectInfo::FreeUnreferencedEntries();
    EXPECT_EQ(HandleObjectInfo::GetListCount(), listed);  // the newcomer was made and swept again
}

TEST_F(ObjCacheTest, NamesWalkAndPatterns)
{
    const char* names[] = {"one.tres", "two.tres", "three.ores", "four.wav"};
    GetMetaClassDescription<FakeSound>();
    for (const char* name : names)
        mCache->FindOrAddCachedObject(String(name), nullptr);
    Set<String> all, tres;
    mCache->GetCachedObjectNames(all);
    mCache->GetCachedObjectNames(tres, String("*.TRES"));
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(tres, (Set<String>{String("one.tres"), String("two.tres")}));

    Set<String> walked;
    for (Ptr<HandleObjectInfo> e = mCache->GetFirstCachedObject(); e.Get() != HandleBase::sPlaceholder.GetHandleObjectInfo();
         e = mCache->GetNextCachedObject())
        walked.insert(e->GetName());
    EXPECT_EQ(walked, all);
}

TEST_F(ObjCacheTest, AnEntryOutsideTheCacheIsFreedWithoutItsObject)
{
    auto* object = static_cast<TestResource*>(mTestType->New());
    const int listed = HandleObjectInfo::GetListCount();
    {
        HandleBase h(HandleObjectInfo::Create(String("free"), mTestType, object));
        EXPECT_TRUE(h.IsLoaded());
    }
    mCache->ManageMemoryAndSweep();
    EXPECT_EQ(HandleObjectInfo::GetListCount(), listed);
    EXPECT_EQ(Control().mLive, 1);  // the creator still owns it
    mTestType->Delete(object);
}

// A resource deleted while in use leaves the cache at once (its name is free for a new entry) and
// keeps its object while anything locks it; once nothing does, the object goes, whether handles
// still hold the entry or not, and it is not loaded again.
TEST_F(ObjCacheTest, AnEntryFlushedWhileLockedTakesItsObjectAlongOnceUnlocked)
{
    for (const bool handleOutlivesLock : {false, true}) {
        SCOPED_TRACE(handleOutlivesLock ? "a handle outlives the lock" : "the lock is the last holder");
        Handle<TestResource> kept;
        {
            HandleLock<TestResource> lock(Loaded("busy.tres"));
            if (handleOutlivesLock)
                kept = lock;
            EXPECT_TRUE(mCache->FlushCachedObject(lock.GetHandleObjectInfo()));
            EXPECT_FALSE(mCache->IsCached(String("busy.tres")));
            EXPECT_NE(lock.GetObject(), nullptr);  // the lock holder still reads it
            EXPECT_EQ(Control().mLive, 1);
        }
        mCache->ManageMemoryAndSweep();
        EXPECT_EQ(Control().mLive, 0);
        if (handleOutlivesLock) {
            const int loads = Control().mLoads;
            EXPECT_EQ(kept.GetObject(), nullptr);
            EXPECT_EQ(Control().mLoads, loads);
        }
    }
}

// An object's destruction may run scripts that ask for the resource again (a scene's agents go and
// their callbacks run): the entry letting the object go does not load it again meanwhile, or the
// new object would leave the cache with the entry, owned by nobody.
TEST_F(ObjCacheTest, AResourceIsNotLoadedAgainWhileItsObjectIsBeingDeleted)
{
    static void* sSeen;
    for (const bool referenced : {false, true}) {
        SCOPED_TRACE(referenced ? "unloaded, still referenced" : "flushed, referenced by nobody");
        sSeen = reinterpret_cast<void*>(1);
        Handle<TestResource> kept;
        {
            Handle<TestResource> h = Loaded("again.tres");
            if (referenced)
                kept = h;
        }
        Control().mpOnDelete = [] { sSeen = Handle<TestResource>(String("again.tres")).GetObject(); };
        mCache->PurgeAll();
        Control().mpOnDelete = nullptr;
        EXPECT_EQ(sSeen, nullptr);
        EXPECT_EQ(Control().mLive, 0);
        EXPECT_EQ(mCache->IsCached(String("again.tres")), referenced);
        if (referenced) {
            EXPECT_NE(kept.GetObject(), nullptr);  // once deleted, it loads again as before
        }
        kept = Handle<TestResource>();
        mCache->PurgeAll();
    }
}

// A load leads to other loads (a property set's parents), and they tidy the cache: the entry being
// loaded, which only the cache holds, stays in it and keeps the object it loads, first load or
// reload alike.
TEST_F(ObjCacheTest, AnEntryStaysCachedWhileTheLoadsItLeadsToTidyTheCache)
{
    for (const bool reload : {false, true}) {
        SCOPED_TRACE(reload ? "reloaded" : "first load");
        { Handle<TestResource> named(String("nested.tres")); }
        HandleObjectInfo* entry = mCache->FindCachedObject(String("nested.tres")).Get();
        ASSERT_NE(entry, nullptr);
        if (reload) {
            ASSERT_TRUE(entry->Load());
        }
        Control().mpDuringLoad = [] { ObjCacheMgr::Get()->ManageMemory(); };
        EXPECT_TRUE(reload ? entry->Reload(String()) : entry->Load());
        Control().mpDuringLoad = nullptr;
        EXPECT_TRUE(mCache->IsCached(String("nested.tres")));
        EXPECT_EQ(Control().mLive, 1);
        mCache->PurgeAll();
        EXPECT_EQ(Control().mLive, 0);
    }
}

// The replacement's read runs scripts; one that locks the resource keeps the object it locked, and
// the reload is refused as it is for an object locked beforehand.
TEST_F(ObjCacheTest, AReloadWhoseReadLocksTheObjectKeepsIt)
{
    static Handle<TestResource> sHeld;
    static HandleLock<TestResource> sLock;
    sHeld = Loaded("locked.tres");
    const TestResource* before = sHeld.GetObject();
    ASSERT_NE(before, nullptr);
    Control().mpDuringLoad = [] { sLock = sHeld; };
    EXPECT_FALSE(sHeld.GetHandleObjectInfo()->Reload(String()));
    Control().mpDuringLoad = nullptr;
    EXPECT_EQ(sHeld.GetObject(), before);
    EXPECT_EQ(Control().mLive, 1);
    sLock = HandleLock<TestResource>();
    sHeld = Handle<TestResource>();
}

// A deleted resource's entry may still be asked to load (a revert waiting for the step's end, a
// handle's next read): what it loads out of the cache is its own, and goes like the rest.
TEST_F(ObjCacheTest, WhatAnEntryLoadsOutOfTheCacheGoesWithIt)
{
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked when it left the cache" : "unloaded when it left the cache");
        Handle<TestResource> held = Loaded("gone.tres");
        HandleLock<TestResource> lock;
        if (locked)
            lock = held;
        EXPECT_TRUE(mCache->FlushCachedObject(held.GetHandleObjectInfo()));
        lock = HandleLock<TestResource>();
        EXPECT_TRUE(held.GetHandleObjectInfo()->Reload(String()));
        EXPECT_NE(held.GetObject(), nullptr);
        mCache->ManageMemoryAndSweep();
        EXPECT_EQ(Control().mLive, 0);  // nothing locks it
        EXPECT_TRUE(held.GetHandleObjectInfo()->Reload(String()));
        held = Handle<TestResource>();
        mCache->ManageMemoryAndSweep();
        EXPECT_EQ(Control().mLive, 0);
    }
}

// Objects that lock one another never come free of locks, so the cache takes what it loaded with
// it at the end: that takes an object it let go of (its resource deleted) as well, which does not
// load again afterwards.
TEST_F(ObjCacheTest, TheCacheTakesAlongTheLockedObjectsItLetGoOf)
{
    Handle<TestResource> held = Loaded("stuck.tres");
    HandleObjectInfo* entry = held.GetHandleObjectInfo();
    entry->ModifyLockCount(1);  // as a scene that refers to itself does
    EXPECT_TRUE(mCache->FlushCachedObject(entry));
    mCache->ManageMemoryAndSweep();
    EXPECT_EQ(Control().mLive, 1);
    mCache->DeleteObjectsOfType(nullptr);
    EXPECT_EQ(Control().mLive, 0);
    const int loads = Control().mLoads;
    EXPECT_EQ(held.GetObject(), nullptr);
    EXPECT_EQ(Control().mLoads, loads);
    entry->ModifyLockCount(-1);
}

// An entry the cache let go of, whose object only a lock holds (no handle), is freed once the
// object has gone, not before: freed earlier, it would take the object's last owner with it.
TEST_F(ObjCacheTest, AnEntryKeepingALockedObjectOutlivesItsHandles)
{
    HandleObjectInfo* entry = nullptr;
    {
        Handle<TestResource> held = Loaded("locked.tres");
        entry = held.GetHandleObjectInfo();
        entry->ModifyLockCount(1);
        EXPECT_TRUE(mCache->FlushCachedObject(entry));
    }
    const int listed = HandleObjectInfo::GetListCount();
    mCache->ManageMemoryAndSweep();
    EXPECT_EQ(HandleObjectInfo::GetListCount(), listed);
    EXPECT_EQ(Control().mLive, 1);
    entry->ModifyLockCount(-1);
    mCache->ManageMemoryAndSweep();
    EXPECT_EQ(Control().mLive, 0);
    EXPECT_EQ(HandleObjectInfo::GetListCount(), listed - 1);
}

// The engine reads some non-purgable objects through a handle without a lock (the preferences),
// and a set changed at run time is non-purgable too: one whose resource is deleted stays while
// anything refers to it, and goes with the last reference.
TEST_F(ObjCacheTest, ANonPurgableObjectOutOfTheCacheGoesWithItsLastReference)
{
    Handle<TestResource> kept = Loaded("pinned.tres");
    kept.GetHandleObjectInfo()->SetNonPurgable(true);
    EXPECT_TRUE(mCache->FlushCachedObject(kept.GetHandleObjectInfo()));
    mCache->ManageMemoryAndSweep();
    EXPECT_EQ(Control().mLive, 1);
    EXPECT_NE(kept.GetObject(), nullptr);
    kept = Handle<TestResource>();
    mCache->ManageMemoryAndSweep();
    EXPECT_EQ(Control().mLive, 0);
}

// ---- After the folders searched change ----

// An entry whose name is found in another folder, or in none, leaves the cache so that the next
// lookup reads the file found now, and whatever still refers to it keeps the object it had until it
// lets go.

// Two language folders in front of a data folder: "english" open, "french" closed.
class ObjCacheMovedFilesTest : public CacheTest {
protected:
    ObjCacheMovedFilesTest()
    {
        for (const char* file : {"english/both.tres", "french/both.tres", "english/gone.tres", "english/held.tres",
                                 "english/locked.tres", "english/idle.tres", "data/stays.tres", "french/new.tres"})
            mTree.File(file, "");
        mEnglish = Mount("english");
        mFrench = Mount("french");
        mData = Mount("data");
        mFrench->SetUnavailable(true);
    }
    ~ObjCacheMovedFilesTest() override
    {
        for (DirectoryWin32* directory : {mEnglish, mFrench, mData})
            delete directory;
    }
    DirectoryWin32* Mount(const std::string& folder)
    {
        auto* directory = new DirectoryWin32(String(("c:\\" + folder + "\\").c_str()),
                                             String(mTree.Host(folder).c_str()), true);
        mFs.AddDirectory(directory, false);
        return directory;
    }
    // Closes english and opens french, as a change of language does.
    int SwitchToFrench()
    {
        Set<String> names;
        for (const char* name : {"both.tres", "gone.tres", "held.tres", "locked.tres", "idle.tres", "stays.tres",
                                 "new.tres", "nowhere.tres"})
            names.insert(String(name));
        const std::vector<ObjCacheMgr::FileLocation> before = mCache->NoteFileLocations(names);
        mEnglish->SetUnavailable(true);
        mFrench->SetUnavailable(false);
        return mCache->LetGoOfMovedFiles(before);
    }

    restest::TempTree mTree;
    FileSysBase mFs;
    DirectoryWin32* mEnglish = nullptr;
    DirectoryWin32* mFrench = nullptr;
    DirectoryWin32* mData = nullptr;
};

TEST_F(ObjCacheMovedFilesTest, WhatIsFoundElsewhereNowLeavesTheCacheAndItsHoldersKeepTheirObjects)
{
    { Handle<TestResource> both = Loaded("both.tres"); }
    { Handle<TestResource> gone = Loaded("gone.tres"); }
    { Handle<TestResource> stays = Loaded("stays.tres"); }
    Handle<TestResource> held = Loaded("held.tres");
    HandleLock<TestResource> locked(Loaded("locked.tres"));
    // Held, so that no pass of the cache flushes them meanwhile.
    Handle<TestResource> idle(String("idle.tres"));  // named, never read
    Control().mMode = TestResourceControl::kFail;
    Handle<TestResource> failed(String("new.tres"));
    Handle<TestResource> nowhere(String("nowhere.tres"));
    EXPECT_EQ(failed.GetObject(), nullptr);
    EXPECT_EQ(nowhere.GetObject(), nullptr);
    Control().mMode = TestResourceControl::kSucceed;
    TestResource* const heldObject = held.GetObject();
    TestResource* const lockedObject = locked.GetObject();
    HandleObjectInfo* const staysEntry = mCache->FindCachedObject(String("stays.tres")).Get();
    ASSERT_EQ(Control().mLive, 5);

    // Found in french now: both, new. Found nowhere: gone, held, locked. Where they were: stays,
    // nowhere. Not read: idle.
    EXPECT_EQ(SwitchToFrench(), 5);
    for (const char* name : {"both.tres", "gone.tres", "held.tres", "locked.tres", "new.tres"})
        EXPECT_FALSE(mCache->IsCached(String(name))) << name;
    for (const char* name : {"stays.tres", "nowhere.tres", "idle.tres"})
        EXPECT_TRUE(mCache->IsCached(String(name))) << name;
    EXPECT_EQ(mCache->FindCachedObject(String("stays.tres")).Get(), staysEntry);

    // Nothing is deleted at once; the sweep takes what nothing refers to, and what a handle or a
    // lock holds stays as it was.
    EXPECT_EQ(Control().mLive, 5);
    mCache->ManageMemoryAndSweep();
    EXPECT_EQ(Control().mLive, 3);  // stays, held, locked
    EXPECT_EQ(held.GetObject(), heldObject);
    EXPECT_EQ(locked.GetObject(), lockedObject);

    // A lookup of a name let go of reads anew.
    const int loads = Control().mLoads;
    Handle<TestResource> both(String("both.tres"));
    Handle<TestResource> fresh(String("new.tres"));
    EXPECT_NE(both.GetObject(), nullptr);
    EXPECT_NE(fresh.GetObject(), nullptr);
    EXPECT_EQ(Control().mLoads, loads + 2);
    Handle<TestResource> again(String("held.tres"));
    EXPECT_NE(again.GetHandleObjectInfo(), held.GetHandleObjectInfo());
    EXPECT_EQ(held.GetObject(), heldObject);

    // The holders let go: their objects go with the next sweep.
    const int live = Control().mLive;
    held.Reset();
    mCache->ManageMemoryAndSweep();
    EXPECT_EQ(Control().mLive, live - 1);
    locked.Reset();
    mCache->ManageMemoryAndSweep();
    EXPECT_EQ(Control().mLive, live - 2);
}

// ---- Loading progress ----

double gNow = 0;
int gRuns = 0;
int gFrameSkipSeen = -1;
bool gDevice = true;

class LoadingProgressTest : public CacheTest {
protected:
    LoadingProgressTest()
    {
        gNow = 100;
        gRuns = 0;
        GameClock::SetFrameSkipCount(3);
        gDevice = true;
        mJoints->IsDeviceCreated = [] { return gDevice; };
        mJoints->RunLoadingCall = [](const String& call) {
            ++gRuns;
            gFrameSkipSeen = GameClock::FrameSkipCount();
            EXPECT_EQ(call, "ShowProgress()");
        };
        ObjCacheMgr::SetClockForTest([] { return gNow; });
        ObjCacheMgr::ClearLoadingCall();
        ObjCacheMgr::ResetEngineStartTime();
    }
    ~LoadingProgressTest() override
    {
        ObjCacheMgr::ClearLoadingCall();
        ObjCacheMgr::SetClockForTest(nullptr);
        GameClock::SetFrameSkipCount(0);
    }

    ScopedJoints<ResourcesJoints> mJoints;
};

TEST_F(LoadingProgressTest, TheCallRunsAtMostEveryFifteenHundredthsOfASecond)
{
    ObjCacheMgr::SetLoadingCall(String("ShowProgress()"));
    const struct {
        double at;
        int runs;
    } ticks[] = {
        {100.10, 0},  // within 0.15 s of being set
        {100.20, 1},
        {100.30, 1},
        {100.36, 2},
        {100.36, 2},
    };
    for (const auto& t : ticks) {
        gNow = t.at;
        ObjCacheMgr::LoadProgressTick();
        EXPECT_EQ(gRuns, t.runs) << t.at;
    }
    EXPECT_EQ(gFrameSkipSeen, 0);
    EXPECT_EQ(GameClock::FrameSkipCount(), 3);

    gNow = 101;
    gDevice = false;
    ObjCacheMgr::LoadProgressTick();
    gDevice = true;
    ObjCacheMgr::EnableLoadingCall(false);
    ObjCacheMgr::LoadProgressTick();
    ObjCacheMgr::EnableLoadingCall(true);
    EXPECT_EQ(gRuns, 2);
}

TEST_F(LoadingProgressTest, ANewCallWaitsThreeSecondsOnceTheRunIsTenSecondsOld)
{
    gNow = 120;  // twenty seconds into the run
    ObjCacheMgr::SetLoadingCall(String("ShowProgress()"));
    gNow = 121;
    ObjCacheMgr::LoadProgressTick();
    EXPECT_EQ(gRuns, 0);
    gNow = 123.5;
    ObjCacheMgr::LoadProgressTick();
    EXPECT_EQ(gRuns, 1);
}

TEST_F(LoadingProgressTest, ClearingTheCallWaitsTwoMoreRenderedFrames)
{
    ObjCacheMgr::SetLoadingCall(String("ShowProgress()"));
    ObjCacheMgr::SetLoadingCall(String());
    EXPECT_TRUE(ObjCacheMgr::IsLoadingCallPending());
    ObjCacheMgr::UpdateLoadingCall();
    ObjCacheMgr::UpdateLoadingCall();
    EXPECT_EQ(ObjCacheMgr::GetLoadingCall(), "ShowProgress()");
    ObjCacheMgr::UpdateLoadingCall();
    EXPECT_EQ(ObjCacheMgr::GetLoadingCall(), "");
    EXPECT_FALSE(ObjCacheMgr::IsLoadingCallPending());
}

} // namespace

namespace {

TEST_F(ObjCacheTest, AWalkPassesOverABucketWhoseFirstEntryFailed)
{
    // Two names where the failed one sits in the lower bucket.
    String failedName, goodName;
    for (int i = 0; failedName.Empty() || goodName.Empty(); ++i) {
        const String name = Numbered("w", i);
        const uint32_t bucket = HandleObjectInfo::BucketOf(name);
        if (bucket < 100 && failedName.Empty())
            failedName = name;
        else if (bucket > 200 && goodName.Empty())
            goodName = name;
    }
    Control().mMode = restest::TestResourceControl::kFail;
    Handle<TestResource> failed(failedName);
    EXPECT_EQ(failed.GetObject(), nullptr);
    Handle<TestResource> good(goodName);
    EXPECT_EQ(mCache->GetFirstCachedObject().Get(), good.GetHandleObjectInfo());
    EXPECT_EQ(mCache->GetNextCachedObject().Get(), HandleBase::sPlaceholder.GetHandleObjectInfo());
}

TEST_F(ObjCacheTest, CodeMadeObjectsJoinUnderTheirTypesDescription)
{
    auto* object = static_cast<TestResource*>(mTestType->New());
    Handle<TestResource> h(mCache->AddCachedObject(String("Runtime.TRES"), object));
    EXPECT_EQ(h.GetObject(), object);
    EXPECT_EQ(h.GetObjectDescription(), mTestType);
    EXPECT_EQ(Control().mLoads, 0);
}

} // namespace

namespace {

TEST_F(ObjCacheTest, EntryChecksAndHelpers)
{
    const struct {
        const char* name;
        bool passes;
    } extensions[] = {
        {"a.tres", true},
        {"a.prop", false},
        {"a.TRES", false},  // compared as written
        {"noextension", true},
        {"a.averylongext", true},  // longer than ten characters: not an extension
    };
    for (const auto& c : extensions) {
        Ptr<HandleObjectInfo> e = HandleObjectInfo::Create(String(c.name), mTestType, nullptr);
        EXPECT_EQ(e->CheckExtension(), c.passes) << c.name;
        EXPECT_EQ(e->HasFlag(HandleObjectInfo::eLoadFailed), !c.passes) << c.name;
        e->ModifyRefCount(1);
        e->ModifyRefCount(-1);
    }

    Handle<TestResource> alone = Loaded("alone.tres");
    Handle<TestResource> shared = Loaded("shared.tres");
    Handle<TestResource> second(shared);
    HandleObjectInfo* aloneEntry = alone.GetHandleObjectInfo();
    alone.Detach();
    EXPECT_TRUE(mCache->IsUnloadable(aloneEntry));
    EXPECT_FALSE(mCache->IsUnloadable(shared.GetHandleObjectInfo()));
    aloneEntry->SetNonPurgable(true);
    EXPECT_FALSE(mCache->IsUnloadable(aloneEntry));
    mCache->ClearNonPurgableFlags();
    EXPECT_TRUE(mCache->IsUnloadable(aloneEntry));

    EXPECT_TRUE(mCache->ReclaimToCeiling(64u << 20, -1, nullptr));  // under the ceiling: nothing to do
    EXPECT_EQ(Control().mLive, 2);

    HandleObjectInfo* sharedEntry = shared.GetHandleObjectInfo();
    mCache->FlushHandle(second);
    EXPECT_TRUE(second.IsEmpty());
    EXPECT_FALSE(mCache->IsCached(String("shared.tres")));
    EXPECT_EQ(sharedEntry->GetObject(), nullptr);  // flushing unloads whatever else refers to it
    EXPECT_EQ(Control().mLive, 1);
    EXPECT_FALSE(shared.IsHeldByCache());

    Handle<TestResource> removed(String("removed.tres"));
    mCache->RemoveCachedObject(removed);
    EXPECT_FALSE(mCache->IsCached(String("removed.tres")));
    EXPECT_FALSE(removed.IsHeldByCache());
    EXPECT_EQ(mCache->GetCachedCount(), 1);
}

} // namespace

#include "foundation/Function1.h"

namespace {

int gCallbackValue = -1;
int gCallbackCalls = 0;

TEST_F(LoadingProgressTest, LoadCallbacksHearEveryTickOnceTheDeviceExists)
{
    mCache->AddLoadCallback(new Function1<int>(+[](int value) {
        gCallbackValue = value;
        ++gCallbackCalls;
    }));
    gCallbackCalls = 0;
    gDevice = false;
    ObjCacheMgr::LoadProgressTick();
    EXPECT_EQ(gCallbackCalls, 0);
    gDevice = true;
    Handle<TestResource> h(String("ticks.tres"));
    h.GetObject();  // a load ticks
    ObjCacheMgr::LoadProgressTick();
    EXPECT_EQ(gCallbackCalls, 2);
    EXPECT_EQ(gCallbackValue, 0);
}

} // namespace

// The object index follows every way an entry's object comes and goes, and every way the entry
// enters and leaves the cache: a lookup by object names the entry holding it now, and nothing else.
TEST_F(ObjCacheTest, FindByObjectFollowsLoadsUnloadsRenamesAndRemovals)
{
    const auto placeholder = HandleBase::sPlaceholder.GetHandleObjectInfo();
    Handle<TestResource> h = Loaded("kept.tres");
    HandleObjectInfo* entry = h.GetHandleObjectInfo();
    void* first = entry->GetObject();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mCache->FindByObject(first).Get(), entry);

    ASSERT_TRUE(entry->Unload());
    EXPECT_EQ(mCache->FindByObject(first).Get(), placeholder) << "an unloaded object is not found";
    void* second = h.GetObject();  // loads again
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(mCache->FindByObject(second).Get(), entry);

    ASSERT_TRUE(mCache->RenameCachedObject(String("kept.tres"), String("moved.tres")));
    EXPECT_EQ(mCache->FindByObject(second).Get(), entry);

    // An entry outside the cache is never found, whatever it holds.
    auto* loose = static_cast<TestResource*>(mTestType->New());
    {
        HandleBase outside(HandleObjectInfo::Create(String("loose"), mTestType, loose));
        EXPECT_EQ(mCache->FindByObject(loose).Get(), placeholder);
        EXPECT_FALSE(HandleBase::IsCachedObject(loose));
    }
    mTestType->Delete(loose);

    mCache->RemoveCachedObject(h);
    EXPECT_EQ(mCache->FindByObject(second).Get(), placeholder);
    EXPECT_FALSE(HandleBase::IsCachedObject(second));
    EXPECT_EQ(mCache->FindByObject(nullptr).Get(), placeholder);

    // Whoever takes an object out of the cache owns it from then on.
    h.GetHandleObjectInfo()->SetObject(nullptr);
    mTestType->Delete(second);
}
