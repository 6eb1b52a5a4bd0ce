#pragma once
// How each value type is mixed (see AnimationMixer.h): how a level reduces its samples and how
// a level is combined with the result beneath it.
//
// Each specialisation has
//   static constexpr bool kWeighted;
// and, when kWeighted (the level is the weighted sum of its samples, each scaled by its share
// of the level's weight):
//   static T Zero();
//   static void AddScaled(T& level, const T& sample, float share);
// otherwise the level is its last sample. Then
//   static void Combine(T& result, const T& level, float t);  // t: the level's relative weight
//   static void Finish(T& result);                             // once, after the last level
// Combining is the sampling blend of the type (AnimatedValueTraits) unless a type says
// otherwise: numbers interpolate, bool, String and ScriptEnum switch from the middle on, and a
// phoneme key keeps the lowest level's key.

#include "animation/AnimatedValueTraits.h"

#include <cstdint>

template <class T>
struct AnimationMixerBlend {
    static void Combine(T& result, const T& level, float t) { AnimatedValueTraits<T>::Interpolate(result, result, level, t); }
    static void Finish(T&) {}
};

template <class T>
struct AnimationMixerTraits;

template <>
struct AnimationMixerTraits<float> : AnimationMixerBlend<float> {
    static constexpr bool kWeighted = true;
    static float Zero() { return 0.0f; }
    static void AddScaled(float& level, const float& sample, float share) { level += share * sample; }
};

template <>
struct AnimationMixerTraits<int32_t> : AnimationMixerBlend<int32_t> {
    static constexpr bool kWeighted = true;
    static int32_t Zero() { return 0; }
    // Each term is truncated before it is added; the sum saturates rather than wrapping.
    static void AddScaled(int32_t& level, const int32_t& sample, float share)
    {
        const int32_t term = CatmullRomDetail::TruncateToInt(double(share) * double(sample));
        level = CatmullRomDetail::TruncateToInt(double(level) + double(term));
    }
};

template <>
struct AnimationMixerTraits<Vector3> : AnimationMixerBlend<Vector3> {
    static constexpr bool kWeighted = true;
    static Vector3 Zero() { return Vector3(); }
    static void AddScaled(Vector3& level, const Vector3& sample, float share) { level += sample * share; }
};

template <>
struct AnimationMixerTraits<Color> : AnimationMixerBlend<Color> {
    static constexpr bool kWeighted = true;
    static Color Zero() { return Color(0.0f, 0.0f, 0.0f, 0.0f); }
    static void AddScaled(Color& level, const Color& sample, float share)
    {
        level.r += share * sample.r;
        level.g += share * sample.g;
        level.b += share * sample.b;
        level.a += share * sample.a;
    }
};

template <>
struct AnimationMixerTraits<Quaternion> : AnimationMixerBlend<Quaternion> {
    static constexpr bool kWeighted = true;
    static Quaternion Zero() { return Quaternion(0.0f, 0.0f, 0.0f, 0.0f); }
    // q and -q are the same rotation: each sample joins the hemisphere of the sum so far, so two
    // such samples add up instead of cancelling.
    static void AddScaled(Quaternion& level, const Quaternion& sample, float share)
    {
        Quaternion q(sample.x * share, sample.y * share, sample.z * share, sample.w * share);
        if (q.x * level.x + q.y * level.y + q.z * level.z + q.w * level.w < 0.0f)
            q = -q;
        level = Quaternion(level.x + q.x, level.y + q.y, level.z + q.z, level.w + q.w);
    }
    static void Finish(Quaternion& result) { result.Normalize(); }
};

// Discrete values: a level is its last sample.
template <class T>
struct AnimationMixerPick : AnimationMixerBlend<T> {
    static constexpr bool kWeighted = false;
};

template <>
struct AnimationMixerTraits<bool> : AnimationMixerPick<bool> {};
template <>
struct AnimationMixerTraits<String> : AnimationMixerPick<String> {};
template <>
struct AnimationMixerTraits<AnimOrChore> : AnimationMixerPick<AnimOrChore> {};
template <>
struct AnimationMixerTraits<ScriptEnum> : AnimationMixerPick<ScriptEnum> {};
template <>
struct AnimationMixerTraits<PhonemeKey> : AnimationMixerPick<PhonemeKey> {};
