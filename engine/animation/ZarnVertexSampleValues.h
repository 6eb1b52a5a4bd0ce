#pragma once
// The animated-value family over vertex samples: how two samples blend and mix, and the track,
// constant and mixer classes of both sample kinds (instantiated once, in
// ZarnVertexSampleValues.cpp).
//
// A blend takes a share of the earlier block, makes it private and moves it toward the later
// one; a stepped segment or a cubic one (which answers its first control value) shares a block
// without copying. Mixing adds each level's samples weighted and lerps between levels.

#include "animation/AnimatedValueTraits.h"
#include "animation/AnimationMixer.h"
#include "animation/AnimationMixerTraits.h"
#include "animation/CompressedKeys.h"
#include "animation/KeyframedValue.h"
#include "animation/SingleValue.h"
#include "animation/ZarnVertexBufferSample.h"

template <class D>
struct ZarnVertexSampleTraits {
    using Sample = ZarnVertexBufferSample<D>;
    static void SetEmpty(Sample& out) { out.Release(); }
    static void Interpolate(Sample& out, const Sample& a, const Sample& b, float t)
    {
        const Sample to(b);  // out may be b
        out = a;
        out.Lerp(to, t);
    }
    static void Cubic(Sample& out, const Sample& p0, const Sample&, const Sample&, const Sample&, float) { out = p0; }
};

template <>
struct AnimatedValueTraits<ZarnPositionSample> : ZarnVertexSampleTraits<ZarnPositionSampleData> {};
template <>
struct AnimatedValueTraits<ZarnNormalSample> : ZarnVertexSampleTraits<ZarnNormalSampleData> {};

template <class D>
struct ZarnVertexMixerTraits : AnimationMixerBlend<ZarnVertexBufferSample<D>> {
    using Sample = ZarnVertexBufferSample<D>;
    static constexpr bool kWeighted = true;
    static Sample Zero() { return Sample(); }
    static void AddScaled(Sample& level, const Sample& sample, float share) { level.AddWeighted(sample, share); }
};

template <>
struct AnimationMixerTraits<ZarnPositionSample> : ZarnVertexMixerTraits<ZarnPositionSampleData> {};
template <>
struct AnimationMixerTraits<ZarnNormalSample> : ZarnVertexMixerTraits<ZarnNormalSampleData> {};

extern template class AnimatedValueInterface<ZarnPositionSample>;
extern template class AnimatedValueInterface<ZarnNormalSample>;
extern template class KeyframedValue<ZarnPositionSample>;
extern template class KeyframedValue<ZarnNormalSample>;
extern template class SingleValue<ZarnPositionSample>;
extern template class SingleValue<ZarnNormalSample>;
extern template class CompressedKeys<ZarnPositionSample>;
extern template class CompressedKeys<ZarnNormalSample>;
extern template class AnimationMixer<ZarnPositionSample, 0>;
extern template class AnimationMixer<ZarnNormalSample, 0>;
