/*
 * Checks the text and stored forms of the vectors, their tolerance for equality, the named
 * directions and normalisation. Text output and parsing are tested separately and then chained, so
 * an error cannot hide by cancelling out. Parsing never rejects input: a part without a number
 * becomes 0.
 */
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"

#include "MathExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

TEST(Vector3, TextFormHasSixDecimalsPerComponent)
{
    EXPECT_EQ(Vector3(1, 2, 3).ToString(), "1.000000,2.000000,3.000000");
    EXPECT_EQ(Vector3(-0.5f, 0, 1e6f).ToString(), "-0.500000,0.000000,1000000.000000");
    EXPECT_EQ(Vector2(0.25f, -2).ToString(), "0.250000,-2.000000");
    const float big = std::numeric_limits<float>::max();
    // The longest text possible for finite values: a sign, 39 digits, a point and 6 decimals make
    // 47 characters, and two commas bring the total to 143.
    EXPECT_EQ(Vector3(-big, -big, -big).ToString().Length(), 3 * 47u + 2);
}

TEST(Vector3, FromTextRepeatsTheLastNumberWhenCommasRunOut)
{
    struct Case {
        const char* text;
        Vector3 expected;
    } cases[] = {
        {"1.5", {1.5f, 1.5f, 1.5f}},
        {"1,2", {1, 2, 2}},
        {"1,2,3", {1, 2, 3}},
        {"1,2,3,4", {1, 2, 3}},
        {" -1.25e1 , +2,3x", {-12.5f, 2, 3}},
        {"abc,2,", {0, 2, 0}},  // no number reads as 0, as atof gives
        {"", {0, 0, 0}},
        {",,7", {0, 0, 7}},
        {"--1,+-2,-+3", {0, 0, 0}},  // a second sign starts no number
    };
    for (const Case& c : cases) {
        // Starting from 9 reveals any component the parser leaves unwritten. A trailing comma
        // still opens a part, so "abc,2," ends in 0 instead of repeating the 2.
        Vector3 v(9, 9, 9);
        v.FromString(c.text);
        EXPECT_EQ(v, c.expected) << '"' << c.text << '"';
    }
    Vector3 v(9, 9, 9);
    v.FromString(nullptr);
    EXPECT_EQ(v, Vector3());
    Vector2 v2;
    v2.FromString("4");
    EXPECT_EQ(v2, Vector2(4, 4));
}

TEST(Vector3, TextRoundTripKeepsSixDecimals)
{
    const Vector3 original(1.234567f, -98765.4375f, 0.000001f);
    Vector3 back;
    back.FromString(original.ToString().c_str());
    EXPECT_TRUE(Near(back, original, 1e-6f));
}

TEST(Vector3, EquivalentBelowASquaredDistanceOf1e8)
{
    EXPECT_TRUE(Vector3(1, 2, 3).IsEquivalent(Vector3(1, 2, 3)));
    // The squares fall on either side of the limit: 0.00009 gives 8.1e-9, and 0.00011 gives
    // 1.21e-8.
    EXPECT_TRUE(Vector3(1, 2, 3).IsEquivalent(Vector3(1, 2, 3.00009f)));
    EXPECT_FALSE(Vector3(1, 2, 3).IsEquivalent(Vector3(1, 2, 3.00011f)));
}

TEST(Vector3, StoredFormIsThreeLittleEndianFloats)
{
    uint8_t bytes[Vector3::kStoredSize];
    Vector3(1.0f, -2.0f, 0.5f).Store(bytes);
    const uint8_t expected[12] = {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0x3F};
    // Comparing raw bytes fixes the layout itself; a round trip alone would miss an error shared
    // by Store and Load.
    EXPECT_EQ(0, std::memcmp(bytes, expected, 12));
    EXPECT_EQ(Vector3::Load(bytes), Vector3(1.0f, -2.0f, 0.5f));
}

TEST(Vector3, ConstantDirections)
{
    EXPECT_EQ(Vector3::Up, Vector3(0, 1, 0));
    EXPECT_EQ(Vector3::Down, Vector3(0, -1, 0));
    EXPECT_EQ(Vector3::Left, Vector3(-1, 0, 0));
    EXPECT_EQ(Vector3::Right, Vector3(1, 0, 0));
    // Forward is +Z, whereas the view space built by MatrixLookAtRH looks down -Z.
    EXPECT_EQ(Vector3::Forward, Vector3(0, 0, 1));
    EXPECT_EQ(Vector3::Backward, Vector3(0, 0, -1));
    EXPECT_EQ(Vector3(), Vector3(0, 0, 0));
}

TEST(Vector3, NormalizeLeavesTinyVectorsAlone)
{
    EXPECT_TRUE(Near(Vector3(3, 0, 4).Normalized(), Vector3(0.6f, 0, 0.8f)));
    EXPECT_EQ(Vector3().Normalized(), Vector3());
    // The squared length, 1e-42, is below the normal float range and too imprecise to divide by,
    // so the vector comes back unchanged, as the zero vector does.
    EXPECT_EQ(Vector3(1e-21f, 0, 0).Normalized(), Vector3(1e-21f, 0, 0));
}
