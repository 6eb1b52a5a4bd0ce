#pragma once
// Closest points and distances between points, segments, rays and lines. A segment or line
// given by two equal points (closer than 1e-20) is treated as that one point.

#include "foundation/Vector3.h"

// The point of segment AB nearest to X.
Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& x);

// The point of the ray from P along D nearest to X; P for a point behind the start or a D of
// no length.
Vector3 ClosestPointOnRay(const Vector3& p, const Vector3& d, const Vector3& x);

// The closest pair of points between segments P0P1 and Q0Q1. Parallel segments give the
// projection of Q0 onto P and that point's projection onto Q. outQ may be null.
void ClosestPointsOnSegments(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1,
                             Vector3& outP, Vector3* outQ);

// Distance from X to the infinite line through A and B.
float PointLineDistance(const Vector3& a, const Vector3& b, const Vector3& x);

// Overlap of segments AB and CD lying on one line: true with the two endpoints that bound the
// overlap (0 = A, 1 = B, 2 = C, 3 = D); false when they are not collinear, do not overlap or
// only touch end to end.
bool CollinearSegmentsOverlap(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                              int& outFirst, int& outSecond);
