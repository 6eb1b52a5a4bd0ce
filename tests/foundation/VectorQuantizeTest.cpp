#include "foundation/Vector2.h"
#include "foundation/Vector3.h"

#include "MathExpect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
const Vector3 kMin(-1, 0, 10);
const Vector3 kMax(1, 4, 20);
}

TEST(VectorQuantize, FieldLayouts)
{
    // x at the top of its range, y at a quarter, z at the bottom.
    const Vector3 v(1, 1, 10);
    EXPECT_EQ(v.Quantize8x3(kMin, kMax), 255u | 63u << 8 | 0u << 16);
    EXPECT_EQ(v.Quantize10x11x11(kMin, kMax), 1023u | 511u << 10 | 0u << 21);
    EXPECT_EQ(v.Quantize5x6x5(kMin, kMax), 31u | 15u << 5 | 0u << 11);
    EXPECT_EQ(Vector2(1, 0).Quantize16x2(Vector2(0, 0), Vector2(1, 1)), 65535u);
    EXPECT_EQ(Vector2(0, 1).Quantize16x2(Vector2(0, 0), Vector2(1, 1)), 65535u << 16);
}

TEST(VectorQuantize, RoundTripWithinOneStep)
{
    const Vector3 points[] = {{0, 2, 15}, {-0.3f, 3.9f, 10.1f}, {1, 4, 20}, {-1, 0, 10}};
    for (const Vector3& p : points) {
        EXPECT_TRUE(Near(Vector3::Dequantize8x3(p.Quantize8x3(kMin, kMax), kMin, kMax), p, 20.0f / 255));
        EXPECT_TRUE(Near(Vector3::Dequantize10x11x11(p.Quantize10x11x11(kMin, kMax), kMin, kMax), p, 10.0f / 1023));
        EXPECT_TRUE(Near(Vector3::Dequantize5x6x5(p.Quantize5x6x5(kMin, kMax), kMin, kMax), p, 10.0f / 31));
    }
    const Vector2 p(0.3f, -7);
    const Vector2 back = Vector2::Dequantize16x2(p.Quantize16x2(Vector2(0, -10), Vector2(1, 10)), Vector2(0, -10),
                                                 Vector2(1, 10));
    EXPECT_NEAR(back.x, p.x, 1.0f / 65535);
    EXPECT_NEAR(back.y, p.y, 20.0f / 65535);
}

TEST(VectorQuantize, OutsideTheBoxClampsInsteadOfSpillingIntoOtherFields)
{
    // y below its range must not borrow from z, nor x above its range carry into y.
    EXPECT_EQ(Vector3(5, -3, 15).Quantize8x3(kMin, kMax), 255u | 0u << 8 | 127u << 16);
    EXPECT_EQ(Vector3(-5, 9, 15).Quantize10x11x11(kMin, kMax), 0u | 2047u << 10 | 1023u << 21);
    // A box of no width on an axis gives 0 there; not-a-number gives 0.
    EXPECT_EQ(Vector3(3, 3, 3).Quantize5x6x5(Vector3(3, 3, 3), Vector3(3, 3, 3)), 0u);
    EXPECT_EQ(Vector3(std::nanf(""), 4, 20).Quantize8x3(kMin, kMax), 0u | 255u << 8 | 255u << 16);
}
