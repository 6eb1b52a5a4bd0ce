/*
 * Checks the growing memory file: seeking stays within the data, while writing extends it. One
 * test walks a table of seeks from position 50; the other takes 70000 bytes through write, read,
 * copy and close.
 */
#include "meta/FileMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(FileMemory, SeekFollowsItsOriginsAndClampsToTheData)
{
    FileMemory file;
    std::vector<uint8_t> bytes(100, 1);
    ASSERT_EQ(file.Write(bytes.data(), 100), 100);
    const struct {
        int from, offset, origin, expected;
    } cases[] = {
        {50, 10, FileInterface::kSeekEnd, 90}, // counts back from the end
        {50, 500, FileInterface::kSeekSet, 100},
        {50, -80, FileInterface::kSeekCur, 0},
        {50, 20, FileInterface::kSeekCur, 70},
        {50, 7, 9, 50}, // unknown origin leaves the position
    };
    // Every row starts again from 50 in 100 bytes. From the end, 100 - 10 gives 90; from the
    // current position, 50 - 80 would be -30 and is clamped to 0.
    for (const auto& c : cases) {
        file.Seek(c.from, FileInterface::kSeekSet);
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.expected);
        EXPECT_EQ(file.Tell(), c.expected);
    }
}

TEST(FileMemory, WritesAcrossBlocksReadBackAndCopy)
{
    FileMemory file;
    std::vector<uint8_t> data(70000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 13 + 5);
    ASSERT_EQ(file.Write(data.data(), int(data.size())), int(data.size()));
    EXPECT_EQ(file.Tell(), 70000);
    file.Seek(200000, FileInterface::kSeekSet); // clamped: seeking never grows the file
    EXPECT_EQ(file.Tell(), 70000);

    file.Seek(0, FileInterface::kSeekSet);
    std::vector<uint8_t> back(80000, 0xEE);
    ASSERT_EQ(file.Read(back.data(), 80000), 70000);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_EQ(back[70000], 0xEE); // nothing is written past the data
    EXPECT_EQ(file.Read(back.data(), 10), 0);

    FileMemory copy;
    // The last read left the source at its end, so a full copy shows that copying does not start
    // from the current position.
    file.CopyTo(copy);
    EXPECT_EQ(copy.GetSize(), 70000);
    copy.Seek(0, FileInterface::kSeekSet);
    std::vector<uint8_t> copied(70000);
    copy.Read(copied.data(), 70000);
    EXPECT_EQ(copied, data);

    // Closing drops the content as well as the position.
    file.Close();
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.Tell(), 0);
}

} // namespace
