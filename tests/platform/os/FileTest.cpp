/*
 * Drives os::File through opening, seeking, reading, writing and closing on real files. Two tests
 * walk a table of cases: the one for modes opens a new File in a new folder each time, the one for
 * seeking keeps a single File so that each row starts where the last one ended. The others check
 * zero-filled gaps, refused kinds of file, and the values a File gives when it is closed or
 * read-only.
 */
#include "TempFolder.h"

#include "os/File.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using os::File;
using os::FileMode;
using os::OsError;
using os::SeekOrigin;

TEST(File, ModesCreateTruncateOrKeepAsTheEngineAsks)
{
    // A failed open leaves Tell at 0 and GetSize at -1, so the two NotFound rows expect these as
    // well.
    struct Case {
        FileMode mode;
        bool exists;
        OsError expected;
        int64_t position;  // after opening
        int64_t size;
        bool writable;
    } cases[] = {
        {FileMode::CreateTruncate, true, OsError::Ok, 0, 0, true},
        {FileMode::CreateTruncate, false, OsError::Ok, 0, 0, true},
        {FileMode::ReadExisting, true, OsError::Ok, 0, 5, false},
        {FileMode::ReadExisting, false, OsError::NotFound, 0, -1, false},
        {FileMode::OpenAlwaysAtEnd, true, OsError::Ok, 5, 5, true},
        {FileMode::OpenAlwaysAtEnd, false, OsError::Ok, 0, 0, true},
        {FileMode::ReadWriteExisting, true, OsError::Ok, 0, 5, true},
        {FileMode::ReadWriteExisting, false, OsError::NotFound, 0, -1, false},
    };
    for (const Case& c : cases) {
        TempFolder root;
        std::string path = root / "f.bin";
        if (c.exists)
            root.Write("f.bin", "hello");
        File file;
        // Names the failing row: the last digit is 1 if the file existed, the digits before it are
        // the mode's number.
        SCOPED_TRACE(int(c.mode) * 10 + c.exists);
        ASSERT_EQ(file.Open(path, c.mode), c.expected);
        EXPECT_EQ(file.Tell(), c.position);
        EXPECT_EQ(file.GetSize(), c.size);
        EXPECT_EQ(file.IsWritable(), c.writable);
        if (c.writable) {
            EXPECT_EQ(file.Write("!", 1), 1u);
            file.Close();
            // The one byte lands at the opening position: at 5 it gives "hello!", at 0 of a kept
            // file it overwrites the 'h', and in an emptied or new file it stands alone.
            std::string expected = c.mode == FileMode::OpenAlwaysAtEnd && c.exists ? "hello!"
                                   : c.mode == FileMode::ReadWriteExisting       ? "!ello"
                                                                                 : "!";
            EXPECT_EQ(ReadAll(path), expected);
        }
    }
}

TEST(File, SeekFollowsItsOriginAndRefusesPositionsBeforeTheStart)
{
    TempFolder root;
    root.Write("f.bin", std::string(100, 'x'));
    File file;
    ASSERT_EQ(file.Open(root / "f.bin", FileMode::ReadExisting), OsError::Ok);
    // The order of rows matters. From 90, -91 would reach -1, so the seek is refused and the
    // position stays 90. Going to 150 in a 100-byte file is allowed and does not grow it: the last
    // row still finds the end at 100.
    struct Case {
        int64_t offset;
        SeekOrigin origin;
        int64_t result;
        int64_t position;
    } cases[] = {
        {10, SeekOrigin::Begin, 10, 10},   {5, SeekOrigin::Current, 15, 15},
        {-10, SeekOrigin::End, 90, 90},    {-91, SeekOrigin::Current, -1, 90},
        {-101, SeekOrigin::End, -1, 90},   {150, SeekOrigin::Begin, 150, 150},
        {0, SeekOrigin::End, 100, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.result) << c.offset;
        EXPECT_EQ(file.Tell(), c.position) << c.offset;
    }
    char buffer[8];
    // Four bytes remain from 96 to 100, so a read of eight returns 4 without an error, and the
    // next returns 0.
    file.Seek(96, SeekOrigin::Begin);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u);  // short at the end
    EXPECT_EQ(file.GetError(), OsError::Ok);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

TEST(File, WritingPastTheEndLeavesAZeroGapAndGrowsTheFile)
{
    TempFolder root;
    File file;
    ASSERT_EQ(file.Open(root / "gap.bin", FileMode::CreateTruncate), OsError::Ok);
    file.Seek(4, SeekOrigin::Begin);
    ASSERT_EQ(file.Write("ab", 2), 2u);
    EXPECT_EQ(file.GetSize(), 6);
    file.Seek(0, SeekOrigin::Begin);
    char buffer[6];
    ASSERT_EQ(file.Read(buffer, 6), 6u);
    // The length is given because the text starts with zero bytes; without it the string would end
    // at the first one and be empty.
    EXPECT_EQ(std::string(buffer, 6), std::string("\0\0\0\0ab", 6));
    EXPECT_EQ(file.SetSize(1), OsError::Ok);
    EXPECT_EQ(file.GetSize(), 1);
    EXPECT_EQ(file.Flush(), OsError::Ok);
}

TEST(File, RefusesWhatIsNotAPlainFileWithoutBlocking)
{
    TempFolder root;
    root.MakeFolder("folder");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so an Open
    // that blocked would hang the test.
    ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    File file;
    EXPECT_EQ(file.Open(root / "folder", FileMode::ReadExisting), OsError::IsAFolder);
    EXPECT_EQ(file.Open(root / "folder", FileMode::CreateTruncate), OsError::IsAFolder);
    EXPECT_EQ(file.Open(root / "pipe", FileMode::ReadExisting), OsError::IsAPipe);
    // CreateTruncate makes the file but not the folder above it.
    EXPECT_EQ(file.Open(root / "missing/f.bin", FileMode::CreateTruncate), OsError::NotFound);
    EXPECT_FALSE(file.IsOpen());
}

TEST(File, AClosedOrReadOnlyFileAnswersWithoutTouchingTheSystem)
{
    TempFolder root;
    root.Write("f.bin", "data");
    File file;
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_EQ(file.GetError(), OsError::NotOpen);
    EXPECT_EQ(file.Seek(0, SeekOrigin::Begin), -1);
    EXPECT_EQ(file.GetSize(), -1);
    EXPECT_EQ(file.Close(), OsError::NotOpen);

    ASSERT_EQ(file.Open(root / "f.bin", FileMode::ReadExisting), OsError::Ok);
    EXPECT_EQ(file.Write("x", 1), 0u);
    EXPECT_EQ(file.GetError(), OsError::AccessDenied);
    // The refusal is kept in two places, on the File and as the layer's last error.
    EXPECT_EQ(os::GetLastOsError(), OsError::AccessDenied);
    EXPECT_EQ(ReadAll(root / "f.bin"), "data");
}
