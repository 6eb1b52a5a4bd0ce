/*
 * Runs the file and folder calls of the os layer on a real file system and compares both the
 * returned OsError and what is left on disk. The tests set their scene in a fresh TempFolder,
 * partly through its helpers and partly through plain system calls, so the state does not come
 * from the code under test. After a refused copy or rename the target's contents are read too,
 * since an error code alone would not show that the file was spared.
 */
#include "TempFolder.h"

#include "os/FileOps.h"
#include "os/FolderList.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using os::OsError;

TEST(FileOps, InfoGivesSizeTimesAndKind)
{
    TempFolder root;
    std::string file = root.Write(".Hidden.txt", "12345");
    // utimensat takes the access time first and the write time second; they differ so that mixing
    // them up shows.
    timespec times[2] = {{1000000000, 0}, {1234567890, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    os::FileInfo info;
    ASSERT_EQ(os::GetFileInfo(file, info), OsError::Ok);
    EXPECT_EQ(info.size, 5);
    // The LL matters: 1234567890 s times 1000000000 plus 500 ns is 1234567890000000500, which fits
    // 64 bits but not an int.
    EXPECT_EQ(info.writeTimeNs, 1234567890LL * 1000000000 + 500);
    EXPECT_GT(info.creationTimeNs, 0);
    EXPECT_FALSE(info.isFolder);
    EXPECT_TRUE(info.isHidden);
    // The same info still says isFolder false from the file, so a call that left old fields
    // standing would fail here.
    ASSERT_EQ(os::GetFileInfo(root.Path(), info), OsError::Ok);
    EXPECT_TRUE(info.isFolder);
    EXPECT_EQ(os::GetFileInfo(root / "missing", info), OsError::NotFound);
    EXPECT_TRUE(os::Exists(file));
    EXPECT_FALSE(os::Exists(root / "missing"));
}

TEST(FileOps, CopyReplacesOnlyWhenAskedAndKeepsTheWriteTime)
{
    TempFolder root;
    std::string from = root.Write("from.txt", "fresh");
    std::string to = root.Write("to.txt", "old");
    // A write time far in the past, so a copy that merely got the current time cannot pass the
    // 2000 s check below.
    timespec times[2] = {{1000, 0}, {2000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, from.c_str(), times, 0), 0);

    EXPECT_EQ(os::CopyFile(from, to, false), OsError::AlreadyExists);
    EXPECT_EQ(ReadAll(to), "old");
    // Replacing is allowed here but the source is missing: the old target must survive, so it may
    // not be emptied before the source is known to open.
    EXPECT_EQ(os::CopyFile(root / "missing.txt", to, true), OsError::NotFound);
    EXPECT_EQ(ReadAll(to), "old");

    ASSERT_EQ(os::CopyFile(from, to, true), OsError::Ok);
    EXPECT_EQ(ReadAll(to), "fresh");
    os::FileInfo info;
    os::GetFileInfo(to, info);
    EXPECT_EQ(info.writeTimeNs, 2000LL * 1000000000);
    ASSERT_EQ(os::CopyFile(from, root / "new.txt", false), OsError::Ok);
    EXPECT_EQ(ReadAll(root / "new.txt"), "fresh");
}

TEST(FileOps, DeleteAndRenameAnswerWithTheRightError)
{
    TempFolder root;
    std::string a = root.Write("a.txt", "a");
    std::string b = root.Write("b.txt", "b");
    root.MakeFolder("folder");
    EXPECT_EQ(os::DeleteFile(root / "folder"), OsError::IsAFolder);
    EXPECT_EQ(os::DeleteFile(root / "missing"), OsError::NotFound);

    EXPECT_EQ(os::RenameFile(a, b, false), OsError::AlreadyExists);
    EXPECT_EQ(ReadAll(b), "b");
    EXPECT_EQ(os::RenameFile(a, b, true), OsError::Ok);
    EXPECT_EQ(ReadAll(b), "a");
    EXPECT_FALSE(os::Exists(a));
    EXPECT_EQ(os::RenameFile(b, root / "c.txt", false), OsError::Ok);
    EXPECT_EQ(os::DeleteFile(root / "c.txt"), OsError::Ok);
    EXPECT_FALSE(os::Exists(root / "c.txt"));
}

TEST(FileOps, FoldersAreMadeWithTheirParentsAndRemovedWithoutFollowingLinks)
{
    TempFolder root;
    TempFolder outside;
    std::string kept = outside.Write("keep.txt", "keep");
    EXPECT_EQ(os::CreateFolder(root / "a/b/c", false), OsError::NotFound);
    EXPECT_EQ(os::CreateFolder(root / "a/b/c", true), OsError::Ok);
    EXPECT_EQ(os::CreateFolder(root / "a/b/c", true), OsError::Ok);  // already there
    root.Write("a/file", "x");
    EXPECT_EQ(os::CreateFolder(root / "a/file", false), OsError::AlreadyExists);

    // The link stands inside the tree about to be deleted. Only the link itself may go; a deletion
    // that went through it would take keep.txt with it.
    ASSERT_EQ(symlink(outside.Path().c_str(), (root / "a/b/out").c_str()), 0);
    EXPECT_EQ(os::DeleteFolderTree(root / "a/file"), OsError::NotAFolder);
    EXPECT_EQ(os::DeleteFolderTree(root / "a"), OsError::Ok);
    EXPECT_FALSE(os::Exists(root / "a"));
    EXPECT_EQ(ReadAll(kept), "keep");
}

TEST(FileOps, AccessBitsFollowThePermissions)
{
    TempFolder root;
    std::string file = root.Write("f.txt", "x");
    EXPECT_EQ(os::GetFileAccess(file), os::AccessRead | os::AccessWrite);
    EXPECT_EQ(os::GetFileAccess(root / "missing"), 0);
    ASSERT_EQ(os::SetFileAccess(file, os::AccessRead), OsError::Ok);
    struct stat st {};
    stat(file.c_str(), &st);
    // 0222 covers the write bits of owner, group and others, and all three must be gone. The mode
    // is read directly, so this holds for the superuser too.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    if (geteuid() != 0) {  // the superuser may write anything
        EXPECT_EQ(os::GetFileAccess(file), os::AccessRead);
    }
    ASSERT_EQ(os::SetFileAccess(file, os::AccessRead | os::AccessWrite), OsError::Ok);
    stat(file.c_str(), &st);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(os::SetFileAccess(root / "missing", os::AccessRead), OsError::NotFound);
}

TEST(FolderList, ListsMatchingNamesInAFixedOrderWithAttributes)
{
    TempFolder root;
    root.Write("prefs_General.prop", "12");
    root.Write("prefs_audio.prop", "1");
    root.Write("prefs.prop", "");
    root.Write("README", "");
    root.MakeFolder("Sub.d");
    // "*.*" takes every name, README without a dot included, while "*." takes only names without
    // one. Case is ignored in matching and in order: prefs_audio comes before prefs_General,
    // though 'G' is the smaller byte. A pattern that matches nothing is still Ok, with an empty
    // list.
    struct Case {
        const char* pattern;
        os::ListWhat what;
        std::vector<std::string> names;
    } cases[] = {
        {"*.*", os::ListWhat::FilesAndFolders, {"prefs.prop", "prefs_audio.prop", "prefs_General.prop", "README", "Sub.d"}},
        {"prefs_*", os::ListWhat::FilesOnly, {"prefs_audio.prop", "prefs_General.prop"}},
        {"*.PROP", os::ListWhat::FilesOnly, {"prefs.prop", "prefs_audio.prop", "prefs_General.prop"}},
        {"*.*", os::ListWhat::FoldersOnly, {"Sub.d"}},
        {"*.", os::ListWhat::FilesAndFolders, {"README"}},
        {"*.lua", os::ListWhat::FilesAndFolders, {}},
    };
    for (const Case& c : cases) {
        std::vector<os::FolderEntry> entries;
        ASSERT_EQ(os::ListFolder(root.Path(), c.pattern, c.what, entries), OsError::Ok);
        std::vector<std::string> names;
        for (const auto& entry : entries)
            names.push_back(entry.name);
        EXPECT_EQ(names, c.names) << c.pattern;
    }
    std::vector<os::FolderEntry> entries;
    os::ListFolder(root.Path(), "prefs_g*", os::ListWhat::FilesOnly, entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].info.size, 2);
    // entries still holds one item from the call before, so a failed listing has to clear it.
    EXPECT_EQ(os::ListFolder(root / "missing", "*.*", os::ListWhat::FilesOnly, entries), OsError::NotFound);
    EXPECT_TRUE(entries.empty());
}
