// The set-ups that make normal, environment-bump, lookup and detail maps, and MakeAlphaHDR, checked
// against values worked by hand from their rules.
#include "TextureFixture.h"

#include "gfx/RecordingDriver.h"

#include <algorithm>
#include <cmath>

namespace {

using gfx::Format;
using Bytes = std::vector<uint8_t>;

// Builds small height maps, runs one set-up on each and compares single texels, the type, the
// level count and the console lines with expected values. The set-ups rewrite the texture in place
// and mark its type, and that mark makes a repeated bump set-up return false. Neighbours wrap
// around the edges, so the edge texels are checked as well as the inner ones. The environment-bump
// test also replaces the device, since the output format is chosen from what the adapter offers.
class ZarnTextureBumpMap : public TextureFixture {
protected:
    // A grey A8R8G8B8 height map of two rows, heights 0, 10, 20, 30 and 5, 15, 25, 35; the mask
    // (alpha) is 200 but 9 at (1, 0).
    void HeightRamp(ZarnTexture& texture)
    {
        Paint(texture, 4, 2, Format::kA8R8G8B8, [](uint32_t x, uint32_t y, uint8_t* t) {
            t[0] = t[1] = t[2] = uint8_t(x * 10 + y * 5);
            // The one odd mask value shows that the mask is carried over texel by texel.
            t[3] = x == 1 && y == 0 ? 9 : 200;
        });
        texture.mName = "ramp";
    }
    // A 3x3 A8L8 height map (mask 200):
    //   10 20  40
    //   50 90  31
    //    0 60 100
    void HeightGrid(ZarnTexture& texture)
    {
        // Static storage lets the lambda read the table without capturing it.
        static const uint8_t kHeights[9] = {10, 20, 40, 50, 90, 31, 0, 60, 100};
        Paint(texture, 3, 3, Format::kA8L8, [](uint32_t x, uint32_t y, uint8_t* t) {
            t[0] = kHeights[y * 3 + x];
            t[1] = 200;
        });
        texture.mName = "grid";
    }
    // A device whose bump format is chosen from these texture formats (besides the common ones).
    void UseBumpFormats(std::vector<Format> bumpFormats)
    {
        gfx::RecordingAdapter adapter = gfx::RecordingAdapter::Typical();
        // Assigning the list drops what Typical() offered, so the device sees a bump format only
        // when the caller passes one. A8L8 has to stay because HeightGrid paints in it.
        adapter.mTextureFormats = {Format::kA8R8G8B8, Format::kX8R8G8B8, Format::kA8L8, Format::kR8G8B8};
        adapter.mTextureFormats.insert(adapter.mTextureFormats.end(), bumpFormats.begin(), bumpFormats.end());
        UseDriver({adapter});
        // A failed assertion here returns only from this helper, so callers check GetBumpFormat
        // themselves before going on.
        ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
    }
};

// Each slope is a height difference over 127, the vector (x, y, 1) is normalised, and a component
// n is stored as 127 + 127n, truncated. At (0, 0) x is (0 - 10) / 127 and y is (5 - 0) / 127,
// giving 117, 131 and 253. At (3, 0) the right neighbour wraps to height 0, so x is 30 / 127 and
// alpha becomes 156.
TEST_F(ZarnTextureBumpMap, HeightMapBecomesNormalMap)
{
    ZarnTexture texture;
    HeightRamp(texture);
    ASSERT_TRUE(texture.SetupBumpMap());
    EXPECT_EQ(texture.mType, ZarnTexture::eTxTypeNormalMap);
    EXPECT_EQ(texture.mD3DFormat, int32_t(Format::kA8R8G8B8));
    EXPECT_EQ(texture.mNumMipLevels, 3u);
    // Blue z, green y, red the mask, alpha x; the last column's right neighbour is the first and
    // the last row's lower neighbour the first row.
    EXPECT_EQ(Texel(texture, 0, 0), (Bytes{253, 131, 200, 117}));
    EXPECT_EQ(Texel(texture, 1, 0), (Bytes{253, 131, 9, 117}));
    EXPECT_EQ(Texel(texture, 3, 0), (Bytes{250, 131, 200, 156}));
    EXPECT_EQ(Texel(texture, 2, 1), (Bytes{253, 122, 200, 117}));
    EXPECT_EQ(Texel(texture, 3, 1), (Bytes{250, 122, 200, 156}));
    EXPECT_EQ(RenderLines("Setup Bumpmap: \"ramp\""), 1u);

    // A normal map is left as it is.
    EXPECT_FALSE(texture.SetupBumpMap());
    EXPECT_FALSE(texture.SwizzleNormalMap());
    EXPECT_EQ(RenderLines("Setup Bumpmap: "), 1u);
}

// With no slope the normal is (0, 0, 1), stored as 127, 127 and 254, so straight out is 254 and
// not 255. Red takes the mask, 255.
TEST_F(ZarnTextureBumpMap, FlatHeightsPointStraightOut)
{
    ZarnTexture texture;
    Paint(texture, 2, 2, Format::kA8L8, [](uint32_t, uint32_t, uint8_t* t) { t[0] = 77, t[1] = 255; });
    ASSERT_TRUE(texture.SetupBumpMap());
    EXPECT_EQ(Texel(texture, 1, 1), (Bytes{254, 127, 255, 127}));
}

TEST_F(ZarnTextureBumpMap, SwizzleExchangesRedAndAlpha)
{
    ZarnTexture texture;
    Paint(texture, 2, 2, Format::kA8R8G8B8, [](uint32_t x, uint32_t y, uint8_t* t) {
        t[0] = 1, t[1] = 2, t[2] = uint8_t(10 + x), t[3] = uint8_t(20 + y);
    });
    ASSERT_TRUE(texture.SwizzleNormalMap());
    EXPECT_EQ(texture.mType, ZarnTexture::eTxTypeNormalMap);
    EXPECT_EQ(Texel(texture, 1, 0), (Bytes{1, 2, 20, 11}));
    EXPECT_EQ(Texel(texture, 0, 1), (Bytes{1, 2, 21, 10}));
    // The smaller level is filtered from the new level 0.
    EXPECT_EQ(texture.mNumMipLevels, 2u);
    // The new reds 20, 20, 21, 21 average 20.5 and the new alphas 10, 11, 10, 11 average 10.5;
    // both round up. A level left from before the exchange would hold 11 in red and 21 in alpha.
    EXPECT_EQ(Texel(texture, 0, 0, 1), (Bytes{1, 2, 21, 11}));
}

TEST_F(ZarnTextureBumpMap, EnvironmentBumpInEachBumpFormat)
{
    // du = (left - right) / 2 and dv = (lower - upper) / 2, truncated toward zero, all wrapping:
    // (1, 1): 9, 20; (2, 0): 5, -34; (1, 2): -50, -35.
    struct Case {
        std::vector<Format> mOffered;
        Format mFormat;
        Bytes mCentre, mTopRight, mBottomMiddle;
    };
    // Neighbours wrap: at (2, 0) right is 10 and upper is 100, so du = (20 - 10) / 2 = 5 and dv =
    // (31 - 100) / 2 = -34, which is 0xDE. In the packed format the shift rounds down, so -34
    // becomes -5, or 27 in five bits, and the 16-bit value is stored low byte first. With no bump
    // format offered the set-up still succeeds, but the texels are zero.
    const Case cases[] = {
        {{Format::kX8L8V8U8, Format::kV8U8}, Format::kX8L8V8U8, {9, 20, 200, 0}, {5, 0xDE, 200, 0},
         {0xCE, 0xDD, 200, 0}},
        {{Format::kV8U8}, Format::kV8U8, {9, 20}, {5, 0xDE}, {0xCE, 0xDD}},
        // U5 | V5 << 5 | (mask / 4) << 10, each of U and V shifted right by 3 (keeping the sign)
        // and held to five bits: 0xC841, 0xCB60, 0xCB79.
        {{Format::kL6V5U5}, Format::kL6V5U5, {0x41, 0xC8}, {0x60, 0xCB}, {0x79, 0xCB}},
        {{}, Format::kX8R8G8B8, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::string what = image::FormatName(c.mFormat);
        UseBumpFormats(c.mOffered);
        ASSERT_EQ(RenderDevice::GetBumpFormat(), c.mFormat) << what;
        ZarnTexture texture;
        HeightGrid(texture);
        ASSERT_TRUE(texture.SetupEnvBumpMap()) << what;
        EXPECT_EQ(texture.mType, ZarnTexture::eTxTypeEnvBumpMap) << what;
        EXPECT_EQ(texture.mD3DFormat, int32_t(c.mFormat)) << what;
        EXPECT_EQ(Texel(texture, 1, 1), c.mCentre) << what;
        EXPECT_EQ(Texel(texture, 2, 0), c.mTopRight) << what;
        EXPECT_EQ(Texel(texture, 1, 2), c.mBottomMiddle) << what;
        EXPECT_EQ(texture.mNumMipLevels, 2u) << what;
        // The type is now eTxTypeEnvBumpMap, so a second run is refused; running it would read the
        // offsets as heights.
        EXPECT_FALSE(texture.SetupEnvBumpMap()) << what;
    }
    // One line for each of the four formats; the refused second calls add none.
    EXPECT_EQ(RenderLines("Setup Bumpmap: \"grid\""), 4u);
}

// Blue holds 127 + 127 sin and green 127 + 127 cos, truncated. At x = 1 the angle is about 0.341,
// giving 169 and 246. The factor 1.15 keeps the row short of a right angle: the last texel is at
// about 1.02.
TEST_F(ZarnTextureBumpMap, LookupHoldsSineAndCosineAlongEachRow)
{
    ZarnTexture texture;
    texture.mName = "lookup";
    ASSERT_TRUE(texture.SetupBumpMapLookup(4, 2));
    EXPECT_EQ(texture.mType, ZarnTexture::eTxTypeNormalMap);
    EXPECT_EQ(texture.mWidth, 4u);
    EXPECT_EQ(texture.mHeight, 2u);
    EXPECT_EQ(texture.mNumMipLevels, 1u);
    // The angle grows by pi/2 / (4 * 1.15) a texel.
    const uint8_t blue[4] = {127, 169, 207, 235}, green[4] = {254, 246, 225, 192};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(Texel(texture, x, y), (Bytes{blue[x], green[x], 127, 255})) << x << ", " << y;
    EXPECT_EQ(RenderLines("Setup Bumpmap Lookup: \"lookup\""), 1u);

    // The refusal comes before the size is touched, so the width stays 4.
    EXPECT_FALSE(texture.SetupBumpMapLookup(8, 8)) << "already a lookup texture";
    EXPECT_EQ(texture.mWidth, 4u);
    ZarnTexture empty;
    // A zero side is refused with a console line, and the type stays ordinary.
    EXPECT_FALSE(empty.SetupBumpMapLookup(0, 4));
    EXPECT_EQ(empty.mType, ZarnTexture::eTxTypeOrdinary);
    EXPECT_TRUE(RenderLine("0x4 makes no lookup texture"));
}

// Channels are doubled and capped at 255, then stretched so that the darkest becomes 0, and last
// blended towards white by the brightness. For 50 that is 100, then (100 - 20) * 255 / 235 = 86.8,
// stored as 86 at brightness 1. At 0.5 it is 127.5 + 43.4 = 170.9, stored as 170, and at 0 every
// channel is 255.
TEST_F(ZarnTextureBumpMap, DetailMapStretchesTheColourRange)
{
    // Colour bytes 10 100 200 | 50 128 255 | 64 30 90 | 255 255 255: the darkest doubled is 20.
    const uint8_t colours[4][3] = {{10, 100, 200}, {50, 128, 255}, {64, 30, 90}, {255, 255, 255}};
    struct Case {
        float mBrightness;
        uint8_t mExpected[4][3];
    };
    const Case cases[] = {
        {1.0f, {{0, 195, 255}, {86, 255, 255}, {117, 43, 173}, {255, 255, 255}}},
        {0.5f, {{127, 225, 255}, {170, 255, 255}, {186, 149, 214}, {255, 255, 255}}},
        {0.0f, {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}},
    };
    for (const Case& c : cases) {
        ZarnTexture texture;
        Paint(texture, 2, 2, Format::kA8R8G8B8, [&](uint32_t x, uint32_t y, uint8_t* t) {
            std::copy(colours[y * 2 + x], colours[y * 2 + x] + 3, t);
            // Alpha differs by column so that the check below can tell it was left alone.
            t[3] = uint8_t(40 + x);
        });
        texture.mName = "detail";
        ASSERT_TRUE(texture.SetupDetailMap(c.mBrightness));
        EXPECT_EQ(texture.mDetailMapBrightness, c.mBrightness);
        for (uint32_t i = 0; i < 4; ++i) {
            const uint8_t* e = c.mExpected[i];
            EXPECT_EQ(Texel(texture, i % 2, i / 2), (Bytes{e[0], e[1], e[2], uint8_t(40 + i % 2)}))
                << c.mBrightness << " texel " << i;
        }
    }
    EXPECT_EQ(RenderLines("Setup Detailmap: \"detail\""), 3u);
}

TEST_F(ZarnTextureBumpMap, DetailMapChangesOnlyLevelZero)
{
    ZarnTexture texture;
    ASSERT_TRUE(texture.Create(4, 4, true, true));
    // Taken before the set-up, as the reference for level 1. Unlike the swizzle, the detail set-up
    // does not filter the smaller levels again.
    const Bytes smaller = Texel(texture, 0, 0, 1);
    uint32_t pitch = 0;
    uint8_t* texels = texture.Lock(0, pitch);
    texels[0] = 10; // the darkest doubled channel becomes 0 or 20
    texture.Unlock(0);
    ASSERT_TRUE(texture.SetupDetailMap(1.0f));
    EXPECT_EQ(texture.mNumMipLevels, 3u);
    EXPECT_EQ(Texel(texture, 0, 0, 1), smaller);
}

TEST_F(ZarnTextureBumpMap, MakeAlphaHDRCompressesAlphaOnce)
{
    ZarnTexture texture;
    const uint8_t alphas[4] = {0, 7, 8, 255};
    Paint(texture, 4, 1, Format::kA8R8G8B8, [&](uint32_t x, uint32_t, uint8_t* t) { t[0] = 5, t[3] = alphas[x]; });
    ASSERT_TRUE(texture.MakeAlphaHDR());
    EXPECT_TRUE(texture.mbAlphaHDR);
    // Alphas 0 and 7 come through unchanged, while 8 and 255 both end at 127.
    const uint8_t expected[4] = {0, 7, 127, 127};
    for (uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(Texel(texture, x, 0)[3], expected[x]) << x;

    uint32_t pitch = 0;
    // Byte 15 is the alpha of the fourth texel in the only row, so the pitch is not needed. The
    // new 200 must survive the next call, which mbAlphaHDR turns away.
    texture.Lock(0, pitch)[3 * 4 + 3] = 200;
    texture.Unlock(0);
    EXPECT_FALSE(texture.MakeAlphaHDR());
    EXPECT_EQ(Texel(texture, 3, 0)[3], 200);

    ZarnTexture empty;
    EXPECT_FALSE(empty.MakeAlphaHDR());
    // The flag is set even when there are no texels and the call returns false, so it does not
    // prove that alpha was changed.
    EXPECT_TRUE(empty.mbAlphaHDR);
}

// NaN and infinity are refused before the texels or the stored brightness change. On a texture
// without an image the set-ups return false, leave the type ordinary and create no device texture.
TEST_F(ZarnTextureBumpMap, BadArgumentsAndEmptyTexturesChangeNothing)
{
    ZarnTexture texture;
    MakeCounting(texture);
    const Bytes before = Texel(texture, 2, 2);
    EXPECT_FALSE(texture.SetupDetailMap(std::nanf("")));
    EXPECT_FALSE(texture.SetupDetailMap(INFINITY));
    EXPECT_EQ(Texel(texture, 2, 2), before);
    EXPECT_EQ(texture.mDetailMapBrightness, 0.0f);
    EXPECT_TRUE(RenderLine("is not a number, nothing changed"));

    ZarnTexture empty;
    EXPECT_FALSE(empty.SetupDetailMap(0.5f));
    EXPECT_FALSE(empty.SetupBumpMap());
    EXPECT_FALSE(empty.SetupEnvBumpMap());
    EXPECT_FALSE(empty.SwizzleNormalMap());
    EXPECT_EQ(empty.mType, ZarnTexture::eTxTypeOrdinary);
    EXPECT_EQ(empty.GetD3DTexture(), nullptr);
}

} // namespace
