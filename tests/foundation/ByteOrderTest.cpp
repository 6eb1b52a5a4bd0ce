// Stored numbers are little-endian: the first byte is the lowest, on any host.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/ByteOrder.h"

namespace {

TEST(ByteOrder, LoadsTakeTheFirstByteAsTheLowest)
{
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
