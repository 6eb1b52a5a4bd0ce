#pragma once
// The mixer of one value type: blends the current values of its active entries into one value
// and one contribution. Entries fall into levels of equal controller priority; each level
// reduces its entries to a value and the weight of its strongest entry, levels are taken from
// the highest priority down until one carries full weight, and the levels taken are combined
// from the lowest up, each pulling the result towards itself by its weight relative to the
// strongest. Numbers average and interpolate; discrete values pick and switch.
//
// N is 0 for every instance but AnimationMixer<Vector3,1>, which leaves out the entries whose
// tree is paused (the mover's mixers).
//
// The member definitions are in AnimationMixerImpl.h; the instances below are made once, in
// AnimationMixer.cpp. Code that adds a mixer type includes the Impl header and instantiates it.

#include "animation/AnimatedValueInterface.h"
#include "animation/AnimationMixerBase.h"

template <class T, int N = 0>
class AnimationMixer : public AnimationMixerBase {
public:
    AnimationMixer() = default;
    // A copy starts without entries (see AnimationMixerBase).
    AnimationMixer(const AnimationMixer&) = default;

    MetaClassDescription* GetValueClassDescription() const override;
    void* GetValue() override { return &mCurrentValue; }
    // Mixes at each entry's own controller time; the arguments are not used.
    ComputedValue ComputeValue(float time, float contribution) override;
    MetaClassDescription* GetMetaClassDescription() const override;

    // Kept from the last compute that found anything to mix. Value-initialised: 0 and false for
    // the numbers, each class type's own default (the identity rotation, opaque black).
    T mCurrentValue{};
};

extern template class AnimationMixer<bool, 0>;
extern template class AnimationMixer<int32_t, 0>;
extern template class AnimationMixer<float, 0>;
extern template class AnimationMixer<Vector3, 0>;
extern template class AnimationMixer<Vector3, 1>;
extern template class AnimationMixer<Quaternion, 0>;
extern template class AnimationMixer<Color, 0>;
extern template class AnimationMixer<String, 0>;
extern template class AnimationMixer<AnimOrChore, 0>;
extern template class AnimationMixer<ScriptEnum, 0>;
extern template class AnimationMixer<PhonemeKey, 0>;

class MetaClassDescription;

// An empty mixer for values of the type on the engine heap; null for a type without one (or no
// memory). What type operation 7 makes: meta reaches it through MetaJoints::MakeAnimMixer.
AnimationMixerBase* MakeAnimationMixer(MetaClassDescription* valueType);
// The same mixer stored through mixerOut (an AnimationMixerBase**, null stored when there is
// none); true when one was made.
bool MakeAnimMixer(MetaClassDescription* valueType, void* mixerOut);
