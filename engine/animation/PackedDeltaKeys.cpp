/*
 * Loads a packed key track and proves that it can be decoded within its data. Load takes the value
 * bits and then the key times from the allocator's stream, unpacks the header and has CheckBlocks
 * walk every block, so that a decoder can rely on the key count it gets. Every failure after the
 * stream is known goes through Fail, which empties both parts and marks the stream. ReadRange
 * serves the decoding afterwards and reads at the buffer's current position.
 */
#include "animation/PackedDeltaKeys.h"

#include "animation/CompressedTimeKeys.h"
#include "animation/LinearAllocator.h"
#include "animation/PackedTrackData.h"
#include "foundation/BitBuffer.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Quantize.h"
#include "meta/MetaStream.h"

namespace PackedDeltaKeys {

namespace {

// The fields lie back to back from bit 0, so the order of these calls is the format. They take 28
// bits plus 3 per component, 37 for three components; Load checks the size first.
uint16_t ReadHeader(BitBuffer& values, int components, PackedDeltaHeader& h)
{
    uint32_t pos = 0;
    auto next = [&](uint32_t n) {
        const uint32_t field = values.ReadBits(pos, n);
        pos += n;
        return field;
    };
    const uint16_t keyCount = uint16_t(next(14));
    for (int c = 0; c < components; ++c)
        h.mWidthBits[c] = uint8_t(next(3));
    h.mRangeBits = uint8_t(next(4));
    h.mScale = uint8_t(next(4));
    // Stored less one: 0 to 7 means 1 to 8 bits, so a block's count field is never empty.
    h.mCountBits = uint8_t(next(3) + 1);
    h.mDefaultMode = uint8_t(next(2));
    h.mbBlockModes = next(1) != 0;
    return keyCount;
}

// Walks the block headers as the decoder meets them: a block covers its stored key count of
// keys, and one key when that count is 0. Null when the blocks hold keyCount keys, else what is
// wrong.
const char* CheckBlocks(const BitBuffer& data, const PackedDeltaHeader& h, int components, uint32_t keyCount)
{
    // A second view of the same bytes, which leaves the reading position of data alone.
    BitBuffer values;
    values.SetBuffer(data.GetData(), data.GetSize());
    const uint64_t end = uint64_t(values.GetSize()) * 8;
    // The same for every block: three width fields of 4 bits, a 5-bit count and no block modes
    // make 1 + 5 + 12 = 18 bits.
    uint32_t headerSize = 1 + h.mCountBits + (h.mbBlockModes ? 2 : 0);
    for (int c = 0; c < components; ++c)
        headerSize += h.mWidthBits[c];
    uint64_t pos = HeaderBits(components);
    for (uint32_t left = keyCount; left > 0;) {
        if (pos + headerSize > end)
            return "end before the blocks of their keys";
        uint32_t at = uint32_t(pos) + 1;
        uint32_t keyBits = 0;
        for (int c = 0; c < components; ++c) {
            const uint32_t width = values.ReadBits(at, h.mWidthBits[c]);
            at += h.mWidthBits[c];
            if (width > kMaxCodeWidth)
                return "have a component code wider than 31 bits";
            keyBits += width;
        }
        const uint32_t count = values.ReadBits(at, h.mCountBits);
        pos += headerSize;
        // A block whose widths are all 0 stores neither a range nor codes.
        if (keyBits != 0)
            pos += h.mScale == kRawRangeScale ? 32 : h.mRangeBits;
        // The last block may claim more keys than remain: with 3 left, a count of 8 covers 3. At
        // least one key is taken each time, so the walk ends.
        const uint32_t keys = count == 0 ? 1 : (count < left ? count : left);
        pos += uint64_t(keys) * keyBits;
        left -= keys;
    }
    // Codes that overrun in an earlier block are caught by the next header's check; this one
    // covers the last block.
    return pos <= end ? nullptr : "end before the codes of their keys";
}

bool Fail(BitBuffer& values, CompressedTimeKeys& times, MetaStream& stream)
{
    values.Release();
    times.mBits.Release();
    times.Reset();
    stream.SetErrorFlags(MetaStream::kErrorUnusable);
    return false;
}

} // namespace

bool Load(LinearAllocator& allocator, BitBuffer& values, CompressedTimeKeys& times, int components,
          const char* owner, PackedDeltaHeader& header, uint16_t& keyCount)
{
    keyCount = 0;
    header = PackedDeltaHeader();
    if (allocator.mpStream == nullptr)
        return false;
    MetaStream& stream = *allocator.mpStream;
    if (!ReadPackedTrackData(allocator, values, owner, "values") || !times.Serialize(allocator))
        return Fail(values, times, stream);
    // An empty track is valid and has no keys. Its times have been read by now, so the stream
    // stands behind the whole track.
    if (values.GetSize() == 0)
        return true;
    if (uint64_t(values.GetSize()) * 8 < HeaderBits(components)) {
        ConsoleLine(0, nullptr) << owner << ": the values in \"" << stream.GetFileName()
                                << "\" end inside their header";
        return Fail(values, times, stream);
    }
    const uint16_t count = ReadHeader(values, components, header);
    if (const char* problem = CheckBlocks(values, header, components, count)) {
        ConsoleLine(0, nullptr) << owner << ": the values of " << unsigned(count) << " keys in \""
                                << stream.GetFileName() << "\" " << problem;
        return Fail(values, times, stream);
    }
    if (!times.HoldsKeys(count)) {
        ConsoleLine(0, nullptr) << owner << ": the key times in \"" << stream.GetFileName() << "\" do not hold "
                                << unsigned(count) << " keys";
        return Fail(values, times, stream);
    }
    keyCount = count;
    return true;
}

float ReadRange(BitBuffer& values, const PackedDeltaHeader& header, const float scales[15])
{
    // The raw marker has to be handled before the table is used, which has entries for scales 0 to
    // 14 only.
    if (header.mScale == kRawRangeScale)
        return values.ReadFloat();
    return DequantizeMagnitude(values.ReadBits(header.mRangeBits), header.mRangeBits, scales[header.mScale]);
}

} // namespace PackedDeltaKeys
