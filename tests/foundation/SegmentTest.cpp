/*
 * Checks closest-point, distance and overlap queries on segments, rays and lines. The
 * closest-point functions clamp to the ends that exist, so a ray is bounded only at its start.
 * Inputs of no length are treated as a point by the distance queries, but never count as an
 * overlap here.
 */
#include "foundation/Segment.h"

#include "MathExpect.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Segment, ClosestPointOnSegmentAndRay)
{
    const Vector3 a(0, 0, 0), b(4, 0, 0);
    EXPECT_EQ(ClosestPointOnSegment(a, b, Vector3(-1, 2, 0)), a);
    EXPECT_EQ(ClosestPointOnSegment(a, b, Vector3(5, 2, 0)), b);
    // The projection lies 4 / 16 = 0.25 of the way along, which gives x = 1.
    EXPECT_EQ(ClosestPointOnSegment(a, b, Vector3(1, 2, 3)), Vector3(1, 0, 0));
    EXPECT_EQ(ClosestPointOnSegment(a, a, Vector3(1, 2, 3)), a);  // no length: the point itself

    const Vector3 d(0, 2, 0);
    EXPECT_EQ(ClosestPointOnRay(a, d, Vector3(1, -3, 0)), a);  // behind the start
    // The direction has length 2 and need not be normalised: the result is a + 15 * d.
    EXPECT_EQ(ClosestPointOnRay(a, d, Vector3(1, 30, 0)), Vector3(0, 30, 0));  // no upper bound
    EXPECT_EQ(ClosestPointOnRay(a, Vector3(), Vector3(1, 30, 0)), a);
}

TEST(Segment, ClosestPointsOnSegments)
{
    struct Case {
        const char* what;
        Vector3 p0, p1, q0, q1;
        Vector3 onP, onQ;
    } cases[] = {
        {"crossing perpendicular", {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
        {"skew, closest inside both", {-1, 0, 0}, {1, 0, 0}, {0.5f, -1, 2}, {0.5f, 1, 2}, {0.5f, 0, 0}, {0.5f, 0, 2}},
        {"closest beyond Q's end", {-1, 0, 0}, {1, 0, 0}, {0.5f, 1, 2}, {0.5f, 3, 2}, {0.5f, 0, 0}, {0.5f, 1, 2}},
        {"closest beyond both ends", {0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {3, 2, 1}, {1, 0, 0}, {3, 1, 0}},
        {"parallel", {0, 0, 0}, {4, 0, 0}, {1, 2, 0}, {3, 2, 0}, {1, 0, 0}, {1, 2, 0}},
        {"parallel, Q before P", {0, 0, 0}, {4, 0, 0}, {-3, 2, 0}, {-1, 2, 0}, {0, 0, 0}, {-1, 2, 0}},
        {"P has no length", {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {4, 0, 0}, {1, 1, 1}, {1, 0, 0}},
    };
    // Parallel segments have many closest pairs; the table fixes which one is returned, at Q's
    // start in the plain parallel case.
    for (const Case& c : cases) {
        Vector3 onP, onQ;
        ClosestPointsOnSegments(c.p0, c.p1, c.q0, c.q1, onP, &onQ);
        EXPECT_TRUE(Near(onP, c.onP)) << c.what;
        EXPECT_TRUE(Near(onQ, c.onQ)) << c.what;
        Vector3 alone;
        // The second output is optional, and leaving it out must not change the first.
        ClosestPointsOnSegments(c.p0, c.p1, c.q0, c.q1, alone, nullptr);
        EXPECT_EQ(alone, onP) << c.what;
    }
}

TEST(Segment, PointLineDistance)
{
    // The offset across the line is (3, 4), so the distance is 5; the 7 along it does not count.
    EXPECT_FLOAT_EQ(PointLineDistance(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(7, 3, 4)), 5.0f);
    EXPECT_FLOAT_EQ(PointLineDistance(Vector3(2, 2, 2), Vector3(2, 2, 2), Vector3(2, 5, 6)), 5.0f);
}

TEST(Segment, CollinearSegmentsOverlap)
{
    const Vector3 a(0, 0, 0), b(4, 0, 0);
    struct Case {
        const char* what;
        Vector3 c, d;
        bool expected;
        int first, second;
    } cases[] = {
        {"AB inside CD", {-1, 0, 0}, {5, 0, 0}, true, 0, 1},
        {"CD inside AB", {1, 0, 0}, {3, 0, 0}, true, 2, 3},
        {"CD reversed inside AB", {3, 0, 0}, {1, 0, 0}, true, 2, 3},
        {"A inside CD, D inside AB", {-2, 0, 0}, {2, 0, 0}, true, 0, 3},
        {"C inside AB, B inside CD", {2, 0, 0}, {6, 0, 0}, true, 2, 1},
        {"B and D inside, C out", {6, 0, 0}, {2, 0, 0}, true, 1, 3},
        {"A and C inside, B out", {2, 0, 0}, {-2, 0, 0}, true, 0, 2},
        {"end to end", {4, 0, 0}, {8, 0, 0}, false, -1, -1},
        {"end to start", {-3, 0, 0}, {0, 0, 0}, false, -1, -1},
        {"apart on one line", {6, 0, 0}, {8, 0, 0}, false, -1, -1},
        {"not on one line", {1, 1, 0}, {3, 1, 0}, false, -1, -1},
        {"CD has no length", {2, 0, 0}, {2, 0, 0}, false, -1, -1},
    };
    // The outputs name the endpoints that bound the shared stretch: 0 is A, 1 is B, 2 is C and 3
    // is D. With AB from 0 to 4 and CD from 2 to 6, the stretch runs from C to B, giving 2 and 1.
    // The pair is not sorted by index, and touching at a single point is no overlap.
    for (const Case& c : cases) {
        int first = -1, second = -1;
        EXPECT_EQ(CollinearSegmentsOverlap(a, b, c.c, c.d, first, second), c.expected) << c.what;
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(second, c.second) << c.what;
    }
    int first = -1, second = -1;
    EXPECT_FALSE(CollinearSegmentsOverlap(a, a, b, Vector3(5, 0, 0), first, second));
}
