/*
 * Checks the closed-form solvers for cubics and quadratics, which return true and write roots only
 * when the equation has the full set of real roots they look for. A cubic needs three, counted
 * with repeats, but a quadratic needs two different ones.
 */
#include "foundation/PolynomialRoots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(PolynomialRoots, CubicWithThreeRealRoots)
{
    struct Case {
        float a, b, c, d;
        float roots[3];
    } cases[] = {
        {1, -6, 11, -6, {1, 2, 3}},    // (x-1)(x-2)(x-3)
        {2, 0, -2, 0, {-1, 0, 1}},     // 2x(x²-1)
        {1, -3, 3, -1, {1, 1, 1}},     // (x-1)³
        {1, 0, -3, 2, {-2, 1, 1}},     // (x-1)²(x+2): the discriminant is 0
    };
    for (const Case& c : cases) {
        float r[3] = {9, 9, 9};
        ASSERT_TRUE(SolveCubic(c.a, c.b, c.c, c.d, r[0], r[1], r[2])) << c.b;
        // The roots may come in whatever order, so they are sorted to match the ascending table.
        std::sort(r, r + 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r[i], c.roots[i], 2e-3f) << c.b << " root " << i;
    }
}

TEST(PolynomialRoots, CubicWithOneRealRootOrNoCubicTermWritesNothing)
{
    float r1 = 9, r2 = 9, r3 = 9;
    // x³ + x + 1 rises everywhere, so it has one real root.
    EXPECT_FALSE(SolveCubic(1, 0, 1, 1, r1, r2, r3));
    EXPECT_FALSE(SolveCubic(0, 1, -3, 2, r1, r2, r3));
    EXPECT_EQ(r1, 9.0f);
    EXPECT_EQ(r2, 9.0f);
    EXPECT_EQ(r3, 9.0f);
}

TEST(PolynomialRoots, Quadratic)
{
    float r1 = 9, r2 = 9;
    ASSERT_TRUE(SolveQuadratic(1, -3, 2, r1, r2));
    EXPECT_FLOAT_EQ(std::min(r1, r2), 1.0f);
    EXPECT_FLOAT_EQ(std::max(r1, r2), 2.0f);
    // Roots far apart keep their digits: x² - 1e4 x + 1.
    ASSERT_TRUE(SolveQuadratic(1, -1e4f, 1, r1, r2));
    // In float, 1e8 - 4 rounds to 1e8, so the plain formula would subtract 1e4 from 1e4 and give 0
    // for the small root.
    EXPECT_FLOAT_EQ(std::min(r1, r2), 1e-4f);
    r1 = r2 = 9;
    EXPECT_FALSE(SolveQuadratic(1, 2, 1, r1, r2));  // a double root counts as none
    EXPECT_FALSE(SolveQuadratic(1, 0, 1, r1, r2));
    EXPECT_FALSE(SolveQuadratic(0, 2, 1, r1, r2));
    EXPECT_EQ(r1, 9.0f);
}
