#pragma once
// A value that holds one constant for all times: tracks that never change, and values that their
// owners set themselves (cameras and movers build "absoluteNode" constants and write mValue).
// SingleVector3Value and SingleQuaternionValue hold the same as SingleValue<Vector3> and
// SingleValue<Quaternion> but are stored in a packed 32-bit form.
//
// Only mValue is stored: an animation keeps its values' names and flags itself. Member
// definitions that need descriptions are in SingleValueImpl.h; the value types below are
// instantiated once, in SingleValue.cpp.

#include "animation/AnimationValueInterfaceBase.h"
#include "animation/AnimOrChore.h"
#include "animation/PhonemeKey.h"
#include "foundation/Color.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "meta/ScriptEnum.h"

template <class T>
class SingleValue : public AnimationValueInterfaceBase {
public:
    SingleValue() = default;
    SingleValue(const SingleValue&) = default;

    MetaClassDescription* GetValueClassDescription() const override;
    void* GetValue() override { return &mValue; }
    ComputedValue ComputeValue(float, float) override { return {&mValue, 1.0f}; }
    float GetCurrentContribution(float) const override { return 1.0f; }
    bool IsConstant() const override { return true; }
    MetaClassDescription* GetMetaClassDescription() const override;

    // Value-initialised: 0 and false for the numbers, each class type's own default.
    T mValue{};
};

extern template class SingleValue<bool>;
extern template class SingleValue<int32_t>;
extern template class SingleValue<float>;
extern template class SingleValue<Vector3>;
extern template class SingleValue<Quaternion>;
extern template class SingleValue<Color>;
extern template class SingleValue<String>;
extern template class SingleValue<AnimOrChore>;
extern template class SingleValue<ScriptEnum>;
extern template class SingleValue<PhonemeKey>;

// Stored as a 32-bit code: three 10-bit fields over [-r, r], r chosen by the top two bits, or
// the code 0xFFFFFFFF followed by the full vector (the form this engine writes).
class SingleVector3Value : public SingleValue<Vector3> {
public:
    static constexpr uint32_t kFullVectorCode = 0xFFFFFFFFu;

    MetaClassDescription* GetMetaClassDescription() const override;
    // The vector a packed code stands for (not the escape code).
    static Vector3 DecodePacked(uint32_t code);
};

// Stored as the 32-bit rotation code of Quaternion::Compress.
class SingleQuaternionValue : public SingleValue<Quaternion> {
public:
    MetaClassDescription* GetMetaClassDescription() const override;
};
