/*
 * Checks the case-folding CRC-64 behind Symbol, the plain CRC-64 and CRC-32 against independent
 * answers: a bitwise loop, zlib and fixed check values. The two helpers supply repeatable input
 * bytes and the slow but simple CRC-64 that the fast routines are compared with. Both checksums
 * are also tested as running values, where the result for one piece is the start value for the
 * next; Symbol::Concat depends on this.
 */
#include "foundation/Crc.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

// Bit-at-a-time CRC-64/ECMA-182 over lower-cased bytes: the definition the tables must agree with.
uint64_t ReferenceCrc64(uint64_t crc, const unsigned char* p, size_t n, bool foldCase = true)
{
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = p[i];
        if (foldCase && b >= 'A' && b <= 'Z')
            b += 'a' - 'A';
        // The byte enters at the top and bits leave from bit 63, with no inversion before or
        // after. For crc 0 and byte 0x01, seven shifts bring the bit from 56 to 63, and the eighth
        // drops it and leaves exactly the polynomial.
        crc ^= uint64_t(b) << 56;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & (1ull << 63)) ? (crc << 1) ^ 0x42F0E1EBA9EA3693ull : crc << 1;
    }
    return crc;
}

// A linear congruential generator modulo 2^32: the same seed gives the same bytes, so a failure
// can be repeated. The top byte is used because the low bits of such a generator repeat after
// short periods.
std::vector<unsigned char> PseudoRandomBytes(size_t n, uint32_t seed)
{
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

} // namespace

TEST(Symbol, CheckValueOfTheStandardText)
{
    // Digits have no case, so folding changes nothing and the value equals that of the plain CRC64
    // for the same text below.
    EXPECT_EQ(Symbol("123456789").mCrc64, 0x6C40DF5F0B497347ull);
}

TEST(Symbol, EmptyTextAndDefaultAreZero)
{
    EXPECT_EQ(Symbol("").mCrc64, 0u);
    // The cast selects the const char* constructor, which must accept null as empty text.
    EXPECT_EQ(Symbol(static_cast<const char*>(nullptr)).mCrc64, 0u);
    EXPECT_EQ(Symbol(String()), Symbol());
    Symbol s("name");
    s.Reset();
    EXPECT_EQ(s, Symbol());
}

TEST(Symbol, IgnoresTheCaseOfAsciiLettersOnly)
{
    EXPECT_EQ(Symbol("Hello"), Symbol("HELLO"));
    EXPECT_NE(Symbol("Hello"), Symbol("Hello "));
    // Bytes 0x80-0xFF are taken as they are, even where a lower-cased Latin-1 letter would differ.
    EXPECT_NE(Symbol("\xC4"), Symbol("\xE4"));
    EXPECT_EQ(Symbol("\xC4x"), Symbol("\xC4X"));
    // The characters next to the letter range are not folded.
    EXPECT_NE(Symbol("@"), Symbol("`"));
    EXPECT_NE(Symbol("["), Symbol("{"));
}

TEST(Symbol, AgreesWithTheBitwiseDefinitionAtEveryLengthAndAlignment)
{
    // Lengths around the 8-, 16- and 64-byte steps and every starting offset, with all byte values.
    const auto bytes = PseudoRandomBytes(1500, 7);
    // The offsets shift the data's alignment. Lengths go up one at a time to 160 and then by 37,
    // which keeps the slow reference affordable. The start value is 0 for offset 0 and nonzero for
    // the others, so continuing from an earlier hash is covered too.
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t n = 0; n + offset <= bytes.size(); n += (n < 160 ? 1 : 37)) {
            const uint64_t seed = 0x0123456789ABCDEFull * offset;
            const uint64_t expected = ReferenceCrc64(seed, bytes.data() + offset, n);
            ASSERT_EQ(CRC64CaseInsensitive(seed, bytes.data() + offset, n), expected)
                << "offset " << offset << " length " << n;
            ASSERT_EQ(CRC64CaseInsensitiveByTable(seed, bytes.data() + offset, n), expected)
                << "offset " << offset << " length " << n;
        }
}

TEST(Crc64, TakesBytesAsTheyAre)
{
    EXPECT_EQ(CRC64(0, "ABC", 3), 0x139CCC52A9FE4937ull);
    EXPECT_EQ(CRC64(0, "abc", 3), 0x66501A349A0E0855ull);
    EXPECT_EQ(CRC64(0, "123456789", 9), 0x6C40DF5F0B497347ull);
    // Null data leaves the running value as it was, whatever the length; CRC32 returns 0 in that
    // case.
    EXPECT_EQ(CRC64(42, nullptr, 3), 42u);
    EXPECT_EQ(CRC64(CRC64(0, "AB", 2), "C", 1), CRC64(0, "ABC", 3));
    const auto bytes = PseudoRandomBytes(300, 11);
    for (size_t n = 0; n <= bytes.size(); n += 7)
        ASSERT_EQ(CRC64(5, bytes.data(), n), ReferenceCrc64(5, bytes.data(), n, false)) << "length " << n;
}

TEST(Symbol, ConcatContinuesTheHash)
{
    Symbol s("abc");
    // Only the hash of "abc" is needed to go on with "def", since a CRC's running value holds all
    // that later bytes depend on.
    s.Concat("def");
    EXPECT_EQ(s, Symbol("abcdef"));
    Symbol prefixed("Agent");
    prefixed.Concat(String::ConstructFromInt(12));
    EXPECT_EQ(prefixed, Symbol("agent12"));
    EXPECT_EQ(Symbol("x").Concat(nullptr), Symbol("x"));
}

TEST(Symbol, StringWithAZeroByteHashesUpToIt)
{
    // The explicit length keeps the zero byte and "cd" in the String, yet the hash stops before
    // them, as it would for a C string.
    const String s("ab\0cd", 5);
    ASSERT_EQ(s.Length(), 5u);
    EXPECT_EQ(Symbol(s), Symbol("ab"));
    EXPECT_EQ(Symbol(std::string_view("ab\0cd", 5)), Symbol("ab"));
    EXPECT_EQ(Symbol("x").Concat(s), Symbol("xab"));
}

TEST(Symbol, OrdersByTheUnsignedValueHighWordFirst)
{
    // The low words alone would order these two the other way round, 0 against 0xFFFFFFFF, so the
    // high word has to decide first.
    const Symbol high = Symbol::FromCrc64(0x0000000100000000ull);
    const Symbol low = Symbol::FromCrc64(0x00000000FFFFFFFFull);
    const Symbol top = Symbol::FromCrc64(0x8000000000000000ull);
    EXPECT_TRUE(SymbolLess::Compare(low, high));
    EXPECT_FALSE(SymbolLess::Compare(high, low));
    EXPECT_TRUE(SymbolLess()(high, top));  // unsigned: the top bit is not a sign
    EXPECT_FALSE(SymbolLess::Compare(low, low));
}

TEST(Symbol, HashesIntoUnorderedContainers)
{
    std::unordered_set<Symbol> names{Symbol("Door"), Symbol("Window")};
    // The lookup succeeds with other capitals because both spellings fold to the same CRC.
    EXPECT_EQ(names.count(Symbol("DOOR")), 1u);
    EXPECT_EQ(names.count(Symbol("Wall")), 0u);
}

TEST(Crc32, MatchesZlibOverPiecesAndLengths)
{
    const auto bytes = PseudoRandomBytes(1000, 3);
    // The lengths lie on and around multiples of 8 and 64. For 0 and 1 the first piece of the
    // split is empty; 1000 splits into 333 and 667.
    for (size_t n : {0u, 1u, 7u, 8u, 9u, 63u, 64u, 65u, 999u, 1000u}) {
        const uint32_t ours = CRC32(0, bytes.data(), uint32_t(n));
        const uint32_t theirs = uint32_t(crc32(0, bytes.data(), uInt(n)));
        EXPECT_EQ(ours, theirs) << "length " << n;
        // Running values chain like zlib's.
        const uint32_t split = CRC32(CRC32(0, bytes.data(), uint32_t(n / 3)), bytes.data() + n / 3,
                                     uint32_t(n - n / 3));
        EXPECT_EQ(split, theirs) << "length " << n;
    }
}

TEST(Crc32, CheckValuesNullAndEmpty)
{
    EXPECT_EQ(CRC32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CRC32(0, "abc", 3), 0x352441C2u);
    // As in zlib, a null pointer gives the initial value 0 and discards the running one, whereas
    // zero bytes at a valid address keep it.
    EXPECT_EQ(CRC32(0x12345678u, nullptr, 10), 0u);
    EXPECT_EQ(CRC32(0x12345678u, "abc", 0), 0x12345678u);
}

TEST(Crc32, StringChecksumFoldsCaseUnlessAsked)
{
    // Passing true makes the checksum case-sensitive; false folds "ABC" to the value of "abc".
    EXPECT_EQ(String("abc").Crc32(false), 0x352441C2u);
    EXPECT_EQ(String("ABC").Crc32(false), 0x352441C2u);
    EXPECT_EQ(String("abc").Crc32(true), 0x352441C2u);
    EXPECT_NE(String("ABC").Crc32(true), 0x352441C2u);
    EXPECT_EQ(String().Crc32(true), 0u);
    // A long mixed-case text through the eight-byte path, with bytes above 0x7F left alone.
    const String mixed("Some Path\\To\\A File Named \xC4\xD6.TXT and more");
    // ToLower can serve as the reference because 0xC4 0xD6 is not valid UTF-8 and stays unchanged.
    // Bytes forming a real UTF-8 capital would be folded here but not by the checksum.
    String lower(mixed);
    lower.ToLower();
    EXPECT_EQ(mixed.Crc32(false), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(lower.CStr()), lower.Length())));
}
