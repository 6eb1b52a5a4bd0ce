/*
 * Builds small Huffman tables from counted keys and checks the tree they give, the codes at its
 * leaves and the way back from codes to keys. Keys are counted first, then Build assigns each leaf
 * its code and depth, and only then are leaves looked up or bits decoded. Encode and DecodeKey
 * meet in one BitBuffer, and a table also goes through a FileMemory to show that counts and codes
 * survive saving.
 */
#include "foundation/BitBuffer.h"
#include "foundation/ConsoleCapture.h"
#include "meta/FileMemory.h"
#include "meta/SymbolHuffmanTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint64_t kSymbolA = 0xA, kSymbolB = 0xB, kSymbolC = 0xC;

// The keys as their codes, one after the other, as a writer emits them.
BitBuffer Encode(const SymbolHuffmanTable& table, const std::vector<uint64_t>& keys)
{
    // Every key must already be in a built table, since the leaf found is used without a null
    // check.
    BitBuffer bits;
    bits.Allocate(64);
    for (uint64_t key : keys) {
        const SymbolHuffmanTable::Node* leaf = table.FindKey(key);
        bits.WriteBits(uint32_t(leaf->mCode), uint32_t(leaf->mDepth));
    }
    // Rewinds, so that the caller's first DecodeKey starts at the first code written.
    bits.SetBitPosition(0);
    return bits;
}

TEST(SymbolHuffmanTable, EqualCountsJoinInTheOrderTheyWereAddedAndCodesStartAtBitZero)
{
    SymbolHuffmanTable table;
    table.AddCount(kSymbolA, 5);
    table.AddCount(kSymbolB, 2);
    table.AddCount(kSymbolC, 2);
    table.Build();
    // B and C join first as 2 + 2 = 4, which then goes before A's 5. The root's choice is bit 0,
    // so A is 1 in one bit, B is 00, and C takes 0 and then 1, which puts its set bit at position
    // 1: value 2.
    const struct {
        uint64_t key;
        uint64_t code;
        int depth;
    } cases[] = {{kSymbolB, 0, 2}, {kSymbolC, 2, 2}, {kSymbolA, 1, 1}};
    for (const auto& c : cases) {
        ASSERT_NE(table.FindKey(c.key), nullptr);
        EXPECT_EQ(table.FindKey(c.key)->mCode, c.code) << c.key;
        EXPECT_EQ(table.FindKey(c.key)->mDepth, c.depth) << c.key;
    }
    EXPECT_EQ(table.FindKey(0xD), nullptr);
}

TEST(SymbolHuffmanTable, CountsAreUnsigned)
{
    // As a signed number the large count would come first and take the long code.
    SymbolHuffmanTable table;
    table.AddCount(kSymbolA, 0x80000000u);
    table.AddCount(kSymbolB, 5);
    table.AddCount(kSymbolC, 5);
    table.Build();
    EXPECT_EQ(table.FindKey(kSymbolA)->mDepth, 1);
    EXPECT_EQ(table.FindKey(kSymbolB)->mDepth, 2);

    FileMemory file;
    ASSERT_TRUE(table.Write(file));
    // Writing left the position at the end of the table's data.
    file.Seek(0, FileInterface::kSeekSet);
    SymbolHuffmanTable read;
    ASSERT_TRUE(read.Read(file));
    EXPECT_EQ(read.FindKey(kSymbolA)->mCount, 0x80000000u);
    EXPECT_EQ(read.FindKey(kSymbolA)->mCode, table.FindKey(kSymbolA)->mCode);
}

TEST(SymbolHuffmanTable, KeysAddedOneByOneDecodeFromTheirCodes)
{
    SymbolHuffmanTable table;
    const std::vector<uint64_t> message = {1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 5, 1, 4};
    for (uint64_t key : message)
        table.AddKey(key);
    table.Build();
    EXPECT_EQ(table.GetLeafCount(), 5);
    EXPECT_EQ(table.FindKey(4)->mCount, 5u);
    BitBuffer bits = Encode(table, message);
    for (uint64_t expected : message) {
        uint64_t key = 0;
        ASSERT_TRUE(table.DecodeKey(bits, key));
        EXPECT_EQ(key, expected);
    }
}

TEST(SymbolHuffmanTable, OneLeafReadsNoBitsAndNoTreeOrNoBitsFail)
{
    SymbolHuffmanTable single;
    single.AddKey(kSymbolA);
    single.Build();
    // Stays without bits throughout, so its error flag shows whether a decode tried to read one.
    // The single leaf must be checked before the two-leaf table, whose one-bit code raises the
    // flag.
    BitBuffer none;
    uint64_t key = 0;
    EXPECT_TRUE(single.DecodeKey(none, key));
    EXPECT_EQ(key, kSymbolA);
    EXPECT_FALSE(none.HasError());

    ConsoleCapture console;
    SymbolHuffmanTable empty;
    empty.Build();
    EXPECT_FALSE(empty.DecodeKey(none, key));
    EXPECT_TRUE(console.Contains("code table is empty"));

    SymbolHuffmanTable two;
    two.AddKey(kSymbolA);
    two.AddKey(kSymbolB);
    two.Build();
    EXPECT_FALSE(two.DecodeKey(none, key));
    EXPECT_TRUE(none.HasError());
}

} // namespace
