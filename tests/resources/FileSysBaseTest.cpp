/*
 * Checks how a file system object finds, opens, writes and refuses files over a chain of mounted
 * folders, each known by a drive-style path and a folder on the host. A bare name is searched
 * along the chain, sub-folders included, and the folder that yields the file becomes the current
 * one. Written files go to the folder they name, or to the game data folder when that one is not
 * known. The fixture mounts two folders over a temporary tree and owns them, so it has to delete
 * them while the file system still exists. Names that climb out of the mounted folders must give
 * nothing.
 */
#include "ResourceTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/DirectoryWin32.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Reads from the current position but sizes the result by the whole file, so it needs a file that
// was just opened.
std::string ReadAllOf(FileInterface* file)
{
    std::string out(size_t(file->GetSize()), '\0');
    file->Read(out.data(), int(out.size()));
    return out;
}

// A chain of two mounted folders that both hold "shared.prop", with a file outside them.
class FileSysTest : public ::testing::Test {
protected:
    // The host names differ in case from those the tests ask for, so lookups have to ignore case.
    // "Shared.prop" exists three times with different content, which shows the copy that was
    // opened.
    void SetUp() override
    {
        mTree.File("Pack/Shared.Prop", "pack");
        mTree.File("Pack/Default/Only.prop", "only");
        mTree.File("Pack/Default/Shared.prop", "default");
        mTree.File("Pack/Default/Scripts/Start.lua", "start");
        mTree.File("User/SHARED.PROP", "user");
        mTree.File("User/Notes.txt", "notes");
        mTree.File("secret.txt", "outside");
        mPack = new DirectoryWin32(String("c:\\game\\pack\\"), String(mTree.Host("Pack").c_str()), true);
        mUser = new DirectoryWin32(String("c:\\user\\save\\"), String(mTree.Host("User").c_str()), true);
        // False links at the tail, so the pack is searched before the user folder; true would link
        // at the head.
        mFs.AddDirectory(mPack, false);
        mFs.AddDirectory(mUser, false);
    }
    // Adding a folder does not hand over ownership. A folder takes itself off the chain when it is
    // destroyed, and this runs before the members go, so mFs is still there to be unlinked from.
    void TearDown() override
    {
        delete mPack;
        delete mUser;
    }

    // Declared first, so it is built before the tree and the file system and destroyed after them.
    ConsoleCapture mQuiet;
    restest::TempTree mTree;
    FileSysBase mFs;
    DirectoryWin32* mPack = nullptr;
    DirectoryWin32* mUser = nullptr;
};

TEST_F(FileSysTest, TheDirectoryNearerTheHeadWinsAndBecomesCurrent)
{
    FileInterface* file = mFs.OpenFile(String("SHARED.prop"), FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAllOf(file), "pack");
    EXPECT_EQ(mFs.GetCurrentDirectory(), mPack);
    EXPECT_TRUE(mFs.CloseFile(file));

    // The folder has to be taken out first, because adding one that is already linked is ignored
    // and would leave it at the tail.
    mFs.RemoveDirectoryA(mUser);
    mFs.AddDirectory(mUser, true);
    file = mFs.OpenFile(String("shared.prop"), FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAllOf(file), "user");
    EXPECT_EQ(mFs.GetCurrentDirectoryPath(), "c:\\user\\save\\");
    mFs.CloseFile(file);

    // Found in a sub-folder of the first tree.
    file = mFs.OpenFile(String("only.prop"), FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(mFs.GetCurrentDirectoryPath(), "c:\\game\\pack\\default\\");
    mFs.CloseFile(file);
    // Cleared so that ENOENT can only come from the open below.
    errno = 0;
    EXPECT_EQ(mFs.OpenFile(String("missing.prop"), FileInterface::kModeRead), nullptr);
    EXPECT_EQ(errno, ENOENT);  // as a failed open of a missing file reads to C run-time callers
}

TEST_F(FileSysTest, ANameWithAFolderPartIsReadFromThatFolder)
{
    // Outside the pack, reached through a link inside it.
    std::filesystem::create_directory_symlink(mTree.Host(), mTree.Host("Pack/Default/Out"));
    // Case and the kind of slash make no difference, and the current path names the folder that
    // held the file. The refused rows are a folder that does not exist, a climb by dots to
    // secret.txt, and the link made above, which has no dots in its name but leads out of the
    // pack.
    const struct {
        const char* name;
        const char* content;  // null: not opened
        const char* current;
    } cases[] = {
        {"default\\shared.prop", "default", "c:\\game\\pack\\default\\"},
        {"DEFAULT/Shared.PROP", "default", "c:\\game\\pack\\default\\"},
        {"default\\scripts\\start.lua", "start", "c:\\game\\pack\\default\\scripts\\"},
        {"Default/Scripts/START.LUA", "start", "c:\\game\\pack\\default\\scripts\\"},
        {"shared.prop", "pack", "c:\\game\\pack\\"},
        {"scripts\\start.lua", "start", "c:\\game\\pack\\default\\scripts\\"},  // below a sub-folder, as bare names
        {"other\\start.lua", nullptr, nullptr},
        {"default\\scripts\\..\\..\\..\\secret.txt", nullptr, nullptr},
        {"default/out/secret.txt", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        FileInterface* file = mFs.OpenFile(String(c.name), FileInterface::kModeRead);
        if (c.content == nullptr) {
            EXPECT_EQ(file, nullptr) << c.name;
            // When the expectation holds this closes a null file, so CloseFile has to accept null;
            // if a name was opened after all, the file is still closed.
            mFs.CloseFile(file);
            continue;
        }
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(ReadAllOf(file), c.content) << c.name;
        EXPECT_EQ(mFs.GetCurrentDirectoryPath(), c.current) << c.name;
        EXPECT_TRUE(mFs.CloseFile(file)) << c.name;
    }
    EXPECT_EQ(mTree.Read("secret.txt"), "outside");
}

TEST_F(FileSysTest, WrittenFilesLandInTheNamedFolderElseTheGameDataFolder)
{
    // The user folder takes the files whose own folder is not mounted. "c:\\elsewhere\\lost.txt"
    // and the name with dots keep only their last part there, while a path into the pack is
    // followed, whatever its case.
    mFs.SetSpecialDirectory(FileSysBase::kSpecialGameData, mUser);
    const struct {
        const char* name;
        const char* hostFile;
    } cases[] = {
        {"new.txt", "User/new.txt"},
        {"c:\\game\\pack\\default\\made.txt", "Pack/Default/made.txt"},
        {"C:\\GAME\\PACK\\Upper.txt", "Pack/Upper.txt"},
        {"c:\\elsewhere\\lost.txt", "User/lost.txt"},
        {"..\\..\\escape.txt", "User/escape.txt"},
    };
    for (const auto& c : cases) {
        FileInterface* file = mFs.OpenFile(String(c.name), FileInterface::kModeWrite);
        ASSERT_NE(file, nullptr) << c.name;
        file->Write("x", 1);
        mFs.CloseFile(file);
        EXPECT_EQ(mTree.Read(c.hostFile), "x") << c.name;
    }
    EXPECT_FALSE(mTree.Exists("escape.txt"));
    // The file just written into a sub-folder is found by its bare name, without mounting anything
    // again.
    EXPECT_TRUE(mFs.ExistFile(String("made.txt")));
}

TEST_F(FileSysTest, NamesThatLeaveTheMountedFoldersAreRefusedWithALine)
{
    ConsoleCapture capture;
    // Four ways out: dots at the start, dots after a real folder, an absolute host path, and dots
    // behind a drive.
    const char* names[] = {"..\\secret.txt", "default\\..\\..\\secret.txt", "/etc/passwd", "c:\\..\\secret.txt"};
    for (const char* name : names) {
        capture.Clear();
        EXPECT_FALSE(mFs.ExistFile(String(name))) << name;
        EXPECT_EQ(mFs.OpenFile(String(name), FileInterface::kModeRead), nullptr) << name;
        EXPECT_TRUE(capture.Contains("Refused the file name")) << name;
    }
    EXPECT_EQ(mTree.Read("secret.txt"), "outside");
    // Deleting goes through the same refusal, so the file outside stays.
    EXPECT_FALSE(mFs.DeleteFile(String("..\\secret.txt")));
    EXPECT_TRUE(mTree.Exists("secret.txt"));
}

TEST_F(FileSysTest, CanLocateFileCompletesBareNamesOnly)
{
    // A name with a folder part counts as located without being looked up: nothing is mounted at
    // x:. A bare name is searched for and replaced by its full path, and a failed search leaves
    // the text as it was.
    const struct {
        const char* name;
        bool located;
        const char* after;
    } cases[] = {
        {"x:\\name", true, "x:\\name"},
        {"folder\\name", true, "folder\\name"},
        {"only.prop", true, "c:\\game\\pack\\default\\only.prop"},
        {"Notes.txt", true, "c:\\user\\save\\Notes.txt"},
        {"notes.txt;comment", false, "notes.txt;comment"},  // the whole text is searched
        {"", false, ""},
        {"..", false, ".."},
    };
    for (const auto& c : cases) {
        // A new string for each row, as the call rewrites its argument.
        String name(c.name);
        EXPECT_EQ(mFs.CanLocateFile(name), c.located) << c.name;
        EXPECT_EQ(name, c.after) << c.name;
    }
}

TEST_F(FileSysTest, SpecialAndCurrentDirectories)
{
    ConsoleCapture capture;
    // A special directory that was never set has an empty path and cannot be selected.
    EXPECT_EQ(mFs.GetSpecialDirectoryPath(FileSysBase::kSpecialProject), "");
    EXPECT_FALSE(mFs.SelectSpecialDirectory(FileSysBase::kSpecialProject));
    mFs.SetSpecialDirectory(FileSysBase::kSpecialUser, mUser);
    // The folder as the host names it, which a shell finds.
    EXPECT_TRUE(capture.Contains("User directory is: " + mTree.Host("User") + "/"));
    EXPECT_TRUE(mFs.SelectSpecialDirectory(FileSysBase::kSpecialUser));
    EXPECT_EQ(mFs.GetCurrentDirectory(), mUser);
    EXPECT_EQ(mFs.FindFirstFile(String("*.txt")), "Notes.txt");
    // The name is resolved over the mounted folders, not below the current one: the user folder is
    // current, yet the pack's sub-folder is chosen.
    EXPECT_TRUE(mFs.SetWorkingDirectory(String("default")));
    EXPECT_EQ(mFs.GetCurrentDirectoryPath(), "c:\\game\\pack\\default\\");
    EXPECT_FALSE(mFs.SetWorkingDirectory(String("c:\\nowhere\\")));
    mFs.SetSpecialDirectory(FileSysBase::kSpecialUser, nullptr);
    mFs.ClearSpecialDirectories();
    EXPECT_EQ(mFs.GetCurrentDirectory(), nullptr);
}

TEST_F(FileSysTest, ADestroyedCurrentDirectoryHandsOverToTheGameDataFolder)
{
    ConsoleCapture capture;
    auto* extra = new DirectoryWin32(String("c:\\extra\\"), String(mTree.Host("User").c_str()));
    // The folder is not linked yet, so removing it must print nothing.
    mFs.RemoveDirectoryA(extra);
    EXPECT_FALSE(capture.Contains("Removing"));
    mFs.AddDirectory(extra, true);
    mFs.AddDirectory(extra, true);  // a second link is ignored
    EXPECT_EQ(mFs.GetDirectoryCount(), 3);
    mFs.SetSpecialDirectory(FileSysBase::kSpecialGameData, mPack);
    // The folder now has three roles: a link in the chain, a special directory and the current
    // one. Deleting it has to clear them all, or the file system would keep a pointer to a
    // destroyed object.
    mFs.SetSpecialDirectory(FileSysBase::kSpecialTool, extra);
    ASSERT_TRUE(mFs.SetCurrentDirectory(extra));
    delete extra;
    EXPECT_TRUE(capture.Contains("FileSysBase::RemoveDirectoryA: Removing -: " + mTree.Host("User") +
                                 "/ from the search path (nothing on disk is removed)"));
    EXPECT_EQ(mFs.GetDirectoryCount(), 2);
    // The game data folder was set to the pack above, so the pack takes over as current.
    EXPECT_EQ(mFs.GetCurrentDirectory(), mPack);
    EXPECT_EQ(mFs.GetSpecialDirectory(FileSysBase::kSpecialTool), nullptr);
}

TEST_F(FileSysTest, CreateDirectoryPathMakesTheMissingFoldersBelowAKnownOne)
{
    FileSys_Directory* made = mFs.CreateDirectoryPath(String("c:\\user\\save\\Slots\\One\\"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPath(), "c:\\user\\save\\slots\\one\\");
    EXPECT_TRUE(std::filesystem::is_directory(mTree.Host("User/Slots/One")));
    // Asking again in another case gives back the same object instead of a second folder.
    EXPECT_EQ(mFs.CreateDirectoryPath(String("c:\\user\\save\\slots\\one\\")), made);
    // Without a known folder to start from nothing is made, and a known start does not help a path
    // that climbs out again.
    EXPECT_EQ(mFs.CreateDirectoryPath(String("q:\\unknown\\folder\\")), nullptr);
    EXPECT_EQ(mFs.CreateDirectoryPath(String("c:\\user\\save\\..\\..\\up\\")), nullptr);
    EXPECT_FALSE(mTree.Exists("up"));
}

TEST_F(FileSysTest, RoutedRequestsAndListings)
{
    // The append mode is turned down here even though the file exists; "rb" opens it.
    EXPECT_EQ(mFs.OpenByMode(String("notes.txt"), "a"), nullptr);
    FileInterface* file = mFs.OpenByMode(String("notes.txt"), "rb");
    ASSERT_NE(file, nullptr);
    // Takes the pointer by reference and sets it to null, so the caller keeps no released file.
    mFs.ReleaseFile(file);
    EXPECT_EQ(file, nullptr);
    EXPECT_TRUE(mFs.CopyFile(String("notes.txt"), String("notes2.txt")));
    EXPECT_EQ(mTree.Read("User/notes2.txt"), "notes");
    EXPECT_EQ(mFs.GetFileAccess(String("missing.txt")), 0);
    EXPECT_FALSE(mFs.RequestFileData(String("notes.txt"), 0));
    Set<String> names;
    mFs.GetFileNames(names, String("*.prop"));
    // Three folders hold a shared.prop in different spellings, but the listing names it once.
    EXPECT_EQ(names, (Set<String>{String("only.prop"), String("shared.prop")}));
    EXPECT_TRUE(mFs.DeleteFile(String("notes2.txt")));
    EXPECT_FALSE(mFs.ExistFile(String("notes2.txt")));
    EXPECT_FALSE(mFs.IsMediaError());
}

} // namespace
