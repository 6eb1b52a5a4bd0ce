#include "meta/Blowfish.h"
#include "meta/CipherKeySetting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct PublishedVector {
    std::vector<uint8_t> key;
    uint32_t plainLeft, plainRight, cipherLeft, cipherRight;
};

// The block algorithm and key schedule, on the published tables, against published vectors.
TEST(Blowfish, PublishedBlockMatchesPublishedVectors)
{
    const std::vector<PublishedVector> cases = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0x00000000, 0x00000000, 0x4EF99745, 0x6198DD78},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, 0xFFFFFFFF, 0x51866FD5, 0xB85ECB8A},
        {{0x30, 0, 0, 0, 0, 0, 0, 0}, 0x10000000, 0x00000001, 0x7D856F9A, 0x613063F2},
        {std::vector<uint8_t>({'a','b','c','d','e','f','g','h','i','j','k','l','m','n','o','p','q','r','s','t','u','v','w','x','y','z'}),
         0x424C4F57, 0x46495348, 0x324ED0FE, 0xF413A203},
    };
    for (const PublishedVector& c : cases) {
        Blowfish bf;
        bf.ResetPublishedTables();
        bf.KeySchedule(c.key.data(), uint32_t(c.key.size()));
        uint32_t l = c.plainLeft, r = c.plainRight;
        bf.EncryptBlock(l, r);
        EXPECT_EQ(l, c.cipherLeft);
        EXPECT_EQ(r, c.cipherRight);
        bf.DecryptBlock(l, r);
        EXPECT_EQ(l, c.plainLeft);
        EXPECT_EQ(r, c.plainRight);
    }
}

TEST(Blowfish, InitialTablesAreThePublishedOnesSaveOneEntry)
{
    Blowfish published, engine;
    published.ResetPublishedTables();
    engine.ResetTables();
    EXPECT_EQ(published.GetSubkey(0), 0x243F6A88u);
    EXPECT_EQ(published.GetSubkey(17), 0x8979FB1Bu);
    EXPECT_EQ(published.GetSBoxEntry(0, 0), 0xD1310BA6u);
    EXPECT_EQ(published.GetSBoxEntry(3, 255), 0x3AC372E6u);
    int differing = 0;
    for (int i = 0; i < 18; ++i)
        differing += published.GetSubkey(i) != engine.GetSubkey(i);
    for (int box = 0; box < 4; ++box)
        for (int i = 0; i < 256; ++i)
            differing += published.GetSBoxEntry(box, i) != engine.GetSBoxEntry(box, i);
    EXPECT_EQ(differing, 1);
}

std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 37 + 11);
    return v;
}

TEST(Blowfish, BufferLengthsThatAreNotWholeBlocksStayUntouched)
{
    Blowfish bf;
    bf.InitDefaultKey();
    const std::vector<uint8_t> original = Pattern(12);

    std::vector<uint8_t> whole = original;
    bf.EncryptBuffer(whole.data(), 12);
    EXPECT_EQ(whole, original);
    bf.EncryptBuffer(whole.data(), 0);
    EXPECT_EQ(whole, original);

    std::vector<uint8_t> rounded = original;
    bf.EncryptBuffer(rounded.data(), 8);
    EXPECT_NE(0, std::memcmp(rounded.data(), original.data(), 8));
    EXPECT_EQ(0, std::memcmp(rounded.data() + 8, original.data() + 8, 4));
}

TEST(Blowfish, BufferRoundTripsWithFreshStatesAndBlocksAreIndependent)
{
    std::vector<uint8_t> buf = Pattern(64);
    std::memcpy(buf.data() + 32, buf.data(), 8); // blocks 0 and 4 equal: no chaining, equal output
    const std::vector<uint8_t> original = buf;
    {
        Blowfish bf;
        bf.InitDefaultKey();
        bf.EncryptBuffer(buf.data(), uint32_t(buf.size()));
    }
    EXPECT_NE(buf, original);
    EXPECT_EQ(0, std::memcmp(buf.data(), buf.data() + 32, 8));
    Blowfish bf;
    bf.InitDefaultKey();
    bf.DecryptBuffer(buf.data(), uint32_t(buf.size()));
    EXPECT_EQ(buf, original);
}

// Buffer routines take the block's words little-endian and use the engine's subkey order, so one
// block differs from the published block routine over the same state and big-endian words.
TEST(Blowfish, BufferBlockIsNotThePublishedBlock)
{
    Blowfish bf;
    bf.InitDefaultKey();
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t l = 0x04030201, r = 0x08070605;
    bf.EncryptBlock(l, r);
    bf.EncryptBuffer(block, 8);
    const uint32_t bl = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 | uint32_t(block[3]) << 24;
    EXPECT_NE(bl, l);
}

TEST(Blowfish, KeySettingChangesTheCipherAndRefusesBadKeys)
{
    std::vector<uint8_t> a = Pattern(16), b = a;
    Blowfish bf;
    bf.InitDefaultKey();
    bf.EncryptBuffer(a.data(), 16);

    const uint8_t other[] = "another key";
    ASSERT_TRUE(CipherKeySetting::Set(other, 11));
    bf.InitDefaultKey();
    bf.EncryptBuffer(b.data(), 16);
    EXPECT_NE(a, b);

    const uint8_t withZero[] = {'a', 0, 'b'};
    EXPECT_FALSE(CipherKeySetting::Set(withZero, 3));
    EXPECT_FALSE(CipherKeySetting::Set(other, 0));
    std::vector<uint8_t> tooLong(CipherKeySetting::kMaxKeyLength + 1, 'k');
    EXPECT_FALSE(CipherKeySetting::Set(tooLong.data(), uint32_t(tooLong.size())));
    EXPECT_EQ(CipherKeySetting::GetKeyLength(), 11u);

    CipherKeySetting::Reset();
    EXPECT_EQ(CipherKeySetting::GetKeyLength(), 55u);
    std::vector<uint8_t> c = Pattern(16);
    bf.InitDefaultKey();
    bf.EncryptBuffer(c.data(), 16);
    EXPECT_EQ(a, c);
}

// A state keyed after the setting changed to another key of the same length is that key's, and
// keying again after going back gives the first key's state (a thread keeps its last schedule).
TEST(Blowfish, KeyedStateFollowsEveryChangeOfTheKeySetting)
{
    const uint8_t first[] = "key-one", second[] = "key-two";
    std::vector<std::vector<uint8_t>> out;
    for (const uint8_t* key : {first, second, first}) {
        ASSERT_TRUE(CipherKeySetting::Set(key, 7));
        Blowfish keyed, fresh;
        keyed.InitDefaultKey();
        fresh.ResetTables();
        fresh.KeySchedule(key, 7);
        for (int i = 0; i < 18; ++i)
            ASSERT_EQ(keyed.GetSubkey(i), fresh.GetSubkey(i));
        std::vector<uint8_t> block = Pattern(16);
        keyed.EncryptBuffer(block.data(), 16);
        out.push_back(block);
    }
    CipherKeySetting::Reset();
    EXPECT_NE(out[0], out[1]);
    EXPECT_EQ(out[0], out[2]);
}

// Files on disk depend on the key, the subkey order and the engine's table entry: this golden
// block fails when any of them changes.
TEST(Blowfish, DefaultKeyedBufferGivesTheFixedBytes)
{
    uint8_t buf[16];
    for (int i = 0; i < 16; ++i)
        buf[i] = uint8_t(i);
    Blowfish bf;
    bf.InitDefaultKey();
    bf.EncryptBuffer(buf, 16);
    const uint8_t expected[16] = {0x67, 0xBC, 0x6B, 0x07, 0xE7, 0x81, 0xD7, 0x50,
                                  0x75, 0xDD, 0x32, 0x53, 0x32, 0x01, 0x10, 0x96};
    EXPECT_EQ(0, std::memcmp(buf, expected, 16));
}

// With 55 key bytes the 72 bytes the schedule takes wrap once: the same as a 72-byte key made of
// the 55 bytes followed by their first 17.
TEST(Blowfish, KeyBytesWrapAcrossSubkeys)
{
    const uint8_t* key = CipherKeySetting::GetKey();
    ASSERT_EQ(CipherKeySetting::GetKeyLength(), 55u);
    uint8_t wrapped[72];
    for (int i = 0; i < 72; ++i)
        wrapped[i] = key[i % 55];
    Blowfish a, b;
    a.InitDefaultKey();
    b.ResetTables();
    b.KeySchedule(wrapped, 72);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(a.GetSubkey(i), b.GetSubkey(i));
}

} // namespace

// Deciphering many groups in one call, whatever the count, gives what deciphering each group on
// its own gives.
TEST(Blowfish, DecipheringAWholeBufferEqualsDecipheringEachGroup)
{
    Blowfish bf;
    bf.InitDefaultKey();
    for (uint32_t groups = 1; groups <= 11; ++groups) {
        const std::vector<uint8_t> original = Pattern(groups * 8);
        std::vector<uint8_t> whole = original, single = original;
        ASSERT_EQ(bf.DecryptBuffer(whole.data(), groups * 8), int(groups * 8));
        for (uint32_t g = 0; g < groups; ++g)
            bf.DecryptBuffer(single.data() + g * 8, 8);
        EXPECT_EQ(whole, single) << groups;
        bf.EncryptBuffer(whole.data(), groups * 8);
        EXPECT_EQ(whole, original) << groups;
    }
}
