/*
 * Checks a DirectoryWin32 that mounts a real scratch folder under the engine path c:\game\pack\.
 * SetUp builds a new tree and mount for every test, so tests may change the files freely. Most
 * checks set the engine's side, with lower-cased backslash paths, against the mixed-case files on
 * the host. Sub-folders are found by a scan, so the test that plants linked folders mounts the
 * tree a second time. The current folder belongs to a thread and is visible through FileSysBase,
 * while the process's working folder must not move.
 */
#include "ResourceTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "os/ProcessPaths.h"
#include "meta/DirectoryWin32.h"
#include "os/OsError.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Sizes the result from GetSize and fills it with a single Read, so the file must be newly opened.
// A short read would leave zero bytes at the end and fail the caller's comparison. The caller
// still has to close the file.
std::string ReadAll(FileInterface* file)
{
    std::string out(size_t(file->GetSize()), '\0');
    file->Read(out.data(), int(out.size()));
    return out;
}

// c:\game\pack\ over a mixed-case tree with nested folders.
class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Files that share a name hold different text, so the contents tell which one was opened:
        // file.txt is "top" in Pack and "deep" in Sub. secret.txt lies beside Pack and must stay
        // out of reach. The last constructor argument asks for the scan at once.
        mTree.File("Pack/Shared.PROP", "pack");
        mTree.File("Pack/file.txt", "top");
        mTree.File("Pack/Sub/file.txt", "deep");
        mTree.File("Pack/Default/A.Prop", "default");
        mTree.File("Pack/Default/Shared.prop", "default-shared");
        mTree.File("Pack/Default/Textures/Wall.D3DTX", "wall");
        mTree.File("secret.txt", "outside");
        mDir = std::make_unique<DirectoryWin32>(String("C:\\Game\\Pack\\"), String(mTree.Host("Pack").c_str()), true);
    }

    ConsoleCapture mQuiet;
    restest::TempTree mTree;
    FileSysBase mFileSys;
    // Declared last so that it is destroyed first, before mFileSys and the tree on disk.
    std::unique_ptr<DirectoryWin32> mDir;
};

TEST_F(DirectoryTest, ScanBuildsTheTreeWithLowerCasedPathsInOrder)
{
    EXPECT_EQ(mDir->GetPath(), "c:\\game\\pack\\");
    Set<String> paths;
    // Lists direct children alone: Default\Textures is in the tree but not in this set.
    mDir->GetSubDirectoryPaths(paths);
    EXPECT_EQ(paths, (Set<String>{String("c:\\game\\pack\\default\\"), String("c:\\game\\pack\\sub\\")}));
    ASSERT_EQ(mDir->GetSubDirectories().size(), 2u);
    EXPECT_EQ(mDir->GetSubDirectories()[0]->GetPath(), "c:\\game\\pack\\default\\");
}

TEST_F(DirectoryTest, FindDirectoryMatchesPathsAndFolderNamesWithoutCase)
{
    // A query is either a bare folder name, matched at any depth and including the mounted folder
    // itself, or a full path, which has to match as a whole down to its closing backslash.
    const struct {
        const char* query;
        const char* expected;  // null: none
    } cases[] = {
        {"pack", "c:\\game\\pack\\"},
        {"C:\\Game\\Pack\\", "c:\\game\\pack\\"},
        {"c:\\game\\pack", nullptr},  // a path needs its closing backslash
        {"DEFAULT", "c:\\game\\pack\\default\\"},
        {"c:\\game\\pack\\default\\textures\\", "c:\\game\\pack\\default\\textures\\"},
        {"", nullptr},
        {"nowhere", nullptr},
    };
    for (const auto& c : cases) {
        FileSys_Directory* found = mDir->FindDirectory(String(c.query));
        if (c.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << c.query;
        } else {
            ASSERT_NE(found, nullptr) << c.query;
            EXPECT_EQ(found->GetPath(), c.expected) << c.query;
        }
    }
}

TEST_F(DirectoryTest, NamesAreFoundInAnyCaseAndNeverOutsideTheFolder)
{
    // Names are relative to the folder and may step down into a sub-folder, but sub-folders are
    // not searched. Climbing out is refused even after first going in, and so is a full engine
    // path, although shared.prop does exist there.
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        {"shared.prop", true},
        {"SHARED.prop", true},
        {"sub\\FILE.TXT", true},
        {"a.prop", false},  // only in a sub-folder
        {"..\\secret.txt", false},
        {"sub\\..\\..\\secret.txt", false},
        {"/etc/passwd", false},
        {"c:\\game\\pack\\shared.prop", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mDir->HasFile(String(c.name)), c.found) << c.name;
}

TEST_F(DirectoryTest, OpenFileUsesOnlyTheNameAfterTheLastSeparator)
{
    // The folder part is dropped rather than followed, so this opens Pack's own file.txt and reads
    // "top", not Sub's "deep". HasFile, by contrast, does follow it.
    FileInterface* file = mDir->OpenFile(String("sub\\file.txt"), FileInterface::kModeRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(file), "top");
    EXPECT_EQ(file->GetName(), "c:\\game\\pack\\file.txt");
    EXPECT_EQ(file->GetDirectory(), mDir.get());
    EXPECT_TRUE(mDir->CloseAndDeleteFile(file));
    EXPECT_EQ(mDir->OpenFile(String(".."), FileInterface::kModeWrite), nullptr);
    mDir->SetUnavailable(true);
    EXPECT_EQ(mDir->OpenFile(String("file.txt"), FileInterface::kModeRead), nullptr);
}

TEST_F(DirectoryTest, CompleteNameTakesTheHoldingFolderAndMakesItCurrent)
{
    std::string before;
    os::GetCurrentFolder(before);
    String name("A.PROP");
    // The search covers the whole tree and puts the holder's path before the name, whose case is
    // kept. It also changes this thread's current folder, which mFileSys sees although mDir was
    // not added to it here. A name that is not found is left unchanged.
    ASSERT_TRUE(mDir->CompleteName(name));
    EXPECT_EQ(name, "c:\\game\\pack\\default\\A.PROP");
    FileSys_Directory* holder = mDir->FindDirectory(String("default"));
    EXPECT_EQ(mFileSys.GetCurrentDirectory(), holder);
    // Current for this thread only: the process's working folder stays where it was.
    std::string cwd;
    os::GetCurrentFolder(cwd);
    EXPECT_EQ(cwd, before);
    String missing("none.prop");
    EXPECT_FALSE(mDir->CompleteName(missing));
    EXPECT_EQ(missing, "none.prop");
}

TEST_F(DirectoryTest, FileNameListsPreferTheFirstDirectoryOfTheTree)
{
    Map<String, String> withPath;
    // shared.prop exists in Pack and in Default, and the entry from Pack, which is visited first,
    // wins. Keys are lower-cased, so Shared.PROP and Shared.prop count as one name.
    mDir->GetFileNamesWithPath(withPath, String("*.prop"));
    EXPECT_EQ(withPath.size(), 2u);
    EXPECT_EQ(withPath[String("shared.prop")], "c:\\game\\pack\\shared.prop");
    EXPECT_EQ(withPath[String("a.prop")], "c:\\game\\pack\\default\\a.prop");
    Set<String> names;
    mDir->GetFileNames(names, String("*.*"));
    EXPECT_EQ(names, (Set<String>{String("a.prop"), String("file.txt"), String("shared.prop"), String("wall.d3dtx")}));
}

TEST_F(DirectoryTest, SearchesListFilesAndFoldersSeparately)
{
    EXPECT_EQ(mDir->FindFirstFile(String("*.txt")), "file.txt");
    EXPECT_EQ(mDir->FindNextFile(String("*.txt")), "");
    // The mounted part of the path is lower-cased, but the found folder keeps its spelling on
    // disk.
    EXPECT_EQ(mDir->FindFirstPath(String("*.*")), "c:\\game\\pack\\Default\\");
    EXPECT_EQ(mDir->FindNextPath(String("*.*")), "c:\\game\\pack\\Sub\\");
    EXPECT_EQ(mDir->FindNextPath(String("*.*")), "");
    // A mask with a folder part stays inside the folder.
    EXPECT_EQ(mDir->FindFirstFile(String("c:\\game\\pack\\default\\*.prop")), "A.Prop");
    EXPECT_EQ(mDir->FindFirstFile(String("..\\*.txt")), "");
}

TEST_F(DirectoryTest, KindsAndUnavailabilityReachTheWholeTree)
{
    // Pairs of flags and the kind they give. 0x6 holds the bits 2 and 4 and yields 2, so bit 2
    // wins over bit 4. Flags with no kind bit, such as 0 and 0x8, yield 1.
    const struct {
        uint32_t flags;
        int kind;
    } kinds[] = {{0x6, 2}, {0x4, 4}, {0x40, 0x40}, {0, 1}, {0x8, 1}};
    for (const auto& k : kinds) {
        DirectoryWin32 d(String("c:\\k\\"), String(mTree.Host().c_str()));
        d.SetFlags(k.flags);
        EXPECT_EQ(d.GetKind(), k.kind) << k.flags;
        EXPECT_FALSE(d.IsUnavailable());
    }
    mDir->SetFlags(uint32_t(FileSys_Directory::kFlagUserKind));
    FileSys_Directory* textures = mDir->FindDirectory(String("textures"));
    EXPECT_TRUE(textures->IsUserKind());

    // With a folder name given, the mark goes to that folder and everything below it: default and
    // textures change, Pack and sub do not. a.prop lies in default alone, so the file search then
    // finds no holder.
    mDir->SetUnavailable(true, true, String("DEFAULT"));
    EXPECT_FALSE(mDir->IsUnavailable());
    EXPECT_TRUE(mDir->FindDirectory(String("default"))->IsUnavailable());
    EXPECT_TRUE(textures->IsUnavailable());
    EXPECT_FALSE(mDir->FindDirectory(String("sub"))->IsUnavailable());
    EXPECT_EQ(mDir->FindDirectoryForFile(String("a.prop")), nullptr);
    mDir->SetUnavailable(false, true, String());
    EXPECT_NE(mDir->FindDirectoryForFile(String("a.prop")), nullptr);
}

TEST_F(DirectoryTest, CreateSubDirectoryMakesTheFolderOnce)
{
    FileSys_Directory* made = mDir->CreateSubDirectory(String("Saves"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetPath(), "c:\\game\\pack\\saves\\");
    EXPECT_TRUE(std::filesystem::is_directory(mTree.Host("Pack/Saves")));
    EXPECT_EQ(mDir->CreateSubDirectory(String("Saves")), made);
    // The new folder is appended, not sorted in: by name, saves would come before sub. A second
    // request returns the same object.
    EXPECT_EQ(mDir->GetSubDirectories().back(), made);
    EXPECT_EQ(mDir->CreateSubDirectory(String("..")), nullptr);
}

TEST_F(DirectoryTest, CopyDeleteAndAccessWorkInsideTheFolder)
{
    EXPECT_TRUE(mDir->CopyFile(String("SHARED.PROP"), String("copy.prop")));
    EXPECT_EQ(mTree.Read("Pack/copy.prop"), "pack");
    // Bit 2 stands for reading and bit 1 for writing, so 3 is both and 2 is read-only. A file that
    // does not exist gives 0. Write access is restored below before the file is deleted.
    EXPECT_EQ(mDir->GetFileAccess(String("copy.prop")), 3);
    EXPECT_TRUE(mDir->SetFileAccess(String("copy.prop"), 2));
    if (geteuid() != 0) {  // the superuser may write anything
        EXPECT_EQ(mDir->GetFileAccess(String("copy.prop")) & 1, 0);
    }
    mDir->SetFileAccess(String("copy.prop"), 3);
    EXPECT_TRUE(mDir->DeleteFile(String("Copy.Prop")));
    EXPECT_FALSE(mTree.Exists("Pack/copy.prop"));
    EXPECT_EQ(mDir->GetFileAccess(String("copy.prop")), 0);
    EXPECT_FALSE(mDir->CopyFile(String("shared.prop"), String("..\\stolen.prop")));
    EXPECT_FALSE(mTree.Exists("stolen.prop"));
    FileTimes times;
    EXPECT_TRUE(mDir->GetFileTimes(String("file.txt"), times));
    EXPECT_GT(times.mWriteHigh, 0u);
}

TEST_F(DirectoryTest, AScanMountsNoLinkedFolderOutsideAndWritesPassNoLink)
{
    mTree.File("Elsewhere/private.txt", "outside");
    mTree.File("Pack/Sub/Deeper/kept.txt", "inside");
    namespace fs = std::filesystem;
    // Out and Up both lead to Elsewhere, one by a full path and one by a relative path that climbs
    // from Pack/Sub, so the scan reports two links. Near stays inside Pack. dangling.txt points at
    // a file that does not exist yet, so a write that followed it would create planted.txt
    // outside.
    fs::create_directory_symlink(mTree.Host("Elsewhere"), mTree.Host("Pack/Out"));
    fs::create_directory_symlink(mTree.Host("Pack/Sub/Deeper"), mTree.Host("Pack/Default/Near"));
    fs::create_directory_symlink("../../Elsewhere", mTree.Host("Pack/Sub/Up"));
    fs::create_symlink(mTree.Host("Pack/file.txt"), mTree.Host("Pack/alias.txt"));
    fs::create_symlink(mTree.Host("Elsewhere/planted.txt"), mTree.Host("Pack/dangling.txt"));
    ConsoleCapture capture;
    // mDir was scanned before the links existed, so a new mount has to scan them.
    DirectoryWin32 scanned(String("C:\\Game\\Pack\\"), String(mTree.Host("Pack").c_str()), true);

    EXPECT_EQ(scanned.FindDirectory(String("c:\\game\\pack\\out\\")), nullptr);
    EXPECT_EQ(scanned.FindDirectory(String("c:\\game\\pack\\sub\\up\\")), nullptr);
    FileSys_Directory* near = scanned.FindDirectory(String("c:\\game\\pack\\default\\near\\"));
    ASSERT_NE(near, nullptr);  // a link that stays inside is mounted
    EXPECT_TRUE(near->HasFile(String("kept.txt")));
    EXPECT_EQ(scanned.FindDirectoryForFile(String("private.txt")), nullptr);
    EXPECT_EQ(capture.Count("a link out of the folder"), 2u);

    // Reads may follow a link that stays inside; writes follow none.
    EXPECT_TRUE(scanned.HasFile(String("alias.txt")));
    EXPECT_EQ(scanned.OpenFile(String("alias.txt"), FileInterface::kModeWrite), nullptr);
    EXPECT_EQ(scanned.OpenFile(String("dangling.txt"), FileInterface::kModeWrite), nullptr);
    EXPECT_EQ(scanned.OpenFile(String("dangling.txt"), FileInterface::kModeAppend), nullptr);
    EXPECT_FALSE(scanned.CopyFile(String("file.txt"), String("alias.txt")));
    EXPECT_FALSE(scanned.RenameFile(String("file.txt"), String("dangling.txt")));
    EXPECT_FALSE(mTree.Exists("Elsewhere/planted.txt"));
    // Had the copy or the write followed alias.txt, this file would have changed.
    EXPECT_EQ(mTree.Read("Pack/file.txt"), "top");
    // A plain new name still opens for writing, so the refusals above come from the links.
    FileInterface* fresh = scanned.OpenFile(String("fresh.txt"), FileInterface::kModeWrite);
    ASSERT_NE(fresh, nullptr);
    scanned.CloseAndDeleteFile(fresh);
}

TEST_F(DirectoryTest, AFileWithOtherNamesIsNeverWrittenInPlace)
{
    mTree.File("Elsewhere/private.txt", "outside");
    // Both names now refer to the same file contents, so writing in place through Pack would also
    // change the file in Elsewhere. Unlike a symbolic link, neither name is marked as the link.
    std::filesystem::create_hard_link(mTree.Host("Elsewhere/private.txt"), mTree.Host("Pack/shared.txt"));
    DirectoryWin32 folder(String("C:\\Game\\Pack\\"), String(mTree.Host("Pack").c_str()));

    // An append must write in place: refused, with the reason left for the caller's line.
    os::SetLastOsError(os::OsError::Ok);
    EXPECT_EQ(folder.OpenFile(String("shared.txt"), FileInterface::kModeAppend), nullptr);
    EXPECT_EQ(os::GetLastOsError(), os::OsError::SharedFile);
    // New contents take a new file under this name alone.
    FileInterface* file = folder.OpenFile(String("shared.txt"), FileInterface::kModeWrite);
    ASSERT_NE(file, nullptr);
    file->Write("new", 3);
    // This deletes the file object, not the file on disk, which is read back next.
    folder.CloseAndDeleteFile(file);
    EXPECT_EQ(mTree.Read("Pack/shared.txt"), "new");
    EXPECT_EQ(mTree.Read("Elsewhere/private.txt"), "outside");
}

// An archive kind that is only a marker: ScanSubArchives mounts one per "*.fake" file.
class FakeArchive : public DirectoryWin32 {
public:
    // The archive file's own path plus a backslash becomes the folder path, so b.fake mounts as
    // c:\game\pack\b.fake\.
    explicit FakeArchive(const String& path) { SetPath(path + "\\"); }
    static FileSys_Directory* Create(FileSys_Directory&, const String& fullPath) { return new FakeArchive(fullPath); }
};

TEST_F(DirectoryTest, ScanSubArchivesMountsRegisteredKindsOnce)
{
    mTree.File("Pack/b.fake", "");
    mTree.File("Pack/A.fake", "");
    mTree.File("Pack/Default/c.fake", "");
    // The list of kinds is shared by all directories, so the kind is removed again below or later
    // tests would mount it too.
    FileSys_Directory::RegisterArchiveKind({"*.fake", &FakeArchive::Create, true});
    mDir->ScanSubArchives();
    mDir->ScanSubArchives();
    FileSys_Directory::UnregisterArchiveKind("*.fake");
    std::vector<std::string> paths;
    for (FileSys_Directory* sub : mDir->GetSubDirectories())
        paths.push_back(std::string(sub->GetPath().View()));
    // The second scan added nothing. The archives are sorted among the folders by lower-cased
    // path, which puts a.fake before b.fake although it was created later. c.fake is mounted under
    // its own folder, default.
    EXPECT_EQ(paths, (std::vector<std::string>{"c:\\game\\pack\\a.fake\\", "c:\\game\\pack\\b.fake\\",
                                               "c:\\game\\pack\\default\\", "c:\\game\\pack\\sub\\"}));
    EXPECT_NE(mDir->FindDirectory(String("c:\\game\\pack\\default\\c.fake\\")), nullptr);
}

} // namespace

namespace {

TEST_F(DirectoryTest, DeleteContentsEmptiesTheFolderAndKeepsIt)
{
    // Clears the disk and the mounted sub-folders together, while the folder itself and its
    // neighbours stay.
    mDir->DeleteContents();
    EXPECT_TRUE(mDir->GetSubDirectories().empty());
    EXPECT_TRUE(std::filesystem::is_directory(mTree.Host("Pack")));
    EXPECT_TRUE(std::filesystem::is_empty(mTree.Host("Pack")));
    EXPECT_FALSE(mDir->HasFile(String("shared.prop")));
    EXPECT_EQ(mTree.Read("secret.txt"), "outside");
}

TEST_F(DirectoryTest, EachThreadOpensFilesFromItsOwnCurrentFolder)
{
    std::string before;
    os::GetCurrentFolder(before);
    mFileSys.AddDirectory(mDir.get(), false);
    // Both folders hold a file.txt, so the name found is the same and only the contents show whose
    // current folder was used. If the threads shared one, a thread would sometimes read the
    // other's text.
    FileSys_Directory* folders[2] = {mDir.get(), mDir->FindDirectory(String("sub"))};
    ASSERT_NE(folders[1], nullptr);
    const char* const expected[2] = {"top", "deep"};
    // Each thread counts in its own slot, and the slots are read after the joins, so no lock is
    // needed.
    int wrong[2] = {0, 0};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = std::thread([&, t] {
            for (int round = 0; round < 200; ++round) {
                // The other thread changes its own current folder all the while.
                if (!mFileSys.SetCurrentDirectory(folders[t]) || mFileSys.GetCurrentDirectory() != folders[t]) {
                    ++wrong[t];
                    continue;
                }
                const String found = mFileSys.FindFirstFile(String("*.txt"));
                FileInterface* file = mFileSys.GetCurrentDirectory()->OpenFile(found, FileInterface::kModeRead);
                if (file == nullptr || ReadAll(file) != expected[t])
                    ++wrong[t];
                if (file != nullptr)
                    mFileSys.CloseFile(file);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    std::string after;
    os::GetCurrentFolder(after);
    EXPECT_EQ(after, before);
    // mDir is destroyed before mFileSys, so it is taken out of the list first.
    mFileSys.RemoveDirectoryA(mDir.get());
}

}  // namespace
