#include "animation/CompressedTimeKeys.h"

#include "animation/LinearAllocator.h"
#include "foundation/ByteOrder.h"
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
constexpr uint8_t kLongSize = 255;             // a stored size byte that a 16-bit size follows
constexpr uint8_t kExactProductWidth = 24;

bool ReadSize(MetaStream& stream, uint32_t& size)
{
    uint8_t bytes[2];
    if (stream.ReadData(bytes, 1) != 1)
        return false;
    size = bytes[0];
    if (size != kLongSize)
        return true;
    if (stream.ReadData(bytes, 2) != 2)
        return false;
    size = LoadU16LE(bytes);
    return true;
}

bool WriteData(MetaStream& stream, const uint8_t* data, uint32_t size)
{
    uint8_t bytes[3];
    int count = 1;
    if (size > 0xFFFF)
        return false;
    if (size < kLongSize) {
        bytes[0] = uint8_t(size);
    } else {
        bytes[0] = kLongSize;
        StoreU16LE(bytes + 1, uint16_t(size));
        count = 3;
    }
    return stream.WriteData(bytes, count) == count &&
           (size == 0 || stream.WriteData(data, int(size)) == int(size));
}

} // namespace

bool CompressedTimeKeys::Serialize(LinearAllocator& allocator)
{
    if (allocator.mpStream == nullptr)
        return false;
    MetaStream& stream = *allocator.mpStream;
    if (stream.GetMode() != MetaStream::eMode_Read)
        return WriteData(stream, mBits.GetData(), mBits.GetSize());
    mBits.Clear();
    uint32_t size = 0;
    if (!ReadSize(stream, size))
        return false;
    if (size > 0) {
        void* data = allocator.Alloc(size);
        if (data == nullptr) {
            ConsoleLine(0, nullptr) << "CompressedTimeKeys: the scratch block of \"" << stream.GetFileName()
                                    << "\" has no room for " << size << " bytes of key times";
            return false;
        }
        if (stream.ReadData(data, int(size)) != int(size))
            return false;
        mBits.SetBuffer(data, size);
    }
    Reset();
    if (size > 0)
        DecodeFirstKey();
    if (mBits.HasError()) {
        ConsoleLine(0, nullptr) << "CompressedTimeKeys: the key times in \"" << stream.GetFileName()
                                << "\" end before their first key";
        stream.SetErrorFlags(MetaStream::kErrorUnusable);
        return false;
    }
    return true;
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
