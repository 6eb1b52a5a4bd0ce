/*
 * Checks how Color brings its float channels into range, packs them into 32 bits and keeps them
 * within the limits of a composite NTSC signal. Clamp and MakeNTSCSafe change the colour in place,
 * while Pack and NTSCOverflow only compute a value. The NTSC tests use NTSCOverflow as the judge
 * of the repair: after it, the result must be exactly 0.
 */
#include "foundation/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

void ExpectNear(const Color& c, float r, float g, float b, float a, float tolerance, const char* what)
{
    EXPECT_NEAR(c.r, r, tolerance) << what;
    EXPECT_NEAR(c.g, g, tolerance) << what;
    EXPECT_NEAR(c.b, b, tolerance) << what;
    EXPECT_NEAR(c.a, a, tolerance) << what;
}

} // namespace

TEST(Color, ClampScalesOverBrightColoursByTheirLargestChannel)
{
    // The red, green and blue channels are divided by the largest of them when it exceeds 1, which
    // keeps their ratios: (2, 1, 0.5) becomes (1, 0.5, 0.25). Alpha is capped at 1 on its own.
    struct Case {
        Color mIn;
        Color mOut;
    };
    const Case cases[] = {
        {{2, 1, 0.5f, 3}, {1, 0.5f, 0.25f, 1}},
        {{0.5f, -1, 0.9f, 0.5f}, {0.5f, -1, 0.9f, 0.5f}},  // negatives and in-range values stay
        {{0.5f, 4, 2, 1}, {0.125f, 1, 0.5f, 1}},           // green the largest
        {{-2, 0.5f, 1.25f, 1}, {-1.6f, 0.4f, 1, 1}},       // blue the largest; the negative scales too
        {{1, 1, 1, 1.5f}, {1, 1, 1, 1}},                   // alpha alone takes no part in the scaling
    };
    for (const Case& c : cases) {
        Color color = c.mIn;
        color.Clamp();
        EXPECT_EQ(color, c.mOut) << c.mIn.r << "," << c.mIn.g << "," << c.mIn.b << "," << c.mIn.a;
    }
}

TEST(Color, PackPutsRedLowestAndHoldsEachChannelToItsRange)
{
    // Each channel is held to 0..1, multiplied by 255 and truncated: 0.25 gives 63.75, stored as
    // 63 or 0x3F. NaN packs as 0.
    struct Case {
        Color mColor;
        uint32_t mPacked;
    };
    const Case cases[] = {
        {{1, 0, 0, 1}, 0xFF0000FFu},
        {{0, 0, 1, 0}, 0x00FF0000u},
        {{0, 1, 0, 0}, 0x0000FF00u},
        {{0.999f, 0, 0, 0}, 254u},            // truncated, not rounded
        {{0.5f, 0.25f, 0.75f, 1}, 0xFFBF3F7Fu},
        {{1.5f, 0, 0, 0}, 255u},              // held to 1 rather than wrapped
        {{-0.5f, 0, 0, -2}, 0u},
        {{NAN, 0, 0, 1}, 0xFF000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mColor.Pack(), c.mPacked) << c.mColor.r << "," << c.mColor.g << "," << c.mColor.b;
    // Red is the first byte in memory.
    const uint32_t packed = Color(1, 0.5f, 0, 0).Pack();
    // Copying the integer out shows its bytes as a little-endian host stores them, lowest first.
    uint8_t bytes[4];
    std::memcpy(bytes, &packed, 4);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 127);
}

TEST(Color, NTSCOverflowIsThePeakOutsideTheCompositeLimits)
{
    // The overflow is the signed peak itself, not the distance past the limit, and 0 means within
    // both limits. Yellow has luma 0.299 + 0.587 = 0.886 and a chroma swing of about 0.447, so it
    // peaks at 1.333. Blue, its complement, has the same swing below luma 0.114 and reaches
    // -0.333.
    struct Case {
        float mRed, mGreen, mBlue;
        float mOverflow;
    };
    const Case cases[] = {
        {0, 0, 0, 0},       {1, 1, 1, 0},          {0.5f, 0.5f, 0.5f, 0},
        {1, 0, 1, 0},       {0, 1, 0, 0},          {1, 1, 0, 1.3332f},    // yellow above the top
        {0, 0, 1, -0.3332f}, {1, 0, 0, -0.3331f},                        // blue and red below the bottom
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Color::NTSCOverflow(c.mRed, c.mGreen, c.mBlue), c.mOverflow, 2e-4f)
            << c.mRed << "," << c.mGreen << "," << c.mBlue;
}

TEST(Color, MakeNTSCSafeKeepsLumaAndBringsThePeakJustInside)
{
    // Each channel moves towards the luma by one common factor. For yellow it is about 0.7: blue
    // goes from 0 to 0.886 - 0.7 * 0.886 = 0.266, and the peak drops to 0.886 + 0.7 * 0.447, about
    // 1.199.
    struct Case {
        Color mIn;
        Color mOut;
    };
    const Case cases[] = {
        {{1, 1, 0, 0.25f}, {0.966f, 0.966f, 0.266f, 0.25f}},
        {{1, 0, 0, 1}, {0.851f, 0.064f, 0.063f, 1}},
        {{0.2f, 0.6f, 0.4f, 0.5f}, {0.2f, 0.6f, 0.4f, 0.5f}},  // inside the limits: unchanged
    };
    for (const Case& c : cases) {
        Color color = c.mIn;
        color.MakeNTSCSafe();
        ExpectNear(color, c.mOut.r, c.mOut.g, c.mOut.b, c.mOut.a, 1e-3f, "");
        EXPECT_EQ(Color::NTSCOverflow(color.r, color.g, color.b), 0.0f) << c.mIn.r << "," << c.mIn.g;
        EXPECT_EQ(color.a, c.mIn.a);
        // Shrinking the chroma around the luma must leave this weighted sum as it was, apart from
        // rounding.
        const float lumaIn = 0.299f * c.mIn.r + 0.587f * c.mIn.g + 0.114f * c.mIn.b;
        EXPECT_NEAR(0.299f * color.r + 0.587f * color.g + 0.114f * color.b, lumaIn, 2e-3f);
    }
}

TEST(Color, ColoursWhoseLumaLiesBeyondALimitBecomeTheGreyAtIt)
{
    struct Case {
        float mRed, mGreen, mBlue;
        float mGrey;
    };
    const Case cases[] = {
        {1.5f, 1.5f, 1.5f, 1.199f},
        {-0.5f, -0.5f, -0.5f, -0.199f},
        {2, 1.8f, 1.9f, 1.199f},  // not grey, but no chroma scaling brings its luma down
    };
    for (const Case& c : cases) {
        float red = c.mRed, green = c.mGreen, blue = c.mBlue;
        Color::MakeChannelsNTSCSafe(red, green, blue);
        EXPECT_FLOAT_EQ(red, c.mGrey) << c.mRed;
        EXPECT_FLOAT_EQ(green, c.mGrey) << c.mRed;
        EXPECT_FLOAT_EQ(blue, c.mGrey) << c.mRed;
        // A grey has no chroma, so a factor found by dividing by its swing would not be finite.
        EXPECT_TRUE(std::isfinite(red));
        EXPECT_EQ(Color::NTSCOverflow(red, green, blue), 0.0f) << c.mRed;
    }
}
