/*
 * Answers nearest-point and overlap questions by projecting onto a direction and holding the
 * resulting parameter between the ends. Lengths below kTiny are dealt with before anything is
 * divided by them. ClosestPointsOnSegments solves for the two infinite lines first, then uses
 * ClosestPointOnSegment to correct a result that falls outside a segment.
 */
#include "foundation/Segment.h"

#include <cmath>

namespace {

// Compared with lengths, not squares: 1e-20 squared is 1e-40, below the smallest normal float.
constexpr float kTiny = 1e-20f;

// Parameter of X along A -> B (0 at A, 1 at B); ab2 = |B - A|², not tiny.
float ParameterAlong(const Vector3& a, const Vector3& b, float ab2, const Vector3& x)
{
    return Dot(x - a, b - a) / ab2;
}

}  // namespace

Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& x)
{
    const Vector3 ab = b - a;
    const float d = Dot(ab, x - a);
    const float e = ab.LengthSquared();
    if (d < 0.0f || std::sqrt(e) < kTiny)
        return a;
    if (d > e)
        return b;
    return a + ab * (d / e);
}

Vector3 ClosestPointOnRay(const Vector3& p, const Vector3& d, const Vector3& x)
{
    const float e = Dot(d, x - p);
    if (e < 0.0f || d.Length() < kTiny)
        return p;
    return p + d * (e / d.LengthSquared());
}

void ClosestPointsOnSegments(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1,
                             Vector3& outP, Vector3* outQ)
{
    const Vector3 d1 = p1 - p0;
    const Vector3 d2 = q1 - q0;
    const Vector3 n = Cross(d1, d2);
    if (n.Length() < kTiny) {
        outP = ClosestPointOnSegment(p0, p1, q0);
        if (outQ != nullptr)
            *outQ = ClosestPointOnSegment(q0, q1, outP);
        return;
    }
    const Vector3 r = q0 - p0;
    const float n2 = n.LengthSquared();
    // For P from (0, 0, 0) to (4, 0, 0) and Q from (1, -1, 2) to (1, 3, 2), n is (0, 0, 16) and
    // both parameters are 64 / 256 = 0.25.
    const float s = Dot(Cross(r, d2), n) / n2;
    const float t = Dot(Cross(r, d1), n) / n2;
    const bool sInside = s > 0.0f && s < 1.0f;
    const bool tInside = t > 0.0f && t < 1.0f;
    Vector3 onP = s >= 1.0f ? p1 : (s <= 0.0f ? p0 : p0 + d1 * s);
    const Vector3 onQ = t >= 1.0f ? q1 : (t <= 0.0f ? q0 : q0 + d2 * t);
    // Once t is held to an end of Q, s no longer belongs to that point, so P is projected again.
    if (!tInside)
        onP = ClosestPointOnSegment(p0, p1, onQ);
    outP = onP;
    if (outQ != nullptr)
        *outQ = sInside ? onQ : ClosestPointOnSegment(q0, q1, outP);
}

float PointLineDistance(const Vector3& a, const Vector3& b, const Vector3& x)
{
    const Vector3 ab = b - a;
    const float ab2 = ab.LengthSquared();
    if (std::sqrt(ab2) < kTiny)
        return Distance(a, x);
    return std::sqrt(Cross(a - x, ab).LengthSquared() / ab2);
}

bool CollinearSegmentsOverlap(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                              int& outFirst, int& outSecond)
{
    const float ab2 = (b - a).LengthSquared();
    const float cd2 = (d - c).LengthSquared();
    if (std::sqrt(ab2) < kTiny || std::sqrt(cd2) < kTiny)
        return false;  // a segment of no length has no direction to share
    const Vector3 u = (b - a) / std::sqrt(ab2);
    for (const Vector3* end : {&c, &d}) {
        const Vector3 offset = *end - a;
        const float offset2 = offset.LengthSquared();
        // An end within about 0.03 of A skips the angle test, as so short an offset has no
        // reliable direction. The absolute value admits ends behind A.
        if (offset2 > 0.001f && std::fabs(Dot(u, offset) / std::sqrt(offset2)) < 0.99999f)
            return false;
    }

    const float eA = ParameterAlong(c, d, cd2, a);
    const float eB = ParameterAlong(c, d, cd2, b);
    const float eC = ParameterAlong(a, b, ab2, c);
    const float eD = ParameterAlong(a, b, ab2, d);
    // AB from 0 to 2 and CD from 2 to 5 give eA = -2/3 and eB = 0: they only touch.
    if ((eA >= 0.99999f && eB >= 0.99999f) || (eA <= 0.00001f && eB <= 0.00001f))
        return false;

    auto in = [](float e) { return e >= 0.0f && e <= 1.0f; };
    const bool aIn = in(eA), bIn = in(eB), cIn = in(eC), dIn = in(eD);
    int first;
    int second;
    // Containment goes first, so equal segments report A and B. AB from 0 to 4 with CD from 2 to 6
    // has only B and C inside, giving 2 and 1.
    if (aIn && bIn) {
        first = 0, second = 1;
    } else if (cIn && dIn) {
        first = 2, second = 3;
    } else if (aIn && dIn) {
        first = 0, second = 3;
    } else if (cIn && bIn) {
        first = 2, second = 1;
    } else if (!cIn && bIn && dIn) {
        first = 1, second = 3;
    } else if (!bIn && aIn && cIn) {
        first = 0, second = 2;
    } else {
        return false;
    }
    outFirst = first;
    outSecond = second;
    return true;
}
