// The classification of a texture's alpha and colour.
#include "TextureFixture.h"

#include <functional>

namespace {

using gfx::Format;

// Paints small textures with known texels and checks the mode ComputeAlphaMode or ComputeColorMode
// returns, along with the field that keeps it. Each table row gets a fresh texture, because a mode
// once computed is kept and would answer for the next pattern. The last tests cover formats for
// which a mode is returned but the field stays unknown.
class ZarnTextureAlpha : public TextureFixture {
protected:
    // An A8R8G8B8 texture whose texel (x, y) is paint(x, y) as blue, green, red, alpha.
    void Paint(ZarnTexture& texture, uint32_t width, uint32_t height,
               const std::function<void(uint32_t, uint32_t, uint8_t*)>& paint)
    {
        // The base class must be named: this four-argument Paint hides the fixture's five-argument
        // one, so an unqualified call would not compile.
        TextureFixture::Paint(texture, width, height, Format::kA8R8G8B8, paint);
    }
    static void Alpha(uint8_t* t, uint8_t alpha)
    {
        // Colour is held at one mid grey so that only alpha can decide the outcome.
        t[0] = t[1] = t[2] = 128;
        t[3] = alpha;
    }
};

TEST_F(ZarnTextureAlpha, ModesByAlphaPattern)
{
    struct Case {
        const char* mWhat;
        uint32_t mSide;
        std::function<uint8_t(uint32_t, uint32_t)> mAlpha;
        int32_t mMode;
    };
    // The expected modes depend on how the alphas are spread as well as on their values. A single
    // value of 128 blends, whereas two clear texels among 4096 opaque ones are too few to count,
    // and a uniform 0 is treated like a uniform 255.
    const Case cases[] = {
        {"opaque", 16, [](uint32_t, uint32_t) { return uint8_t(255); }, ZarnTexture::eTxNoAlpha},
        {"transparent everywhere", 16, [](uint32_t, uint32_t) { return uint8_t(0); }, ZarnTexture::eTxNoAlpha},
        {"soft gradient over many bins", 16, [](uint32_t x, uint32_t) { return uint8_t(x * 16); },
         ZarnTexture::eTxAlphaBlend},
        // A 10x10 opaque square on a transparent 64x64 ground: 80 texels on hard edges (2%).
        {"cut-out", 64,
         [](uint32_t x, uint32_t y) { return uint8_t(x >= 20 && x < 30 && y >= 20 && y < 30 ? 255 : 0); },
         ZarnTexture::eTxAlphaTest},
        // A 30x30 square has 240 (5.9%) and blends.
        {"cut-out with too many edges", 64,
         [](uint32_t x, uint32_t y) { return uint8_t(x >= 10 && x < 40 && y >= 10 && y < 40 ? 255 : 0); },
         ZarnTexture::eTxAlphaBlend},
        {"one middle bin", 8, [](uint32_t, uint32_t) { return uint8_t(128); }, ZarnTexture::eTxAlphaBlend},
        {"few hard edges", 64, [](uint32_t x, uint32_t y) { return uint8_t(x == 5 && y < 2 ? 0 : 255); },
         ZarnTexture::eTxNoAlpha},
    };
    for (const Case& c : cases) {
        ZarnTexture texture;
        texture.mName = c.mWhat;
        Paint(texture, c.mSide, c.mSide, [&](uint32_t x, uint32_t y, uint8_t* t) { Alpha(t, c.mAlpha(x, y)); });
        EXPECT_EQ(texture.ComputeAlphaMode(), c.mMode) << c.mWhat;
        EXPECT_EQ(texture.mAlphaMode, c.mMode) << c.mWhat;
    }
}

// The first answer must stick. The texels change from opaque to a ramp between the two calls, yet
// the second call still returns eTxNoAlpha.
TEST_F(ZarnTextureAlpha, ComputedOnceAndSaid)
{
    ZarnTexture texture;
    texture.mName = "sign";
    Paint(texture, 8, 8, [](uint32_t, uint32_t, uint8_t* t) { Alpha(t, 255); });
    EXPECT_EQ(texture.ComputeAlphaMode(), ZarnTexture::eTxNoAlpha);
    uint32_t pitch = 0;
    uint8_t* texels = texture.Lock(0, pitch);
    // Alphas run 0, 4, ... 252, a spread that would no longer be opaque if it were classified
    // again. The index treats the 64 texels as one run, so it relies on rows of 32 bytes with no
    // padding.
    for (int i = 0; i < 64; ++i)
        texels[i * 4 + 3] = uint8_t(i * 4);
    texture.Unlock(0);
    EXPECT_EQ(texture.ComputeAlphaMode(), ZarnTexture::eTxNoAlpha);
    // Text, empty channel and level must match together, and the count of one also shows that the
    // second call printed nothing.
    size_t said = 0;
    for (const ConsoleCapture::Line& line : mConsole.Lines())
        // Below --verbose: a texture's alpha is the engine's bookkeeping, not an author's detail.
        said += line.text == "\"sign\" : Computed alpha mode 0" && line.channel.empty() && line.level == 2 ? 1 : 0;
    EXPECT_EQ(said, 1u);
}

TEST_F(ZarnTextureAlpha, FormatsWithoutAlphaAnswerWithoutKeeping)
{
    ZarnTexture texture;
    ASSERT_TRUE(texture.CreateWithFormat(8, 8, Format::kDXT1));
    // DXT1 gets a definite answer while mAlphaMode stays unknown, so the field alone does not tell
    // what a call would return. A texture with no image returns unknown itself.
    EXPECT_EQ(texture.ComputeAlphaMode(), ZarnTexture::eTxNoAlpha);
    EXPECT_EQ(texture.mAlphaMode, ZarnTexture::eTxAlphaUnkown);
    EXPECT_EQ(ZarnTexture().ComputeAlphaMode(), ZarnTexture::eTxAlphaUnkown);

    // DXT5 goes through a copy: the soft gradient blends.
    ZarnTexture soft;
    Paint(soft, 16, 16, [](uint32_t x, uint32_t, uint8_t* t) { Alpha(t, uint8_t(x * 16)); });
    // The conversion comes before the first ComputeAlphaMode; a mode computed earlier would be
    // kept and the DXT5 texels would not be what is tested.
    ASSERT_TRUE(soft.ConvertFormat(Format::kDXT5));
    EXPECT_EQ(soft.ComputeAlphaMode(), ZarnTexture::eTxAlphaBlend);
}

TEST_F(ZarnTextureAlpha, ColourModes)
{
    struct Case {
        const char* mWhat;
        std::function<void(uint32_t, uint32_t, uint8_t*)> mPaint;
        int32_t mMode;
    };
    // With eight columns, x * 30 ends at 210 and does not wrap. The first and third rows differ
    // only in alpha: a constant 255 gives plain grey, while alpha equal to the grey value gives
    // eTxColorGreyAlpha.
    const Case cases[] = {
        {"grey and opaque", [](uint32_t x, uint32_t, uint8_t* t) { t[0] = t[1] = t[2] = uint8_t(x * 30), t[3] = 255; },
         ZarnTexture::eTxColorGrey},
        {"coloured", [](uint32_t x, uint32_t, uint8_t* t) { t[0] = 0, t[1] = uint8_t(x * 30), t[2] = 255, t[3] = 255; },
         ZarnTexture::eTxColorFull},
        {"grey whose alpha follows its brightness",
         [](uint32_t x, uint32_t, uint8_t* t) { t[0] = t[1] = t[2] = t[3] = uint8_t(x * 30); },
         ZarnTexture::eTxColorGreyAlpha},
    };
    for (const Case& c : cases) {
        ZarnTexture texture;
        Paint(texture, 8, 8, c.mPaint);
        EXPECT_EQ(texture.ComputeColorMode(), c.mMode) << c.mWhat;
        EXPECT_EQ(texture.mColorMode, c.mMode) << c.mWhat;
    }
    // An L8 texture is answered as full colour although it holds only luminance, and the field is
    // left unknown.
    ZarnTexture grey;
    ASSERT_TRUE(grey.CreateWithFormat(4, 4, Format::kL8));
    EXPECT_EQ(grey.ComputeColorMode(), ZarnTexture::eTxColorFull);
    EXPECT_EQ(grey.mColorMode, ZarnTexture::eTxColorUnknown);
}

} // namespace
