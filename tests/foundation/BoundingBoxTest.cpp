/*
 * Checks BoundingBox, an axis-aligned box held as the corners mMin and mMax: how it grows, how its
 * corners and faces are numbered, and how it meets points, spheres, triangles and rays. Two
 * constant boxes serve the checks that only read, and tests that change a box make their own. The
 * face, point and ray methods share one set of face codes: 1 and 2 are the high and low y faces, 4
 * and 8 the high and low x, 16 and 32 the high and low z.
 */
#include "foundation/BoundingBox.h"
#include "foundation/Sphere.h"

#include "MathExpect.h"

#include <gtest/gtest.h>

namespace {
const BoundingBox kUnit(Vector3(-1, -1, -1), Vector3(1, 1, 1));
// Three different side lengths make a mixed-up axis show in the result.
const BoundingBox kBox(Vector3(0, 0, 0), Vector3(2, 4, 6));
}  // namespace

TEST(BoundingBox, ExtendGrowsToHoldEveryPoint)
{
    BoundingBox box;
    // The box has to start from a real point, since a point that is already inside changes
    // nothing.
    box.SetPoint(Vector3(1, 2, 3));
    EXPECT_EQ(box.mMin, Vector3(1, 2, 3));
    EXPECT_EQ(box.mMax, Vector3(1, 2, 3));
    box.Extend(Vector3(-1, 5, 3));
    EXPECT_EQ(box.mMin, Vector3(-1, 2, 3));
    EXPECT_EQ(box.mMax, Vector3(1, 5, 3));
    box.Extend(Vector3(0, 3, 3));  // inside: unchanged
    EXPECT_EQ(box.mMin, Vector3(-1, 2, 3));
    EXPECT_EQ(box.mMax, Vector3(1, 5, 3));
    // Expand pushes both corners outwards by the given amount, so the size grows by twice as much:
    // x goes from -1..1 to -2..2, while y, given 0, stays 2..5.
    box.Expand(Vector3(1, 0, 0.5f));
    EXPECT_EQ(box.mMin, Vector3(-2, 2, 2.5f));
    EXPECT_EQ(box.mMax, Vector3(2, 5, 3.5f));
}

TEST(BoundingBox, CornersCentreAndClosestPoint)
{
    EXPECT_EQ(kBox.GetCorner(0), kBox.mMax);
    EXPECT_EQ(kBox.GetCorner(7), kBox.mMin);
    // A set bit in the index takes mMin on one axis: bit 0 stands for x, bits 1 and 2 between them
    // for y and z.
    EXPECT_EQ(kBox.GetCorner(1), Vector3(0, 4, 6));
    EXPECT_EQ(kBox.GetCorner(6), Vector3(2, 0, 0));
    EXPECT_EQ(kBox.GetCenter(), Vector3(1, 2, 3));
    EXPECT_EQ(kBox.GetHalfExtents(), Vector3(1, 2, 3));
    // Each axis is clamped alone: -5 rises to 0, 1 stays, 9 drops to 6.
    EXPECT_EQ(kBox.ClosestPoint(Vector3(-5, 1, 9)), Vector3(0, 1, 6));
    EXPECT_EQ(kBox.ClosestPoint(Vector3(1, 1, 1)), Vector3(1, 1, 1));
}

TEST(BoundingBox, Faces)
{
    struct Case {
        int face;
        Vector3 centre;
    } centres[] = {{1, {1, 4, 3}}, {2, {1, 0, 3}}, {4, {2, 2, 3}}, {8, {0, 2, 3}}, {16, {1, 2, 6}}, {32, {1, 2, 0}},
                   {0, {1, 2, 6}}, {3, {1, 2, 6}}};
    // The last two codes, 0 and 3, name no single face and fall back to the centre of the high z
    // face.
    for (const Case& c : centres)
        EXPECT_EQ(kBox.GetFaceCenter(c.face), c.centre) << c.face;

    // The forward steps form one ring through all six faces, so each pair read the other way round
    // is the backward step. A code outside the ring, such as 3, gives 0.
    const int forward[6][2] = {{1, 16}, {16, 8}, {8, 32}, {32, 4}, {4, 2}, {2, 1}};
    for (const auto& step : forward) {
        EXPECT_EQ(BoundingBox::NextFace(step[0], true), step[1]);
        EXPECT_EQ(BoundingBox::NextFace(step[1], false), step[0]);
    }
    EXPECT_EQ(BoundingBox::NextFace(3, true), 0);

    BoundingBox box = kBox;
    // Only the component along the face's own axis counts: face 4 takes x from (1, 1, 1), so
    // mMax.x goes from 2 to 3 while y and z stay. Code 64 moves nothing.
    box.MoveFace(4, Vector3(1, 1, 1));
    box.MoveFace(32, Vector3(0, 0, -2));
    box.MoveFace(64, Vector3(5, 5, 5));
    EXPECT_EQ(box.mMin, Vector3(0, 0, -2));
    EXPECT_EQ(box.mMax, Vector3(3, 4, 6));

    struct Point {
        Vector3 p;
        int face;
    } points[] = {
        {{2, 2, 6}, 16},           // on the edge of the mMax.z and mMax.x faces: z comes first
        {{2, 2, 0}, 32},         {{2, 2, 3}, 4},  {{0, 4, 3}, 8}, {{1, 4, 3}, 1},
        {{1, 0, 3}, 2},          {{1, 2, 3}, 2},  // inside: the mMin.y face by default
        {{1, 2, 6.000001f}, 16}, {{1, 2, 6.00001f}, 2},
    };
    // Faces are tried z first, then x, then y: (0, 4, 3) lies on faces 8 and 1 and gives 8. A
    // small tolerance takes in 6.000001 but not 6.00001. The fallback 2 can't be told from a true
    // match on the low y face.
    for (const Point& c : points)
        EXPECT_EQ(kBox.GetFaceOfPoint(c.p), c.face) << c.p;
}

TEST(BoundingBox, IntersectsSphere)
{
    EXPECT_TRUE(kBox.IntersectsSphere(Sphere(Vector3(1, 2, 3), 0.1f)));
    EXPECT_TRUE(kBox.IntersectsSphere(Sphere(Vector3(3, 2, 3), 1.0f)));  // touching
    // The nearest box point is (2, 4, 3), at a distance of sqrt(2), about 1.414, so radius 1 falls
    // short and 1.42 reaches.
    EXPECT_FALSE(kBox.IntersectsSphere(Sphere(Vector3(3, 5, 3), 1.0f)));  // beyond the edge
    EXPECT_TRUE(kBox.IntersectsSphere(Sphere(Vector3(3, 5, 3), 1.42f)));
}

TEST(BoundingBox, IntersectsTriangle)
{
    // The triangle beside a corner has x + y of at least 2.5, while the box reaches only 2 at (1,
    // 1). Its bounds and its plane z = 0 both meet the box, so only an axis built from the
    // triangle's edges separates the two. The tilted plane 2x + 2y + z = 6 misses the corner (1,
    // 1, 1), where the sum is 5.
    struct Case {
        const char* what;
        Vector3 t0, t1, t2;
        bool expected;
    } cases[] = {
        {"vertex inside", {0, 0, 0}, {5, 5, 5}, {5, 0, 5}, true},
        {"vertex on the surface", {1, 0, 0}, {3, 0, 0}, {3, 3, 0}, true},
        {"entirely beyond one face", {2, -5, -5}, {2, 5, -5}, {2, 0, 5}, false},
        {"edge through a face", {-3, 0, 0}, {3, 0, 0}, {0, 5, 5}, true},
        {"large triangle through the middle", {-10, -10, 0}, {10, -10, 0}, {0, 20, 0}, true},
        {"large triangle passing beside a corner", {-10, 12.5f, 0}, {12.5f, -10, 0}, {12.5f, 12.5f, 0}, false},
        {"tilted plane beyond a corner", {6, 0, -6}, {0, 6, -6}, {0, 0, 6}, false},
        {"tilted plane through a corner", {2.5f, 0, -5}, {0, 2.5f, -5}, {0, 0, 5}, true},
        {"no area, crossing the box as a line", {-3, 0, 0}, {3, 0, 0}, {4, 0, 0}, true},
        {"no area, beside a corner", {-10, 12.5f, 0}, {12.5f, -10, 0}, {1.25f, 1.25f, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kUnit.IntersectsTriangle(c.t0, c.t1, c.t2), c.expected) << c.what;
        // Turning the vertices round must not change the answer, whichever edge comes first.
        EXPECT_EQ(kUnit.IntersectsTriangle(c.t2, c.t0, c.t1), c.expected) << c.what << " (turned)";
    }
    // A flat box (a walk box floor) against a triangle crossing it.
    const BoundingBox floor(Vector3(0, 0, 0), Vector3(4, 0, 4));
    EXPECT_TRUE(floor.IntersectsTriangle({2, -1, -1}, {2, 1, -1}, {2, 0, 9}));
    EXPECT_FALSE(floor.IntersectsTriangle({5, -1, -1}, {5, 1, -1}, {5, 0, 9}));
}

TEST(BoundingBox, RayHitFindsTheFirstFace)
{
    // From z = -5 along (0, 0.01, 1) the plane z = -1 is reached after 4 steps, so y is 0.04
    // there. An origin inside the box gives code 2, the same as a true hit on the low y face.
    struct Case {
        Vector3 origin, dir;
        int face;
        Vector3 hit;
    } cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, 8, {-1, 0, 0}},
        {{0, 5, 0}, {0, -1, 0}, 1, {0, 1, 0}},
        {{0, 0, -5}, {0, 0.01f, 1}, 32, {0, 0.04f, -1}},
        {{-5, 5, 0}, {1, -1, 0}, 8, {-1, 1, 0}},   // through the edge: the x plane is tried first
        {{0.5f, 0.5f, 0}, {1, 0, 0}, 2, {0.5f, 0.5f, 0}},  // inside: the origin itself
        {{-5, 3, 0}, {1, 0, 0}, 0, {}},            // passes above
        {{-5, 0, 0}, {-1, 0, 0}, 0, {}},           // points away
        {{-5, 0, 0}, {0, 0, 0}, 0, {}},            // no direction
        {{-2000, 0, 0}, {1, 0, 0}, 0, {}},         // beyond the segment's 1000 units
    };
    for (const Case& c : cases) {
        // The preset point shows that a miss leaves the caller's value untouched.
        Vector3 hit(9, 9, 9);
        EXPECT_EQ(kUnit.RayHit(c.origin, c.dir, &hit), c.face) << c.origin << " along " << c.dir;
        if (c.face != 0)
            EXPECT_TRUE(Near(hit, c.hit, 1e-4f)) << c.origin << " along " << c.dir;
        else
            EXPECT_EQ(hit, Vector3(9, 9, 9));
    }
    EXPECT_EQ(kUnit.RayHit(Vector3(0, 0, 5), Vector3(0, 0, -1), nullptr), 16);
}

TEST(BoundingBox, StoredFormIsMinThenMax)
{
    uint8_t bytes[BoundingBox::kStoredSize];
    kBox.Store(bytes);
    const BoundingBox back = BoundingBox::Load(bytes);
    EXPECT_EQ(back.mMin, kBox.mMin);
    EXPECT_EQ(back.mMax, kBox.mMax);
    // mMin fills the first 12 bytes as three 4-byte floats, so mMax starts at byte 12.
    EXPECT_EQ(Vector3::Load(bytes + 12), kBox.mMax);
}
