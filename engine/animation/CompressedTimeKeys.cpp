#include "animation/CompressedTimeKeys.h"

#include "animation/LinearAllocator.h"
#include "animation/PackedTrackData.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Quantize.h"
#include "meta/MetaStream.h"

namespace {

// The header at the start of the data: widths of the block fields and the range scale.
constexpr uint32_t kHeaderBits = 13;
// Scale 7 stores each range as a raw float instead of a code over one of these.
constexpr uint32_t kRawRangeScale = 7;
constexpr float kTimeScales[7] = {0.1f, 0.16666667f, 0.33333334f, 0.5f, 0.6666667f, 1.0f, 2.0f};
constexpr float kDefaultStep = 0.033333335f;  // keys 1/30 s apart until a block says otherwise
constexpr uint8_t kExactProductWidth = 24;
// A time sample is one field of at most 32 bits.
constexpr uint32_t kMaxSampleWidth = 32;

} // namespace

bool CompressedTimeKeys::Serialize(LinearAllocator& allocator)
{
    if (allocator.mpStream == nullptr)
        return false;
    MetaStream& stream = *allocator.mpStream;
    if (stream.GetMode() != MetaStream::eMode_Read)
        return WritePackedTrackData(stream, mBits);
    if (!ReadPackedTrackData(allocator, mBits, "CompressedTimeKeys", "key times"))
        return false;
    Reset();
    if (mBits.GetSize() > 0)
        DecodeFirstKey();
    if (mBits.HasError()) {
        ConsoleLine(0, nullptr) << "CompressedTimeKeys: the key times in \"" << stream.GetFileName()
                                << "\" end before their first key";
        stream.SetErrorFlags(MetaStream::kErrorUnusable);
        return false;
    }
    return true;
}

bool CompressedTimeKeys::HoldsKeys(int keyCount) const
{
    if (keyCount <= 0)
        return true;
    // A reader of its own, so that the track's position and error flag stay as they are.
    BitBuffer bits;
    bits.SetBuffer(mBits.GetData(), mBits.GetSize());
    const uint32_t header = bits.ReadBits(0, kHeaderBits);
    const uint32_t widthBits = header & 7;
    const uint32_t countBits = ((header >> 3) & 7) + 1;
    const uint32_t rangeBits = (header >> 6) & 15;
    const uint32_t scale = (header >> 10) & 7;
    const uint64_t end = uint64_t(bits.GetSize()) * 8;
    uint64_t pos = kHeaderBits;
    // Every block covers at least one key, so this ends after keyCount blocks at most.
    for (int left = keyCount; left > 0;) {
        if (pos + 1 + widthBits + countBits > end)
            return false;
        const uint32_t width = bits.ReadBits(uint32_t(pos + 1), widthBits);
        const uint32_t count = bits.ReadBits(uint32_t(pos + 1 + widthBits), countBits);
        pos += 1 + widthBits + countBits;
        if (width > kMaxSampleWidth)
            return false;
        if (width != 0)
            pos += scale == kRawRangeScale ? 32 : rangeBits;
        // A stored count of 0 wraps the decoder's byte counter: 256 keys.
        const int covered = count == 0 ? 256 : int(count);
        const int keys = covered < left ? covered : left;
        pos += uint64_t(keys) * width;
        left -= keys;
    }
    return pos <= end && !bits.HasError();
}

void CompressedTimeKeys::Reset()
{
    mStep = kDefaultStep;
    mBits.SetBitPosition(kHeaderBits);
    mIndex = 0;
    mNextTime = -kDefaultStep;
    mPrevTime = -kDefaultStep;
    mBlockLeft = 1;
}

void CompressedTimeKeys::DecodeFirstKey()
{
    DecodeBlockHeader();
    DecodeSample();
    mPrevTime = mNextTime;
}

void CompressedTimeKeys::DecodeBlockHeader()
{
    const uint32_t header = mBits.ReadBits(0, kHeaderBits);
    const uint32_t widthBits = header & 7;
    const uint32_t countBits = ((header >> 3) & 7) + 1;
    const uint32_t rangeBits = (header >> 6) & 15;
    const uint32_t scale = (header >> 10) & 7;
    mbRelative = mBits.ReadBits(1) != 0;
    mWidth = uint8_t(mBits.ReadBits(widthBits));
    mBlockLeft = uint8_t(mBits.ReadBits(countBits));
    // Without sample bits the block keeps the range before it.
    if (mWidth == 0)
        return;
    mInvMask = 1.0 / double((uint64_t(1) << (mWidth <= 32 ? mWidth : 32)) - 1);
    mRange = scale == kRawRangeScale ? mBits.ReadFloat()
                                     : DequantizeMagnitude(mBits.ReadBits(rangeBits), rangeBits, kTimeScales[scale]);
}

void CompressedTimeKeys::DecodeSample()
{
    mNextTime = NextTime(mNextTime, mStep);
}

float CompressedTimeKeys::NextTime(float time, float& step)
{
    float v = 0.0f;
    // A width past 32 bits is bad data: the read fails the buffer and adds nothing.
    if (mWidth != 0) {
        const uint32_t q = mBits.ReadBits(mWidth);
        if (mWidth <= 32) {
            // q / mask in single precision. Below 2^24 both are exact floats, and the quotient of
            // an odd mask lies too far from a rounding midpoint for the double product to round
            // elsewhere: the same value without a division on every key.
            const float unit = mWidth <= kExactProductWidth
                                   ? float(double(q) * mInvMask)
                                   : float(q) / float(uint32_t((uint64_t(1) << mWidth) - 1));
            v = mbRelative ? unit * (2.0f * mRange) - mRange : unit * mRange;
        }
    }
    step = mbRelative ? step + v : v;
    return time + step;
}

int CompressedTimeKeys::FindInterval(float time, int keyCount, float& start, float& end)
{
    if (time < mPrevTime) {
        if (mIndex > 0) {
            Reset();
            if (keyCount > 0)
                DecodeFirstKey();
        }
        if (time <= mPrevTime) {
            start = mPrevTime;
            end = mNextTime;
            return 0;
        }
    }
    // The decoding state lives in locals while keys are passed: a playing track passes one key
    // a call, and a sweep runs on the keys' own dependency chain.
    float prev = mPrevTime;
    float next = mNextTime;
    float step = mStep;
    int32_t index = mIndex;
    uint8_t left = mBlockLeft;
    while (index < keyCount && (prev > time || next < time)) {
        prev = next;
        if (++index >= keyCount)
            break;
        if (--left == 0) {
            DecodeBlockHeader();
            left = mBlockLeft;
        }
        next = NextTime(next, step);
    }
    mPrevTime = prev;
    mNextTime = next;
    mStep = step;
    mIndex = index;
    mBlockLeft = left;
    start = prev;
    end = next;
    return index > 0 ? index - 1 : 0;
}
