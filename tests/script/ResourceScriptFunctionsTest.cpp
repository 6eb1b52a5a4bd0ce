// The resource script functions over the real cache and a game folder on disk: loading, creating,
// saving, reverting, deleting and unloading by name, and what they refuse.

#include <gtest/gtest.h>

#include "PropertyScriptEnv.h"
#include "meta/MetaStream.h"
#include "meta/DirectoryWin32.h"
#include "joints/ScopedJoints.h"
#include "resources/ResourcesJoints.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

// A type whose New makes no object: there is nothing Create could write.
struct ScriptTestNoObject {
    int mValue = 0;
};

} // namespace

// A specialization has to stand in the namespace of its template, so it cannot go into the unnamed
// namespace with the type.
template <>
struct MetaType<ScriptTestNoObject> {
    static const char* TypeInfoName() { return "class ScriptTestNoObject"; }
    static const MetaClassOperations* GetObjectOperations()
    {
        // No operation is filled in, and so there is no New for Create to call.
        static const MetaClassOperations sOperations{};
        return &sOperations;
    }
    // The extension ties a file name to this type: nothing.noobject is the name that reaches it.
    static void InitMetaDescription(MetaClassDescription& d) { d.mpExt = "noobject"; }
};

namespace {

using scripttest::Lines;
namespace fs = std::filesystem;

// At namespace scope because the lambda that sets it, given to the SavePrefsFiles joint, captures
// nothing. SetUp clears it so that one test's answer does not reach the next.
bool gPrefsSaved = false;

class ResourceScripts : public scripttest::PropertyScriptEnv {
protected:
    void SetUp() override
    {
        PropertyScriptEnv::SetUp();
        // Asked for here so that the type's description exists before a test uses its extension.
        GetMetaClassDescription<ScriptTestNoObject>();
        // mkdtemp writes the real name over the X characters, so this must be an array of its own
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zarn-user-XXXXXX";
        mUserHost = mkdtemp(pattern);
        mUser = new DirectoryWin32(String("c:\\user\\"), String(mUserHost.c_str()));
        mFileSys.AddDirectory(mUser, false);
        // The folder becomes special directory 0 as well as a plain one; the Create tests expect
        // new files to arrive in it.
        mFileSys.SetSpecialDirectory(0, mUser);
        gPrefsSaved = false;
    }
    void TearDown() override
    {
        PropertyScriptEnv::TearDown();
        // Taken out of the file system before the delete, which would otherwise leave it with a
        // pointer to a dead directory.
        mFileSys.RemoveDirectoryA(mUser);
        delete mUser;
        std::error_code ec;
        // The form with an error code does not throw, so a folder that cannot be removed does not
        // break the teardown.
        fs::remove_all(mUserHost, ec);
    }

    // A stored set with one int key, written by the engine's writer into the game folder.
    void WriteSet(const char* name, const char* key, int value)
    {
        PropertySet set;
        set.SetKeyValue(Symbol(key), value);
        MetaStream out;
        ASSERT_TRUE(out.Open(String("c:\\game\\") + name, MetaStream::eMode_Write));
        ASSERT_NE(PropertySet::MetaOperation_Serialize(&set, GetMetaClassDescription<PropertySet>(), nullptr, &out), 0);
        ASSERT_TRUE(out.Close());
    }
    // True for a folder as well as for a file, which the tests with rooms and stuck.prop make use
    // of.
    bool GameFile(const std::string& name) const { return fs::exists(mHost + "/" + name); }
    bool UserFile(const std::string& name) const { return fs::exists(mUserHost + "/" + name); }
    HandleObjectInfo* Entry(const char* name)
    {
        Ptr<HandleObjectInfo> entry = mpCache->FindCachedObject(String(name));
        // Null means that the cache has no entry of this name. An entry whose object was unloaded
        // still comes back, with a null GetObject. The raw pointer holds no reference, so it is
        // good only while something else keeps the entry.
        return entry.Get() == HandleBase::sPlaceholder.GetHandleObjectInfo() ? nullptr : entry.Get();
    }

    std::string mUserHost;
    DirectoryWin32* mUser = nullptr;
    ScopedJoints<ResourcesJoints> mJoints;
};

TEST_F(ResourceScripts, LoadGivesTheSameTableAgainWithoutReadingTheFileAgain)
{
    WriteSet("door.prop", "Open", 1);
    ASSERT_EQ(Run("first = Load('door.prop')"), "");
    EXPECT_EQ(Eval("first.Open, ResourceGetName(first)"), "1,door.prop");
    // With the file gone, the loads below can only be answered from the cache.
    fs::remove(mHost + "/door.prop");
    // rawequal asks for the very same table, not an equal one. The name is found whatever its
    // case, and a table that already stands for a resource is handed back.
    EXPECT_EQ(Eval("rawequal(Load('DOOR.prop'), first), rawequal(Load(first), first)"), "true,true");
    EXPECT_EQ(mCapture.Count("Loaded: door.prop"), 1u);
    // A table that is no resource gives no value at all, while true gives a real nil: it stands
    // last in the list, where a missing value would not be filled in.
    EXPECT_EQ(Eval("select('#', Load({})), Load(nil), Load(true)"), "0,nil,nil");
}

TEST_F(ResourceScripts, LoadAndPreLoadReportWhatDoesNotLoad)
{
    const struct {
        const char* mpChunk;
        const char* mpLine;
    } cases[] = {
        {"r = Load('missing.prop')", "test:1: Failed to load \"missing.prop\""},
        {"r = PreLoad('missing2.prop')", "test:1: Failed to preload \"missing2.prop\""},
        {"r = Load('notype.unknownext')", "test:1: Failed to load \"notype.unknownext\""},
    };
    for (const auto& c : cases) {
        // Cleared for each case so that the count of one belongs to this chunk alone.
        mCapture.Clear();
        ASSERT_EQ(Run(c.mpChunk), "");
        EXPECT_EQ(Global("r"), "nil") << c.mpChunk;
        EXPECT_EQ(mCapture.Count(c.mpLine), 1u) << c.mpChunk;
    }
    WriteSet("found.prop", "Open", 1);
    EXPECT_EQ(Eval("PreLoad('found.prop').Open"), "1");
}

// What a game's run makes goes to the user-data folder, never into the game's own folders.
TEST_F(ResourceScripts, CreateWritesAnEmptySetIntoTheUserFolderOnce)
{
    EXPECT_EQ(Eval("Create('fresh.prop')"), "true");
    EXPECT_TRUE(UserFile("fresh.prop"));
    EXPECT_FALSE(GameFile("fresh.prop"));
    EXPECT_EQ(LinesOn("FileSystem"), Lines{"Created: \"" + mUserHost + "/fresh.prop\""});
    EXPECT_EQ(Eval("PropertyNumKeys('fresh.prop')"), "0");
    mCapture.Clear();
    // The name is taken now, so the second call makes nothing and says why.
    EXPECT_EQ(Eval("Create('fresh.prop')"), "false");
    EXPECT_EQ(LinesOn("ScriptError"), Lines{"File \"fresh.prop\" already exists!"});
}

TEST_F(ResourceScripts, CreatePlacesFilesInTheUserFolderByItsFolderPart)
{
    EXPECT_EQ(Eval("Create('mine.prop', true)"), "true");
    EXPECT_TRUE(UserFile("mine.prop"));
    EXPECT_FALSE(GameFile("mine.prop"));
    // The folders rooms and hall do not exist yet; Create has to make both.
    EXPECT_EQ(Eval("Create('rooms/hall/deep.prop')"), "true");
    EXPECT_TRUE(UserFile("rooms/hall/deep.prop"));
    // Lua sees a single backslash here, and it separates folders just as a slash does.
    EXPECT_EQ(Eval("Create('saves\\\\slot.prop', true, false)"), "true");
    EXPECT_TRUE(UserFile("saves/slot.prop"));
    // Four arguments: neither flag is read.
    EXPECT_EQ(Eval("Create('four.prop', true, true, 1)"), "true");
    // With three arguments a true in third place would have kept the set off the disk, so the file
    // shows that the flag was passed over.
    EXPECT_TRUE(UserFile("four.prop"));
    for (const char* name : {"rooms", "four.prop", "deep.prop"})
        EXPECT_FALSE(GameFile(name)) << name;
}

TEST_F(ResourceScripts, CreateForTheCacheOnlyTouchesNoDisk)
{
    EXPECT_EQ(Eval("Create('temp/held.prop', false, true)"), "true");
    EXPECT_FALSE(GameFile("held.prop"));
    EXPECT_FALSE(GameFile("temp/held.prop"));
    // The entry goes by held.prop: the folder part temp/ is not in the cache name.
    HandleObjectInfo* entry = Entry("held.prop");
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->GetObject(), nullptr);
    EXPECT_EQ(Eval("ResourceExists('held.prop'), PropertyNumKeys('held.prop')"), "true,0");
    // The cache has the name already: a second object would have no owner.
    mCapture.Clear();
    EXPECT_EQ(Eval("Create('held.prop', false, true)"), "false");
    EXPECT_EQ(LinesOn("ScriptError"), Lines{"File \"held.prop\" already exists!"});
    // The same entry as before, so the refused call did not replace it.
    EXPECT_EQ(Entry("held.prop"), entry);
}

TEST_F(ResourceScripts, CreateRefusesNamesOutsideTheGameFoldersAndTypesItCannotMake)
{
    // The ways out tried here are a step up, a drive, a root slash, a path that goes down one
    // folder and up two, and a leading backslash.
    for (const char* name : {"../escape.prop", "c:\\\\escape.prop", "/tmp/escape.prop", "rooms/../../escape.prop",
                             "\\\\escape.prop"}) {
        mCapture.Clear();
        EXPECT_EQ(Eval(std::string("Create('") + name + "')"), "false") << name;
        const Lines errors = LinesOn("ScriptError");
        // ASSERT, because the next line reads the first element.
        ASSERT_EQ(errors.size(), 1u) << name;
        EXPECT_NE(errors[0].find("Create: Refused the file name"), std::string::npos) << errors[0];
    }
    EXPECT_FALSE(fs::exists(fs::path(mHost).parent_path() / "escape.prop"));
    mCapture.Clear();
    for (const char* name : {"thing.unknownext", "nothing.noobject", "noextension", ""})
        EXPECT_EQ(Eval(std::string("Create('") + name + "')"), "false") << name;
    // A name with no usable type is turned down without a script error, unlike a name that leaves
    // the folders.
    EXPECT_EQ(LinesOn("ScriptError"), Lines{});
    EXPECT_FALSE(GameFile("nothing.noobject"));
}

TEST_F(ResourceScripts, SaveAndRevertWorkOnTheResourcesFile)
{
    WriteSet("door.prop", "Open", 1);
    Run("door = Load('door.prop')");
    Run("PropertySet(door, 'Open', 2)");
    EXPECT_EQ(Eval("Save(door)"), "true");
    Run("PropertySet(door, 'Open', 3)");
    // The 3 was never saved, so the revert brings back the 2 that Save wrote.
    EXPECT_EQ(Eval("Revert('door.prop'), door.Open"), "true,2");
    WriteSet("other.prop", "Open", 7);
    // The second argument names another file to read from; its value lands in the object that door
    // already stands for.
    EXPECT_EQ(Eval("Revert(door, 'other.prop'), door.Open"), "true,7");
    EXPECT_EQ(Eval("Save('nothing.unknownext'), Revert({}), Save()"), "false,false,false");
}

// A revert that cannot read its file keeps the loaded object, changes included: the resource stays
// as it was instead of losing every key.
TEST_F(ResourceScripts, ARevertThatFailsLeavesTheResourceAsItWas)
{
    WriteSet("door.prop", "Open", 1);
    WriteFile("broken.prop", "not a property set at all");
    // The file holds 1 and the object 2. After a failed revert, 2 is the only value that shows an
    // untouched object: 1 would mean a reload, nil a lost key.
    Run("door = Load('door.prop') PropertySet(door, 'Open', 2)");
    for (const char* revert : {"Revert(door, 'no_such.prop')", "Revert(door, 'broken.prop')"}) {
        EXPECT_EQ(Eval(std::string(revert) + ", door.Open"), "false,2") << revert;
    }
    fs::remove(mHost + "/door.prop");
    EXPECT_EQ(Eval("Revert(door), door.Open"), "false,2");
    // A value not used before, so the 5 can only come from this file. It also shows that the
    // earlier failures do not block a later revert.
    WriteSet("door.prop", "Open", 5);
    EXPECT_EQ(Eval("Revert(door), door.Open"), "true,5");
}

TEST_F(ResourceScripts, UnloadAndUnloadAllLetLoadedResourcesGo)
{
    WriteSet("a.prop", "Key", 1);
    WriteSet("b.prop", "Key", 2);
    Run("a = Load('a.prop') b = Load('b.prop')");
    Run("ResourceSetNonPurgable(b, true)");
    EXPECT_TRUE(Entry("b.prop")->HasFlag(HandleObjectInfo::eNonPurgable));
    Run("Unload('a.prop') Unload(b)");
    // Unload lets the object go but keeps the entry; UnloadAll below removes the entry too.
    EXPECT_EQ(Entry("a.prop")->GetObject(), nullptr);
    // The non-purgable flag holds b.prop against the same Unload, by table here and not by name.
    EXPECT_NE(Entry("b.prop")->GetObject(), nullptr);
    // The flag has to come off before UnloadAll if the entry is to be gone afterwards.
    Run("ResourceSetNonPurgable('b.prop', false)");
    Run("UnloadAll()");
    EXPECT_EQ(Entry("b.prop"), nullptr);
}

TEST_F(ResourceScripts, ExistsAsksTheCacheNotTheDisk)
{
    WriteSet("disk.prop", "Key", 1);
    // The file is on disk, but nothing has loaded it yet.
    EXPECT_EQ(Eval("ResourceExists('disk.prop')"), "false");
    Run("t = Load('disk.prop')");
    EXPECT_EQ(Eval("ResourceExists('disk.prop'), ResourceExists(t), ResourceExists({}), ResourceExists(5), "
                   "ResourceExists()"),
              "true,true,false,false,false");
}

TEST_F(ResourceScripts, DeleteTakesTheResourceOutOfTheCacheAndDeletesItsFile)
{
    WriteSet("gone.prop", "Key", 1);
    Run("t = Load('gone.prop')");
    EXPECT_EQ(Eval("ResourceDelete(t, true)"), "true");
    EXPECT_FALSE(GameFile("gone.prop"));
    EXPECT_FALSE(mpCache->IsCached(String("gone.prop")));
    // The table of a deleted resource stands for nothing.
    EXPECT_EQ(Eval("ResourceGetName(t), ResourceExists('gone.prop')"), "nil,false");
    // Known to the cache only: nothing to delete on disk.
    Run("Create('held.prop', false, true)");
    // Success although there is no file: taking the entry out of the cache is enough.
    EXPECT_EQ(Eval("ResourceDelete('held.prop')"), "true");
    EXPECT_EQ(Eval("ResourceDelete({}), ResourceDelete('nothing.unknownext')"), "false,false");
}

// The file is there and cannot be deleted (a folder of the name): that is a failure.
TEST_F(ResourceScripts, DeleteReportsAFileThatStays)
{
    fs::create_directory(mHost + "/stuck.prop");
    EXPECT_EQ(Eval("ResourceDelete('stuck.prop')"), "false");
    // The folder is still there, which matches the false above.
    EXPECT_TRUE(GameFile("stuck.prop"));
}

TEST_F(ResourceScripts, DeleteRefusesNamesOutsideTheGameFolders)
{
    const fs::path outside = fs::path(mHost).parent_path() / "zarn-outside.prop";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // delete is tried.
    std::ofstream(outside) << "x";
    mCapture.Clear();
    EXPECT_EQ(Eval("ResourceDelete('../zarn-outside.prop')"), "false");
    EXPECT_TRUE(fs::exists(outside));
    // The refusal comes without leaving an entry for the name in the cache.
    EXPECT_FALSE(mpCache->IsCached(String("../zarn-outside.prop")));
    ASSERT_EQ(LinesOn("ScriptError").size(), 1u);
    fs::remove(outside);
}

TEST_F(ResourceScripts, HooksAndSmallFunctionsAnswerAsGamesExpect)
{
    // The arguments come straight back as results, while the two functions on the next line return
    // none.
    EXPECT_EQ(Eval("ResourcePurgeUnreferencedObjects(1, 2)"), "1,2");
    EXPECT_EQ(Eval("select('#', ResourcePurge('a', true)), select('#', ResourcePurgeToCeiling(9))"), "0,0");
    // Both answers are empty strings and not nil, hence the lone comma.
    EXPECT_EQ(Eval("ResourceGetName({}), ResourceGetName('name.prop')"), ",");
    Run("ResourceSetLoadingCall('ShowLoading()')");
    EXPECT_EQ(ObjCacheMgr::GetLoadingCall(), "ShowLoading()");
    // The loading call is static and would outlast this test.
    ObjCacheMgr::ClearLoadingCall();

    // No joint is set yet, so nobody can save and the answer is false; with one set, its own
    // result is passed on.
    EXPECT_EQ(Eval("SavePrefs()"), "false");
    mJoints->SavePrefsFiles = [] {
        gPrefsSaved = true;
        return true;
    };
    EXPECT_EQ(Eval("SavePrefs()"), "true");
    EXPECT_TRUE(gPrefsSaved);
}

} // namespace
