#pragma once
// A lip-sync track of an animation in a few bits per key, decoded while it plays. Each key names
// a mouth shape by its index in PhonemeNameTable and carries its fade-in, hold and fade-out
// times, quantised over the block's time range, and its target contribution; a key holds from
// its time until the next key's, without interpolation. Key times are a CompressedTimeKeys.
//
// Value data: a 32-bit header (key count, the widths of the four per-block width fields, block
// count width L - 1, phoneme index width P), then blocks: the four widths, the key count and a
// raw float range, then per key its index and its four codes. A field of width 0 stands for the
// full range (fade-in, fade-out), nothing (hold) or full strength (contribution).
//
// Made and loaded by the animation loader only; the data lives in the animation's scratch block.

#include "animation/AnimationValueInterfaceBase.h"
#include "animation/CompressedTimeKeys.h"
#include "animation/PhonemeKey.h"
#include "foundation/BitBuffer.h"

#include <cstdint>

struct MetaClassOperations;
template <class T>
struct MetaType;

class CompressedPhonemeKeys : public AnimationValueInterfaceBase {
public:
    CompressedPhonemeKeys() = default;
    CompressedPhonemeKeys(const CompressedPhonemeKeys&) = default;

    MetaClassDescription* GetValueClassDescription() const override;
    // Reads the value data and the time data; data that cannot hold the keys its header counts
    // fails with one console line and leaves the track without keys. Writing stores the same form.
    bool Serialize(LinearAllocator& context, int group) override;
    void* GetValue() override { return &mCurrent; }
    // The key at or before the time (key 0 before it); the default key with contribution 0 when
    // there are no keys. The contribution argument changes nothing.
    ComputedValue ComputeValue(float time, float contribution) override;
    float GetCurrentContribution(float) const override { return mKeyCount != 0 ? 1.0f : 0.0f; }
    MetaClassDescription* GetMetaClassDescription() const override;

    // Back to the state before key 0.
    void Reset();
    void ReadBlockHeader();
    // The key count of the value data's header.
    int GetKeyCount() const { return mKeyCount; }

    CompressedTimeKeys mTimes;
    BitBuffer mValues;
    PhonemeKey mCurrent;
    int32_t mLastKey = -1;
    int32_t mBlockCount = 0;
    float mRange = 0.0f;      // of the current block, in seconds
    uint8_t mWidths[4] = {};  // fade-in, hold, fade-out, target contribution
    uint8_t mBlockSize = 1;

private:
    void DecodeKey();
    // Walks the block headers: null when the blocks hold keyCount keys, else what is wrong.
    const char* CheckBlocks(uint32_t keyCount) const;

    // From the value data's header, read at load.
    uint16_t mKeyCount = 0;
    uint8_t mWidthBits[4] = {};
    uint8_t mCountBits = 1;
    uint8_t mIndexBits = 0;
};

// One base-class member; no serialize operation (the track reads its data in Serialize).
template <>
struct MetaType<CompressedPhonemeKeys> {
    static const char* TypeInfoName() { return "class CompressedPhonemeKeys"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
