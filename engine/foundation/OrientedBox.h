#pragma once
// Queries between boxes and spheres each given in its owner's space and placed in the world by
// a Transform (world point = mRot * local point + mTrans; rotations are unit quaternions).
// Bounds are inclusive: touching volumes intersect.

#include "foundation/BoundingBox.h"
#include "foundation/Sphere.h"
#include "foundation/Transform.h"

// Separating-axis test of two placed boxes; a box with its minimum above its maximum on some
// axis overlaps nothing.
bool OrientedBoxesIntersect(const BoundingBox& a, const Transform& xfA, const BoundingBox& b, const Transform& xfB);

// B, carried into A's space, lies within A.
bool OrientedBoxContainsBox(const BoundingBox& a, const Transform& xfA, const BoundingBox& b, const Transform& xfB);

// The sphere, carried into A's space, reaches A.
bool OrientedBoxIntersectsSphere(const BoundingBox& a, const Transform& xfA, const Sphere& s, const Transform& xfS);
// The sphere's centre, carried into A's space, lies within A shrunk by the radius on every side.
bool OrientedBoxContainsSphere(const BoundingBox& a, const Transform& xfA, const Sphere& s, const Transform& xfS);
// Every corner of A lies closer to the sphere's centre than its radius.
bool SphereContainsOrientedBox(const Sphere& s, const Transform& xfS, const BoundingBox& a, const Transform& xfA);
