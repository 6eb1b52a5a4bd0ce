#pragma once
// The uniform Catmull-Rom segment from p1 (u = 0) to p2 (u = 1), p0 and p3 setting the tangents
// at its ends: (p2 - p0) / 2 at p1 and (p3 - p1) / 2 at p2. Keyframed and compressed tracks,
// controller fades and lip sync all shape their curves with it. Evaluate clamps u to [0, 1] (a u
// that is not a number counts as 0).
//
// Each value type keeps the arithmetic its stored curves were made with: float works in double
// and rounds once when it stores; int truncates its coefficients and its result toward zero;
// bool reduces its coefficients to 0 or 1 and answers whether the polynomial is not zero;
// Vector3 and Color work per component in float.

#include "foundation/Color.h"
#include "foundation/Vector3.h"

#include <cmath>
#include <cstdint>

template <class T>
class CatmullRomCurve {
public:
    CatmullRomCurve() = default;
    CatmullRomCurve(const T& p0, const T& p1, const T& p2, const T& p3) { Init(p0, p1, p2, p3); }

    void Init(const T& p0, const T& p1, const T& p2, const T& p3);
    T Evaluate(float u) const;

    T a{};
    T b{};
    T c{};
    T d{};
};

namespace CatmullRomDetail {

inline float ClampUnit(float u)
{
    return !(u > 0.0f) ? 0.0f : (u < 1.0f ? u : 1.0f);
}

// Toward zero, saturating at the ends of int's range; not a number gives 0.
inline int32_t TruncateToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

inline Color Scaled(const Color& c, float s)
{
    return {c.r * s, c.g * s, c.b * s, c.a * s};
}
inline Color Sum(const Color& x, const Color& y)
{
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}

} // namespace CatmullRomDetail

template <>
inline void CatmullRomCurve<float>::Init(const float& p0, const float& p1, const float& p2, const float& p3)
{
    const double q0 = p0, q1 = p1, q2 = p2, q3 = p3;
    a = float(-0.5 * q0 + 1.5 * q1 - 1.5 * q2 + 0.5 * q3);
    b = float(q0 - 2.5 * q1 + 2.0 * q2 - 0.5 * q3);
    c = float(-0.5 * q0 + 0.5 * q2);
    d = p1;
}

template <>
inline float CatmullRomCurve<float>::Evaluate(float u) const
{
    const double t = CatmullRomDetail::ClampUnit(u);
    return float(((double(a) * t + b) * t + c) * t + d);
}

template <>
inline void CatmullRomCurve<int32_t>::Init(const int32_t& p0, const int32_t& p1, const int32_t& p2,
                                          const int32_t& p3)
{
    using CatmullRomDetail::TruncateToInt;
    const double q0 = p0, q1 = p1, q2 = p2, q3 = p3;
    a = TruncateToInt(-0.5 * q0 + 1.5 * q1 - 1.5 * q2 + 0.5 * q3);
    b = TruncateToInt(q0 - 2.5 * q1 + 2.0 * q2 - 0.5 * q3);
    c = TruncateToInt(-0.5 * q0 + 0.5 * q2);
    d = p1;
}

template <>
inline int32_t CatmullRomCurve<int32_t>::Evaluate(float u) const
{
    const double t = CatmullRomDetail::ClampUnit(u);
    return CatmullRomDetail::TruncateToInt(((double(a) * t + b) * t + c) * t + d);
}

template <>
inline void CatmullRomCurve<bool>::Init(const bool& p0, const bool& p1, const bool& p2, const bool& p3)
{
    const float q0 = p0, q1 = p1, q2 = p2, q3 = p3;
    a = (-0.5f * q0 + 1.5f * q1 - 1.5f * q2 + 0.5f * q3) != 0.0f;
    b = (q0 - 2.5f * q1 + 2.0f * q2 - 0.5f * q3) != 0.0f;
    c = (-0.5f * q0 + 0.5f * q2) != 0.0f;
    d = p1;
}

template <>
inline bool CatmullRomCurve<bool>::Evaluate(float u) const
{
    const float t = CatmullRomDetail::ClampUnit(u);
    return ((float(a) * t + float(b)) * t + float(c)) * t + float(d) != 0.0f;
}

template <>
inline void CatmullRomCurve<Vector3>::Init(const Vector3& p0, const Vector3& p1, const Vector3& p2,
                                           const Vector3& p3)
{
    a = p0 * -0.5f + p1 * 1.5f - p2 * 1.5f + p3 * 0.5f;
    b = p0 - p1 * 2.5f + p2 * 2.0f - p3 * 0.5f;
    c = p0 * -0.5f + p2 * 0.5f;
    d = p1;
}

template <>
inline Vector3 CatmullRomCurve<Vector3>::Evaluate(float u) const
{
    const float t = CatmullRomDetail::ClampUnit(u);
    return ((a * t + b) * t + c) * t + d;
}

template <>
inline void CatmullRomCurve<Color>::Init(const Color& p0, const Color& p1, const Color& p2, const Color& p3)
{
    using namespace CatmullRomDetail;
    a = Sum(Sum(Sum(Scaled(p0, -0.5f), Scaled(p1, 1.5f)), Scaled(p2, -1.5f)), Scaled(p3, 0.5f));
    b = Sum(Sum(Sum(p0, Scaled(p1, -2.5f)), Scaled(p2, 2.0f)), Scaled(p3, -0.5f));
    c = Sum(Scaled(p0, -0.5f), Scaled(p2, 0.5f));
    d = p1;
}

template <>
inline Color CatmullRomCurve<Color>::Evaluate(float u) const
{
    using namespace CatmullRomDetail;
    const float t = CatmullRomDetail::ClampUnit(u);
    return Sum(Scaled(Sum(Scaled(Sum(Scaled(a, t), b), t), c), t), d);
}

// Whether a lies within 0.000001 of b, both ends included.
inline bool FloatNearlyEqual(const float& a, const float& b)
{
    constexpr float kTolerance = 0.000001f;
    return a >= b - kTolerance && a <= b + kTolerance;
}
