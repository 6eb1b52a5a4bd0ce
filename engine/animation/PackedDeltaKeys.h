#pragma once
// What the bit-packed vector and rotation tracks (CompressedVector3Keys2,
// CompressedQuaternionKeys2) share: the layout of their value data and its checks at load. The
// data is a header of 28 + 3 N bits for N components (key count, the widths of the per-block
// width fields, range code width and scale, block count width, default mode, per-block modes)
// and then blocks: a block header (relative flag, component widths, key count, range, mode) and
// one code per component per key.

#include <cstdint>

class BitBuffer;
class CompressedTimeKeys;
struct LinearAllocator;

// The value data's header, read once at load.
struct PackedDeltaHeader {
    uint8_t mWidthBits[4] = {};  // widths of the per-block component width fields
    uint8_t mRangeBits = 0;      // of a quantised block range
    uint8_t mScale = 0;          // index into the track's scale table; kRawRangeScale for raw floats
    uint8_t mCountBits = 1;      // of a block's key count (1-8)
    uint8_t mDefaultMode = 0;
    bool mbBlockModes = false;   // every block header ends with its own mode
};

// What a block header fixes for turning codes into components, worked out once per block: a
// component is mLows + mSpans * code / mask, and 0 for a component of no bits.
struct PackedDeltaBlockScale {
    double mInverseMasks[4] = {};
    float mLows[4] = {};
    float mSpans[4] = {};
    uint32_t mKeyBits = 0;  // the codes of one key
};

namespace PackedDeltaKeys {

// A scale index that stores every block range as a raw 32-bit float.
constexpr uint32_t kRawRangeScale = 15;
// Component codes are read as fields of a list, whose widths stop at 31 bits.
constexpr uint32_t kMaxCodeWidth = 31;

constexpr uint32_t HeaderBits(int components)
{
    return 28 + 3 * uint32_t(components);
}

// The reciprocal of an n-bit code's mask (0 for no bits), kept per block for CodeFraction.
inline double InverseMask(uint32_t bits)
{
    return bits == 0 ? 0.0 : 1.0 / double((uint64_t(1) << (bits < 32 ? bits : 32)) - 1);
}

// code / mask in single precision, as a division would give it. Up to 24 bits both are exact
// floats and the quotient of an odd mask lies too far from a rounding midpoint for the double
// product to round elsewhere: the same value without a division on every key.
inline float CodeFraction(uint32_t code, uint32_t bits, double inverseMask)
{
    if (bits <= 24) [[likely]]
        return float(double(code) * inverseMask);
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : uint32_t((uint64_t(1) << bits) - 1);
    return float(code & mask) / float(mask);
}

// Reads the stored value data and time data of a track with the given number of components and
// checks, in one walk over the block headers of each, that they hold every key the header
// counts. False, with the track's data cleared, a console line and the stream marked unusable,
// when they do not; data of 0 bytes is a track without keys.
bool Load(LinearAllocator& allocator, BitBuffer& values, CompressedTimeKeys& times, int components,
          const char* owner, PackedDeltaHeader& header, uint16_t& keyCount);

// The range of a block whose components are not all 0 bits wide, read at the position.
float ReadRange(BitBuffer& values, const PackedDeltaHeader& header, const float scales[15]);

} // namespace PackedDeltaKeys
