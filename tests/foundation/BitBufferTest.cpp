/*
 * Tests a reader and writer of bit fields over a block of bytes. Bits count from the lowest bit of
 * byte 0 upward, so a field can start anywhere and cross byte and word boundaries. Reads either
 * name a position or go on from the buffer's own, which sequential reads and writes advance. A
 * field that doesn't fit reads as zero and raises an error flag that lasts until another block is
 * set. Further tests cover ownership: the buffer frees blocks it allocated, but only refers to a
 * caller's.
 */
#include "foundation/BitBuffer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Sets bits [pos, pos + n) of a byte block to value, least significant first, one bit at a time.
void PutBitsByHand(std::vector<uint8_t>& block, uint32_t pos, uint64_t value, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t k = pos + i;
        // Position 37, for example, is bit 5 of byte 4. Clear bits are written too, because a
        // block may start out filled with a pattern.
        const uint8_t bit = uint8_t(1u << (k % 8));
        if ((value >> i) & 1)
            block[k / 8] |= bit;
        else
            block[k / 8] &= uint8_t(~bit);
    }
}

TEST(BitBuffer, AFieldAcrossAWordBoundaryTakesItsHighBitsFromTheNextWord)
{
    // Word 0 has bit 31 set and bit 30 clear; word 1 has bit 0 set: the 3-bit field at 30 is 110.
    std::vector<uint8_t> block = {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00};
    BitBuffer bits;
    bits.SetBuffer(block.data(), uint32_t(block.size()));
    EXPECT_EQ(bits.ReadBits(30, 3), 6u);
    block[3] = 0x40;  // only bit 30
    block[4] = 0x00;
    EXPECT_EQ(bits.ReadBits(30, 3), 1u);
    // Bit 6 of byte 3 is bit 30 of the word, hence 0x40000000.
    EXPECT_EQ(bits.ReadBits(0, 32), 0x40000000u);
    // A field of no width reads as zero and is no error.
    EXPECT_EQ(bits.ReadBits(5, 0), 0u);
    EXPECT_FALSE(bits.HasError());
}

TEST(BitBuffer, AFloatIsReadAtAnyBit)
{
    // The pattern puts set bits around the float, so a read that is off by a bit gives a different
    // value.
    std::vector<uint8_t> block(12, 0xA5);
    PutBitsByHand(block, 37, std::bit_cast<uint32_t>(-1234.5f), 32);
    BitBuffer bits;
    bits.SetBuffer(block.data(), uint32_t(block.size()));
    bits.SetBitPosition(37);
    EXPECT_EQ(bits.ReadFloat(), -1234.5f);
    EXPECT_EQ(bits.GetBitPosition(), 69u);
}

TEST(BitBuffer, FieldListsReadInOrderAndRefuseWideFields)
{
    std::vector<uint8_t> block(16, 0);
    PutBitsByHand(block, 9, 5, 3);
    PutBitsByHand(block, 12, 0x7ABCDEF1, 31);
    PutBitsByHand(block, 43, 0x55, 7);
    BitBuffer bits;
    bits.SetBuffer(block.data(), uint32_t(block.size()));
    const uint8_t widths[] = {3, 0, 31, 7};
    // Preset to 9 to show that the field of no width stores a zero and doesn't leave its slot
    // untouched.
    uint32_t values[4] = {9, 9, 9, 9};
    // The result is the position after the last field: 9 + 3 + 0 + 31 + 7 = 50.
    EXPECT_EQ(bits.ReadFields(9, values, widths, 4), 50u);
    EXPECT_EQ(values[0], 5u);
    EXPECT_EQ(values[1], 0u);
    EXPECT_EQ(values[2], 0x7ABCDEF1u);
    EXPECT_EQ(values[3], 0x55u);
    EXPECT_FALSE(bits.HasError());

    const uint8_t wide[] = {32};
    // A list refuses a width of 32, which ReadBits accepts. The value is zero and the flag is set,
    // yet the returned position still counts the 32 bits.
    EXPECT_EQ(bits.ReadFields(0, values, wide, 1), 32u);
    EXPECT_EQ(values[0], 0u);
    EXPECT_TRUE(bits.HasError());
}

TEST(BitBuffer, ReadsOutsideTheBlockGiveZeroAndSetTheErrorFlag)
{
    std::vector<uint8_t> block = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Five bytes hold 40 bits, so 36 + 4 just fits and 36 + 5 doesn't. 0xFFFFFFF0 + 16 wraps to 0
    // in 32 bits, and must still count as outside.
    const struct {
        uint32_t pos, n;
        uint32_t expected;
        bool error;
    } cases[] = {
        {36, 4, 0xF, false},  // the last bits of a block that is not a whole word
        {36, 5, 0, true},
        {40, 1, 0, true},
        {0xFFFFFFF0u, 16, 0, true},
        {0, 33, 0, true},  // no field is that wide
        {8, 32, 0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
        BitBuffer bits;
        bits.SetBuffer(block.data(), uint32_t(block.size()));
        EXPECT_EQ(bits.ReadBits(c.pos, c.n), c.expected) << c.pos << "+" << c.n;
        EXPECT_EQ(bits.HasError(), c.error) << c.pos << "+" << c.n;
    }
    // A failed sequential read does not move on; the flag stays until the block changes.
    BitBuffer bits;
    bits.SetBuffer(block.data(), uint32_t(block.size()));
    // Eight bits from 30 reach 38. Three more would reach 41, past the 40 there are, so the
    // position stays and the last two bits can still be read.
    bits.SetBitPosition(30);
    EXPECT_EQ(bits.ReadBits(8), 0xFFu);
    EXPECT_EQ(bits.ReadBits(3), 0u);
    EXPECT_EQ(bits.GetBitPosition(), 38u);
    EXPECT_EQ(bits.ReadBits(2), 3u);
    EXPECT_TRUE(bits.HasError());
    bits.SetBuffer(block.data(), uint32_t(block.size()));
    EXPECT_FALSE(bits.HasError());

    BitBuffer empty;
    EXPECT_EQ(empty.ReadBits(0, 1), 0u);
    EXPECT_TRUE(empty.HasError());
}

TEST(BitBuffer, WrittenFieldsReadBackAndKeepTheBitsBelowThem)
{
    BitBuffer bits;
    ASSERT_TRUE(bits.Allocate(64));
    // Sets the three bits below the first field, which writing from bit 3 must leave as they are.
    bits.GetData()[0] = 0x07;
    bits.SetBitPosition(3);
    // The fixed seed gives the same fields in each run.
    std::mt19937 rng(7);
    struct Field {
        uint32_t pos, n, value;
    };
    std::vector<Field> fields;
    while (bits.GetBitPosition() + 40 < 64 * 8) {
        const uint32_t n = rng() % 33;
        // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined; the write
        // below avoids it the same way.
        const uint32_t value = n == 32 ? uint32_t(rng()) : uint32_t(rng()) & ((1u << n) - 1);
        fields.push_back({bits.GetBitPosition(), n, value});
        bits.WriteBits(value | (n < 32 ? 0xFFFFFFFFu << n : 0u), n);  // bits above the field are not written
    }
    const uint32_t floatPos = bits.GetBitPosition();
    bits.WriteFloat(0.1f);
    EXPECT_EQ(bits.GetData()[0] & 0x07, 0x07);
    for (const Field& f : fields)
        EXPECT_EQ(bits.ReadBits(f.pos, f.n), f.value) << f.pos << "+" << f.n;
    bits.SetBitPosition(floatPos);
    EXPECT_EQ(bits.ReadFloat(), 0.1f);
    EXPECT_FALSE(bits.HasError());

    // Four bits are left and eight are asked for: the write is refused and the position stays at
    // 508.
    bits.SetBitPosition(64 * 8 - 4);
    bits.WriteBits(0xFF, 8);
    EXPECT_TRUE(bits.HasError());
    EXPECT_EQ(bits.GetBitPosition(), 64u * 8 - 4);
}

TEST(BitBuffer, OwnedBlocksAreZeroedFreedAndCopiedReferredOnesShared)
{
    BitBuffer owned;
    // 33 bits round up to five bytes.
    ASSERT_TRUE(owned.AllocateBits(33));
    EXPECT_TRUE(owned.IsOwned());
    EXPECT_EQ(owned.GetSize(), 5u);
    // Read in two parts, since one field holds at most 32 bits.
    EXPECT_EQ(owned.ReadBits(0, 32) | owned.ReadBits(32, 8), 0u);
    owned.WriteBits(0xABCD, 16);

    BitBuffer copy(owned);
    EXPECT_TRUE(copy.IsOwned());
    // Copying an owning buffer copies its block, so each copy frees its own.
    EXPECT_NE(copy.GetData(), owned.GetData());
    EXPECT_EQ(copy.ReadBits(0, 16), 0xABCDu);
    EXPECT_EQ(copy.GetBitPosition(), 16u);

    uint8_t caller[4] = {1, 2, 3, 4};
    owned.SetBuffer(caller, 4);  // frees the owned block first
    EXPECT_FALSE(owned.IsOwned());
    BitBuffer shared;
    // Assigning from a referring buffer shares the pointer, so the caller's array has to outlive
    // both.
    shared = owned;
    EXPECT_EQ(shared.GetData(), caller);
    EXPECT_EQ(shared.ReadBits(8, 8), 2u);

    copy.Clear();
    EXPECT_EQ(copy.GetData(), nullptr);
    EXPECT_EQ(copy.GetSize(), 0u);
    EXPECT_EQ(copy.GetBitPosition(), 0u);
    EXPECT_FALSE(copy.IsOwned());
}

} // namespace

namespace {

TEST(BitBuffer, ClearFreesAnOwnedBlockAndLeavesAReferredOneWhileReleaseForgetsBoth)
{
    BitBuffer owned;
    ASSERT_TRUE(owned.Allocate(8));
    owned.SetBitPosition(12);
    owned.Clear();
    EXPECT_EQ(owned.GetData(), nullptr);
    EXPECT_EQ(owned.GetSize(), 0u);
    EXPECT_EQ(owned.GetBitPosition(), 0u);
    EXPECT_FALSE(owned.IsOwned());

    uint8_t caller[4] = {1, 2, 3, 4};
    BitBuffer referred;
    referred.SetBuffer(caller, 4);
    referred.SetBitPosition(8);
    // On a referred block Clear changes nothing, not even the position; Release is the call that
    // lets go of it.
    referred.Clear();
    EXPECT_EQ(referred.GetData(), caller);
    EXPECT_EQ(referred.GetSize(), 4u);
    EXPECT_EQ(referred.GetBitPosition(), 8u);
    EXPECT_EQ(referred.ReadBits(8, 8), 2u);

    referred.Release();
    EXPECT_EQ(referred.GetData(), nullptr);
    EXPECT_EQ(referred.GetSize(), 0u);
    EXPECT_EQ(referred.GetBitPosition(), 0u);
    // A zero-sized block replaces a referred one too.
    referred.SetBuffer(caller, 4);
    EXPECT_TRUE(referred.Allocate(0));
    EXPECT_EQ(referred.GetData(), nullptr);
}

} // namespace
