/*
 * Checks three geometric queries against small hand-worked cases: containment in a triangle, the
 * nearest point on it, and a ray hitting a plane. The shared triangle lies in the plane y = 0 with
 * its slanted edge on x + z = 4, so expected results can be read from the coordinates. Degenerate
 * input is covered too.
 */
#include "foundation/Plane.h"
#include "foundation/Triangle.h"

#include "MathExpect.h"

#include <gtest/gtest.h>

namespace {
const Vector3 kA(0, 0, 0), kB(4, 0, 0), kC(0, 0, 4);
}

TEST(Triangle, PointInTriangleAlongItsNormal)
{
    struct Case {
        Vector3 x;
        bool expected;
    } cases[] = {
        {{1, 0, 1}, true}, {{1, 7, 1}, true},  // tested as projected
        {{2, 0, 0}, true}, {{2, 0, 2}, true},  // on an edge
        {{0, 0, 0}, true},                     // on a corner
        {{3, 0, 3}, false}, {{-1, 0, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointInTriangle(c.x, kA, kB, kC), c.expected) << c.x;
        // Swapping two corners reverses the normal, which must not change the answer.
        EXPECT_EQ(PointInTriangle(c.x, kA, kC, kB), c.expected) << c.x << " (other winding)";
    }
    // A triangle without area contains nothing.
    EXPECT_FALSE(PointInTriangle(Vector3(5, 5, 5), kA, kB, Vector3(8, 0, 0)));
    EXPECT_FALSE(PointInTriangle(kA, kA, kA, kA));
}

TEST(Triangle, ClosestPointOnTriangle)
{
    EXPECT_TRUE(Near(ClosestPointOnTriangle(Vector3(1, 5, 1), kA, kB, kC), Vector3(1, 0, 1)));
    // Dropping the height gives (5, 0, 5), outside the slanted edge; the nearest point with x + z
    // = 4 is (2, 0, 2).
    EXPECT_TRUE(Near(ClosestPointOnTriangle(Vector3(5, 5, 5), kA, kB, kC), Vector3(2, 0, 2)));
    EXPECT_TRUE(Near(ClosestPointOnTriangle(Vector3(-2, -1, -3), kA, kB, kC), kA));
    EXPECT_TRUE(Near(ClosestPointOnTriangle(Vector3(2, 3, -1), kA, kB, kC), Vector3(2, 0, 0)));
    // Without area: the nearest point of its edges.
    EXPECT_TRUE(Near(ClosestPointOnTriangle(Vector3(1, 2, 0), kA, kB, Vector3(2, 0, 0)), Vector3(1, 0, 0)));
}

TEST(Triangle, RayPlaneIntersect)
{
    // The plane holds points where normal * p + d = 0, hence y - 2 = 0. For the second case, y
    // rises 0.5 per step, so the hit comes after 2 / 0.5 = 4 steps, at (4, 2, 0).
    const Plane floor{Vector3(0, 1, 0), -2};  // y = 2
    struct Case {
        Vector3 p0, p1;
        bool expected;
        Vector3 hit;
    } cases[] = {
        {{1, 5, 1}, {1, 4, 1}, true, {1, 2, 1}},
        {{0, 0, 0}, {1, 0.5f, 0}, true, {4, 2, 0}},  // beyond P1: a ray
        {{0, 0, 0}, {0, -1, 0}, false, {}},          // pointing away
        {{0, 0, 0}, {1, 0, 0}, false, {}},           // parallel
        {{0, 0, 0}, {0, 0, 0}, false, {}},           // no direction
    };
    for (const Case& c : cases) {
        // A value no case expects, so a miss that wrote to the output would be noticed.
        Vector3 hit(9, 9, 9);
        EXPECT_EQ(RayPlaneIntersect(c.p0, c.p1, floor, hit), c.expected) << c.p0 << " to " << c.p1;
        EXPECT_TRUE(Near(hit, c.expected ? c.hit : Vector3(9, 9, 9))) << c.p0 << " to " << c.p1;
    }
}
