/*
 * Checks the different file kinds behind the common file interface: a window on lent memory, a
 * counting sink, a growing memory file and a file on the host's disk, along with a folder object
 * and a scratch memory block. Many tests run a table of rows through one object or one file on
 * disk, so the state a row leaves can matter to the next. Host files live in a temporary tree made
 * per test, and messages are checked through a console capture that must exist before the call
 * that prints. Comparison and copying are tested through the interface calls they rest on, by
 * counting reads and by noting positions before and after.
 */
#include "ResourceTestUtil.h"

#include "foundation/ConsoleCapture.h"
#include "meta/DirectoryWin32.h"
#include "meta/DummyFile.h"
#include "meta/FileInterface_MemBuffer.h"
#include "meta/FileMemory.h"
#include "meta/FileSysBase.h"
#include "meta/FileWin32.h"
#include "os/OsError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// A file that counts reads and can be told to deliver nothing, to see where comparisons stop.
class CountingFile : public FileMemory {
public:
    // Counts the call before deciding what to deliver, so a starved read is counted too and the
    // total shows how often a comparison tried.
    int Read(void* buffer, int count) override
    {
        ++mReads;
        return mbStarve ? 0 : FileMemory::Read(buffer, count);
    }
    // A negative fake size means the real one is reported; zero or more replaces it without
    // changing the bytes held.
    int GetSize() override { return mFakeSize >= 0 ? mFakeSize : FileMemory::GetSize(); }
    int mReads = 0;
    bool mbStarve = false;
    int mFakeSize = -1;
};

// Leaves the position just past the written bytes. Callers either seek afterwards or, as in the
// copy test, rely on it.
void Fill(FileMemory& file, const std::string& bytes)
{
    file.Write(bytes.data(), int(bytes.size()));
}

TEST(FileMemBuffer, ReportsSizeZeroAndKeepsEveryTransferInsideTheLentBytes)
{
    char memory[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    FileInterface_MemBuffer file;
    // The lent bytes answer to positions 100 to 107: position 100 is memory[0], and 108 is already
    // the end.
    file.SetBuffer(memory, 8, 100);
    EXPECT_EQ(file.GetSize(), 0);
    // The offset is taken away from the end, and the end is the reported size of zero, so 0 - 10
    // gives -10. Positions outside the lent bytes are kept, not clamped.
    EXPECT_EQ(file.Seek(10, FileInterface::kSeekEnd), -10);

    const struct {
        int position, count, expected;
    } cases[] = {
        {100, 4, 4},  // inside
        {106, 4, 2},  // runs past the end: only what is there
        {108, 1, 0},  // at the end
        {99, 4, 0},   // before the start
        {-5, 4, 0},
    };
    // Each row reads and then writes at the same place, and the position must move by the bytes
    // transferred, not by the count asked for. The writes add up over the rows.
    for (const auto& c : cases) {
        char out[8] = {};
        file.Seek(c.position, FileInterface::kSeekSet);
        EXPECT_EQ(file.Read(out, c.count), c.expected) << c.position;
        EXPECT_EQ(file.Tell(), c.position + c.expected);
        file.Seek(c.position, FileInterface::kSeekSet);
        EXPECT_EQ(file.Write("ZZZZ", c.count), c.expected) << c.position;
    }
    // Position 100 with four bytes fills indexes 0 to 3, and 106 with two fills 6 and 7. The other
    // rows write nothing, so "ef" at 4 and 5 survives.
    EXPECT_EQ(std::string(memory, 8), "ZZZZefZZ");
}

TEST(DummyFile, CountsWhatAWriterWouldProduce)
{
    DummyFile file;
    EXPECT_EQ(file.Write("abc", 3), 3);
    // With a null source only the count matters, so a writer can be run just to measure its
    // output.
    EXPECT_EQ(file.Write(nullptr, 5), 5);
    char out[4];
    EXPECT_EQ(file.Read(out, 4), 0);
    // The total, 3 + 5, is read from the position; the size stays zero.
    EXPECT_EQ(file.Tell(), 8);
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.Clone(), nullptr);
}

TEST(FileInterface, IsEqualComparesSizeThenBytesAndRestoresPositions)
{
    // 20000 bytes take three steps of 8192, 8192 and 3616, so the changed byte at index 19999 is
    // found only if the short last step is compared too.
    const struct {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"", "", true},
        {"hello", "hello", true},
        {"hello", "hellp", false},
        {"hello", "hell", false},
        {std::string(20000, 'x'), std::string(20000, 'x'), true},              // several 8 KB steps
        {std::string(20000, 'x'), std::string(19999, 'x') + "y", false},      // differs in the last step
    };
    for (const auto& c : cases) {
        CountingFile a, b;
        Fill(a, c.a);
        Fill(b, c.b);
        // Two different positions, neither at the start nor at the end of the longer contents,
        // tell a real restore from a plain rewind. In an empty file the seek is clamped to 0.
        a.Seek(2, FileInterface::kSeekSet);
        b.Seek(1, FileInterface::kSeekSet);
        EXPECT_EQ(a.IsEqual(b), c.equal) << c.a.size();
        EXPECT_EQ(a.Tell(), c.a.empty() ? 0 : 2);
        EXPECT_EQ(b.Tell(), c.b.empty() ? 0 : 1);
        if (c.a.size() != c.b.size()) {
            EXPECT_EQ(a.mReads + b.mReads, 0) << "sizes differ: nothing is read";
        }
    }
}

TEST(FileInterface, IsEqualEndsWhenReadsDeliverNothing)
{
    CountingFile a, b;
    // Equal sizes get past the size check and start the reading. With reads that return 0 the
    // remaining count would never shrink, so the comparison has to give up after the first one and
    // answer false.
    a.mFakeSize = b.mFakeSize = 1000;  // claims bytes it cannot deliver
    a.mbStarve = b.mbStarve = true;
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_EQ(a.mReads, 1);
}

TEST(FileInterface, CopyToWritesTheWholeContentAtTheDestinationsPosition)
{
    restest::TempTree tree;
    tree.File("src.bin", "0123456789");
    FileWin32 source;
    ASSERT_TRUE(source.Open(String(tree.Host("src.bin").c_str()), FileInterface::kModeRead, 0));
    // The source stands in the middle: the copy has to start from byte 0 to deliver all ten bytes,
    // then go back to 4.
    source.Seek(4, FileInterface::kSeekSet);
    FileMemory dest;
    // The destination now stands at 2, so the copy goes after "ab" and the size becomes 2 + 10.
    Fill(dest, "ab");
    EXPECT_EQ(source.CopyTo(dest), 10);
    EXPECT_EQ(source.Tell(), 4);
    EXPECT_EQ(dest.GetSize(), 12);
    char out[12];
    dest.Seek(0, FileInterface::kSeekSet);
    dest.Read(out, 12);
    EXPECT_EQ(std::string(out, 12), "ab0123456789");
    source.Close();
}

TEST(FileWin32, ModesSetFlagsAndStartWhereTheyShould)
{
    restest::TempTree tree;
    tree.File("log.txt", "old");
    const String name(tree.Host("log.txt").c_str());
    // The write row has to come last: it empties the file, and the two rows before it expect the
    // three bytes of "old".
    const struct {
        int mode;
        int startPosition, size;
        uint32_t flag;
    } cases[] = {
        {FileInterface::kModeAppend, 3, 3, FileInterface::kFlagWritable},
        {FileInterface::kModeRead, 0, 3, FileInterface::kFlagReadable},
        {FileInterface::kModeWrite, 0, 0, FileInterface::kFlagWritable},  // truncates
    };
    for (const auto& c : cases) {
        FileWin32 file;
        ASSERT_TRUE(file.Open(name, c.mode, FileInterface::kFlagGameDataKind)) << c.mode;
        EXPECT_EQ(file.Tell(), c.startPosition) << c.mode;
        EXPECT_EQ(file.GetSize(), c.size) << c.mode;
        EXPECT_TRUE(file.IsGameDataKind());
        EXPECT_EQ(file.GetFlags() & c.flag, c.flag);
        EXPECT_TRUE(file.Close());
        // Only the first close has something to close, so a second one reports false.
        EXPECT_FALSE(file.Close());
    }
}

// A sparse file another program leaves may be past what an int can say: its size shows as the
// largest an int can, never as what is left of it over 2 or 4 GiB.
TEST(FileWin32, ASizePastAnIntShowsAsTheLargestOne)
{
    restest::TempTree tree;
    tree.File("big.bin", "");
    // Cut to 32 bits, these sizes would read as 16, a negative number and 0. The int size has to
    // stop at INT32_MAX while the 64-bit size stays exact.
    for (const int64_t size : {(int64_t(1) << 32) + 16, (int64_t(3) << 30), int64_t(1) << 40}) {
        ASSERT_EQ(truncate(tree.Host("big.bin").c_str(), size), 0);
        FileWin32 file;
        ASSERT_TRUE(file.Open(String(tree.Host("big.bin").c_str()), FileInterface::kModeRead, 0));
        EXPECT_EQ(file.GetSize(), INT32_MAX) << size;
        EXPECT_EQ(file.GetSize64(), size);
    }
}

TEST(FileWin32, WritesReadsAndSeeksByOrigin)
{
    restest::TempTree tree;
    FileWin32 file;
    // A file opened for writing can also be read back through the same object, which the read
    // below depends on.
    ASSERT_TRUE(file.Open(String(tree.Host("data.bin").c_str()), FileInterface::kModeWrite, 0));
    EXPECT_EQ(file.Write("0123456789", 10), 10);
    EXPECT_EQ(file.Seek(3, FileInterface::kSeekSet), 3);
    EXPECT_EQ(file.Seek(3, FileInterface::kSeekSet), 3);  // already there
    EXPECT_EQ(file.Seek(2, FileInterface::kSeekCur), 5);
    // Here the offset is added to the end, 10 - 4 = 6. The memory files take it away instead, so
    // the sign for this origin depends on the file kind.
    EXPECT_EQ(file.Seek(-4, FileInterface::kSeekEnd), 6);
    char out[4] = {};
    EXPECT_EQ(file.Read(out, 4), 4);
    EXPECT_EQ(std::string(out, 4), "6789");
    EXPECT_EQ(file.Seek(-1, FileInterface::kSeekSet), -1);
    file.Close();
    // A closed file answers reads and seeks with 0.
    EXPECT_EQ(file.Read(out, 4), 0);
    EXPECT_EQ(file.Seek(0, FileInterface::kSeekSet), 0);
}

// A folder of the game itself is only read: every kind of write is refused with one line that
// names the file by its host path, and the folder stays as it was; reading goes on.
TEST(DirectoryWin32, AGamesOwnFolderRefusesEveryWrite)
{
    restest::TempTree tree;
    tree.File("Room.scene", "kept");
    DirectoryWin32 folder(String("c:\\game\\"), String(tree.Host().c_str()));
    folder.SetFlags(FileSys_Directory::kFlagGameDataKind | FileSys_Directory::kFlagReadOnly);
    ConsoleCapture capture;
    // The lambdas capture nothing, so they convert to plain function pointers, and each turns its
    // own kind of result into true for "written". The name is the one the message must show: for
    // copy and rename that is the target, not the source.
    struct Case {
        const char* what;
        bool (*write)(DirectoryWin32&);
    };
    const Case cases[] = {
        {"new.scene",
         [](DirectoryWin32& d) { return d.OpenFile(String("new.scene"), FileInterface::kModeWrite) != nullptr; }},
        {"Room.scene",
         [](DirectoryWin32& d) { return d.OpenFile(String("Room.scene"), FileInterface::kModeAppend) != nullptr; }},
        {"Room.scene", [](DirectoryWin32& d) { return d.DeleteFile(String("Room.scene")); }},
        {"copy.scene", [](DirectoryWin32& d) { return d.CopyFile(String("Room.scene"), String("copy.scene")); }},
        {"moved.scene", [](DirectoryWin32& d) { return d.RenameFile(String("Room.scene"), String("moved.scene")); }},
        {"Rooms", [](DirectoryWin32& d) { return d.CreateSubDirectory(String("Rooms")) != nullptr; }},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so the single expected line can only come from this write.
        capture.Clear();
        EXPECT_FALSE(c.write(folder)) << c.what;
        EXPECT_EQ(capture.Count("\"" + tree.Host(c.what) + "\" is in the game's own folders"), 1u) << c.what;
        EXPECT_EQ(capture.Lines().size(), 1u) << c.what;
    }
    EXPECT_EQ(tree.Read("Room.scene"), "kept");
    namespace stdfs = std::filesystem;
    // One entry left in the folder means that no new file, copy or sub-folder was made.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(tree.Host()), stdfs::directory_iterator()), 1);
    FileInterface* read = folder.OpenFile(String("Room.scene"), FileInterface::kModeRead);
    EXPECT_NE(read, nullptr);
    folder.CloseAndDeleteFile(read);
}

TEST(FileWin32, FailedOpenReportsAndStaysClosed)
{
    restest::TempTree tree;
    ConsoleCapture capture;
    FileWin32 file;
    EXPECT_FALSE(file.Open(String(tree.Host("missing.txt").c_str()), FileInterface::kModeRead, 0));
    // One line, naming the file by its host path and the reason in plain words.
    EXPECT_EQ(capture.Lines().size(), 1u);
    EXPECT_TRUE(capture.Contains("Cannot open \"" + tree.Host("missing.txt") + "\": not found"));
    EXPECT_FALSE(capture.Contains("WINDOWS"));
    // The mode is refused before anything is created, so x.txt must not appear on disk.
    EXPECT_FALSE(file.Open(String(tree.Host("x.txt").c_str()), 3, 0));  // no such mode
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_FALSE(tree.Exists("x.txt"));
}

} // namespace

namespace {

TEST(FileWin32, RetriesAfterARecordedMediaErrorAreBounded)
{
    restest::TempTree tree;
    ConsoleCapture capture;
    FileSysBase fs;
    os::SetLastOsError(os::OsError::MediaError, 5);
    // Turns the last system error into the recorded state. The file below is never handed this
    // object, yet its retry answer follows that state.
    fs.RecordLastError(0);
    ASSERT_TRUE(fs.IsMediaError());
    FileWin32 file;
    // Every attempt fails again; the open still ends, after a bounded number of tries.
    EXPECT_FALSE(file.Open(String(tree.Host("gone.bin").c_str()), FileInterface::kModeRead, FileInterface::kFlagGameDataKind));
    EXPECT_TRUE(file.RetryAfterError());
    // Recording another kind of error ends the media error state, and the same file object then
    // stops asking for a retry.
    os::SetLastOsError(os::OsError::NotFound);
    fs.RecordLastError(0);
    EXPECT_FALSE(fs.IsMediaError());
    EXPECT_FALSE(file.RetryAfterError());
}

} // namespace

#include "foundation/ThreadScratch.h"
#include "meta/ScratchBuffer.h"

namespace {

TEST(ScratchBuffer, SmallBlocksComeFromTheScratchBufferLargeOnesFromTheHeap)
{
    // The inner scope makes both blocks end before the last check, which expects the mark back at
    // this value.
    const uint32_t mark = TempBufferGetMark();
    {
        ScratchBuffer small(1024);
        ASSERT_NE(small.Get(), nullptr);
        EXPECT_FALSE(small.IsFromHeap());
        // At least 1024 bytes further on, as a block may take more than was asked for.
        EXPECT_GE(TempBufferGetMark(), mark + 1024);
        // One byte more than the whole scratch buffer can never fit, whatever is in use.
        ScratchBuffer large(kTempBufferSize + 1);
        ASSERT_NE(large.Get(), nullptr);
        EXPECT_TRUE(large.IsFromHeap());
    }
    EXPECT_EQ(TempBufferGetMark(), mark);
}

} // namespace
