/*
 * Intersects a ray with a plane by comparing distances along the plane's normal.
 */
#include "foundation/Plane.h"

#include <cmath>

bool RayPlaneIntersect(const Vector3& p0, const Vector3& p1, const Plane& plane, Vector3& out)
{
    const Vector3 along = p1 - p0;
    const float length = along.Length();
    if (length < 1e-20f)
        return false;
    const Vector3 dir = along / length;
    const Vector3& n = plane.mNormal;
    const float facing = Dot(n, dir);
    if (std::fabs(facing) < 1e-20f)
        return false;
    // n * -mD is a point on the plane. For normal +y, mD = -2 and a ray going straight up from the
    // origin, t is 2 / 1 = 2.
    const float t = Dot(n, n * -plane.mD - p0) / facing;
    if (t < 0.0f)
        return false;
    out = p0 + dir * t;
    return true;
}
