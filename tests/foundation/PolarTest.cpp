/*
 * Checks two conversions between vectors and angles. Polar holds a length, a yaw and a pitch, and
 * its two directions use opposite pitch signs, so a round trip needs a negation in between.
 * NormalToSpherical writes an azimuth and a polar angle through references, and SphericalToVector3
 * turns them back. It also reports invalid normals, up to a limit held in state shared between
 * calls, which the tests must reset.
 */
#include "foundation/Polar.h"
#include "foundation/Spherical.h"

#include "foundation/ConsoleCapture.h"

#include "MathExpect.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Polar, FromVectorAndBackFlipsThePitch)
{
    struct Case {
        Vector3 v;
        Polar expected;
    } cases[] = {
        {{0, 0, 2}, {2, 0, 0}},
        {{3, 0, 0}, {3, 1.5707964f, 0}},
        {{0, 5, 0}, {5, 0, -1.5707964f}},  // straight up: yaw 0, never a number that is not
        {{0, -1, 0}, {1, 0, 1.5707964f}},
        {{0, 0, 0}, {0, 0, 0}},
        {{1e-21f, 0, 0}, {0, 1.5707964f, 0}},  // too short to divide: raw components
    };
    for (const Case& c : cases) {
        Polar p;
        p.SetFromVector3(c.v);
        EXPECT_NEAR(p.mR, c.expected.mR, 1e-6f) << c.v;
        EXPECT_NEAR(p.mTheta, c.expected.mTheta, 1e-6f) << c.v;
        EXPECT_NEAR(p.mPhi, c.expected.mPhi, 1e-6f) << c.v;
    }
    // ToVector3 reads mPhi with the opposite sign.
    Polar p;
    const Vector3 v(1, 2, -3);
    p.SetFromVector3(v);
    p.mPhi = -p.mPhi;
    EXPECT_TRUE(Near(p.ToVector3(), v, 1e-5f));
    // A positive pitch points up here, while SetFromVector3 gives -pi/2 for straight up.
    EXPECT_TRUE(Near(Polar(2, 0, 0.5f).ToVector3(), Vector3(0, 2 * std::sin(0.5f), 2 * std::cos(0.5f))));
}

TEST(Polar, DefaultAndEquivalence)
{
    const Polar p;
    EXPECT_EQ(p.mR, 1.0f);
    EXPECT_EQ(p.mTheta, 0.0f);
    EXPECT_TRUE(Polar(1, 2, 3).IsEquivalent(Polar(1.0000005f, 2, 3)));
    // Two different directions of one length are not the same value.
    EXPECT_FALSE(Polar(1, 2, 3).IsEquivalent(Polar(1, 2.1f, 3)));
    EXPECT_FALSE(Polar(1, 2, 3).IsEquivalent(Polar(1, 2, 3.1f)));
}

TEST(Spherical, NormalToSphericalAndBack)
{
    struct Case {
        Vector3 n;
        float azimuth;
        float polar;
    } cases[] = {
        {{0, 0, 1}, 0, 0},
        {{0, 0, -1}, 0, 3.1415927f},
        {{0, 0, 1.0001f}, 0, 0},
        {{0, 1, 0}, 1.5707964f, 1.5707964f},
        {{-1, 0, 0}, 3.1415927f, 1.5707964f},
    };
    // The polar angle is measured from +z and the azimuth from +x towards +y. A z of 1.0001 must
    // still give 0, though its arc cosine is not a number.
    for (const Case& c : cases) {
        float azimuth = 9, polar = 9;
        NormalToSpherical(c.n, azimuth, polar);
        EXPECT_NEAR(azimuth, c.azimuth, 1e-6f) << c.n;
        EXPECT_NEAR(polar, c.polar, 1e-6f) << c.n;
    }
    const Vector3 n = Vector3(0.3f, -0.5f, 0.2f).Normalized();
    float azimuth, polar;
    NormalToSpherical(n, azimuth, polar);
    EXPECT_TRUE(Near(SphericalToVector3(azimuth, polar), n));
}

TEST(Spherical, InvalidNormalsAreReportedFiftyTimesARun)
{
    ConsoleCapture capture;
    // Earlier calls in the process may have used up part of the limit, so it is cleared before
    // counting.
    NormalToSphericalResetMessages();
    // Only the first 50 of the 60 calls print, yet all of them must overwrite the 9s with zeros.
    for (int i = 0; i < 60; ++i) {
        float azimuth = 9, polar = 9;
        NormalToSpherical(Vector3(0, std::nanf(""), 1), azimuth, polar);
        EXPECT_EQ(azimuth, 0.0f);
        EXPECT_EQ(polar, 0.0f);
    }
    EXPECT_EQ(capture.Count("NormalToSpherical - given invalid normal"), 50u);
    NormalToSphericalResetMessages();
    float azimuth, polar;
    NormalToSpherical(Vector3(std::nanf(""), 0, 0), azimuth, polar);
    // The capture still holds the first 50 messages, so one more after the reset makes 51.
    EXPECT_EQ(capture.Count("NormalToSpherical - given invalid normal"), 51u);
}
