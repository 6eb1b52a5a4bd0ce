#pragma once
// Point queries against a triangle A, B, C.

#include "foundation/Vector3.h"

// X, projected along the triangle's normal, lies inside or on an edge. A triangle without area
// (normal shorter than 1e-20) contains no point.
bool PointInTriangle(const Vector3& x, const Vector3& a, const Vector3& b, const Vector3& c);

// The point of the triangle nearest to X: X's projection onto its plane when that lies inside,
// else the nearest point of its edges. A triangle without area is treated as its edges.
Vector3 ClosestPointOnTriangle(const Vector3& x, const Vector3& a, const Vector3& b, const Vector3& c);
