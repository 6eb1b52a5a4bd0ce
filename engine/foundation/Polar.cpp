/*
 * Converts between vectors and yaw, pitch and length, and stores the three floats as 12
 * little-endian bytes.
 */
#include "foundation/Polar.h"

#include "foundation/FloatBytes.h"

#include <cmath>

namespace {

// asin of a unit vector's component that rounding has carried past ±1.
float ClampedAsin(float v)
{
    // A component of 1.0000001 would otherwise make asin return NaN.
    return std::asin(v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v));
}

}  // namespace

void Polar::SetFromVector3(const Vector3& v)
{
    const float length = v.Length();
    // A near-zero vector is not divided, which keeps infinities and NaN out of the angles.
    const Vector3 n = length < 1e-20f ? v : v / length;
    mR = length < 1e-20f ? 0.0f : length;
    mTheta = std::atan2(n.x, n.z);
    mPhi = -ClampedAsin(n.y);
}

Vector3 Polar::ToVector3() const
{
    const float c = std::cos(mPhi);
    return Vector3(c * std::sin(mTheta), std::sin(mPhi), c * std::cos(mTheta)) * mR;
}

bool Polar::IsEquivalent(const Polar& other) const
{
    // Angles are compared as stored, so yaws of π and -π differ although they point the same way.
    return std::fabs(mR - other.mR) <= 1e-6f && std::fabs(mTheta - other.mTheta) <= 1e-6f &&
           std::fabs(mPhi - other.mPhi) <= 1e-6f;
}

void Polar::Store(uint8_t out[kStoredSize]) const
{
    StoreFloatLE(out, mR);
    StoreFloatLE(out + 4, mTheta);
    StoreFloatLE(out + 8, mPhi);
}

Polar Polar::Load(const uint8_t in[kStoredSize])
{
    return {LoadFloatLE(in), LoadFloatLE(in + 4), LoadFloatLE(in + 8)};
}
