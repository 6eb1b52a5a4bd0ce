#include "foundation/Sphere.h"

#include "foundation/FloatBytes.h"
#include "foundation/Transform.h"

#include <cmath>

bool Sphere::IntersectsCone(const Vector3& apex, const Vector3& axis, float range, float cosHalfAngle) const
{
    const Vector3 v = mCenter - apex;
    const float r = mRadius;
    const float distance2 = v.LengthSquared();
    if (distance2 > (r + range) * (r + range))
        return false;
    if (distance2 < r * r)
        return true;
    const float h = Dot(v, axis);
    if (h < -r)
        return false;
    // The centre's offset from the axis; on the axis the direction stays zero.
    const Vector3 p = v - axis * h;
    float q = p.Length();
    Vector3 u = p;
    if (q < 1e-20f)
        q = 0.0f;
    else
        u = p / q;
    const float c = cosHalfAngle;
    const float s = std::sqrt(std::fmax(1.0f - c * c, 0.0f));
    // q <= (s / c) h, without dividing by a cosine of 0 (a half-angle of 90 degrees).
    const bool inside = c >= 1e-20f ? q * c <= s * h : (c > -1e-20f ? h >= 0.0f : q * c >= s * h);
    if (inside)
        return true;
    // The surface line of the cone on the centre's side.
    const Vector3 g = axis * c + u * s;
    float k = Dot(v, g);
    k = k < 0.0f ? 0.0f : (k > range ? range : k);
    return r * r > (v - g * k).LengthSquared();
}

void Sphere::Store(uint8_t out[kStoredSize]) const
{
    mCenter.Store(out);
    StoreFloatLE(out + 12, mRadius);
}

Sphere Sphere::Load(const uint8_t in[kStoredSize])
{
    return {Vector3::Load(in), LoadFloatLE(in + 12)};
}

bool SpheresIntersect(const Sphere& s1, const Transform& xf1, const Sphere& s2, const Transform& xf2)
{
    const float d = Distance(xf1.TransformPoint(s1.mCenter), xf2.TransformPoint(s2.mCenter));
    return s1.mRadius + s2.mRadius > d;
}

bool SphereContainsSphere(const Sphere& s1, const Transform& xf1, const Sphere& s2, const Transform& xf2)
{
    const float d = Distance(xf1.TransformPoint(s1.mCenter), xf2.TransformPoint(s2.mCenter));
    return s1.mRadius - s2.mRadius > d;
}
