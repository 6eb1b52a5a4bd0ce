/*
 * Answers geometric questions about an axis-aligned box held as a minimum and a maximum corner.
 * The triangle and ray tests work alike: Outcode sorts points by the face planes they lie beyond,
 * shared bits reject early, and differing bits pick the planes from kPlanes worth intersecting.
 * Crossing then finds the hit, and WithinOnOtherAxes decides whether it lies on the face itself.
 * Tests of two boxes under transforms are passed on to the oriented box functions.
 */
#include "foundation/BoundingBox.h"

#include "foundation/OrientedBox.h"
#include "foundation/Sphere.h"
#include "foundation/Triangle.h"

#include <cmath>

namespace {

// The face planes an edge or ray can cross, in the order they are tried: the outcode bit,
// the axis, and whether the plane is the box's minimum on that axis.
struct CrossedPlane {
    int bit;
    int axis;
    bool atMin;
};
// The bits must match those Outcode sets, since the callers mask its results with them.
constexpr CrossedPlane kPlanes[6] = {{4, 0, true}, {8, 0, false}, {2, 1, true}, {1, 1, false}, {16, 2, true}, {32, 2, false}};

bool WithinOnOtherAxes(const BoundingBox& box, const Vector3& p, int axis)
{
    // The plane's own axis is left out because rounding may put the computed hit a hair off the
    // plane and so reject a true hit.
    for (int a = 0; a < 3; ++a)
        if (a != axis && (p[a] < box.mMin[a] || p[a] > box.mMax[a]))
            return false;
    return true;
}

// Parameter along start -> start + e where the plane is crossed; e[axis] is not 0, as the two
// ends lie on different sides of the plane.
float Crossing(const BoundingBox& box, const CrossedPlane& plane, const Vector3& start, const Vector3& e)
{
    const float at = plane.atMin ? box.mMin[plane.axis] : box.mMax[plane.axis];
    return (at - start[plane.axis]) / e[plane.axis];
}

}  // namespace

void BoundingBox::Extend(const Vector3& p)
{
    // The else relies on mMin <= mMax: one point moves at most one side per axis, so start from a
    // real point and not from inverted bounds.
    for (int a = 0; a < 3; ++a) {
        if (mMin[a] > p[a])
            mMin[a] = p[a];
        else if (p[a] > mMax[a])
            mMax[a] = p[a];
    }
}

// Each side moves by m, so the box grows by twice m along each axis; negative components shrink
// it.
void BoundingBox::Expand(const Vector3& m)
{
    mMin -= m;
    mMax += m;
}

// A set bit picks the minimum: index 0 is the maximum corner, 7 the minimum corner, and 5 gives
// (min x, max y, min z).
Vector3 BoundingBox::GetCorner(int index) const
{
    return {index & 1 ? mMin.x : mMax.x, index & 2 ? mMin.y : mMax.y, index & 4 ? mMin.z : mMax.z};
}

Vector3 BoundingBox::ClosestPoint(const Vector3& p) const
{
    Vector3 r = p;
    for (int a = 0; a < 3; ++a)
        r[a] = r[a] < mMin[a] ? mMin[a] : (r[a] > mMax[a] ? mMax[a] : r[a]);
    return r;
}

Vector3 BoundingBox::GetFaceCenter(int face) const
{
    Vector3 c = GetCenter();
    switch (face) {
    case kFaceMaxY: c.y = mMax.y; break;
    case kFaceMinY: c.y = mMin.y; break;
    case kFaceMaxX: c.x = mMax.x; break;
    case kFaceMinX: c.x = mMin.x; break;
    case kFaceMinZ: c.z = mMin.z; break;
    default: c.z = mMax.z; break;
    }
    return c;
}

// Only the component of v along the face's axis counts. Nothing here keeps the minimum below the
// maximum, so the caller must not push a face past its opposite. An unknown face changes nothing.
void BoundingBox::MoveFace(int face, const Vector3& v)
{
    switch (face) {
    case kFaceMaxY: mMax.y += v.y; break;
    case kFaceMinY: mMin.y += v.y; break;
    case kFaceMaxX: mMax.x += v.x; break;
    case kFaceMinX: mMin.x += v.x; break;
    case kFaceMaxZ: mMax.z += v.z; break;
    case kFaceMinZ: mMin.z += v.z; break;
    default: break;
    }
}

int BoundingBox::NextFace(int face, bool forward)
{
    static constexpr int kCycle[6] = {1, 16, 8, 32, 4, 2};
    // Adding 5 modulo 6 steps back by one without a negative index: from face 1 at index 0,
    // forward gives 16 and backward wraps to 2. A value outside the cycle gives 0.
    for (int i = 0; i < 6; ++i)
        if (kCycle[i] == face)
            return kCycle[(i + (forward ? 1 : 5)) % 6];
    return 0;
}

// Meant for points already on the surface: the last face is returned without a test. On an edge or
// corner the order decides, z before x before y.
int BoundingBox::GetFaceOfPoint(const Vector3& p) const
{
    if (std::fabs(p.z - mMax.z) <= 1e-6f)
        return kFaceMaxZ;
    if (std::fabs(p.z - mMin.z) <= 1e-6f)
        return kFaceMinZ;
    if (std::fabs(p.x - mMax.x) <= 1e-6f)
        return kFaceMaxX;
    if (std::fabs(p.x - mMin.x) <= 1e-6f)
        return kFaceMinX;
    if (std::fabs(p.y - mMax.y) <= 1e-6f)
        return kFaceMaxY;
    return kFaceMinY;
}

// The comparisons are strict, so a point on a face counts as inside, and 0 means inside or
// touching.
int BoundingBox::Outcode(const Vector3& p) const
{
    int code = 0;
    if (p.x < mMin.x)
        code |= 4;
    else if (p.x > mMax.x)
        code |= 8;
    if (p.y < mMin.y)
        code |= 2;
    else if (p.y > mMax.y)
        code |= 1;
    if (p.z < mMin.z)
        code |= 16;
    else if (p.z > mMax.z)
        code |= 32;
    return code;
}

bool BoundingBox::IntersectsSphere(const Sphere& s) const
{
    // Sums the squared distance from the centre to the nearest box point, which avoids a square
    // root. For a box from 0 to 1 and centre (2, 0.5, 3) it is 1 + 0 + 4 = 5, so radius 2 misses
    // and radius 2.3 hits. Touching counts.
    float distance2 = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float c = s.mCenter[a];
        const float outside = c < mMin[a] ? mMin[a] - c : (c > mMax[a] ? c - mMax[a] : 0.0f);
        distance2 += outside * outside;
    }
    return distance2 <= s.mRadius * s.mRadius;
}

bool BoundingBox::IntersectsTriangle(const Vector3& t0, const Vector3& t1, const Vector3& t2) const
{
    const int c0 = Outcode(t0);
    const int c1 = Outcode(t1);
    const int c2 = Outcode(t2);
    // All three corners beyond one same plane means the whole triangle is.
    if ((c0 & c1 & c2) != 0)
        return false;
    if (c0 == 0 || c1 == 0 || c2 == 0)
        return true;

    // An edge passing through a face.
    const struct {
        const Vector3& start;
        const Vector3& end;
        // The exclusive or keeps the planes with exactly one end beyond them, which is what makes
        // the division in Crossing valid.
        int crossed;
    } edges[3] = {{t0, t1, c0 ^ c1}, {t1, t2, c1 ^ c2}, {t2, t0, c2 ^ c0}};
    for (const auto& edge : edges) {
        const Vector3 e = edge.end - edge.start;
        for (const CrossedPlane& plane : kPlanes) {
            if ((edge.crossed & plane.bit) == 0)
                continue;
            const Vector3 hit = edge.start + e * Crossing(*this, plane, edge.start, e);
            if (WithinOnOtherAxes(*this, hit, plane.axis))
                return true;
        }
    }

    // The triangle's inside passing through the box: one of the box's diagonals crosses it.
    Vector3 n = Cross(t1 - t0, t2 - t0);
    n.Normalize();
    const float k = -Dot(n, t0);
    const Vector3 diagonals[4][2] = {
        {mMin, mMax},
        {{mMin.x, mMin.y, mMax.z}, {mMax.x, mMax.y, mMin.z}},
        {{mMin.x, mMax.y, mMin.z}, {mMax.x, mMin.y, mMax.z}},
        {{mMin.x, mMax.y, mMax.z}, {mMax.x, mMin.y, mMin.z}},
    };
    for (const auto& d : diagonals) {
        const float s0 = Dot(n, d[0]) + k;
        const float s1 = Dot(n, d[1]) + k;
        // Both ends on one side of the triangle's plane means no crossing. Past this check s0 - s1
        // cannot be 0; with s0 = 3 and s1 = -1 the crossing lies at 0.75 of the diagonal.
        if ((s0 >= 0.0f) == (s1 >= 0.0f))
            continue;
        const Vector3 x = d[0] + (d[1] - d[0]) * (s0 / (s0 - s1));
        if (PointInTriangle(x, t0, t1, t2))
            return true;
    }
    return false;
}

// Returns 0 on a miss and leaves out untouched. The reach is 1000 times the length of dir, so a
// box farther away is missed. An origin inside or on the box is itself the hit.
int BoundingBox::RayHit(const Vector3& origin, const Vector3& dir, Vector3* out) const
{
    const Vector3 end = origin + dir * 1000.0f;
    const int startCode = Outcode(origin);
    Vector3 hit = origin;
    if (startCode != 0) {
        const int endCode = Outcode(end);
        if ((startCode & endCode) != 0)
            return 0;
        const Vector3 e = end - origin;
        float best = 0.0f;
        bool found = false;
        for (const CrossedPlane& plane : kPlanes) {
            if (((startCode ^ endCode) & plane.bit) == 0)
                continue;
            const float tau = Crossing(*this, plane, origin, e);
            const Vector3 p = origin + e * tau;
            // Planes where the ray leaves are tried too, so the smallest parameter wins. Along +x
            // from x = -1 through a box from 0 to 1, the two x planes give 0.001 and 0.002, and
            // the nearer is kept.
            if (WithinOnOtherAxes(*this, p, plane.axis) && (!found || tau < best)) {
                best = tau;
                hit = p;
                found = true;
            }
        }
        if (!found)
            return 0;
    }
    if (out != nullptr)
        *out = hit;
    return GetFaceOfPoint(hit);
}

bool BoundingBox::IntersectsOriented(const BoundingBox& a, const Transform& xfA, const BoundingBox& b,
                                     const Transform& xfB)
{
    return OrientedBoxesIntersect(a, xfA, b, xfB);
}

bool BoundingBox::ContainsOriented(const BoundingBox& a, const Transform& xfA, const BoundingBox& b,
                                   const Transform& xfB)
{
    return OrientedBoxContainsBox(a, xfA, b, xfB);
}
