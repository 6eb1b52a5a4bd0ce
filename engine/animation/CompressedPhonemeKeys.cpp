/*
 * Decodes a bit-packed phoneme track while it plays. Serialize reads values and times, takes the
 * field widths from the header and accepts the key count only after CheckBlocks and the time track
 * confirm that the data holds that many keys. ComputeValue gets a key index from mTimes and
 * decodes forwards from mLastKey to it, reading a block header where a block begins. The bit
 * position of mValues, the block counters and mCurrent carry over between calls, so an earlier
 * index has to start again through Reset.
 */
#include "animation/CompressedPhonemeKeys.h"

#include "animation/AnimatedValueMeta.h"
#include "animation/LinearAllocator.h"
#include "animation/PackedTrackData.h"
#include "animation/PhonemeNameTable.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaStream.h"

namespace {

constexpr uint32_t kPhonemeHeaderBits = 32;
// Codes are read as fields of a list, whose widths stop at 31 bits.
constexpr uint32_t kMaxCodeWidth = 31;
constexpr const char* kOwner = "CompressedPhonemeKeys";

// code / mask of an n-bit code (n from 1 to 31).
float Fraction(uint32_t code, uint32_t bits)
{
    // A width of 0 would divide by 0, so callers test for it first. With 3 bits the mask is 7:
    // code 7 gives 1 and code 3 gives about 0.43.
    return float(code) / float((uint32_t(1) << bits) - 1);
}

} // namespace

MetaClassDescription* CompressedPhonemeKeys::GetValueClassDescription() const
{
    return ::GetMetaClassDescription<PhonemeKey>();
}

MetaClassDescription* CompressedPhonemeKeys::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<CompressedPhonemeKeys>();
}

bool CompressedPhonemeKeys::Serialize(LinearAllocator& context, int /*group*/)
{
    if (context.mpStream == nullptr)
        return false;
    MetaStream& stream = *context.mpStream;
    if (stream.GetMode() != MetaStream::eMode_Read)
        return WritePackedTrackData(stream, mValues) && mTimes.Serialize(context);
    // Stays 0 until every check has passed, so a failed load leaves no keys. Data of 0 bytes is a
    // valid track without keys.
    mKeyCount = 0;
    const char* problem = nullptr;
    if (!ReadPackedTrackData(context, mValues, kOwner, "values") || !mTimes.Serialize(context)) {
        problem = "";  // the stream or the allocator has said why
    } else if (mValues.GetSize() > 0) {
        // From the low end: 14 bits of key count, four 3-bit field widths, 3 bits of count width
        // less 1, and 3 bits of index width. The count width is thus 1 to 8 bits, so a block's
        // count fits the byte mBlockSize.
        const uint32_t header = mValues.ReadBits(0, kPhonemeHeaderBits);
        const uint16_t count = uint16_t(header & 0x3FFF);
        for (int f = 0; f < 4; ++f)
            mWidthBits[f] = uint8_t((header >> (14 + 3 * f)) & 7);
        mCountBits = uint8_t(((header >> 26) & 7) + 1);
        mIndexBits = uint8_t(header >> 29);
        if (mValues.HasError())
            problem = "end inside their header";
        else if (const char* blocks = CheckBlocks(count))
            problem = blocks;
        else if (!mTimes.HoldsKeys(count))
            problem = "have fewer key times than keys";
        else
            mKeyCount = count;
    }
    if (problem != nullptr) {
        if (*problem != '\0')
            ConsoleLine(0, nullptr) << kOwner << ": the values in \"" << stream.GetFileName() << "\" " << problem;
        mValues.Release();
        mTimes.mBits.Release();
        mTimes.Reset();
        stream.SetErrorFlags(MetaStream::kErrorUnusable);
    }
    Reset();
    return problem == nullptr;
}

const char* CompressedPhonemeKeys::CheckBlocks(uint32_t keyCount) const
{
    BitBuffer values;
    values.SetBuffer(mValues.GetData(), mValues.GetSize());
    // Positions are summed in 64 bits, so large counts and widths cannot wrap past the comparison
    // with the end.
    const uint64_t end = uint64_t(values.GetSize()) * 8;
    // The 32 is the block's range, stored as a raw float.
    const uint32_t headerSize = mWidthBits[0] + mWidthBits[1] + mWidthBits[2] + mWidthBits[3] + mCountBits + 32;
    uint64_t pos = kPhonemeHeaderBits;
    // As the decoder meets them: a block covers its stored count of keys, one when that is 0.
    for (uint32_t left = keyCount; left > 0;) {
        if (pos + headerSize > end)
            return "end before the blocks of their keys";
        uint32_t at = uint32_t(pos);
        uint32_t keyBits = mIndexBits;
        for (int f = 0; f < 4; ++f) {
            const uint32_t width = values.ReadBits(at, mWidthBits[f]);
            at += mWidthBits[f];
            if (width > kMaxCodeWidth)
                return "have a code wider than 31 bits";
            keyBits += width;
        }
        const uint32_t count = values.ReadBits(at, mCountBits);
        pos += headerSize;
        // The last block may announce more keys than remain: with 3 left and a stored count of 8,
        // only 3 are measured. At 20 bits a key they advance pos by 60.
        const uint32_t keys = count == 0 ? 1 : (count < left ? count : left);
        pos += uint64_t(keys) * keyBits;
        left -= keys;
    }
    // Codes that overrun in an earlier block are caught by the next header's test; this one covers
    // the last block.
    return pos <= end ? nullptr : "end before the codes of their keys";
}

void CompressedPhonemeKeys::Reset()
{
    mValues.SetBitPosition(kPhonemeHeaderBits);
    mLastKey = -1;
    mCurrent = PhonemeKey::GetDefault();
    // ComputeValue raises the count to 1 before comparing, which reaches the size of 1, so key 0
    // begins by reading a block header.
    mBlockCount = 0;
    mBlockSize = 1;
}

void CompressedPhonemeKeys::ReadBlockHeader()
{
    for (int f = 0; f < 4; ++f)
        mWidths[f] = uint8_t(mValues.ReadBits(mWidthBits[f]));
    mBlockSize = uint8_t(mValues.ReadBits(mCountBits));
    mRange = mValues.ReadFloat();
}

void CompressedPhonemeKeys::DecodeKey()
{
    const uint32_t index = mValues.ReadBits(mIndexBits);
    uint32_t codes[4];
    for (int f = 0; f < 4; ++f)
        codes[f] = mValues.ReadBits(mWidths[f]);
    // An index past the table names the "Default" shape.
    mCurrent.mPhoneme = PhonemeNameTable::GetPhoneme(int(index));
    // Each width is tested so that Fraction never sees 0. With a range of 0.5 s, code 3 of 3 bits
    // gives 0.5 * 3/7, about 0.21 s; the contribution is not scaled by the range.
    mCurrent.mFadeInTime = mWidths[0] != 0 ? mRange * Fraction(codes[0], mWidths[0]) : mRange;
    mCurrent.mHoldTime = mWidths[1] != 0 ? mRange * Fraction(codes[1], mWidths[1]) : 0.0f;
    mCurrent.mFadeOutTime = mWidths[2] != 0 ? mRange * Fraction(codes[2], mWidths[2]) : mRange;
    mCurrent.mTargetContribution = mWidths[3] != 0 ? Fraction(codes[3], mWidths[3]) : 1.0f;
}

ComputedValue CompressedPhonemeKeys::ComputeValue(float time, float /*contribution*/)
{
    if (mKeyCount == 0) {
        mCurrent = PhonemeKey::GetDefault();
        return {&mCurrent, 0.0f};
    }
    float start = 0.0f;
    float end = 0.0f;
    const int i = mTimes.FindInterval(time, mKeyCount, start, end);
    if (mLastKey > i)
        Reset();
    // Keys in between are decoded too, since reading them is what moves the bit position: from key
    // 2 to key 5, keys 3, 4 and 5 are read and the last stays in mCurrent.
    while (mLastKey < i) {
        ++mLastKey;
        ++mBlockCount;
        if (mLastKey >= int(mKeyCount))
            continue;
        // In a block of 3 keys the count runs 0, 1, 2; the next key raises it to 3, reads a new
        // header and starts again at 0.
        if (mBlockCount >= int(mBlockSize)) {
            ReadBlockHeader();
            mBlockCount = 0;
        }
        DecodeKey();
    }
    return {&mCurrent, 1.0f};
}

const MetaClassOperations* MetaType<CompressedPhonemeKeys>::GetObjectOperations()
{
    return AnimatedValueMeta::ValueOperations<CompressedPhonemeKeys>();
}

void MetaType<CompressedPhonemeKeys>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sBase;
    AnimatedValueMeta::AddBase(d, sBase, "Baseclass_AnimationValueInterfaceBase", 0, &AnimatedValueMeta::BaseDescription);
}
