#include "foundation/TangentBasis.h"

#include "MathExpect.h"

#include <gtest/gtest.h>

TEST(TangentBasis, FollowsTheTextureAxes)
{
    // u runs along +x at 2 units per texture unit, v along -z.
    const Vector3 p0(0, 0, 0), p1(2, 0, 0), p2(0, 0, -3);
    const Vector2 uv0(0, 0), uv1(1, 0), uv2(0, 1);
    Vector3 t, b;
    ComputeTangentBasis(p0, p1, p2, uv0, uv1, uv2, t, b);
    EXPECT_TRUE(Near(t, Vector3::Right));
    EXPECT_TRUE(Near(b, Vector3::Backward));
    EXPECT_EQ(ComputeTangent(p0, p1, p2, uv0, uv1, uv2), t);
    EXPECT_EQ(ComputeBitangent(p0, p1, p2, uv0, uv1, uv2), b);
}

TEST(TangentBasis, DegenerateTextureCoordinatesGiveZero)
{
    Vector3 t(9, 9, 9), b(9, 9, 9);
    ComputeTangentBasis({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, t, b);
    EXPECT_EQ(t, Vector3());
    EXPECT_EQ(b, Vector3());
    // Positions without area but texture coordinates with it: zero vectors stay unnormalised.
    ComputeTangentBasis({1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0}, {1, 0}, {0, 1}, t, b);
    EXPECT_EQ(t, Vector3());
    EXPECT_EQ(b, Vector3());
}
