#include "foundation/OrientedBox.h"

#include <cmath>

namespace {

// The images of the unit x, y, z axes under q: the columns of its rotation matrix.
void AxesOf(const Quaternion& q, Vector3 axes[3])
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    axes[0] = Vector3(w * w + x * x - y * y - z * z, 2.0f * (x * y + w * z), 2.0f * (x * z - w * y));
    axes[1] = Vector3(2.0f * (x * y - w * z), w * w - x * x + y * y - z * z, 2.0f * (y * z + w * x));
    axes[2] = Vector3(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), w * w - x * x - y * y + z * z);
}

// Radius about the box's own origin that holds all of it: the farthest corner, taking the
// larger magnitude on each axis (the min and max corners alone can both be nearer than a mixed
// corner).
float BoundingRadius(const BoundingBox& box)
{
    float r2 = 0.0f;
    for (int a = 0; a < 3; ++a)
        r2 += std::fmax(box.mMin[a] * box.mMin[a], box.mMax[a] * box.mMax[a]);
    return std::sqrt(r2);
}

bool Within(const BoundingBox& box, const Vector3& p, float margin)
{
    for (int a = 0; a < 3; ++a)
        if (p[a] < box.mMin[a] - margin || p[a] > box.mMax[a] + margin)
            return false;
    return true;
}

}  // namespace

bool OrientedBoxesIntersect(const BoundingBox& a, const Transform& xfA, const BoundingBox& b, const Transform& xfB)
{
    if (!a.IsValid() || !b.IsValid())
        return false;
    // Each box lies inside a sphere about its transform's origin.
    if (Distance(xfA.mTrans, xfB.mTrans) >= BoundingRadius(a) + BoundingRadius(b))
        return false;

    Vector3 A[3];
    Vector3 B[3];
    AxesOf(xfA.mRot, A);
    AxesOf(xfB.mRot, B);
    const Vector3 cA = xfA.TransformPoint(a.GetCenter());
    const Vector3 cB = xfB.TransformPoint(b.GetCenter());
    const Vector3 ea = a.GetHalfExtents();
    const Vector3 eb = b.GetHalfExtents();
    const Vector3 between = cB - cA;

    float R[3][3];
    float absR[3][3];
    float t[3];
    for (int i = 0; i < 3; ++i) {
        t[i] = Dot(A[i], between);
        for (int j = 0; j < 3; ++j) {
            R[i][j] = Dot(A[i], B[j]);
            absR[i][j] = std::fabs(R[i][j]);
        }
    }

    // A's face normals.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > ea[i] + eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2])
            return false;
    // B's face normals.
    for (int j = 0; j < 3; ++j) {
        const float distance = std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]);
        if (distance > ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j] + eb[j])
            return false;
    }
    // Cross products of an edge of each.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            const float distance = std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]);
            const float reach =
                ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j] + eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
            if (distance > reach)
                return false;
        }
    }
    return true;
}

bool OrientedBoxContainsBox(const BoundingBox& a, const Transform& xfA, const BoundingBox& b, const Transform& xfB)
{
    const Quaternion toA = xfA.mRot.Conjugate();
    const Transform relative(toA * xfB.mRot, toA * (xfB.mTrans - xfA.mTrans));
    // All eight corners of B are carried: a turned box's min and max corners can lie inside A
    // while others stick out.
    for (int i = 0; i < 8; ++i)
        if (!Within(a, relative.TransformPoint(b.GetCorner(i)), 0.0f))
            return false;
    return true;
}

bool OrientedBoxIntersectsSphere(const BoundingBox& a, const Transform& xfA, const Sphere& s, const Transform& xfS)
{
    // The nearest point of the box, not the box grown by the radius: near a corner the grown
    // box reaches up to 0.73 radii beyond the sphere.
    const Vector3 centre = xfA.InverseTransformPoint(xfS.TransformPoint(s.mCenter));
    return DistanceSquared(a.ClosestPoint(centre), centre) <= s.mRadius * s.mRadius;
}

bool OrientedBoxContainsSphere(const BoundingBox& a, const Transform& xfA, const Sphere& s, const Transform& xfS)
{
    const Vector3 centre = xfA.InverseTransformPoint(xfS.TransformPoint(s.mCenter));
    return Within(a, centre, -s.mRadius);
}

bool SphereContainsOrientedBox(const Sphere& s, const Transform& xfS, const BoundingBox& a, const Transform& xfA)
{
    const Vector3 centre = xfA.InverseTransformPoint(xfS.TransformPoint(s.mCenter));
    for (int i = 0; i < 8; ++i)
        if (Distance(a.GetCorner(i), centre) >= s.mRadius)
            return false;
    return true;
}
