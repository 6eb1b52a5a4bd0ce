// The image filters (shrinking to fit, blur, edge dilation, alpha to grey), checked against
// values worked by hand from their rules.
#include "TextureFixture.h"

#include <limits>

namespace {

using gfx::Format;
using Bytes = std::vector<uint8_t>;

class ZarnTextureFilter : public TextureFixture {
protected:
    // A one-row A8R8G8B8 image from blue values and alphas; green and red follow blue.
    void Row(ZarnTexture& texture, const std::vector<uint8_t>& blue, const std::vector<uint8_t>& alpha,
             uint32_t rows = 1)
    {
        Paint(texture, uint32_t(blue.size()), rows, Format::kA8R8G8B8, [&](uint32_t x, uint32_t, uint8_t* t) {
            t[0] = t[1] = t[2] = blue[x];
            t[3] = alpha[x];
        });
        texture.mName = "row";
    }
    std::vector<uint8_t> Blues(const ZarnTexture& texture, uint32_t y = 0)
    {
        std::vector<uint8_t> out;
        for (uint32_t x = 0; x < texture.mWidth; ++x)
            out.push_back(Texel(texture, x, y)[0]);
        return out;
    }
    // 5x3: the top-left block holds three texels that count and one transparent one, the next
    // block only texels at or under alpha 7; the last column and row are dropped by the halving.
    void FiveByThree(ZarnTexture& texture)
    {
        static const uint8_t kTexels[3][5][4] = {
            {{0, 100, 0, 255}, {90, 90, 90, 0}, {1, 2, 3, 7}, {4, 5, 6, 0}, {255, 255, 255, 255}},
            {{30, 40, 50, 200}, {60, 10, 20, 100}, {7, 8, 9, 1}, {10, 11, 12, 5}, {255, 255, 255, 255}},
            {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
             {255, 255, 255, 255}},
        };
        Paint(texture, 5, 3, Format::kA8R8G8B8,
              [](uint32_t x, uint32_t y, uint8_t* t) { std::copy(kTexels[y][x], kTexels[y][x] + 4, t); });
        texture.mName = "five";
    }
};

TEST_F(ZarnTextureFilter, ShrinkingAveragesTheTexelsThatAreNotTransparent)
{
    struct Case {
        uint32_t mMaxWidth, mMaxHeight;
        uint32_t mWidth, mHeight;
        std::vector<Bytes> mTexels;
    };
    // (0 + 30 + 60) / 3, (100 + 40 + 10) / 3, (0 + 50 + 20) / 3, (255 + 200 + 100) / 3; a side of
    // 1 is halved no further.
    const Case cases[] = {
        {4, 2, 2, 1, {{30, 50, 23, 185}, {0, 0, 0, 0}}},
        {1, 1, 1, 1, {{30, 50, 23, 185}}},
        {3, 3, 2, 1, {{30, 50, 23, 185}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        ZarnTexture texture;
        FiveByThree(texture);
        ASSERT_TRUE(texture.ShrinkToFit(c.mMaxWidth, c.mMaxHeight));
        EXPECT_EQ(texture.mWidth, c.mWidth) << c.mMaxWidth << "x" << c.mMaxHeight;
        EXPECT_EQ(texture.mHeight, c.mHeight) << c.mMaxWidth << "x" << c.mMaxHeight;
        EXPECT_EQ(texture.mNumMipLevels, 1u);
        for (uint32_t x = 0; x < c.mTexels.size(); ++x)
            EXPECT_EQ(Texel(texture, x, 0), c.mTexels[x]) << c.mMaxWidth << "x" << c.mMaxHeight << " texel " << x;
    }

    // A texture that fits is left as it was.
    ZarnTexture fits;
    FiveByThree(fits);
    ASSERT_TRUE(fits.ShrinkToFit(5, 3));
    EXPECT_EQ(fits.mWidth, 5u);
    EXPECT_EQ(Texel(fits, 1, 0), (Bytes{90, 90, 90, 0}));
}

TEST_F(ZarnTextureFilter, ShrinkingKeepsAMipChainAndReadsCompressedTexelsAsColours)
{
    ZarnTexture chained;
    ASSERT_TRUE(chained.Create(8, 8, true, true));
    ASSERT_EQ(chained.mNumMipLevels, 4u);
    ASSERT_TRUE(chained.ShrinkToFit(2, 4));
    EXPECT_EQ(chained.mWidth, 2u);
    EXPECT_EQ(chained.mHeight, 2u);
    EXPECT_EQ(chained.mNumMipLevels, 2u);

    // A compressed level is not four bytes a texel: it is read as colours first.
    ZarnTexture compressed;
    Paint(compressed, 8, 8, Format::kX8R8G8B8, [](uint32_t, uint32_t, uint8_t* t) { t[0] = 0, t[1] = 0, t[2] = 255; });
    compressed.Compress();
    ASSERT_EQ(compressed.mD3DFormat, int32_t(Format::kDXT1));
    ASSERT_TRUE(compressed.ShrinkToFit(4, 4));
    EXPECT_EQ(compressed.mD3DFormat, int32_t(Format::kA8R8G8B8));
    EXPECT_EQ(compressed.mWidth, 4u);
    EXPECT_EQ(Texel(compressed, 3, 3), (Bytes{0, 0, 255, 255}));
}

TEST_F(ZarnTextureFilter, BlurWeighsTheTapsThatAreNotTransparent)
{
    // Radius 0.05: sigma 1, so the taps beyond 3 weigh under 0.001 and the half-width is 3.
    // Every column is one value, so the column pass changes nothing.
    struct Case {
        const char* mpWhat;
        std::vector<uint8_t> mBlue, mAlpha, mExpected;
    };
    const Case cases[] = {
        {"a bright texel", {0, 0, 0, 255, 0, 0, 0}, {255, 255, 255, 255, 255, 255, 255}, {2, 15, 62, 102, 62, 15, 2}},
        // The cut-out texel gives nothing and takes the average of its neighbours.
        {"beside a cut-out", {0, 0, 0, 255, 200, 0, 0}, {255, 255, 255, 255, 0, 255, 255},
         {2, 15, 66, 134, 103, 20, 2}},
        {"grey", {128, 128, 128, 128, 128, 128, 128}, {255, 255, 255, 255, 255, 255, 255},
         {128, 128, 128, 128, 128, 128, 128}},
    };
    for (const Case& c : cases) {
        ZarnTexture texture;
        Row(texture, c.mBlue, c.mAlpha, 3);
        ASSERT_TRUE(texture.Blur(0.05f)) << c.mpWhat;
        for (uint32_t y = 0; y < 3; ++y)
            EXPECT_EQ(Blues(texture, y), c.mExpected) << c.mpWhat << " row " << y;
        EXPECT_EQ(Texel(texture, 4, 1)[3], 255) << c.mpWhat;
    }
    EXPECT_EQ(RenderLines("Blur: \"row\" radius 0.05, half-width 3"), 3u);
    EXPECT_EQ(RenderLines(" seconds."), 3u);
}

TEST_F(ZarnTextureFilter, BlurOfTooSmallOrTooWideARadiusChangesNothing)
{
    const std::vector<uint8_t> blue = {0, 0, 255, 0, 0}, alpha(5, 255);
    struct Case {
        float mRadius;
        const char* mpLine;
    };
    const Case cases[] = {
        {0.005f, nullptr},
        {-1.0f, nullptr},
        // Sigma 0.4: only the next tap counts, a half-width of 1.
        {0.02f, "half-width 1"},
        // Sigma 2000: no tap weighs more than 0.001.
        {100.0f, "half-width -41"},
        {std::numeric_limits<float>::quiet_NaN(), "radius nan of \"row\" is not a number, nothing changed"},
        {INFINITY, "radius inf of \"row\" is not a number"},
    };
    for (const Case& c : cases) {
        ZarnTexture texture;
        Row(texture, blue, alpha);
        EXPECT_FALSE(texture.Blur(c.mRadius)) << c.mRadius;
        EXPECT_EQ(Blues(texture), blue) << c.mRadius;
        if (c.mpLine != nullptr) {
            EXPECT_EQ(RenderLines(c.mpLine), 1u) << c.mRadius;
        }
    }
    EXPECT_EQ(RenderLines(" seconds."), 0u);
}

TEST_F(ZarnTextureFilter, DilationSpreadsColourIntoTransparentTexels)
{
    // 3x2 with two texels that count, diagonally apart:
    //   A . .
    //   . . B
    // (1, 0) weighs A as a side and B as a corner: (A + 0.6 B) / 1.6; (1, 1) the other way.
    const uint8_t a[4] = {160, 0, 80, 255}, b[4] = {0, 160, 240, 100};
    ZarnTexture texture;
    Paint(texture, 3, 2, Format::kA8R8G8B8, [&](uint32_t x, uint32_t y, uint8_t* t) {
        const uint8_t* from = x == 0 && y == 0 ? a : x == 2 && y == 1 ? b : nullptr;
        for (int c = 0; c < 4; ++c)
            t[c] = from != nullptr ? from[c] : 33;
        if (from == nullptr)
            t[3] = 7;
    });
    ASSERT_TRUE(texture.DilateEdges());
    EXPECT_EQ(Texel(texture, 0, 0), (Bytes{160, 0, 80, 255}));
    EXPECT_EQ(Texel(texture, 1, 0), (Bytes{100, 60, 140, 197}));
    EXPECT_EQ(Texel(texture, 2, 0), (Bytes{0, 160, 240, 100}));
    EXPECT_EQ(Texel(texture, 0, 1), (Bytes{160, 0, 80, 255}));
    EXPECT_EQ(Texel(texture, 1, 1), (Bytes{60, 100, 180, 158}));
    EXPECT_EQ(Texel(texture, 2, 1), (Bytes{0, 160, 240, 100}));
}

TEST_F(ZarnTextureFilter, DilationStopsAfterFourPasses)
{
    // One texel that counts at the left end: each pass reaches one texel further, and the sixth
    // texel, five away, is left with no neighbour that counts and so becomes all zero.
    ZarnTexture texture;
    Row(texture, {200, 9, 9, 9, 9, 9}, {255, 0, 0, 0, 0, 0});
    ASSERT_TRUE(texture.DilateEdges());
    for (uint32_t x = 0; x < 5; ++x)
        EXPECT_EQ(Texel(texture, x, 0), (Bytes{200, 200, 200, 255})) << x;
    EXPECT_EQ(Texel(texture, 5, 0), (Bytes{0, 0, 0, 0}));
}

TEST_F(ZarnTextureFilter, AlphaToGreyWritesAlphaIntoTheColourOnEveryLevel)
{
    ZarnTexture chained;
    ASSERT_TRUE(chained.Create(4, 4, true, true));
    ASSERT_EQ(chained.mNumMipLevels, 3u);
    ASSERT_TRUE(chained.AlphaToGrey());
    for (uint32_t level = 0; level < 3; ++level) {
        const Bytes t = Texel(chained, 0, 0, level);
        ASSERT_EQ(t.size(), 4u);
        EXPECT_EQ(t, (Bytes{t[3], t[3], t[3], t[3]})) << level;
    }

    // Luminance and alpha, converted first.
    ZarnTexture pair;
    Paint(pair, 2, 1, Format::kA8L8, [](uint32_t x, uint32_t, uint8_t* t) { t[0] = 10, t[1] = uint8_t(77 + x); });
    ASSERT_TRUE(pair.AlphaToGrey());
    EXPECT_EQ(pair.mD3DFormat, int32_t(Format::kA8R8G8B8));
    EXPECT_EQ(Texel(pair, 1, 0), (Bytes{78, 78, 78, 78}));
}

TEST_F(ZarnTextureFilter, EmptyTexturesAndSizesOfZeroChangeNothing)
{
    ZarnTexture empty;
    EXPECT_FALSE(empty.ShrinkToFit(4, 4));
    EXPECT_FALSE(empty.Blur(1.0f));
    EXPECT_FALSE(empty.DilateEdges());
    EXPECT_FALSE(empty.AlphaToGrey());
    EXPECT_EQ(empty.GetD3DTexture(), nullptr);

    ZarnTexture texture;
    FiveByThree(texture);
    EXPECT_FALSE(texture.ShrinkToFit(0, 4));
    EXPECT_FALSE(texture.ShrinkToFit(4, 0));
    EXPECT_EQ(texture.mWidth, 5u);
    EXPECT_EQ(RenderLines("ZarnTexture::ShrinkToFit: \"five\" cannot fit 0x4"), 1u);
}

} // namespace
