#include "foundation/OrientedBox.h"

#include "MathExpect.h"

#include <gtest/gtest.h>

namespace {

constexpr float kPi = 3.14159265f;
const BoundingBox kUnitBox(Vector3(-1, -1, -1), Vector3(1, 1, 1));

Transform At(float x, float y, float z, float yaw = 0.0f)
{
    return Transform(Quaternion::FromAxisAngle(Vector3::Up, yaw), Vector3(x, y, z));
}

}  // namespace

TEST(OrientedBox, BoxesIntersect)
{
    const BoundingBox flat(Vector3(-1, 0, -1), Vector3(1, 0, 1));
    // Corners far from the local origin on mixed axes: the min and max corners are both only
    // sqrt(101) away, the corner (10, -10, 0) is sqrt(200) away.
    const BoundingBox skewed(Vector3(-1, -10, 0), Vector3(10, 1, 0.5f));
    struct Case {
        const char* what;
        BoundingBox a;
        Transform xfA;
        BoundingBox b;
        Transform xfB;
        bool expected;
    } cases[] = {
        {"identical at one place", kUnitBox, At(3, 4, 5, 0.3f), kUnitBox, At(3, 4, 5, 0.3f), true},
        {"ten units apart", kUnitBox, At(0, 0, 0), kUnitBox, At(10, 0, 0), false},
        {"touching face to face", kUnitBox, At(0, 0, 0), kUnitBox, At(2, 0, 0), true},
        {"a hair apart", kUnitBox, At(0, 0, 0), kUnitBox, At(2.001f, 0, 0), false},
        {"turned 45 degrees, corner reaching in", kUnitBox, At(0, 0, 0), kUnitBox, At(2.3f, 0, 0, kPi / 4), true},
        {"turned 45 degrees, corner short", kUnitBox, At(0, 0, 0), kUnitBox, At(2.5f, 0, 0, kPi / 4), false},
        // Two edges crossing at right angles, 0.17 apart: only their cross product separates.
        {"separated only by an edge-edge axis", kUnitBox,
         Transform(Quaternion::FromAxisAngle(Vector3::Forward, kPi / 4), Vector3()), kUnitBox, At(3.0f, 0, 0, kPi / 4),
         false},
        {"crossing edges meeting", kUnitBox, Transform(Quaternion::FromAxisAngle(Vector3::Forward, kPi / 4), Vector3()),
         kUnitBox, At(2.7f, 0, 0, kPi / 4), true},
        {"flat box through a box", flat, At(0.5f, 0.5f, 0, 1.0f), kUnitBox, At(0, 0, 0), true},
        {"flat box above a box", flat, At(0, 1.01f, 0, 1.0f), kUnitBox, At(0, 0, 0), false},
        {"far corner of an off-centre box", skewed, At(0, 0, 0), kUnitBox, At(9.5f, -9.5f, 0), true},
        {"inverted box", BoundingBox(Vector3(1, 1, 1), Vector3(-1, -1, -1)), At(0, 0, 0), kUnitBox, At(0, 0, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrientedBoxesIntersect(c.a, c.xfA, c.b, c.xfB), c.expected) << c.what;
        EXPECT_EQ(OrientedBoxesIntersect(c.b, c.xfB, c.a, c.xfA), c.expected) << c.what << " (swapped)";
        EXPECT_EQ(BoundingBox::IntersectsOriented(c.a, c.xfA, c.b, c.xfB), c.expected) << c.what;
    }
}

TEST(OrientedBox, BoxContainsBox)
{
    const BoundingBox big(Vector3(-3, -3, -3), Vector3(3, 3, 3));
    const BoundingBox slab(Vector3(-2.8f, -0.5f, -0.5f), Vector3(2.8f, 0.5f, 0.5f));
    struct Case {
        const char* what;
        Transform xfA;
        BoundingBox b;
        Transform xfB;
        bool expected;
    } cases[] = {
        {"inside", At(1, 0, 0), kUnitBox, At(2, 1, 0), true},
        {"touching the inside of a face", At(0, 0, 0), kUnitBox, At(2, 0, 0), true},
        {"poking out", At(0, 0, 0), kUnitBox, At(2.5f, 0, 0), false},
        {"both placed by the same turn", At(0, 0, 0, 0.7f), slab, At(0, 0, 0, 0.7f), true},
        // Turned 55 degrees about y, the slab's min and max corners land on the big box's
        // diagonal, well inside it, while its other two corners stick out of it.
        {"a turned slab whose other corners stick out", At(0, 0, 0),
         BoundingBox(Vector3(-3.9392f, -0.1f, -0.6946f), Vector3(3.9392f, 0.1f, 0.6946f)), At(0, 0, 0, 0.959931f),
         false},
        {"the same slab turned to lie along x", At(0, 0, 0, 0.959931f),
         BoundingBox(Vector3(-2.9f, -0.1f, -0.6946f), Vector3(2.9f, 0.1f, 0.6946f)), At(0, 0, 0, 0.959931f), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrientedBoxContainsBox(big, c.xfA, c.b, c.xfB), c.expected) << c.what;
        EXPECT_EQ(BoundingBox::ContainsOriented(big, c.xfA, c.b, c.xfB), c.expected) << c.what;
    }
}

TEST(OrientedBox, BoxesAndSpheres)
{
    const Transform turned = At(5, 0, 0, kPi / 2);  // the box's x axis is the world's -z
    struct Case {
        Vector3 centre;
        float radius;
        bool boxIntersects;
        bool boxContains;
        bool sphereContains;
    } cases[] = {
        {{5, 0, 0}, 0.5f, true, true, false},
        {{5, 0, 0}, 1.8f, true, false, true},   // sqrt(3) reaches the corners
        {{5, 0, 0}, 0.999f, true, true, false},
        {{5, 0, 2.5f}, 1.6f, true, false, false},
        {{5, 0, 2.5f}, 1.4f, false, false, false},
        {{7.4f, 0, 0}, 1.5f, true, false, false},
        // Off a corner, 0.87 from it: inside the box grown by 0.6, but out of the sphere's reach.
        {{6.5f, 1.5f, -1.5f}, 0.6f, false, false, false},
        {{6.5f, 1.5f, -1.5f}, 0.9f, true, false, false},
    };
    const Transform sphereAt(Quaternion::FromAxisAngle(Vector3::Right, 1.0f), Vector3());
    for (const Case& c : cases) {
        // The sphere's own transform turns it about its local origin: give the centre in the
        // sphere's local space so that it lands on c.centre.
        const Sphere s(sphereAt.InverseTransformPoint(c.centre), c.radius);
        EXPECT_EQ(OrientedBoxIntersectsSphere(kUnitBox, turned, s, sphereAt), c.boxIntersects) << c.centre;
        EXPECT_EQ(OrientedBoxContainsSphere(kUnitBox, turned, s, sphereAt), c.boxContains) << c.centre;
        EXPECT_EQ(SphereContainsOrientedBox(s, sphereAt, kUnitBox, turned), c.sphereContains) << c.centre;
    }
}

TEST(OrientedBox, SpheresAgainstSpheres)
{
    const Sphere unit(Vector3(1, 0, 0), 1.0f);
    const Transform turned(Quaternion::FromAxisAngle(Vector3::Up, kPi / 2), Vector3(0, 0, 0));  // centre at (0,0,-1)
    EXPECT_TRUE(SpheresIntersect(unit, turned, unit, At(0, 0, 0)));     // centres (0,0,-1) and (1,0,0)
    EXPECT_FALSE(SpheresIntersect(unit, turned, unit, At(0, 0, 2)));     // (1,0,2): 3.16 apart
    EXPECT_FALSE(SpheresIntersect(unit, At(0, 0, 0), unit, At(2, 0, 0)));  // touching does not count
    const Sphere big(Vector3(), 3.0f);
    EXPECT_TRUE(SphereContainsSphere(big, At(0, 0, 0), unit, At(0.5f, 0, 0)));
    EXPECT_FALSE(SphereContainsSphere(big, At(0, 0, 0), unit, At(1, 0, 0)));  // touching inside
    EXPECT_FALSE(SphereContainsSphere(unit, At(0, 0, 0), big, At(0, 0, 0)));
}
