#pragma once
// The typed layer of values that compute their value on demand (keyframed tracks, procedural
// rotations): storage for the value last computed and the contribution that goes with it. On its
// own it computes nothing.
//
// The member definitions that need type descriptions are in AnimatedValueInterfaceImpl.h; the
// value types below are instantiated once, in AnimatedValueInterface.cpp. Code that adds a value
// type includes the Impl header and instantiates it itself.

#include "animation/AnimationValueInterfaceBase.h"
#include "animation/PhonemeKey.h"
#include "animation/AnimOrChore.h"
#include "foundation/Color.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "meta/ScriptEnum.h"

template <class T>
class AnimatedValueInterface : public AnimationValueInterfaceBase {
public:
    AnimatedValueInterface() = default;
    AnimatedValueInterface(const AnimatedValueInterface&) = default;

    MetaClassDescription* GetValueClassDescription() const override;
    void* GetValue() override { return &mCurrentValue; }
    ComputedValue ComputeValue(float, float) override { return {}; }
    float GetCurrentContribution(float) const override { return mCurrentContribution; }
    MetaClassDescription* GetMetaClassDescription() const override;

    float mCurrentContribution = 1.0f;
    // Value-initialised: 0 and false for the numbers, each class type's own default.
    T mCurrentValue{};
};

extern template class AnimatedValueInterface<bool>;
extern template class AnimatedValueInterface<int32_t>;
extern template class AnimatedValueInterface<float>;
extern template class AnimatedValueInterface<Vector3>;
extern template class AnimatedValueInterface<Quaternion>;
extern template class AnimatedValueInterface<Color>;
extern template class AnimatedValueInterface<String>;
extern template class AnimatedValueInterface<AnimOrChore>;
extern template class AnimatedValueInterface<ScriptEnum>;
extern template class AnimatedValueInterface<PhonemeKey>;
