// The cache after the folders searched change: an entry whose name is found in another folder, or
// in none, leaves the cache so that the next lookup reads the file found now, and whatever still
// refers to it keeps the object it had until it lets go.
#include "CacheTestFixture.h"

#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"

#include <memory>
#include <string>

namespace {

using restest::CacheTest;
using restest::Control;
using restest::TestResource;
using restest::TestResourceControl;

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

}  // namespace
