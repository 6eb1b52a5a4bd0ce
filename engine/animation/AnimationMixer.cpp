// The mixer instances, their start-up registration, and the maker behind type operation 7.
#include "animation/AnimationMixerImpl.h"
#include "animation/HandleValues.h"

#include "meta/MetaTypeRegistration.h"

// These definitions answer the extern template lines in AnimationMixer.h, which stop other sources
// from instantiating the members themselves. An instance declared there but missing here fails at
// link time.
template class AnimationMixer<bool, 0>;
template class AnimationMixer<int32_t, 0>;
template class AnimationMixer<float, 0>;
template class AnimationMixer<Vector3, 0>;
template class AnimationMixer<Vector3, 1>;
template class AnimationMixer<Quaternion, 0>;
template class AnimationMixer<Color, 0>;
template class AnimationMixer<String, 0>;
template class AnimationMixer<AnimOrChore, 0>;
template class AnimationMixer<ScriptEnum, 0>;
template class AnimationMixer<PhonemeKey, 0>;

namespace {

// The second argument is fixed at 0, so the paused-skipping AnimationMixer<Vector3,1> never comes
// out of the table below; code that wants it has to construct it directly.
template <class T>
AnimationMixerBase* NewMixer()
{
    return new AnimationMixer<T, 0>();
}

struct MixerMaker {
    MetaClassDescriptionGetter mpValueType;
    AnimationMixerBase* (*mpNew)();
};

// Each row holds the getter, not the description it returns, which keeps the table a compile-time
// constant and asks for descriptions only during a lookup.
constexpr MixerMaker kMakers[] = {
    {&GetMetaClassDescription<bool>, &NewMixer<bool>},
    {&GetMetaClassDescription<int32_t>, &NewMixer<int32_t>},
    {&GetMetaClassDescription<float>, &NewMixer<float>},
    {&GetMetaClassDescription<Vector3>, &NewMixer<Vector3>},
    {&GetMetaClassDescription<Quaternion>, &NewMixer<Quaternion>},
    {&GetMetaClassDescription<Color>, &NewMixer<Color>},
    {&GetMetaClassDescription<String>, &NewMixer<String>},
    {&GetMetaClassDescription<AnimOrChore>, &NewMixer<AnimOrChore>},
    {&GetMetaClassDescription<ScriptEnum>, &NewMixer<ScriptEnum>},
    {&GetMetaClassDescription<PhonemeKey>, &NewMixer<PhonemeKey>},
};

// The results are dropped because the calls matter only for having each description asked for at
// registration. Vector3 appears twice, since its two instances are separate types with separate
// names.
void RegisterMixers()
{
    GetMetaClassDescription<AnimationMixer<bool, 0>>();
    GetMetaClassDescription<AnimationMixer<AnimOrChore, 0>>();
    GetMetaClassDescription<AnimationMixer<Color, 0>>();
    GetMetaClassDescription<AnimationMixer<float, 0>>();
    GetMetaClassDescription<AnimationMixer<int32_t, 0>>();
    GetMetaClassDescription<AnimationMixer<PhonemeKey, 0>>();
    GetMetaClassDescription<AnimationMixer<Quaternion, 0>>();
    GetMetaClassDescription<AnimationMixer<ScriptEnum, 0>>();
    GetMetaClassDescription<AnimationMixer<String, 0>>();
    GetMetaClassDescription<AnimationMixer<Vector3, 0>>();
    GetMetaClassDescription<AnimationMixer<Vector3, 1>>();
}

MetaTypeRegistration sMixers(MetaTypeGroup::AnimatedValues, &RegisterMixers);

} // namespace

bool MakeAnimMixer(MetaClassDescription* valueType, void* mixerOut)
{
    AnimationMixerBase* mixer = MakeAnimationMixer(valueType);
    if (mixerOut != nullptr)
        *static_cast<AnimationMixerBase**>(mixerOut) = mixer;
    return mixer != nullptr;
}

AnimationMixerBase* MakeAnimationMixer(MetaClassDescription* valueType)
{
    if (valueType == nullptr)
        return nullptr;
    // Handle types are settled here, before the table: whatever MakeHandleMixer answers is final,
    // null included.
    if ((valueType->mFlags & MetaFlag_Handle) != 0)
        return MakeHandleMixer(valueType);
    for (const MixerMaker& maker : kMakers) {
        // Types match by the address of their description. For float, the bool and int32_t rows
        // fail and the third makes an AnimationMixer<float,0>.
        if (maker.mpValueType() == valueType)
            return maker.mpNew();
    }
    return nullptr;
}
