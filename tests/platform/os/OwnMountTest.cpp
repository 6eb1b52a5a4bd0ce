// What the layer writes on a small file system of the test's own: an append to an older file takes
// the line's room, not the file's, on a file system with birth times and on one without; a file
// planted where one of the engine's was removed is never taken for the engine's; every copy the
// layer makes is refused before it writes when it cannot fit, and keeps a sparse file's holes.
#include "ChildProcess.h"
#include "EngineRule.h"
#include "OwnMount.h"

#include "os/File.h"
#include "os/FileOps.h"
#include "os/HeldFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using os::OsError;

namespace {

ino_t InodeAt(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

OsError Write(const std::string& path, os::FileMode mode, const std::string& text)
{
    os::File file;
    if (const OsError error = file.Open(path, mode); error != OsError::Ok)
        return error;
    return file.Write(text.data(), text.size()) == text.size() ? OsError::Ok : file.GetError();
}

// Names left in a folder by a writer that failed: anything but what the test put there.
size_t Entries(const std::string& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

const struct {
    const char* name;
    OwnMount::Kind kind;
} kFileSystems[] = {
    {"tmpfs", OwnMount::Kind::Tmpfs},
    {"ext2 without birth times", OwnMount::Kind::Ext2WithoutBirthTimes},
};

}  // namespace

// A log an earlier run wrote fills most of the disk; this run's append still goes in, in place.
TEST(OwnMount, AnAppendToAnOlderFileTakesTheLinesRoomNotTheFiles)
{
    for (const auto& fs : kFileSystems) {
        SCOPED_TRACE(fs.name);
        OwnMount disk(fs.kind, 2 << 20);
        SKIP_UNLESS_MOUNTED(disk);
        EngineRule rule;
        const std::string user = disk / "user";
        ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
        const std::string log = user + "/log.txt";
        const std::string body(size_t(disk.Free() * 6 / 10), 'l');
        // An earlier run: another process, which made the file and ended.
        ASSERT_EQ(InChild([&] {
                      return os::HoldFolder(user) == OsError::Ok && Write(log, os::FileMode::CreateTruncate, body) ==
                                                                        OsError::Ok
                                 ? 0
                                 : 1;
                  }),
                  0);
        ASSERT_LT(disk.Free(), body.size());
        ASSERT_EQ(os::HoldFolder(user), OsError::Ok);
        const ino_t inode = InodeAt(log);
        EXPECT_EQ(Write(log, os::FileMode::OpenAlwaysAtEnd, "+line"), OsError::Ok);
        EXPECT_EQ(InodeAt(log), inode);
        EXPECT_EQ(std::filesystem::file_size(log), body.size() + 5);
        EXPECT_EQ(Entries(user), 1u);
        os::ReleaseFolder(user);
    }
}

// An append that runs out of room leaves the file as it was, not with half a line.
TEST(OwnMount, AnAppendCutShortByAFullDiskLeavesNoHalfOfIt)
{
    OwnMount disk(OwnMount::Kind::Tmpfs, 1 << 20);
    SKIP_UNLESS_MOUNTED(disk);
    EngineRule rule;
    const std::string user = disk / "user";
    ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
    ASSERT_EQ(os::HoldFolder(user), OsError::Ok);
    const std::string log = user + "/log.txt";
    ASSERT_EQ(Write(log, os::FileMode::CreateTruncate, "first line\n"), OsError::Ok);
    const std::string line(size_t(disk.Free()) + (64 << 10), 'x');
    EXPECT_EQ(Write(log, os::FileMode::OpenAlwaysAtEnd, line), OsError::NoSpace);
    EXPECT_EQ(std::filesystem::file_size(log), 11u);
    EXPECT_EQ(Write(log, os::FileMode::OpenAlwaysAtEnd, "next\n"), OsError::Ok);
    EXPECT_EQ(std::filesystem::file_size(log), 16u);
    os::ReleaseFolder(user);
}

// Another program removes a file the engine made and makes its own at the name; on ext2 the new
// file mostly gets the old one's inode number. The engine never appends to such a file in place:
// it copies it into one of its own first.
TEST(OwnMount, AFilePlantedWhereTheEnginesWasRemovedIsNeverTakenForTheEngines)
{
    OwnMount disk(OwnMount::Kind::Ext2WithoutBirthTimes, 4 << 20);
    SKIP_UNLESS_MOUNTED(disk);
    EngineRule rule;
    const std::string user = disk / "user";
    ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
    ASSERT_EQ(os::HoldFolder(user), OsError::Ok);
    const std::string name = user + "/planted.txt";
    int reused = 0;
    int inPlace = 0;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(Write(name, os::FileMode::CreateTruncate, "engine"), OsError::Ok);
        const ino_t made = InodeAt(name);
        ASSERT_EQ(unlink(name.c_str()), 0);
        const int planted = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(planted, 0);
        ASSERT_EQ(write(planted, "planted", 7), 7);
        close(planted);
        const ino_t plantedInode = InodeAt(name);
        reused += plantedInode == made;
        ASSERT_EQ(Write(name, os::FileMode::OpenAlwaysAtEnd, "+x"), OsError::Ok);
        inPlace += InodeAt(name) == plantedInode;
        EXPECT_EQ(ReadAll(name), "planted+x");
        ASSERT_EQ(unlink(name.c_str()), 0);
    }
    ASSERT_GT(reused, 0) << "no inode number was given again: the case is not made";
    EXPECT_EQ(inPlace, 0) << "of " << reused << " planted at a number given again";
    os::ReleaseFolder(user);
}

// Every copy the layer makes: a whole copy, the first append to a file the engine did not make, and
// a mode change of one. A file too big for the room left is refused before anything is written and
// leaves nothing behind; a sparse terabyte is copied with its holes, taking no room.
TEST(OwnMount, EveryCopyIsRefusedBeforeItWritesWhenItCannotFitAndKeepsHoles)
{
    OwnMount disk(OwnMount::Kind::Tmpfs, 1 << 20);
    SKIP_UNLESS_MOUNTED(disk);
    EngineRule rule;
    const std::string user = disk / "user";
    ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
    ASSERT_EQ(os::HoldFolder(user), OsError::Ok);
    const struct {
        const char* name;
        std::function<OsError(const std::string&)> copy;
    } copiers[] = {
        {"copy", [&](const std::string& from) { return os::CopyFile(from, user + "/copy", true); }},
        {"append", [&](const std::string& from) { return Write(from, os::FileMode::OpenAlwaysAtEnd, "+"); }},
        {"mode", [&](const std::string& from) { return os::SetFileAccess(from, os::AccessRead); }},
    };
    const std::string source = user + "/source";
    for (const auto& copier : copiers) {
        SCOPED_TRACE(copier.name);
        // Made as another program would: not of the engine's making, so copied at its first change.
        {
            std::ofstream big(source, std::ios::binary);
            big << std::string(size_t(disk.Free() * 6 / 10), 'b');
        }
        const std::string before = ReadAll(source);
        const uint64_t free = disk.Free();
        EXPECT_EQ(copier.copy(source), OsError::NoSpace);
        EXPECT_EQ(ReadAll(source), before);
        EXPECT_EQ(Entries(user), 1u);
        EXPECT_EQ(disk.Free(), free);

        unlink(source.c_str());
        const int sparse = open(source.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(sparse, 0);
        ASSERT_EQ(pwrite(sparse, "data", 4, 4096 * 10), 4);
        ASSERT_EQ(ftruncate(sparse, int64_t(1) << 40), 0);
        close(sparse);
        EXPECT_EQ(copier.copy(source), OsError::Ok);
        const std::string copy = std::string(copier.name) == "copy" ? user + "/copy" : source;
        struct stat st {};
        ASSERT_EQ(stat(copy.c_str(), &st), 0);
        EXPECT_GE(st.st_size, int64_t(1) << 40);
        EXPECT_LE(st.st_blocks * 512, 64 * 1024);
        chmod(copy.c_str(), 0644);
        unlink((user + "/copy").c_str());
        unlink(source.c_str());
    }
    os::ReleaseFolder(user);
}
