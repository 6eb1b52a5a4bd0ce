#pragma once
// A rotation track of an animation in a few bits per key, decoded while it plays: the scheme of
// CompressedVector3Keys2 on the four components of a quaternion, each key normalised after its
// delta is added, segments blended by spherical interpolation. See CompressedVector3Keys2.h.

#include "animation/AnimationValueInterfaceBase.h"
#include "animation/CompressedTimeKeys.h"
#include "animation/PackedDeltaKeys.h"
#include "foundation/BitBuffer.h"
#include "foundation/Quaternion.h"

#include <cstdint>

struct MetaClassOperations;
template <class T>
struct MetaType;

class CompressedQuaternionKeys2 : public AnimationValueInterfaceBase {
public:
    CompressedQuaternionKeys2() = default;
    CompressedQuaternionKeys2(const CompressedQuaternionKeys2&) = default;

    MetaClassDescription* GetValueClassDescription() const override;
    // As CompressedVector3Keys2::Serialize.
    bool Serialize(LinearAllocator& context, int group) override;
    void* GetValue() override { return &mCurrent; }
    // The contribution argument changes nothing; 1 with keys, 0 (and the identity) without.
    ComputedValue ComputeValue(float time, float contribution) override;
    float GetCurrentContribution(float) const override { return mKeyCount != 0 ? 1.0f : 0.0f; }
    MetaClassDescription* GetMetaClassDescription() const override;

    void Reset();
    void DecodeKey();
    void ReadBlockHeader();

    CompressedTimeKeys mTimes;
    BitBuffer mValues;
    uint16_t mKeyCount = 0;
    Quaternion mCurrent;
    Quaternion mWindow[4];
    Quaternion mDelta;  // x, y, z and w changes; a reset makes all four 0
    uint32_t mModeHistory = 0;
    float mRange = 0.0f;
    int16_t mLastKey = -1;
    bool mbRelative = false;
    uint8_t mWidths[4] = {};
    uint8_t mBlockSize = 1;
    uint8_t mMode = 0;
    uint8_t mBlockCount = 0;
    int8_t mWindowPos = 0;
    PackedDeltaHeader mHeader;
    PackedDeltaBlockScale mScale;  // of the current block
};

template <>
struct MetaType<CompressedQuaternionKeys2> {
    static const char* TypeInfoName() { return "class CompressedQuaternionKeys2"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};
