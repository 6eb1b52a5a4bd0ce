/*
 * Builds keyed cipher states and runs them over single blocks or whole buffers. The tables are
 * reset first; the schedule then mixes the key into mP and replaces mP and mS with chained
 * encipherments that start from a zero block, so its result depends on the state it begins with.
 * EncryptBlock and DecryptBlock take the subkeys in index order, and the schedule uses the former;
 * the buffer routines take them through kOrder, so neither pair reads back what the other wrote.
 * Each thread keeps one scheduled state, which turns rekeying with an unchanged key into a copy.
 */
#include "meta/Blowfish.h"

#include "foundation/ByteOrder.h"
#include "meta/BlowfishTables.h"
#include "meta/CipherKeySetting.h"

#include <cstring>

namespace {

// The engine's substitution-box entry, in place of the published value.
constexpr int kOwnEntryBox = 1;
constexpr int kOwnEntryIndex = 0x2A;
constexpr uint32_t kOwnEntryValue = 0x5A41524E;

// The order in which the buffer routines apply the subkeys; deciphering runs it backwards.
constexpr int kOrder[18] = {17, 0, 16, 1, 15, 2, 14, 3, 13, 4, 12, 5, 11, 6, 10, 7, 9, 8};

} // namespace

void Blowfish::ResetPublishedTables()
{
    std::memcpy(mP, kBlowfishInitialP, sizeof(mP));
    std::memcpy(mS, kBlowfishInitialS, sizeof(mS));
}

void Blowfish::ResetTables()
{
    ResetPublishedTables();
    // Must go in before a key is scheduled: the schedule enciphers through this entry and
    // afterwards overwrites all of mS.
    mS[kOwnEntryBox][kOwnEntryIndex] = kOwnEntryValue;
}

void Blowfish::InitDefaultKey()
{
    // The schedule costs some 500 block encipherments, and every enciphered stream keys itself
    // on opening: each thread keeps the state of the key it last scheduled and copies it while
    // the key setting still holds that key.
    struct KeyedState {
        // Zero marks an empty cache and matches no key, since only lengths from 1 to kMaxKeyLength
        // reach the comparison.
        uint32_t mLength = 0;
        uint8_t mKey[CipherKeySetting::kMaxKeyLength] = {};
        Blowfish mState;
    };
    thread_local KeyedState tKeyed;
    const uint8_t* key = CipherKeySetting::GetKey();
    const uint32_t length = CipherKeySetting::GetKeyLength();
    // Lengths that mKey cannot hold bypass the cache; with length 0 the schedule returns at once
    // and leaves the initial tables.
    if (length == 0 || length > CipherKeySetting::kMaxKeyLength) {
        ResetTables();
        KeySchedule(key, length);
        return;
    }
    if (tKeyed.mLength != length || std::memcmp(tKeyed.mKey, key, length) != 0) {
        // Scheduled from the copy it is filed under, so that the two always agree.
        tKeyed.mLength = 0;
        std::memcpy(tKeyed.mKey, key, length);
        tKeyed.mState.ResetTables();
        tKeyed.mState.KeySchedule(tKeyed.mKey, length);
        tKeyed.mLength = length;
    }
    *this = tKeyed.mState;
}

void Blowfish::SetKey(const char* key)
{
    // Starting from the configured key makes the result independent of what this state held
    // before.
    InitDefaultKey();
    if (key != nullptr && key[0] != 0)
        KeySchedule(reinterpret_cast<const uint8_t*>(key));
}

int Blowfish::KeySchedule(const uint8_t* key)
{
    if (key == nullptr)
        return 0;
    return KeySchedule(key, uint32_t(std::strlen(reinterpret_cast<const char*>(key))));
}

int Blowfish::KeySchedule(const uint8_t* key, uint32_t length)
{
    if (key == nullptr || length == 0)
        return 0;
    uint32_t k = 0;
    for (int i = 0; i < 18; ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            // Bytes enter high end first and the key repeats across word borders: the key bytes 1,
            // 2, 3 give 0x01020301, then 0x02030102.
            word = word << 8 | key[k];
            k = k + 1 == length ? 0 : k + 1;
        }
        mP[i] ^= word;
    }
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        // l and r carry on from pair to pair and into the boxes, and each call already uses the
        // entries replaced so far, so the filling order is part of the result.
        EncryptBlock(l, r);
        mP[i] = l;
        mP[i + 1] = r;
    }
    for (int box = 0; box < 4; ++box) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(l, r);
            mS[box][i] = l;
            mS[box][i + 1] = r;
        }
    }
    return 1;
}

void Blowfish::EncryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= mP[i];
        r ^= F(l);
        r ^= mP[i + 1];
        l ^= F(r);
    }
    // The rounds alternate the halves instead of swapping them, so they cross over here, taking
    // the two subkeys the loop left unused.
    left = r ^ mP[17];
    right = l ^ mP[16];
}

void Blowfish::DecryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left, r = right;
    // Runs from subkey 17 down to 2, leaving 1 and 0 for the output halves.
    for (int i = 17; i > 1; i -= 2) {
        l ^= mP[i];
        r ^= F(l);
        r ^= mP[i - 1];
        l ^= F(r);
    }
    left = r ^ mP[0];
    right = l ^ mP[1];
}

// Unrolled over the 16 rounds; the subkey indices are constants of the engine's order.
#define ZARN_BF_ROUNDS(O)                                                                         \
    l ^= mP[O(0)];  r ^= F(l); r ^= mP[O(1)];  l ^= F(r);                                         \
    l ^= mP[O(2)];  r ^= F(l); r ^= mP[O(3)];  l ^= F(r);                                         \
    l ^= mP[O(4)];  r ^= F(l); r ^= mP[O(5)];  l ^= F(r);                                         \
    l ^= mP[O(6)];  r ^= F(l); r ^= mP[O(7)];  l ^= F(r);                                         \
    l ^= mP[O(8)];  r ^= F(l); r ^= mP[O(9)];  l ^= F(r);                                         \
    l ^= mP[O(10)]; r ^= F(l); r ^= mP[O(11)]; l ^= F(r);                                         \
    l ^= mP[O(12)]; r ^= F(l); r ^= mP[O(13)]; l ^= F(r);                                         \
    l ^= mP[O(14)]; r ^= F(l); r ^= mP[O(15)]; l ^= F(r);                                         \
    {                                                                                             \
        const uint32_t outLeft = r ^ mP[O(17)];                                                   \
        r = l ^ mP[O(16)];                                                                        \
        l = outLeft;                                                                              \
    }

#define ZARN_BF_FORWARD(i) kOrder[i]
// Enciphering starts with mP[17] and mP[0] and ends with mP[9] and mP[8]; backwards, the rounds
// therefore start with mP[8] and mP[9].
#define ZARN_BF_BACKWARD(i) kOrder[17 - (i)]

int Blowfish::EncryptBuffer(uint8_t* buffer, uint32_t length) const
{
    if (buffer == nullptr || length % 8 != 0)
        return 0;
    // Nothing carries over between groups, which is what lets DecryptBuffer interleave them.
    for (uint32_t off = 0; off < length; off += 8) {
        uint32_t l = LoadU32LE(buffer + off), r = LoadU32LE(buffer + off + 4);
        ZARN_BF_ROUNDS(ZARN_BF_FORWARD)
        StoreU32LE(buffer + off, l);
        StoreU32LE(buffer + off + 4, r);
    }
    return int(length);
}

int Blowfish::DecryptBuffer(uint8_t* buffer, uint32_t length) const
{
    if (buffer == nullptr || length % 8 != 0)
        return 0;
    // Groups are independent: four at a time keep the table loads of one round in flight
    // together instead of waiting on each other (big images decipher about twice as fast).
    constexpr int kLanes = 4;
    uint32_t off = 0;
    // Comparing what remains avoids the wrap that off + 32 could have near the uint32_t limit. For
    // 72 bytes, two passes take 64 and the loop below takes the last group.
    for (; length - off >= 8 * kLanes; off += 8 * kLanes) {
        uint32_t l[kLanes], r[kLanes];
        for (int j = 0; j < kLanes; ++j)
            l[j] = LoadU32LE(buffer + off + 8 * j), r[j] = LoadU32LE(buffer + off + 8 * j + 4);
        for (int i = 0; i < 16; i += 2) {
            const uint32_t first = mP[ZARN_BF_BACKWARD(i)], second = mP[ZARN_BF_BACKWARD(i + 1)];
            for (int j = 0; j < kLanes; ++j)
                l[j] ^= first;
            for (int j = 0; j < kLanes; ++j)
                r[j] ^= F(l[j]) ^ second;
            for (int j = 0; j < kLanes; ++j)
                l[j] ^= F(r[j]);
        }
        for (int j = 0; j < kLanes; ++j) {
            // The halves cross over as at the end of ZARN_BF_ROUNDS; both paths must give
            // identical bytes.
            StoreU32LE(buffer + off + 8 * j, r[j] ^ mP[ZARN_BF_BACKWARD(17)]);
            StoreU32LE(buffer + off + 8 * j + 4, l[j] ^ mP[ZARN_BF_BACKWARD(16)]);
        }
    }
    // At most three groups are left here, or the whole of a buffer shorter than 32 bytes.
    for (; off < length; off += 8) {
        uint32_t l = LoadU32LE(buffer + off), r = LoadU32LE(buffer + off + 4);
        ZARN_BF_ROUNDS(ZARN_BF_BACKWARD)
        StoreU32LE(buffer + off, l);
        StoreU32LE(buffer + off + 4, r);
    }
    return int(length);
}
