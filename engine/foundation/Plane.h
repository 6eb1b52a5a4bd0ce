#pragma once
// A plane n·X + d = 0 with a unit normal n.

#include "foundation/Vector3.h"

struct Plane {
    Vector3 mNormal;
    float mD = 0.0f;
};

// Where the ray from P0 through P1 (no upper bound) meets the plane; false when it runs
// parallel to the plane, points away from it, or P0 and P1 coincide.
bool RayPlaneIntersect(const Vector3& p0, const Vector3& p1, const Plane& plane, Vector3& out);
