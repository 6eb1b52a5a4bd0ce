// Every writer that puts a temporary in place, against a write or a sync that fails: the old file
// stays whole, the temporary goes, and the writer says it failed.
#include "TempFolder.h"

#include "os/AtomicFile.h"
#include "os/File.h"
#include "os/FileOps.h"
#include "os/HeldFolder.h"
#include "os/Registry.h"
#include "os/WrittenData.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <unistd.h>

using os::OsError;

namespace {

struct Fault {
    const char* name;
    int code;
    size_t after;  // bytes let through before the writes fail; ~0: a sync fails instead
    bool sync;
};

const Fault kFaults[] = {
    {"a full disk at once", ENOSPC, 0, false},
    {"a full disk part-way (a short write)", ENOSPC, 5000, false},
    {"a quota", EDQUOT, 100, false},
    {"a device error", EIO, 0, false},
    {"a sync that fails", EIO, 0, true},
};

std::string Big(char c) { return std::string(200000, c); }

// A writer: puts new contents over target (old and whole before), returns whether it said it succeeded.
struct Writer {
    const char* name;
    std::function<bool(const TempFolder&, const std::string& target)> write;
    bool registry = false;  // the old contents are a settings file
};

bool WriteInSteps(const std::string& target)
{
    // Several writes, one failing in the middle and a later one succeeding, as a script's or a
    // save's writes come: the failure must outlive the writes after it.
    os::AtomicFile file;
    if (file.Begin(target) != OsError::Ok)
        return false;
    const std::string part = Big('n');
    for (int i = 0; i < 3; ++i)
        file.GetFile().Write(part.data(), part.size());
    os::FailWritesForTests(0, 0);
    file.GetFile().Write("end", 3);
    return file.Commit() == OsError::Ok;
}

const Writer kWriters[] = {
    {"a replacement written in steps", [](const TempFolder&, const std::string& target) { return WriteInSteps(target); }},
    {"a file written in one call",
     [](const TempFolder&, const std::string& target) {
         const std::string data = Big('n');
         return os::WriteFileAtomically(target, data.data(), data.size()) == OsError::Ok;
     }},
    {"a copy",
     [](const TempFolder& root, const std::string& target) {
         const std::string from = root.Write("source.bin", Big('c'));
         return os::CopyFile(from, target, true) == OsError::Ok;
     }},
    {"a mode change (the file made anew)",
     [](const TempFolder&, const std::string& target) {
         return os::SetFileAccess(target, os::AccessRead) == OsError::Ok;
     }},
    {"a first append of the run (the file made anew)",
     [](const TempFolder&, const std::string& target) {
         int fd = -1;
         if (os::OpenFileForWriting(target, O_RDWR | O_APPEND, fd) != OsError::Ok)
             return false;
         close(fd);
         return true;
     }},
    {"a written file put in place by its descriptor",
     [](const TempFolder& root, const std::string& target) {
         const std::string temp = root / ".written.tmp";
         os::File file;
         if (file.Open(temp, os::FileMode::CreateTruncate) != OsError::Ok)
             return false;
         const std::string data = Big('n');
         file.Write(data.data(), data.size());
         os::FailWritesForTests(0, 0);
         file.Write("end", 3);
         const int held = dup(file.GetDescriptor());
         // Closed before the put, as the engine's own files are: the close tells of the handle's writes.
         const bool closed = file.Close() == OsError::Ok;
         const bool put = closed && os::RenameFile(temp, target, true, held) == OsError::Ok;
         close(held);
         if (!put)
             os::DeleteFile(temp);
         return put;
     }},
    {"the registry",
     [](const TempFolder&, const std::string& target) {
         os::Registry registry(target);
         return registry.WriteString(os::RegistryHive::CurrentUser, "Software\\Zarn", "Value", std::string(20000, 'r')) ==
                OsError::Ok;
     },
     true},
};

// The temporaries left in folder.
size_t CountTemporaries(const std::string& folder)
{
    size_t count = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder))
        count += os::IsTemporaryName(entry.path().filename().string()) || entry.path().filename() == ".written.tmp";
    return count;
}

}  // namespace

TEST(FailedWrites, NoWriterPutsAFileInPlaceAfterAWriteOrSyncFailed)
{
    for (const Writer& writer : kWriters) {
        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(std::string(writer.name) + ", " + fault.name);
            TempFolder root;
            const std::string old = writer.registry
                                        ? "[HKEY_CURRENT_USER\\Software\\Zarn]\n\"Old\"=\"" + std::string(20000, 'o') + "\"\n"
                                        : Big('o');
            const std::string target = root.Write("target.bin", old);
            if (fault.sync)
                os::FailNextSyncForTests(fault.code);
            else
                os::FailWritesForTests(fault.code, fault.after);
            const bool said = writer.write(root, target);
            os::FailWritesForTests(0, 0);
            os::FailNextSyncForTests(0);
            EXPECT_FALSE(said);
            EXPECT_EQ(ReadAll(target), old) << "the old file must stay whole";
            EXPECT_EQ(CountTemporaries(root.Path()), 0u);
        }
    }
}

TEST(FailedWrites, TheSameWritersSucceedWithoutAFault)
{
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        TempFolder root;
        const std::string target = root.Write("target.bin", writer.registry ? "" : Big('o'));
        EXPECT_TRUE(writer.write(root, target));
        EXPECT_TRUE(std::filesystem::is_regular_file(target));
    }
}

TEST(FailedWrites, AFailureIsForgottenOnceItsFileIsGone)
{
    TempFolder root;
    const std::string target = root.Write("target.bin", "old");
    {
        os::AtomicFile file;
        ASSERT_EQ(file.Begin(target), OsError::Ok);
        os::FailWritesForTests(EIO, 0);
        EXPECT_EQ(file.GetFile().Write("x", 1), 0u);
        os::FailWritesForTests(0, 0);
        EXPECT_EQ(os::FailedWriteOf(file.GetFile().GetDescriptor()), EIO);
    }
    // The next file, whatever number the file system gives it, starts clean.
    EXPECT_EQ(os::WriteFileAtomically(target, "new", 3), OsError::Ok);
    EXPECT_EQ(ReadAll(target), "new");
}

// Two writers on one file: each handle's close tells of its own writes, in either order of closing,
// and no record is left once both are closed.
TEST(FailedWrites, EachHandleTellsOfItsOwnWrites)
{
    for (const bool failedClosesFirst : {true, false}) {
        SCOPED_TRACE(failedClosesFirst ? "the failed handle closes first" : "the clean handle closes first");
        TempFolder root;
        const std::string target = root.Write("shared.txt", "start\n");
        const size_t marksBefore = os::FailedWriteMarksForTests();
        os::File failed, clean;
        ASSERT_EQ(failed.Open(target, os::FileMode::OpenAlwaysAtEnd), OsError::Ok);
        ASSERT_EQ(clean.Open(target, os::FileMode::ReadWriteExisting), OsError::Ok);
        os::FailWritesForTests(ENOSPC, 0);
        EXPECT_EQ(failed.Write("lost", 4), 0u);
        os::FailWritesForTests(0, 0);
        EXPECT_EQ(os::FailedWriteOf(clean.GetDescriptor()), 0);
        EXPECT_EQ(clean.Flush(), OsError::Ok);
        EXPECT_EQ(failed.Flush(), OsError::NoSpace);
        if (failedClosesFirst) {
            EXPECT_EQ(failed.Close(), OsError::NoSpace);
            EXPECT_EQ(clean.Close(), OsError::Ok);
        } else {
            EXPECT_EQ(clean.Close(), OsError::Ok);
            EXPECT_EQ(failed.Close(), OsError::NoSpace);
        }
        EXPECT_EQ(os::FailedWriteMarksForTests(), marksBefore) << "a record kept past its handle";
    }
}

// A write cut short past the file's end is taken back to the old end, at a given offset and at the
// descriptor's own position (an append included), so no writer leaves half of what it was given.
TEST(FailedWrites, AWriteCutShortLeavesTheFileAsItEnded)
{
    struct Case {
        const char* name;
        int flags;
        off_t at;         // -1: the descriptor's position
        off_t seekTo;     // where the descriptor stands first (ignored with O_APPEND)
        size_t allowed;   // bytes the device takes
        const char* after;
    };
    const Case kCases[] = {
        {"an append", O_WRONLY | O_APPEND, -1, 0, 3, "record 1\n"},
        {"a write at the end", O_WRONLY, -1, 9, 5, "record 1\n"},
        {"a write at an offset past the end", O_WRONLY, 12, 0, 2, "record 1\n"},
        {"an overwrite running past the end", O_RDWR, 4, 0, 8, "recoXXXXX"},
        {"an overwrite within the file", O_RDWR, 0, 0, 3, "XXXord 1\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder root;
        const std::string target = root.Write("a.txt", "record 1\n");
        const int fd = open(target.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (c.at < 0)
            lseek(fd, c.seekTo, SEEK_SET);
        const std::string record(40, 'X');
        os::FailWritesForTests(ENOSPC, c.allowed);
        const size_t done = os::WriteData(fd, record.data(), record.size(), c.at);
        os::FailWritesForTests(0, 0);
        EXPECT_LT(done, record.size());
        EXPECT_EQ(os::FailedWriteOf(fd), ENOSPC);
        EXPECT_EQ(ReadAll(target), c.after);
        if (c.at < 0 && !(c.flags & O_APPEND)) {
            EXPECT_EQ(lseek(fd, 0, SEEK_CUR), c.seekTo + off_t(done)) << "the position follows what stayed";
        }
        os::ForgetFailedWrites(fd);
        close(fd);
    }
}
