// Stored numbers are little-endian: the first byte is the lowest, on any host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "foundation/ByteOrder.h"
#include "foundation/StreamNumbers.h"

namespace {

// A stream over a byte vector that gives out at most what it holds.
struct ByteStream {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    // Writes append at the end while reads move their own position, so one stream can be filled
    // and then read from its start.
    int WriteData(const void* data, int count)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    int ReadData(void* data, int count)
    {
        // Near the end this is less than was asked for, and the short count is how a reader can
        // tell that a number is incomplete.
        const int n = int(std::min(size_t(count), bytes.size() - at));
        std::copy_n(bytes.begin() + long(at), n, static_cast<uint8_t*>(data));
        at += size_t(n);
        return n;
    }
};

TEST(StreamNumbers, RoundTripLittleEndianAndFailOnShortData)
{
    ByteStream s;
    EXPECT_TRUE(WriteU32LE(s, 0x84038201u));
    EXPECT_TRUE(WriteU64LE(s, 0xF807860584038201ull));
    EXPECT_EQ(s.bytes[0], 0x01);
    // The 4-byte number fills bytes 0 to 3, so byte 4 is the lowest byte of the 8-byte one.
    EXPECT_EQ(s.bytes[4], 0x01);
    uint32_t u = 0;
    uint64_t w = 0;
    int32_t i = 0;
    EXPECT_TRUE(ReadI32LE(s, i));
    EXPECT_EQ(i, int32_t(0x84038201u));
    EXPECT_TRUE(ReadU64LE(s, w));
    EXPECT_EQ(w, 0xF807860584038201ull);
    // Three bytes left are not a number: the value stays.
    s.bytes.insert(s.bytes.end(), {1, 2, 3});
    u = 7;
    // Both numbers took 12 bytes, so the read starts at the three new ones and gets 3 of the 4 it
    // needs.
    EXPECT_FALSE(ReadU32LE(s, u));
    EXPECT_EQ(u, 7u);
}

TEST(ByteOrder, LoadsTakeTheFirstByteAsTheLowest)
{
    // Bytes with the top bit set would expose a load that sign-extends them, since the bits above
    // would fill with ones.
    const uint8_t bytes[8] = {0x01, 0x82, 0x03, 0x84, 0x05, 0x86, 0x07, 0xF8};
    EXPECT_EQ(LoadU16LE(bytes), 0x8201u);
    EXPECT_EQ(LoadU32LE(bytes), 0x84038201u);
    EXPECT_EQ(LoadU64LE(bytes), 0xF807860584038201ull);
    const uint8_t negative[4] = {0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(LoadI32LE(negative), -2);
}

TEST(ByteOrder, StoresWriteWhatLoadsRead)
{
    const uint64_t value = 0xF807860584038201ull;
    // The 0xAA filler shows how wide each store is: the 16-bit one changes bytes 0 and 1 and
    // leaves the other six alone.
    std::vector<uint8_t> out(8, 0xAA);
    StoreU16LE(out.data(), uint16_t(value));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x01, 0x82, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));
    StoreU32LE(out.data(), uint32_t(value));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x01, 0x82, 0x03, 0x84, 0xAA, 0xAA, 0xAA, 0xAA}));
    StoreU64LE(out.data(), value);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x01, 0x82, 0x03, 0x84, 0x05, 0x86, 0x07, 0xF8}));
    EXPECT_EQ(LoadU64LE(out.data()), value);
}

} // namespace
