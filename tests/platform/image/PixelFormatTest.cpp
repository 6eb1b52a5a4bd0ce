/*
 * Checks both halves of the pixel format code: the sizes worked out from a format, and the texels
 * that DecodeTexels turns into floats and EncodeTexels turns back into bytes. The floats lie four
 * to a texel and are the meeting point of the formats, so a conversion is one decode followed by
 * one encode. Expected bytes are written out by hand or made by a pattern, and the tests share no
 * state, so they can run in any order.
 */
#include "image/PixelFormat.h"

#include <gtest/gtest.h>

#include <vector>

using namespace image;

namespace {

TEST(ImagePixelFormat, LevelSizesByFormat)
{
    struct Case {
        Format mFormat;
        uint32_t mWidth, mHeight;
        uint32_t mPitch, mRows;
    };
    // Block formats are measured in 4x4 blocks, rounded up. DXT1 at 5x3 is 2 blocks of 8 bytes
    // across, so 16, and 1 block row; DXT5 at 5x9 is 2 blocks of 16 bytes, so 32, and 3 rows.
    const Case cases[] = {
        {Format::kA8R8G8B8, 5, 3, 20, 3}, {Format::kR8G8B8, 5, 3, 15, 3}, {Format::kA8L8, 5, 3, 10, 3},
        {Format::kL8, 1, 1, 1, 1},        {Format::kDXT1, 5, 3, 16, 1},   {Format::kDXT5, 5, 9, 32, 3},
        {Format::kDXT3, 1, 1, 16, 1},     {Format::kL6V5U5, 2, 2, 4, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RowPitch(c.mFormat, c.mWidth), c.mPitch) << FormatName(c.mFormat);
        EXPECT_EQ(RowCount(c.mFormat, c.mHeight), c.mRows) << FormatName(c.mFormat);
        EXPECT_EQ(LevelBytes(c.mFormat, c.mWidth, c.mHeight), uint64_t(c.mPitch) * c.mRows);
    }
    // The longer side decides: 256 halves eight times before it reaches 1, which makes nine
    // levels.
    EXPECT_EQ(FullLevelCount(256, 64), 9u);
    EXPECT_EQ(FullLevelCount(1, 1), 1u);
    // Halving 256 nine times would give 0, so a dimension stays at 1 from there on.
    EXPECT_EQ(LevelDimension(256, 9), 1u);
    // A name in Format is not enough to be known: kD24S8 is refused like an arbitrary number.
    EXPECT_FALSE(IsKnownFormat(Format::kD24S8));
    EXPECT_FALSE(IsKnownFormat(Format(12345)));
}

TEST(ImagePixelFormat, EightBitFormatsSurviveTheRoundTrip)
{
    // Every byte value through every format whose channels are bytes.
    for (Format format : {Format::kA8R8G8B8, Format::kX8R8G8B8, Format::kA8B8G8R8, Format::kR8G8B8, Format::kA8,
                          Format::kL8, Format::kA8L8, Format::kV8U8}) {
        const uint32_t bytes = BytesPerTexel(format);
        const uint32_t width = 256;
        std::vector<uint8_t> stored(size_t(width) * bytes);
        // Each channel runs through all 256 values over the row, 67 ahead of the channel before
        // it, so swapped channels show. The first A8R8G8B8 texel is 0, 67, 134, 201.
        for (uint32_t i = 0; i < stored.size(); ++i)
            stored[i] = uint8_t(i / bytes + (i % bytes) * 67);
        // The unused byte is written as 255 whatever was read, so only 255 can come back
        // unchanged.
        if (format == Format::kX8R8G8B8)
            for (uint32_t i = 3; i < stored.size(); i += 4)
                stored[i] = 0xFF;
        if (format == Format::kV8U8)
            for (uint8_t& b : stored)
                b = b == 0x80 ? 0x81 : b; // -128 is read as -1 like -127
        std::vector<float> texels(size_t(width) * 4);
        // With a single row, the pitch is the size of the whole buffer.
        DecodeTexels(format, stored.data(), uint32_t(stored.size()), width, 1, texels.data());
        std::vector<uint8_t> back(stored.size());
        EncodeTexels(format, texels.data(), width, 1, back.data(), uint32_t(back.size()));
        EXPECT_EQ(back, stored) << FormatName(format);
    }
}

TEST(ImagePixelFormat, ConversionsBetweenFormats)
{
    // One A8R8G8B8 texel (blue 10, green 20, red 30, alpha 40) as the other formats store it.
    const uint8_t argb[4] = {10, 20, 30, 40};
    float texel[4];
    DecodeTexels(Format::kA8R8G8B8, argb, 4, 1, 1, texel);
    struct Case {
        Format mFormat;
        std::vector<uint8_t> mBytes;
    };
    const Case cases[] = {
        {Format::kA8B8G8R8, {30, 20, 10, 40}},
        {Format::kX8R8G8B8, {10, 20, 30, 255}},
        {Format::kR8G8B8, {10, 20, 30}},
        {Format::kA8, {40}},
        {Format::kA8L8, {21, 40}}, // luminance 0.2125 r + 0.7154 g + 0.0721 b
        {Format::kL8, {21}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.mBytes.size());
        EncodeTexels(c.mFormat, texel, 1, 1, out.data(), uint32_t(out.size()));
        EXPECT_EQ(out, c.mBytes) << FormatName(c.mFormat);
    }
    // Grey formats read back as grey, opaque where they keep no alpha.
    const uint8_t l8 = 200;
    DecodeTexels(Format::kL8, &l8, 1, 1, 1, texel);
    EXPECT_FLOAT_EQ(texel[0], 200.0f / 255.0f);
    EXPECT_FLOAT_EQ(texel[2], texel[0]);
    EXPECT_FLOAT_EQ(texel[3], 1.0f);
}

TEST(ImagePixelFormat, BumpFormatsKeepTheirSignedChannels)
{
    // U -1, V 1, luminance 1: fields at their ends.
    const float texel[4] = {-1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t l6v5u5[2];
    EncodeTexels(Format::kL6V5U5, texel, 1, 1, l6v5u5, 2);
    // The two bytes form a little-endian word with U in the low five bits, V in the next five and
    // luminance in the top six.
    const uint32_t word = uint32_t(l6v5u5[0]) | uint32_t(l6v5u5[1]) << 8;
    // -1 becomes -15, not -16, so that both signs have the same scale; in five bits that is 10001.
    EXPECT_EQ(word & 31, 0x11u);        // -15 in five bits
    EXPECT_EQ((word >> 5) & 31, 15u);
    EXPECT_EQ(word >> 10, 63u);
    float back[4];
    DecodeTexels(Format::kL6V5U5, l6v5u5, 2, 1, 1, back);
    EXPECT_FLOAT_EQ(back[0], -1.0f);
    EXPECT_FLOAT_EQ(back[1], 1.0f);
    EXPECT_FLOAT_EQ(back[2], 1.0f);
    uint8_t xlvu[4];
    EncodeTexels(Format::kX8L8V8U8, texel, 1, 1, xlvu, 4);
    // Bytes follow the same rule: -1 is stored as -127 (0x81) and 1 as 127. Luminance is unsigned,
    // and the unused byte is 0.
    EXPECT_EQ(xlvu[0], 0x81);
    EXPECT_EQ(xlvu[1], 0x7F);
    EXPECT_EQ(xlvu[2], 0xFF);
    EXPECT_EQ(xlvu[3], 0x00);
}

} // namespace
