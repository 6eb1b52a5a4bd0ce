#pragma once
// Bit fields over a byte block, least significant bit first: bit k of the block is bit (k mod 8)
// of byte (k div 8), which is bit (k mod 32) of little-endian 32-bit word (k div 32). A field of n
// bits at position p holds its lowest bit at p and may cross byte and word boundaries.
//
// The block is either owned (taken zero-filled from the engine heap) or the caller's. Every
// access stays inside the block's mSize bytes: a field that would reach past it, or a width the
// format cannot have, reads as 0, writes nothing, and sets the error flag, which stays set until
// the block changes. Packed animation data and compressed mesh streams read through it.

#include "foundation/ByteOrder.h"

#include <cstdint>

class BitBuffer {
public:
    BitBuffer() = default;
    // An owned block is copied; a referred one is referred to by both.
    BitBuffer(const BitBuffer& other);
    BitBuffer& operator=(const BitBuffer& other);
    ~BitBuffer() { Clear(); }

    // Refers to the caller's block (not owned); the position stays where it was.
    void SetBuffer(void* data, uint32_t size);
    // A new zero-filled block of size bytes from the engine heap, owned. False, and the buffer
    // empty, when the heap has none.
    bool Allocate(uint32_t size);
    bool AllocateBits(uint32_t bits) { return Allocate(uint32_t((uint64_t(bits) + 7) / 8)); }
    // Gives an owned block back to the heap and zeroes the buffer (no block, size 0, position 0,
    // not owned); a referred block is not this buffer's to drop and is left as it is.
    void Clear();
    // Frees an owned block and forgets a referred one: no block, size 0, position 0.
    void Release();

    void SetBitPosition(uint32_t pos) { mBitPos = pos; }
    uint32_t GetBitPosition() const { return mBitPos; }

    // The n-bit field (0 to 32 bits) at pos.
    uint32_t ReadBits(uint32_t pos, uint32_t n);
    // The next n bits, advancing the position (not past a failed read).
    uint32_t ReadBits(uint32_t n)
    {
        // Decoders read field after field: inline when eight whole bytes lie ahead.
        const uint32_t pos = mBitPos;
        const uint32_t byte = pos >> 3;
        if (n <= 32 && pos < 0xFFFFFFC0u && mSize >= 8 && byte <= mSize - 8) {
            mBitPos = pos + n;
            return uint32_t((LoadU64LE(mpData + byte) >> (pos & 7)) & ((uint64_t(1) << n) - 1));
        }
        return ReadBitsNearEnd(n);
    }
    // count consecutive fields from pos, field i widths[i] bits (0 to 31); the position after
    // the last field.
    uint32_t ReadFields(uint32_t pos, uint32_t* values, const uint8_t* widths, int count);
    // The next 32 bits as the pattern of an IEEE single.
    float ReadFloat();

    // The low n bits of value at the position, advancing it; the block's other bits are kept.
    void WriteBits(uint32_t value, uint32_t n);
    void WriteFloat(float value);

    bool HasError() const { return mbError; }
    uint8_t* GetData() const { return mpData; }
    uint32_t GetSize() const { return mSize; }
    bool IsOwned() const { return mbOwned; }

    uint8_t* mpData = nullptr;
    uint32_t mSize = 0;
    uint32_t mBitPos = 0;
    bool mbOwned = false;

private:
    // Whether n bits from pos lie inside the block; sets the error flag when not.
    bool Fits(uint64_t pos, uint32_t n, uint32_t maxWidth);
    // The field, unchecked.
    uint32_t Extract(uint32_t pos, uint32_t n) const;
    uint32_t ReadBitsNearEnd(uint32_t n);

    bool mbError = false;
};
