/*
 * Checks a sphere against a cone of limited length, given by its apex, axis, range and the cosine
 * of its half-angle, and a store and load round trip. The cosine runs from 1, where the cone is a
 * line, to 0, where it is a half-space.
 */
#include "foundation/Sphere.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Sphere, IntersectsCone)
{
    // A cone along +z from the origin, 10 long, half-angle 45 degrees.
    const Vector3 apex(0, 0, 0);
    const Vector3 axis(0, 0, 1);
    const float c45 = std::sqrt(0.5f);
    struct Case {
        const char* what;
        Vector3 centre;
        float radius;
        float cosHalfAngle;
        bool expected;
    } cases[] = {
        {"on the axis", {0, 0, 5}, 0.1f, c45, true},
        {"beyond the range", {0, 0, 10.6f}, 0.5f, c45, false},
        {"reaching the range", {0, 0, 10.4f}, 0.5f, c45, true},
        {"holding the apex", {0, 0.5f, -0.5f}, 1.0f, c45, true},
        {"behind the apex", {0, 0, -2}, 1.0f, c45, false},
        {"inside off the axis", {3, 0, 4}, 0.1f, c45, true},
        {"outside, touching the surface", {4, 0, 2}, 1.5f, c45, true},
        {"outside, short of the surface", {4, 0, 2}, 1.3f, c45, false},
        {"beside the apex", {2, 0, 0}, 1.0f, c45, false},
        {"half-angle 90: the front half-space", {5, 0, 0.1f}, 0.01f, 0.0f, true},
        {"half-angle 90: behind", {5, 0, -0.5f}, 0.1f, 0.0f, false},
        {"half-angle 0: a line", {0.5f, 0, 5}, 0.6f, 1.0f, true},
        {"half-angle 0: beside the line", {0.5f, 0, 5}, 0.4f, 1.0f, false},
    };
    // At 45 degrees the centre (4, 0, 2) is (4 - 2) * 0.7071 = 1.414 from the surface, so radius
    // 1.5 touches and 1.3 does not. On the axis, 10.4 - 0.5 = 9.9 is within the range of 10.
    for (const Case& c : cases)
        EXPECT_EQ(Sphere(c.centre, c.radius).IntersectsCone(apex, axis, 10.0f, c.cosHalfAngle), c.expected) << c.what;
}

TEST(Sphere, StoredFormIsCentreThenRadius)
{
    uint8_t bytes[Sphere::kStoredSize];
    Sphere(Vector3(1, 2, 3), 4).Store(bytes);
    const Sphere back = Sphere::Load(bytes);
    EXPECT_EQ(back.mCenter, Vector3(1, 2, 3));
    EXPECT_EQ(back.mRadius, 4.0f);
}
