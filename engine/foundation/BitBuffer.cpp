/*
 * Moves bit fields in and out of a byte block. Fits checks a field's range before Extract or the
 * write loop touches memory, since neither of those checks anything itself. The sequential calls
 * share mBitPos, while the reads that take a position leave it alone. A refused access raises
 * mbError and returns normally, so a caller can decode a run of fields and test HasError once
 * afterwards.
 */
#include "foundation/BitBuffer.h"

#include "foundation/ByteOrder.h"
#include "foundation/Heap.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kMaxFieldWidth = 32;
// A field list holds counts and widths of at most 31 bits.
constexpr uint32_t kMaxListFieldWidth = 31;

constexpr uint64_t LowMask(uint32_t n)
{
    // The shift is done in 64 bits so that n = 32 gives 0xFFFFFFFF; a 32-bit one would be
    // undefined there.
    return (uint64_t(1) << n) - 1;
}

} // namespace

BitBuffer::BitBuffer(const BitBuffer& other)
{
    *this = other;
}

BitBuffer& BitBuffer::operator=(const BitBuffer& other)
{
    if (this == &other)
        return *this;
    if (other.mbOwned) {
        // Allocate empties this buffer first, so a failed copy ends with no block and position 0.
        if (!Allocate(other.mSize))
            return *this;
        if (other.mSize > 0)
            std::memcpy(mpData, other.mpData, other.mSize);
    } else {
        SetBuffer(other.mpData, other.mSize);
    }
    // These come last because Allocate resets both and SetBuffer clears the error.
    mBitPos = other.mBitPos;
    mbError = other.mbError;
    return *this;
}

void BitBuffer::SetBuffer(void* data, uint32_t size)
{
    if (mbOwned)
        GetHeap().Free(mpData);
    mpData = static_cast<uint8_t*>(data);
    // A null block gets size 0, so Fits refuses every field of one bit or more before the pointer
    // is used.
    mSize = data != nullptr ? size : 0;
    mbOwned = false;
    mbError = false;
}

bool BitBuffer::Allocate(uint32_t size)
{
    Release();
    if (size == 0)
        return true;
    auto* block = static_cast<uint8_t*>(GetHeap().Alloc(size));
    if (block == nullptr)
        return false;
    std::memset(block, 0, size);
    mpData = block;
    mSize = size;
    mbOwned = true;
    return true;
}

void BitBuffer::Clear()
{
    if (mbOwned)
        Release();
}

void BitBuffer::Release()
{
    if (mbOwned)
        GetHeap().Free(mpData);
    mpData = nullptr;
    mSize = 0;
    mBitPos = 0;
    mbOwned = false;
    mbError = false;
}

// The 64-bit pos keeps pos + n from wrapping round to a small, acceptable end.
bool BitBuffer::Fits(uint64_t pos, uint32_t n, uint32_t maxWidth)
{
    // The end must also be a position the 32-bit counter can hold.
    if (n <= maxWidth && pos + n <= uint64_t(mSize) * 8 && pos + n <= UINT32_MAX)
        return true;
    mbError = true;
    return false;
}

uint32_t BitBuffer::Extract(uint32_t pos, uint32_t n) const
{
    const uint32_t byte = pos >> 3;
    // A shift of at most 7 plus a width of at most 32 makes 39 bits, so one eight-byte load covers
    // any field.
    const uint32_t shift = pos & 7;
    uint64_t bits;
    if (mSize - byte >= 8) {
        bits = LoadU64LE(mpData + byte);
    } else {
        // Near the end only the bytes the block has; the field itself lies inside them.
        uint8_t tail[8] = {};
        std::memcpy(tail, mpData + byte, mSize - byte);
        bits = LoadU64LE(tail);
    }
    return uint32_t((bits >> shift) & LowMask(n));
}

uint32_t BitBuffer::ReadBits(uint32_t pos, uint32_t n)
{
    if (n == 0 || !Fits(pos, n, kMaxFieldWidth))
        return 0;
    return Extract(pos, n);
}

uint32_t BitBuffer::ReadBitsNearEnd(uint32_t n)
{
    if (n == 0 || !Fits(mBitPos, n, kMaxFieldWidth))
        return 0;
    const uint32_t value = Extract(mBitPos, n);
    mBitPos += n;
    return value;
}

uint32_t BitBuffer::ReadFields(uint32_t pos, uint32_t* values, const uint8_t* widths, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t n = widths[i];
        if (n > kMaxListFieldWidth) {
            mbError = true;
            values[i] = 0;
        } else {
            values[i] = ReadBits(pos, n);
        }
        // The position moves on even after a refused field, so the later ones are still read from
        // their own places.
        pos += n;
    }
    return pos;
}

float BitBuffer::ReadFloat()
{
    return std::bit_cast<float>(ReadBits(32));
}

void BitBuffer::WriteBits(uint32_t value, uint32_t n)
{
    if (n == 0)
        return;
    if (!Fits(mBitPos, n, kMaxFieldWidth))
        return;
    uint64_t field = uint64_t(value) & LowMask(n);
    uint32_t byte = mBitPos >> 3;
    uint32_t shift = mBitPos & 7;
    uint32_t left = n;
    // Each round fills what is left of one byte. Writing 4 bits of value 1011 at position 6 puts
    // the low 11 into bits 6 and 7 (mask 0xC0), then 10 into bits 0 and 1 of the next byte (mask
    // 0x03).
    while (left > 0) {
        const uint32_t take = left < 8 - shift ? left : 8 - shift;
        const uint8_t mask = uint8_t(LowMask(take) << shift);
        mpData[byte] = uint8_t((mpData[byte] & ~mask) | ((field << shift) & mask));
        field >>= take;
        left -= take;
        shift = 0;
        ++byte;
    }
    mBitPos += n;
}

void BitBuffer::WriteFloat(float value)
{
    WriteBits(std::bit_cast<uint32_t>(value), 32);
}
