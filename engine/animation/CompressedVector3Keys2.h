#pragma once
// A Vector3 track of an animation in a few bits per key, decoded while it plays: keys are
// delta-coded and quantised per block over the block's range, their times are a
// CompressedTimeKeys, and each key carries the interpolation mode (stepped, knot, smooth or flat)
// that shapes the segment it starts. Moving forwards decodes each key once; a jump backwards
// starts again from key 0. Layout and shared decoding: PackedDeltaKeys.h.
//
// Only the animation loader makes and loads these; the data lives in the animation's scratch
// block, which a track refers to and never frees. A copy shares the data and carries on from
// the same decoding state.

#include "animation/AnimationValueInterfaceBase.h"
#include "animation/CompressedTimeKeys.h"
#include "animation/PackedDeltaKeys.h"
#include "foundation/BitBuffer.h"
#include "foundation/Vector3.h"

#include <cstdint>

struct MetaClassOperations;
template <class T>
struct MetaType;

class CompressedVector3Keys2 : public AnimationValueInterfaceBase {
public:
    CompressedVector3Keys2() = default;
    CompressedVector3Keys2(const CompressedVector3Keys2&) = default;

    MetaClassDescription* GetValueClassDescription() const override;
    // Reads the value data and the time data. A short stream, a scratch block without room, or
    // data that cannot hold the keys its header counts fails with one console line and leaves
    // the track without keys. Writing stores the same form.
    bool Serialize(LinearAllocator& context, int group) override;
    void* GetValue() override { return &mCurrent; }
    // The contribution argument changes nothing; 1 with keys, 0 (and the zero vector) without.
    ComputedValue ComputeValue(float time, float contribution) override;
    float GetCurrentContribution(float) const override { return mKeyCount != 0 ? 1.0f : 0.0f; }
    MetaClassDescription* GetMetaClassDescription() const override;

    // Back to the state before key 0.
    void Reset();
    void DecodeKey();
    void ReadBlockHeader();
    // The components over [-range, range] of three codes of the given widths; only the low bits
    // of each field count, and a component of width 0 or less is 0.
    static Vector3 DequantizeVector(const uint32_t fields[3], const int32_t bits[3], float range);

    CompressedTimeKeys mTimes;
    BitBuffer mValues;
    uint16_t mKeyCount = 0;
    Vector3 mCurrent;
    Vector3 mWindow[4];       // the last four decoded keys, a ring
    Vector3 mDelta;           // the running change from key to key
    uint32_t mModeHistory = 0;  // 2-bit modes of the decoded keys, the newest lowest
    float mRange = 0.0f;
    int16_t mLastKey = -1;  // the newest decoded key
    bool mbRelative = false;
    uint8_t mWidths[3] = {};
    uint8_t mBlockSize = 1;
    uint8_t mMode = 0;
    uint8_t mBlockCount = 0;
    int8_t mWindowPos = 0;  // the ring slot of the newest key
    PackedDeltaHeader mHeader;
    PackedDeltaBlockScale mScale;  // of the current block
};

// One base-class member; no serialize operation (the track reads its data in Serialize).
template <>
struct MetaType<CompressedVector3Keys2> {
    static const char* TypeInfoName() { return "class CompressedVector3Keys2"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
