#pragma once
// The editable, uncompressed form of an animated value: samples (keys) of a time, a value and a
// tangent mode, in ascending order of time, from which ComputeValue curves the value at any time.
// Two bases, KeyframedValueInterface first (at the object's start) and AnimatedValueInterface<T>.
//
// Samples are edited through mSamples and the container operations of its array, which neither
// sort the samples nor recompute the reciprocal gaps: the sampler reads what they hold. Samples
// out of order give some sample's value and never reach outside the array.
//
// Member definitions are in KeyframedValueImpl.h; the value types below are instantiated once, in
// KeyframedValue.cpp.

#include "animation/AnimatedValueInterface.h"
#include "animation/KeyframedValueInterface.h"
#include "foundation/DCArray.h"

// One key of a KeyframedValue<T> (its Sample): the shared fields, then the value.
template <class T>
struct KeyframedValueSample : KeyframedValueInterface::SampleBase {
    T mValue{};
};

template <class T>
class KeyframedValue : public KeyframedValueInterface, public AnimatedValueInterface<T> {
public:
    using Sample = KeyframedValueSample<T>;

    KeyframedValue() = default;
    // Deep: every sample is copied into a block of the source's capacity.
    KeyframedValue(const KeyframedValue&) = default;
    ~KeyframedValue() override = default;

    // KeyframedValueInterface
    Symbol GetName() const override { return this->mName; }
    int GetNumSamples() const override { return mSamples.mSize; }
    SampleBase* GetSample(int index) override { return mSamples.mpStorage + index; }
    MetaClassDescription* GetSampleClassDescription() const override;
    void* GetSampleValue(int index) override { return &mSamples.mpStorage[index].mValue; }
    bool TestFlags(uint32_t mask) const override { return (uint32_t(this->mFlags) & mask) != 0; }
    int GetValueKind() const override { return this->GetKind(); }

    // Both bases
    MetaClassDescription* GetValueClassDescription() const override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetConcreteObject() override { return static_cast<KeyframedValueInterface*>(this); }

    // AnimationValueInterfaceBase
    float GetFirstKeyTime() const override { return mSamples.mSize > 0 ? mSamples.mpStorage[0].mTime : 1000000.0f; }
    float GetLastKeyTime() const override
    {
        return mSamples.mSize > 0 ? mSamples.mpStorage[mSamples.mSize - 1].mTime : 0.0f;
    }
    // The contribution argument changes nothing: the value and its contribution (1 with samples,
    // 0 without) are stored as the current ones.
    ComputedValue ComputeValue(float time, float contribution) override;
    bool IsConstant() const override { return mSamples.mSize < 2; }
    bool IsEmpty() const override { return mSamples.mSize == 0; }

    // Carried with the track, not maintained.
    T mMinVal{};
    T mMaxVal{};
    DCArray<Sample> mSamples;

private:
    // The binary search over samples s[0] <= time < s[n - 1]: the last sample at or before time.
    static int FindSegment(const Sample* s, int n, float time);

    // The segment sampled last; only a guess, checked before every use.
    int32_t mSegmentHint = 0;
};

extern template class KeyframedValue<bool>;
extern template class KeyframedValue<int32_t>;
extern template class KeyframedValue<float>;
extern template class KeyframedValue<Vector3>;
extern template class KeyframedValue<Quaternion>;
extern template class KeyframedValue<Color>;
extern template class KeyframedValue<String>;
extern template class KeyframedValue<AnimOrChore>;
extern template class KeyframedValue<ScriptEnum>;
extern template class KeyframedValue<PhonemeKey>;
