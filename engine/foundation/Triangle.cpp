/*
 * Tests a point against a triangle and finds the nearest triangle point, the latter by projecting
 * onto the plane, testing the projection and falling back to the edges.
 */
#include "foundation/Triangle.h"

#include "foundation/Segment.h"

bool PointInTriangle(const Vector3& x, const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3 n = Cross(b - a, c - b);
    if (n.Length() < 1e-20f)
        return false;
    // n follows the winding, so either vertex order works, and >= keeps edge points inside.
    return Dot(n, Cross(b - a, x - a)) >= 0.0f && Dot(n, Cross(c - b, x - b)) >= 0.0f &&
           Dot(n, Cross(a - c, x - c)) >= 0.0f;
}

Vector3 ClosestPointOnTriangle(const Vector3& x, const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3 n = Cross(b - a, c - b);
    const float n2 = n.LengthSquared();
    Vector3 projected = x;
    if (n.Length() >= 1e-20f) {
        // n is not unit length, hence n2: for n (0, 0, 2) and x - a (0, 0, 3), 6 / 4 = 1.5, and n
        // * 1.5 removes the height of 3.
        projected = x - n * (Dot(x - a, n) / n2);
        if (PointInTriangle(projected, a, b, c))
            return projected;
    }
    const Vector3 candidates[3] = {ClosestPointOnSegment(a, b, projected), ClosestPointOnSegment(b, c, projected),
                                   ClosestPointOnSegment(c, a, projected)};
    Vector3 best = candidates[0];
    float bestDistance = DistanceSquared(best, x);
    for (int i = 1; i < 3; ++i) {
        const float d = DistanceSquared(candidates[i], x);
        if (d < bestDistance) {
            best = candidates[i];
            bestDistance = d;
        }
    }
    return best;
}
