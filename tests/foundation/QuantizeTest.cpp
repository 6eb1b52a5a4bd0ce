/*
 * Checks the packing of floats into bit fields of a given width. QuantizeFloat truncates over a
 * range whose ends may come in either order, while QuantizeMagnitude covers zero to a maximum and
 * rounds up. Each has a matching decoder that ignores bits above the field. Fixed-point decoding
 * is checked apart from these.
 */
#include "foundation/Quantize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Quantize, FloatCodesOverAnOrderedOrReversedRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int bits;
        float a, b;
        uint32_t expected;
    } cases[] = {
        {1.0f, 8, 1, 5, 0},      {5.0f, 8, 1, 5, 255},   {3.0f, 8, 5, 1, 127},  // 127.5 truncates
        {9.0f, 8, 1, 5, 255},    {-9.0f, 8, 1, 5, 0},    {inf, 8, 1, 5, 0},
        {-inf, 8, 1, 5, 0},      {std::nanf(""), 8, 1, 5, 0},
        {2.0f, 8, 2, 2, 0},      {0.5f, 1, 0, 1, 0},     {1.0f, 1, 0, 1, 1},
        {1.0f, 31, 0, 1, 0x7FFFFFFFu},  // the float mask rounds up: still the mask
        {1.0f, 32, 0, 1, 0xFFFFFFFFu},  {1.0f, 0, 0, 1, 0}, {1.0f, 33, 0, 1, 0},
    };
    // The ends are put in order first, so 3 over 5..1 is (3 - 1) / 4 * 255 = 127.5, stored as 127.
    // Finite values are clamped to the range, but both infinities give 0, as do widths outside 1
    // to 32.
    for (const Case& c : cases)
        EXPECT_EQ(QuantizeFloat(c.value, c.bits, c.a, c.b), c.expected)
            << c.value << " in " << c.bits << " bits over " << c.a << ", " << c.b;
}

TEST(Quantize, DequantizeReordersTheRangeAndClamps)
{
    EXPECT_EQ(DequantizeFloat(255, 8, 5, 1), 5.0f);
    EXPECT_EQ(DequantizeFloat(0, 8, 5, 1), 1.0f);
    EXPECT_FLOAT_EQ(DequantizeFloat(0x1FF, 8, 0, 255), 255.0f);  // bits above the field are ignored
    // Two bits have a top code of 3, so code 1 is a third of the way from -1 to 2.
    EXPECT_FLOAT_EQ(DequantizeFloat(1, 2, -1, 2), 0.0f);
    EXPECT_EQ(DequantizeFloat(0xFFFFFFFFu, 32, 0, 1), 1.0f);
    // A field of no bits decodes to the lower end, here 1 once the range is reordered.
    EXPECT_EQ(DequantizeFloat(7, 0, 3, 1), 1.0f);
    // Truncation loses less than one step, and a step is 4 / 4095 here.
    for (float v : {1.0f, 1.7f, 4.2f, 5.0f})
        EXPECT_NEAR(DequantizeFloat(QuantizeFloat(v, 12, 1, 5), 12, 1, 5), v, 4.0f / 4095);
}

TEST(Quantize, FixedPointToFloat)
{
    EXPECT_EQ(FixedPointToFloat(0x0180, 8), 1.5f);
    // The 16 bits are signed: 0xFF80 is -128, and -128 / 256 is -0.5.
    EXPECT_EQ(FixedPointToFloat(0xFF80, 8), -0.5f);
    EXPECT_EQ(FixedPointToFloat(0x8000, 15), -1.0f);
    EXPECT_EQ(FixedPointToFloat(0x7FFF, 0), 32767.0f);
}

TEST(Quantize, MagnitudesTakeTheEndsExactly)
{
    const struct {
        uint32_t code, bits;
        float max, expected;
    } cases[] = {
        {0, 0, 1.5f, 1.5f},  // a field of no bits is all ones
        {0, 4, 1.5f, 0.0f},
        {15, 4, 1.5f, 1.5f},
        {5, 4, 1.5f, 0.5f},
        {0x25, 4, 1.5f, 0.5f},  // bits above the field are not part of the code
        {0xFFFFFFFFu, 32, 3.0f, 3.0f},
        {1, 32, 3.0f, 3.0f / 4294967295.0f},
        {3, 2, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(DequantizeMagnitude(c.code, c.bits, c.max), c.expected) << c.code << " of " << c.bits;
}

TEST(Quantize, MagnitudeCodesAreTheSmallestNotBelowTheValue)
{
    EXPECT_EQ(QuantizeMagnitude(0.5f, 4, 1.5f), 5u);
    // 0.51 / 1.5 * 15 is 5.1, which goes up to 6 so that the decoded value is not below the input.
    EXPECT_EQ(QuantizeMagnitude(0.51f, 4, 1.5f), 6u);
    EXPECT_EQ(QuantizeMagnitude(1.5f, 4, 1.5f), 15u);
    EXPECT_EQ(QuantizeMagnitude(9.0f, 4, 1.5f), 15u);
    EXPECT_EQ(QuantizeMagnitude(-1.0f, 4, 1.5f), 0u);
    EXPECT_EQ(QuantizeMagnitude(std::nanf(""), 4, 1.5f), 0u);
    for (float x : {0.0f, 0.5f, 7.0f, -2.0f})
        EXPECT_EQ(QuantizeMagnitude(x, 8, 0.0f), 0u) << x;
    for (uint32_t bits : {1u, 7u, 15u, 24u, 32u}) {
        for (float x : {0.001f, 0.3f, 0.77f, 1.9f}) {
            const uint32_t code = QuantizeMagnitude(x, bits, 2.0f);
            EXPECT_GE(DequantizeMagnitude(code, bits, 2.0f), x) << x << " in " << bits;
            // Code 0 has no lower neighbour, and from 24 bits on the steps are about as fine as
            // float spacing, so neighbouring codes may decode alike.
            if (code > 0 && bits < 24) {
                EXPECT_LT(DequantizeMagnitude(code - 1, bits, 2.0f), x) << x << " in " << bits;
            }
        }
    }
}
