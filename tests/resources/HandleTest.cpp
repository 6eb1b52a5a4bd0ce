/*
 * Exercises handles and the cache entries behind them: naming, loading on first access, locking,
 * unloading, reloading, comparing, storing and saving. A handle only points at a HandleObjectInfo
 * entry, which holds the name, the type, the lock count and the object, so several handles on one
 * name share all of that. Naming creates or finds the entry without loading, and the first
 * GetObject loads it through the test type. The tests observe this through the Control() counters,
 * the captured console lines and the fixture's cache, and steer loads by setting the mode in
 * Control().
 */
#include "CacheTestFixture.h"

#include "meta/MetaStream.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileSysBase.h"
#include "resources/HandleMeta.h"
#include "resources/ResourcesJoints.h"

#include "joints/ScopedJoints.h"

namespace {

using restest::CacheTest;
using restest::Control;
using restest::TestResource;
using restest::TestResourceControl;

using HandleTest = CacheTest;

TEST_F(HandleTest, AnEmptyHandleHasNothingAndEqualsOnlyAnotherEmptyOne)
{
    HandleBase empty, other;
    EXPECT_EQ(empty.GetObjectName(), "");
    EXPECT_EQ(empty.GetObjectDescription(), nullptr);
    EXPECT_FALSE(empty.IsLoaded());
    EXPECT_FALSE(empty.HasFailed());
    EXPECT_EQ(empty.GetHandleObjectPointer(), nullptr);
    EXPECT_FALSE(empty.QuickSave());
    EXPECT_FALSE(empty.Reload(String()));
    EXPECT_TRUE(empty == other);
    HandleBase placeholder;
    // An empty name still gives the handle an entry, the placeholder, whereas empty has none at
    // all.
    placeholder.SetObjectByName(String(), nullptr);
    // Equality and order disagree here: the two are unequal, yet neither sorts before the other.
    // Code that orders handles with < would treat them as the same key.
    EXPECT_FALSE(empty == placeholder);
    EXPECT_FALSE(empty < placeholder);  // ordered by name, and both names are empty
    EXPECT_FALSE(placeholder < empty);
}

TEST_F(HandleTest, EmptyAndUnknownNamesGiveThePlaceholderAndAddNothing)
{
    // No type is passed below, so it has to come from the extension. These names have no text, an
    // extension no type claims, no extension, and a dot with nothing after it.
    const char* names[] = {"", "thing.unknownext", "noextension", "trailingdot."};
    for (const char* name : names) {
        HandleBase h;
        h.SetObjectByName(String(name), nullptr);
        EXPECT_FALSE(h.IsEmpty()) << name;
        EXPECT_EQ(h.GetHandleObjectInfo(), HandleBase::sPlaceholder.GetHandleObjectInfo()) << name;
        EXPECT_FALSE(h.IsLoaded());
        // The placeholder reports failure without a load having been tried, so callers see a bad
        // name through the same test as a broken file.
        EXPECT_TRUE(h.HasFailed());
        EXPECT_EQ(h.GetObjectName(), "");
        EXPECT_EQ(h.GetHandleObjectPointer(), nullptr);
    }
    // Bad names leave no entries behind, so repeated lookups of them cannot make the cache grow.
    EXPECT_EQ(mCache->GetCachedCount(), 0);
    EXPECT_EQ(Control().mLoads, 0);
}

TEST_F(HandleTest, NamesDifferingInCaseShareOneLowerCasedEntry)
{
    Handle<TestResource> a(String("Forest.TRES"));
    HandleBase b;
    // The type is found from the extension and must lead to the entry that the typed handle
    // already uses.
    b.SetObjectByName(String("forest.tres"), nullptr);
    EXPECT_EQ(a.GetHandleObjectInfo(), b.GetHandleObjectInfo());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.GetObjectName(), "forest.tres");
    EXPECT_EQ(mCache->GetCachedCount(), 1);
    EXPECT_EQ(a.GetHandleObjectInfo()->GetHandleCount(), 3);  // two handles and the cache
    EXPECT_FALSE(a.IsLoaded());
    EXPECT_EQ(Control().mLoads, 0);  // naming loads nothing
}

TEST_F(HandleTest, TheFirstAccessLoadsOnceAndStampsTheFrame)
{
    Handle<TestResource> h(String("a.tres"));
    GameClock::SetFrameNumberForTest(12);
    ASSERT_NE(h.GetObject(), nullptr);
    EXPECT_EQ(h->mValue, 7);
    EXPECT_EQ(h.GetObject(), h.GetObject());
    // GetObject and the arrow operator have reached the object four times by now, yet only the
    // first access loaded it.
    EXPECT_EQ(Control().mLoads, 1);
    EXPECT_EQ(Control().mAttached, 1);
    EXPECT_EQ(Control().mLastFileName, "a.tres");
    EXPECT_TRUE(h.IsLoaded());
    EXPECT_TRUE(h.HasNoPendingLoad());
    // The entry carries the frame in which it was accessed, here the 12 set before the load.
    EXPECT_EQ(h.GetHandleObjectInfo()->GetLastUsedFrame(), 12);
    EXPECT_TRUE(mCapture.Contains("Loaded: a.tres"));
}

TEST_F(HandleTest, AFailedLoadIsReportedOnceAndGivesNullAfterwards)
{
    const struct {
        TestResourceControl::Mode mode;
        const char* name;
    } cases[] = {{TestResourceControl::kFail, "broken.tres"}, {TestResourceControl::kHalfBuilt, "half.tres"}};
    // Both ways to fail must end alike: a load that gives nothing, and one that gives an object
    // which then has to be discarded.
    for (const auto& c : cases) {
        Control().mMode = c.mode;
        Control().mLoads = 0;
        Handle<TestResource> h(String{c.name});
        // The entry remembers the failure, so the second and third access return null without
        // another load or another console line.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(h.GetObject(), nullptr) << c.name;
        EXPECT_EQ(Control().mLoads, 1) << c.name;
        EXPECT_EQ(Control().mLive, 0) << "a half-built object is thrown away";
        EXPECT_TRUE(h.HasFailed());
        EXPECT_FALSE(h.IsLoaded());
        EXPECT_EQ(mCapture.Count(std::string("Failed to load: ") + c.name), 1u);
    }
}

TEST_F(HandleTest, LocksCallTheTypeOnlyWhenTheCountLeavesOrReachesZero)
{
    Handle<TestResource> h(String("locked.tres"));
    HandleObjectInfo* entry = h.GetHandleObjectInfo();
    entry->ModifyLockCount(1);  // no object yet: the type is not told
    entry->ModifyLockCount(-1);
    // Both counters only go up, so a sum of 0 means that neither call was made.
    EXPECT_EQ(Control().mLocks + Control().mUnlocks, 0);
    h.GetObject();
    const int steps[] = {2, -1, -1};  // 0 -> 2 -> 1 -> 0
    for (int step : steps)
        entry->ModifyLockCount(step);
    // The lock call came with the step from 0 to 2 and the unlock call with the step from 1 to 0.
    // The step from 2 to 1 told the type nothing.
    EXPECT_EQ(Control().mLocks, 1);
    EXPECT_EQ(Control().mUnlocks, 1);
    {
        // Holds the count at 1 until the end of the block, which makes Unload refuse and keeps the
        // object in place.
        HandleLock<TestResource> lock(h);
        EXPECT_EQ(entry->GetLockCount(), 1);
        EXPECT_FALSE(entry->Unload());
        EXPECT_NE(entry->GetObject(), nullptr);
    }
    EXPECT_EQ(entry->GetLockCount(), 0);
    EXPECT_EQ(Control().mLocks, 2);
    GameClock::SetFrameNumberForTest(30);
    EXPECT_TRUE(entry->Unload());
    // The age is the current frame less the frame of the last use, so with the clock at 30 the
    // object was last used in frame 0.
    EXPECT_TRUE(mCapture.Contains("Unloading: locked.tres (30 frames old.)"));
    EXPECT_EQ(Control().mLive, 0);
    // Unloading drops the object but keeps the entry and its name, so the handle stays usable.
    EXPECT_NE(h.GetObject(), nullptr);  // the next access loads it again
    EXPECT_EQ(Control().mLoads, 2);
}

TEST_F(HandleTest, ReloadFromAnotherFileKeepsTheEntrysName)
{
    Handle<TestResource> h(String("main.tres"));
    h.GetObject();
    EXPECT_EQ(h->mName, String()) << "a load under the entry's own name leaves the object's name alone";
    EXPECT_TRUE(h.Reload(String("override.tres")));
    // One live object means that the reload did not leave the earlier one behind.
    EXPECT_EQ(Control().mLive, 1);  // the old object went first
    EXPECT_EQ(Control().mLastFileName, "override.tres");
    // The object came from "override.tres", but it is given the name of its entry, so later
    // lookups and messages still speak of "main.tres".
    EXPECT_EQ(h->mName, "main.tres");
    EXPECT_EQ(mCapture.Count("Loaded: main.tres"), 2u);
}

// A script names an entry without holding a handle on it: the memory pass that a load runs
// first must not flush that very entry out of the cache, or the object it then loads has no owner.
TEST_F(HandleTest, ReloadingAnEntryOnlyTheCacheHoldsKeepsItCached)
{
    // The temporary pointer is gone at the end of this statement. The raw entry stays valid only
    // because the cache holds it.
    HandleObjectInfo* entry = mCache->FindOrAddCachedObject(String("solo.tres"), mTestType).Get();
    ASSERT_TRUE(entry->Load());
    // The single reference is the cache's own, which is the state in which a memory pass may flush
    // an entry.
    ASSERT_EQ(entry->GetHandleCount(), 1);
    ASSERT_TRUE(entry->Reload(String()));
    // Finding the same address shows that the entry was kept, not dropped and made again under its
    // name.
    EXPECT_EQ(mCache->FindCachedObject(String("solo.tres")).Get(), entry);
    EXPECT_TRUE(entry->HasFlag(HandleObjectInfo::eHeldByCache));
    EXPECT_NE(entry->GetObject(), nullptr);
    EXPECT_EQ(Control().mLive, 1);
    // The purge may destroy the entry, so the raw pointer is not used after this.
    mCache->PurgeAll();
    EXPECT_EQ(Control().mLive, 0) << "the cache still owns the reloaded object";
}

TEST_F(HandleTest, EqualityFollowsObjectsAndOrderFollowsNames)
{
    // One object under two differently named entries, so that equality by object and equality by
    // name give different answers.
    auto* shared = static_cast<TestResource*>(mTestType->New());
    Ptr<HandleObjectInfo> one = HandleObjectInfo::Create(String("one"), mTestType, shared);
    Ptr<HandleObjectInfo> two = HandleObjectInfo::Create(String("two"), mTestType, shared);
    HandleBase a(one), b(two), empty;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.IsLoaded());  // an entry outside the cache counts as loaded
    Handle<TestResource> ab(String("ab.tres")), abc(String("abc.tres"));
    EXPECT_TRUE(ab < abc);  // a proper prefix sorts first
    EXPECT_TRUE(empty < ab);
    EXPECT_TRUE(abc > String("ab"));
    // Neither entry has been loaded so far. Two entries without objects must not pass as equal.
    EXPECT_FALSE(ab == abc);
    // Both handles let go of their entries before the test deletes the shared object, which it
    // does once.
    a.Detach();
    b.Detach();
    mTestType->Delete(shared);
}

TEST_F(HandleTest, HandlesAreStoredAsTheirNames)
{
    restest::TempTree tree;
    FileSysBase fs;
    auto* folder = new DirectoryWin32(String("c:\\save\\"), String(tree.Host().c_str()));
    fs.AddDirectory(folder, false);
    fs.SetSpecialDirectory(FileSysBase::kSpecialGameData, folder);

    Handle<TestResource> typed(String("Stored.TRES"));
    // Created directly and not through the cache, so its name cannot be found there. The typed and
    // the untyped handle treat such an entry differently when they are stored.
    Ptr<HandleObjectInfo> loose = HandleObjectInfo::Create(String("loose.tres"), mTestType, nullptr);
    HandleBase untypedCached(typed), untypedLoose(loose);
    Handle<TestResource> typedLoose;
    typedLoose = loose;
    MetaClassDescription* baseType = GetMetaClassDescription<HandleBase>();
    MetaClassDescription* typedType = GetMetaClassDescription<Handle<TestResource>>();
    EXPECT_TRUE(typedType->mFlags & MetaFlag_Handle);
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\save\\handles.bin"), MetaStream::eMode_Write));
        // The four records are written in the order of names[0] to names[3] below.
        typedType->GetOperationSpecialization(eMetaOp_Serialize)(&typed, typedType, nullptr, &out);
        baseType->GetOperationSpecialization(eMetaOp_Serialize)(&untypedCached, baseType, nullptr, &out);
        baseType->GetOperationSpecialization(eMetaOp_Serialize)(&untypedLoose, baseType, nullptr, &out);
        typedType->GetOperationSpecialization(eMetaOp_Serialize)(&typedLoose, typedType, nullptr, &out);
        ASSERT_TRUE(out.Close());
    }
    MetaStream in;
    ASSERT_TRUE(in.Open(String("handles.bin"), MetaStream::eMode_Read));
    String names[4];
    // Reading the records back as bare strings shows that a stored handle is its name and nothing
    // more.
    for (String& name : names)
        ASSERT_TRUE(in.SerializeString(name));
    EXPECT_EQ(names[0], "stored.tres");
    EXPECT_EQ(names[1], "stored.tres");
    EXPECT_EQ(names[2], "");  // an entry the cache does not hold is not named
    // The typed handle writes the name whether or not the cache holds the entry, unlike the
    // untyped one above.
    EXPECT_EQ(names[3], "loose.tres");
    in.Close();

    // Reading: a name points the handle at its entry; an empty name leaves it as it was.
    MetaStream again;
    ASSERT_TRUE(again.Open(String("handles.bin"), MetaStream::eMode_Read));
    Handle<TestResource> readTyped;
    // keep starts on the typed entry and reads the third record, which is empty, so it must still
    // be there afterwards.
    HandleBase readBase, keep(typed);
    typedType->GetOperationSpecialization(eMetaOp_Serialize)(&readTyped, typedType, nullptr, &again);
    baseType->GetOperationSpecialization(eMetaOp_Serialize)(&readBase, baseType, nullptr, &again);
    baseType->GetOperationSpecialization(eMetaOp_Serialize)(&keep, baseType, nullptr, &again);
    EXPECT_EQ(readTyped.GetHandleObjectInfo(), typed.GetHandleObjectInfo());
    // An untyped handle has only the stored name to go by, so the type comes from the extension.
    EXPECT_EQ(readBase.GetHandleObjectInfo(), typed.GetHandleObjectInfo());
    EXPECT_EQ(keep.GetHandleObjectInfo(), typed.GetHandleObjectInfo());
    again.Close();

    String text;
    typedType->GetOperationSpecialization(eMetaOp_ToString)(&typed, typedType, nullptr, &text);
    EXPECT_EQ(text, "stored.tres");
    // Starts as false, so the true below has to come from the operation.
    HandleMeta::EquivalenceResult result{false, &readTyped};
    typedType->GetOperationSpecialization(eMetaOp_Equivalence)(&typed, typedType, nullptr, &result);
    EXPECT_TRUE(result.mbEqual);
    untypedLoose.Detach();
    typedLoose.Detach();
    delete folder;
}

} // namespace

namespace {

TEST_F(HandleTest, QuickSaveNeedsAFileTheChainCanFind)
{
    Handle<TestResource> h = Loaded("nowhere.tres");
    // The object is loaded, but saving needs a file in the directory chain to write to, and none
    // is mounted yet.
    EXPECT_FALSE(h.QuickSave());
    EXPECT_TRUE(mCapture.Contains("HandleObjectInfo::QuickSave: No file named \"nowhere.tres\" could be found!"));

    // The preference set hands its saving to the engine.
    restest::TempTree tree;
    // The file has capitals on disk while the entry's name is lower-cased, so the lookup has to
    // ignore case.
    tree.File("Prefs.TRES", "x");
    FileSysBase fs;
    auto* folder = new DirectoryWin32(String("c:\\prefs\\"), String(tree.Host().c_str()));
    fs.AddDirectory(folder, false);
    // Static, so the lambda below can count without capturing anything.
    static int sSaves;
    sSaves = 0;  // a repeated run starts counting again
    Handle<TestResource> prefs = Loaded("prefs.tres");
    // Marks this entry as the preference set, which sends its QuickSave to the SavePrefsFiles
    // joint.
    HandleObjectInfo::SetPrefsEntry(prefs.GetHandleObjectInfo());
    ScopedJoints<ResourcesJoints> joints;
    joints->SavePrefsFiles = [] { return ++sSaves > 0; };
    EXPECT_TRUE(prefs.QuickSave());
    EXPECT_EQ(sSaves, 1);
    EXPECT_TRUE(mCapture.Contains("Saved to \"c:\\prefs\\prefs.tres\"."));
    // The mark is shared by the whole process. Left in place it would reach into the tests that
    // run later.
    HandleObjectInfo::SetPrefsEntry(nullptr);
    delete folder;
}

TEST_F(HandleTest, LoadDependentResourcesLoadsWhatIsDueAndRefusesFailures)
{
    Handle<TestResource> h(String("deps.tres"));
    EXPECT_TRUE(h.LoadDependentResources());  // a type without the operation counts as done
    EXPECT_TRUE(h.IsLoaded());
    EXPECT_EQ(h.GetHandleObjectInfo()->GetLockCount(), 0);
    Control().mMode = TestResourceControl::kFail;
    Handle<TestResource> bad(String("bad.tres"));
    EXPECT_FALSE(bad.LoadDependentResources());
    // The second call finds the remembered failure and returns at once, which is why a single line
    // is expected.
    EXPECT_FALSE(bad.LoadDependentResources());
    EXPECT_EQ(mCapture.Count("Failed to load: bad.tres"), 1u);
    EXPECT_FALSE(HandleBase().LoadDependentResources());
}

} // namespace

namespace {

TEST_F(HandleTest, AResourceThatAsksForItselfWhileLoadingDoesNotLoadForever)
{
    // In this mode the type asks for the same resource from inside its own load and keeps the
    // answer in mpInnerObject.
    Control().mMode = TestResourceControl::kAsksForItself;
    Handle<TestResource> h(String("loop.tres"));
    EXPECT_NE(h.GetObject(), nullptr);
    EXPECT_EQ(Control().mpInnerObject, nullptr);  // the inner request got nothing
    // The inner request found the load under way and did not start a second one. The outer load
    // still finished with its object.
    EXPECT_EQ(Control().mLoads, 1);
    EXPECT_EQ(Control().mLive, 1);
}

} // namespace
