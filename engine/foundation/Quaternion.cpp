/*
 * Builds, blends and converts rotations held as quaternions. SetFromDirection goes through
 * SetEuler, which multiplies three FromAxisAngle turns, and CatmullRom is made of Slerp calls. The
 * conversions that take an angle from w expect a unit quaternion, and Clamp1 only absorbs rounding
 * just past 1. Slerp and CatmullRom leave normalising to the caller.
 */
#include "foundation/Quaternion.h"

#include "foundation/FloatBytes.h"
#include "foundation/FloatText.h"

#include <cmath>

namespace {

float Clamp1(float v)
{
    return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
}

// Whether a and b turn each of the three unit axes to within limitDegrees of each other.
bool AxesWithin(const Quaternion& a, const Quaternion& b, float limitDegrees)
{
    // One axis is not enough: rotations that differ by a roll about Forward still agree on
    // Forward.
    for (const Vector3& axis : {Vector3::Left, Vector3::Up, Vector3::Forward}) {
        const float d = Dot(a * axis, b * axis);
        const float angle = d < 1.0f ? std::acos(d < -1.0f ? -1.0f : d) : 0.0f;
        if (angle * Quaternion::kDegreesPerRadian > limitDegrees)
            return false;
    }
    return true;
}

}  // namespace

Quaternion Quaternion::FromAxisAngle(const Vector3& axis, float angle)
{
    const float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

void Quaternion::Normalize()
{
    const float length = std::sqrt(LengthSquared());
    if (!(length >= 1e-20f)) {  // also catches a quaternion that is not a number
        *this = Quaternion();
        return;
    }
    const float inverse = 1.0f / length;
    x *= inverse;
    y *= inverse;
    z *= inverse;
    w *= inverse;
}

Quaternion& Quaternion::Slerp(const Quaternion& q0, const Quaternion& q1, float t, Quaternion& out)
{
    Quaternion target = q1;
    float c = Dot(q0, q1);
    // q and -q are the same rotation, so flipping one end takes the shorter arc and keeps theta
    // within a quarter turn.
    if (c < 0.0f) {
        target = -q1;
        c = -c;
    }
    float k0;
    float k1;
    // Near c = 1 the sine tends to 0 and rounding may lift c above 1, where acos fails, so linear
    // weights take over. Halfway along a 90 degree theta both weights are 0.7071.
    if (1.0f - c > 1e-6f) {
        const float theta = std::acos(c);
        const float s = std::sin(theta);
        k0 = std::sin((1.0f - t) * theta) / s;
        k1 = std::sin(t * theta) / s;
    } else {
        k0 = 1.0f - t;
        k1 = t;
    }
    const Quaternion start = q0;
    out = Quaternion(k0 * start.x + k1 * target.x, k0 * start.y + k1 * target.y, k0 * start.z + k1 * target.z,
                     k0 * start.w + k1 * target.w);
    return out;
}

Quaternion Quaternion::CatmullRom(const Quaternion q[4], float t)
{
    if (!(t > 0.0f))
        t = 0.0f;
    else if (!(t < 1.0f))
        t = 1.0f;
    Quaternion a1, a2, a3, b1, b2, result;
    // The outer calls extrapolate, with t + 1 in 1 to 2 and t - 1 in -1 to 0, so Slerp must not
    // clamp t. At t = 0, a1, a2 and b1 are all q[1] up to sign; at t = 1, a2, a3 and b2 are q[2].
    Slerp(q[0], q[1], t + 1.0f, a1);
    Slerp(q[1], q[2], t, a2);
    Slerp(q[2], q[3], t - 1.0f, a3);
    Slerp(a1, a2, (t + 1.0f) * 0.5f, b1);
    Slerp(a2, a3, t * 0.5f, b2);
    return Slerp(b1, b2, t, result);
}

void Quaternion::SetEuler(float a, float b, float c)
{
    *this = FromAxisAngle(Vector3::Forward, c) * FromAxisAngle(Vector3::Up, b) * FromAxisAngle(Vector3::Right, a);
    Normalize();
}

void Quaternion::GetEuler(float& outX, float& outY, float& outZ) const
{
    // s is half the sine of outZ. Past 0.499, about 86.4 degrees, both atan2 pairs below shrink
    // towards 0, so outX is fixed at 0 and outY takes the whole remaining turn.
    const float s = x * y + z * w;
    if (s > 0.499f) {
        outY = 2.0f * std::atan2(x, w);
        outZ = 1.5707964f;
        outX = 0.0f;
    } else if (s < -0.499f) {
        outY = -2.0f * std::atan2(x, w);
        outZ = -1.5707964f;
        outX = 0.0f;
    } else {
        outY = std::atan2(2.0f * w * y - 2.0f * z * x, 1.0f - 2.0f * y * y - 2.0f * z * z);
        outZ = std::asin(2.0f * s);
        outX = std::atan2(2.0f * x * w - 2.0f * y * z, 1.0f - 2.0f * x * x - 2.0f * z * z);
    }
}

void Quaternion::SetFromDirection(const Vector3& d)
{
    const float length = d.Length();
    // A positive turn about Right tips Forward down, hence the minus on the pitch.
    if (length >= 0.999999f && length <= 1.000001f)
        SetEuler(-std::asin(Clamp1(d.y)), std::atan2(d.x, d.z), 0.0f);
}

void Quaternion::ToAxisAngle(Vector3& axis, float& angle) const
{
    angle = 2.0f * std::acos(Clamp1(w));
    // The half angle's sine vanishes at 0 and at a full turn, which would spoil the division
    // below.
    if ((angle > -1e-6f && angle < 1e-6f) || (angle > 6.2831845f && angle < 6.2831864f)) {
        axis = Vector3::Right;
        return;
    }
    axis = Vector3(x, y, z) / std::sin(angle * 0.5f);
    axis.Normalize();
}

Quaternion Quaternion::FromRotationVector(const Vector3& v)
{
    const float theta = v.Length();
    // sin(θ/2)/θ by its series near 0, where the quotient loses its digits.
    const float s = theta < 0.06499675f ? 0.5f - theta * theta * 0.020833334f : std::sin(theta * 0.5f) / theta;
    return {v.x * s, v.y * s, v.z * s, std::cos(theta * 0.5f)};
}

Vector3 Quaternion::ToRotationVector() const
{
    const Vector3 u(x, y, z);
    const float length = u.Length();
    // Turns within about 0.002 radians of none, or of a full one, give the zero vector.
    if (length < 0.001f)
        return Vector3();
    return u * (2.0f * std::acos(Clamp1(w)) / length);
}

bool Quaternion::IsNearOrientation(const Quaternion& a, const Quaternion& b)
{
    return AxesWithin(a, b, 89.0f);
}

bool Quaternion::IsWithinAngle(const Quaternion& a, const Quaternion& b, float s)
{
    return AxesWithin(a, b, 0.015f * s);
}

String Quaternion::ToString() const
{
    const float values[4] = {x, y, z, w};
    return WriteFloatList(values, 4);
}

void Quaternion::FromString(const char* text)
{
    float values[4];
    ReadFloatList(text, values, 4);
    *this = Quaternion(values[0], values[1], values[2], values[3]);
}

void Quaternion::Store(uint8_t out[kStoredSize]) const
{
    StoreFloatLE(out, x);
    StoreFloatLE(out + 4, y);
    StoreFloatLE(out + 8, z);
    StoreFloatLE(out + 12, w);
}

Quaternion Quaternion::Load(const uint8_t in[kStoredSize])
{
    return {LoadFloatLE(in), LoadFloatLE(in + 4), LoadFloatLE(in + 8), LoadFloatLE(in + 12)};
}
