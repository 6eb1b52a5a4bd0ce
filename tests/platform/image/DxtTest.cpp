#include "image/Dxt.h"
#include "image/PixelFormat.h"

#include "ImageTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace image;

namespace {

TEST(ImageDxt, FourColourBlockDecodesEndsAndThirds)
{
    // Ends pure red (0xF800) and pure blue (0x001F); indices 0, 1, 2, 3 along the first row.
    const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0b11100100, 0, 0, 0};
    uint8_t bgra[64];
    DecodeDxt1Block(block, bgra);
    const uint8_t expected[4][4] = {{0, 0, 255, 255}, {255, 0, 0, 255}, {85, 0, 170, 255}, {170, 0, 85, 255}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(bgra[i * 4 + c], expected[i][c]) << "texel " << i << " channel " << c;
    // The rest of the block uses index 0.
    EXPECT_EQ(bgra[15 * 4 + 2], 255);
}

TEST(ImageDxt, ThreeColourBlockHasTransparentBlack)
{
    // First end not above the second: index 2 is the midpoint, index 3 transparent black.
    const uint8_t block[8] = {0x1F, 0x00, 0x00, 0xF8, 0b11100100, 0, 0, 0};
    uint8_t bgra[64];
    DecodeDxt1Block(block, bgra);
    EXPECT_EQ(bgra[2 * 4 + 0], 127);
    EXPECT_EQ(bgra[2 * 4 + 2], 127);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(bgra[3 * 4 + c], 0);
}

TEST(ImageDxt, Dxt5AlphaPalettesOfBothModes)
{
    uint8_t block[16] = {200, 100};
    // Texel 0 index 0 (200), texel 1 index 1 (100), texel 2 index 2 ((6*200+100)/7).
    block[2] = uint8_t(0 | 1 << 3 | 2 << 6);
    uint8_t bgra[64];
    DecodeDxt5Block(block, bgra);
    EXPECT_EQ(bgra[3], 200);
    EXPECT_EQ(bgra[7], 100);
    EXPECT_EQ(bgra[11], 186);
    // First alpha not above the second: indices 6 and 7 are 0 and 255.
    uint8_t six[16] = {10, 20};
    six[2] = uint8_t(6 | 7 << 3);
    DecodeDxt5Block(six, bgra);
    EXPECT_EQ(bgra[3], 0);
    EXPECT_EQ(bgra[7], 255);
}

TEST(ImageDxt, EncodedPicturesDecodeClose)
{
    // A smooth picture (colour along a line, as blocks store it) with partial blocks at the right
    // and bottom edges.
    const uint32_t width = 10, height = 6;
    Image picture;
    picture.Allocate(Format::kA8R8G8B8, width, height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* t = &picture.mPixels[(y * width + x) * 4];
            t[0] = uint8_t(20 + x * 8 + y), t[1] = uint8_t(40 + x * 9 + y), t[2] = 90, t[3] = uint8_t(x * 25);
        }
    for (Format format : {Format::kDXT1, Format::kDXT3, Format::kDXT5}) {
        std::vector<uint8_t> blocks(size_t(LevelBytes(format, width, height)));
        EncodeDxt(format, picture.mPixels.data(), width * 4, width, height, blocks.data(), RowPitch(format, width));
        std::vector<uint8_t> back(picture.mPixels.size(), 0xAB);
        DecodeDxt(format, blocks.data(), RowPitch(format, width), width, height, back.data(), width * 4);
        for (size_t i = 0; i < back.size(); ++i) {
            const bool transparent = format == Format::kDXT1 && picture.mPixels[i - i % 4 + 3] < 128;
            if (i % 4 == 3 && format == Format::kDXT1) {
                EXPECT_EQ(back[i], transparent ? 0 : 255) << FormatName(format) << " byte " << i;
            } else if (!transparent) {
                EXPECT_LE(std::abs(int(back[i]) - int(picture.mPixels[i])), i % 4 == 3 ? 9 : 12)
                    << FormatName(format) << " byte " << i;
            }
        }
    }
}

TEST(ImageDxt, OneColourBlocksComeBackExactly)
{
    // 565 colours survive exactly; so does any alpha in DXT5.
    uint8_t texels[64];
    for (int i = 0; i < 16; ++i)
        texels[i * 4] = 0x84, texels[i * 4 + 1] = 0x82, texels[i * 4 + 2] = 0x08, texels[i * 4 + 3] = 77;
    uint8_t block[16], back[64];
    EncodeDxt5Block(texels, block);
    DecodeDxt5Block(block, back);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(back[i], texels[i]) << i;
}

} // namespace
