#pragma once
// The engine's 64-bit block cipher: 16 Feistel rounds with 18 round subkeys and four 256-entry
// substitution boxes keyed by the published schedule, with three choices of our own: block words
// are little-endian, the buffer routines apply the subkeys in the engine's fixed order, and one
// entry of the initial substitution boxes holds the engine's value. Files written under another
// choice do not read back, so none of the three may change.
//
// A state owns no memory and is keyed by InitDefaultKey from the cipher key setting.

#include <cstdint>

class Blowfish {
public:
    Blowfish() {}
    ~Blowfish() {}

    // Initial tables (with the engine's entry), then the key schedule with the configured key.
    void InitDefaultKey();
    // InitDefaultKey, then a further schedule with the given text on top when it is not empty.
    void SetKey(const char* key);
    // The published schedule over a zero-terminated key, applied to the current state; 0 for an
    // empty key (state unchanged), else 1.
    int KeySchedule(const uint8_t* key);
    int KeySchedule(const uint8_t* key, uint32_t length);

    // One published encipherment/decipherment (subkeys in published order).
    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

    // In place, 8-byte groups on their own, words little-endian, subkeys in the engine's order.
    // A length that is not a multiple of 8 leaves the buffer untouched; callers with any length
    // pass it rounded down and keep the tail plain. The result carries no meaning.
    int EncryptBuffer(uint8_t* buffer, uint32_t length) const;
    int DecryptBuffer(uint8_t* buffer, uint32_t length) const;

    // Copies the initial tables: the engine's (with its own entry) or the published ones, the
    // latter only to check the algorithm against published vectors.
    void ResetTables();
    void ResetPublishedTables();

    uint32_t GetSubkey(int i) const { return mP[i]; }
    uint32_t GetSBoxEntry(int box, int i) const { return mS[box][i]; }

private:
    uint32_t F(uint32_t x) const
    {
        return ((mS[0][x >> 24] + mS[1][(x >> 16) & 0xFF]) ^ mS[2][(x >> 8) & 0xFF]) + mS[3][x & 0xFF];
    }

    uint32_t mP[18];
    uint32_t mS[4][256];
};
