/*
 * Checks a float Catmull-Rom segment at exact points, with parameters outside 0 to 1 held to its
 * ends.
 */
#include "animation/CatmullRomCurve.h"

#include <gtest/gtest.h>

namespace {

TEST(CatmullRomCurve, FloatSegmentRunsFromP1ToP2AndClampsItsParameter)
{
    const CatmullRomCurve<float> curve(0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(curve.Evaluate(0.0f), 0.0f);
    EXPECT_EQ(curve.Evaluate(1.0f), 1.0f);
    // -u^3 + 1.5 u^2 + 0.5 u, the eased fade's curve.
    EXPECT_EQ(curve.Evaluate(0.25f), 0.203125f);
    // With u = 0.5 the terms are -0.125 + 0.375 + 0.25 = 0.5, which floats hold exactly.
    EXPECT_EQ(curve.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(curve.Evaluate(-3.0f), 0.0f);
    EXPECT_EQ(curve.Evaluate(7.0f), 1.0f);
    // Comparisons with NaN are false, so the clamp must still settle on 0 here.
    EXPECT_EQ(curve.Evaluate(std::nanf("")), 0.0f);
}

} // namespace
