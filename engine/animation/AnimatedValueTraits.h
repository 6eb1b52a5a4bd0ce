#pragma once
// What sampling a track of each value type needs: the value a track without keys gives, the
// blend of two values (InterpolateValue), and the cubic through four control values. Keyframed
// and compressed tracks share them and the segment rule below, so both curve alike.
//
// Types without arithmetic switch or hold: String and ScriptEnum take the later value from the
// middle of a blend on; PhonemeKey keeps the earlier key in a blend and gives the default key
// on a cubic segment.

#include "animation/CatmullRomCurve.h"
#include "animation/KeyframedValueInterface.h"
#include "animation/PhonemeKey.h"
#include "foundation/Color.h"
#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "meta/ScriptEnum.h"

#include <cstdint>

class AnimOrChore;

// Each specialisation has
//   static void SetEmpty(T& out);
//   static void Interpolate(T& out, const T& a, const T& b, float t);  // out may be a or b
//   static void Cubic(T& out, const T& p0, const T& p1, const T& p2, const T& p3, float u);
template <class T>
struct AnimatedValueTraits;

// Types whose cubic is the Catmull-Rom curve of their own arithmetic.
template <class T>
struct CatmullRomValueTraits {
    static void Cubic(T& out, const T& p0, const T& p1, const T& p2, const T& p3, float u)
    {
        out = CatmullRomCurve<T>(p0, p1, p2, p3).Evaluate(u);
    }
};

template <>
struct AnimatedValueTraits<float> : CatmullRomValueTraits<float> {
    static void SetEmpty(float& out) { out = 0.0f; }
    static void Interpolate(float& out, const float& a, const float& b, float t) { out = a + (b - a) * t; }
};

template <>
struct AnimatedValueTraits<int32_t> : CatmullRomValueTraits<int32_t> {
    static void SetEmpty(int32_t& out) { out = 0; }
    static void Interpolate(int32_t& out, const int32_t& a, const int32_t& b, float t)
    {
        // The difference is taken wide: stored ends may be any two ints.
        out = CatmullRomDetail::TruncateToInt(double(a) + double(t) * double(int64_t(b) - a));
    }
};

template <>
struct AnimatedValueTraits<bool> : CatmullRomValueTraits<bool> {
    static void SetEmpty(bool& out) { out = false; }
    static void Interpolate(bool& out, const bool& a, const bool& b, float t) { out = t < 0.5f ? a : b; }
};

template <>
struct AnimatedValueTraits<Vector3> : CatmullRomValueTraits<Vector3> {
    static void SetEmpty(Vector3& out) { out = Vector3(); }
    static void Interpolate(Vector3& out, const Vector3& a, const Vector3& b, float t) { out = a + (b - a) * t; }
};

template <>
struct AnimatedValueTraits<Color> : CatmullRomValueTraits<Color> {
    static void SetEmpty(Color& out) { out = Color(0.0f, 0.0f, 0.0f, 0.0f); }
    static void Interpolate(Color& out, const Color& a, const Color& b, float t)
    {
        out = Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
    }
};

template <>
struct AnimatedValueTraits<Quaternion> {
    // Not the identity: a rotation track without keys contributes nothing.
    static void SetEmpty(Quaternion& out) { out = Quaternion(0.0f, 0.0f, 0.0f, 0.0f); }
    static void Interpolate(Quaternion& out, const Quaternion& a, const Quaternion& b, float t)
    {
        Quaternion::Slerp(a, b, t, out);
    }
    // The pyramid of slerps of the same uniform segment, normalised.
    static void Cubic(Quaternion& out, const Quaternion& p0, const Quaternion& p1, const Quaternion& p2,
                      const Quaternion& p3, float u)
    {
        const Quaternion controls[4] = {p0, p1, p2, p3};
        out = Quaternion::CatmullRom(controls, u);
        out.Normalize();
    }
};

// The later value from the middle of the segment on.
template <class T>
struct SwitchingValueTraits {
    static void SetEmpty(T& out) { out = T(); }
    static void Interpolate(T& out, const T& a, const T& b, float t) { out = t < 0.5f ? a : b; }
    static void Cubic(T& out, const T&, const T& p1, const T& p2, const T&, float u) { out = u < 0.5f ? p1 : p2; }
};

template <>
struct AnimatedValueTraits<String> : SwitchingValueTraits<String> {};
template <>
struct AnimatedValueTraits<AnimOrChore> : SwitchingValueTraits<AnimOrChore> {};
template <>
struct AnimatedValueTraits<ScriptEnum> : SwitchingValueTraits<ScriptEnum> {};

template <>
struct AnimatedValueTraits<PhonemeKey> {
    static void SetEmpty(PhonemeKey& out) { out = PhonemeKey::GetDefault(); }
    static void Interpolate(PhonemeKey& out, const PhonemeKey& a, const PhonemeKey&, float) { out = a; }
    static void Cubic(PhonemeKey& out, const PhonemeKey&, const PhonemeKey&, const PhonemeKey&, const PhonemeKey&,
                      float)
    {
        out = PhonemeKey::GetDefault();
    }
};

// The control value beyond one end of a segment: the other end for a flat end (a zero tangent),
// the neighbouring key for a smooth one (the end itself at the track's end), and otherwise the
// other end mirrored about this one (a chord tangent).
template <class T>
const T& OuterControl(int32_t mode, const T& end, const T& other, const T* neighbour, T& mirrored)
{
    if (mode == eTangentFlat)
        return other;
    if (mode == eTangentSmooth)
        return neighbour != nullptr ? *neighbour : end;
    AnimatedValueTraits<T>::Interpolate(mirrored, other, end, 2.0f);
    return mirrored;
}

// The value at u on the segment from vLo to vHi, shaped by the two keys' tangent modes. before
// and after are the values of the keys outside the segment, or null at the ends of the track.
// Knots at both ends blend straight (u is not clamped); a stepped earlier key holds; otherwise
// the cubic runs through the outer control values. out must not be one of the inputs.
template <class T>
void InterpolateKeySegment(T& out, const T& vLo, const T& vHi, const T* before, const T* after, int32_t modeLo,
                           int32_t modeHi, float u)
{
    using Traits = AnimatedValueTraits<T>;
    if (modeLo == eTangentKnot && modeHi == eTangentKnot) {
        Traits::Interpolate(out, vLo, vHi, u);
        return;
    }
    if (modeLo == eTangentStepped) {
        out = vLo;
        return;
    }
    T mirrored0{};
    T mirrored3{};
    Traits::Cubic(out, OuterControl(modeLo, vLo, vHi, before, mirrored0), vLo, vHi,
                  OuterControl(modeHi, vHi, vLo, after, mirrored3), u);
}
