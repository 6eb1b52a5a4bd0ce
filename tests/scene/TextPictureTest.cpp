// Text drawn on OpenGL (llvmpipe) into a small hidden window and compared with expected pictures
// in tests/fixtures/render within one level per channel: centred, wrapped, shadowed and framed
// text. ZARN_WRITE_REFERENCES=1 writes the pictures instead (only on purpose, with the reason in
// the commit). A glyph rendered by FreeType itself checks what text draws independently of those
// pictures. Skips where the machine has no OpenGL 3.3.
#include "CameraFixture.h"
#include "PictureDriver.h"
#include "render/ExpectPicture.h"

#include "image/ImageFile.h"
#include "meta/MetaFoundationTypes.h"
#include "image/PixelFormat.h"
#include "render/text/FontBuilder.h"
#include "render/text/RenderObject_Text.h"
#include "render/textures/PendingImageReads.h"

#include <SDL.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace scenetest {
namespace {

constexpr int kTextWidth = 160;
constexpr int kTextHeight = 90;

class TextPictures : public CameraFixture {
protected:
    void SetUp() override
    {
        UseClientArea(kTextWidth, kTextHeight);
        const std::string why = StartPictureDriver("text", kTextWidth, kTextHeight, mWindow);
        if (!why.empty())
            GTEST_SKIP() << why;
        mPrefs.Set("Window Size", Vector2(float(kTextWidth), float(kTextHeight)));
        ASSERT_TRUE(RenderDevice::CreateDevice(mWindow));

        ASSERT_TRUE(RenderObject_Text::WriteModuleDefaults());
        mTextClass = MakeSet("text_class.prop", {AgentModules::GetModuleProps(AgentModules::eText)});
        // Glyph 1 a solid block, 2 a hollow box, 3 a diagonal, each 4 x 4 texels.
        const uint8_t patterns[3][16] = {
            {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
            {255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255},
            {255, 0, 0, 0, 128, 255, 0, 0, 0, 128, 255, 0, 0, 0, 128, 255},
        };
        std::vector<FontGlyphImage> glyphs;
        for (int32_t code = 0; code < 4; ++code) {
            FontGlyphImage glyph;
            glyph.mCode = code;
            glyph.mWidth = 4;
            glyph.mHeight = 4;
            glyph.mCoverage.assign(patterns[code == 0 ? 0 : code - 1], patterns[code == 0 ? 0 : code - 1] + 16);
            glyphs.push_back(glyph);
        }
        auto* font = static_cast<Font*>(GetMetaClassDescription<Font>()->New());
        std::string error;
        ASSERT_TRUE(BuildFont(*font, "pictures.font", 16, 5.0f, 4, glyphs, false, error)) << error;
        mCache->AddCachedObject<Font>(String("pictures.font"), font);

        Scene* room = ActiveRoom();
        Camera* camera = MakeCamera(room, "Cam", Vector3(0, 0, -10));
        ASSERT_NE(camera, nullptr);
        room->PushCamera(camera);
        mAgent = room->CreateAgent(String("Label"), mTextClass, Vector3(), Quaternion(), false);
        ASSERT_TRUE(mAgent);
        Set("Text Font", Handle<Font>(String("pictures.font")));
        Set("Text Scale", 3.0f);
        Set("Text Reference Screen Size", Vector2(float(kTextWidth), float(kTextHeight)));
        Set("Text Shadow Height", 0.0f);
    }
    void TearDown() override
    {
        mAgent = nullptr;
        Scene::RemoveAll();
        // As the engine lets a device go: the release alone keeps the effect records it filed
        // (marked failed, with no effects folder here) for whichever test makes the next device.
        RenderDevice::ReleaseDevice();
        ZarnEffect::DestroyAll();
        ZarnEffect::Shutdown();
        if (mWindow)
            SDL_DestroyWindow(mWindow);
    }

    template <class V>
    void Set(const char* key, const V& value)
    {
        mAgent->GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }

    void Draw()
    {
        RenderObject_Text* text = RenderObject_Text::Find(mAgent.Get());
        ASSERT_NE(text, nullptr);
        RenderDevice::GetDevice()->Clear(gfx::ClearFlag::kTarget | gfx::ClearFlag::kZBuffer, 0xFF202020u, 1.0f, 0);
        text->Prepare();
        text->Draw(1);
    }

    void ExpectPicture(const std::string& name) { ExpectBackBufferPicture(name, kTextWidth, kTextHeight); }

    // The text drawn in font, read back.
    gfx::Image DrawnIn(const char* font)
    {
        Set("Text Font", Handle<Font>(String(font)));
        Draw();
        gfx::Image image;
        EXPECT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, image), gfx::Result::kOk);
        return image;
    }
    // Channels that differ by more than a level; every one when the sizes differ.
    static size_t Differing(const gfx::Image& a, const gfx::Image& b)
    {
        if (a.mPixels.size() != b.mPixels.size())
            return std::max(a.mPixels.size(), b.mPixels.size());
        size_t differing = 0;
        for (size_t i = 0; i < a.mPixels.size(); ++i)
            differing += std::abs(int(a.mPixels[i]) - int(b.mPixels[i])) > 1;
        return differing;
    }
    static size_t Lit(const gfx::Image& image)
    {
        size_t lit = 0;
        for (size_t i = 1; i < image.mPixels.size(); i += 4)
            lit += image.mPixels[i] > 0x80;
        return lit;
    }
    static FontGlyphImage Cell(int32_t code, const uint8_t (&pattern)[16])
    {
        FontGlyphImage glyph;
        glyph.mCode = code;
        glyph.mWidth = glyph.mHeight = 4;
        glyph.mCoverage.assign(pattern, pattern + 16);
        return glyph;
    }
    // A font of first's glyphs on page 0 and second's on page 1 (of secondSide texels), each
    // built by the font builder, so that the second page's glyphs lie at the rectangles of the
    // first page's first glyphs.
    static Font* TwoPageFont(const char* name, const std::vector<FontGlyphImage>& first,
                             const std::vector<FontGlyphImage>& second, uint32_t secondSide, int32_t count)
    {
        std::string error;
        auto* paged = static_cast<Font*>(GetMetaClassDescription<Font>()->New());
        Font other;
        if (!BuildFont(*paged, name, 16, 5.0f, count, first, false, error) ||
            !BuildFont(other, "second", secondSide, 5.0f, count, second, false, error)) {
            ADD_FAILURE() << error;
            GetMetaClassDescription<Font>()->Delete(paged);
            return nullptr;
        }
        *paged->mTexturePages.AddDefaultElement() = std::move(other.mTexturePages[0]);
        for (const FontGlyphImage& glyph : second) {
            paged->mGlyphInfo[glyph.mCode] = other.mGlyphInfo[glyph.mCode];
            paged->mGlyphInfo[glyph.mCode].mTexturePage = 1;
        }
        return paged;
    }

    SDL_Window* mWindow = nullptr;
    Handle<PropertySet> mTextClass;
    Ptr<Agent> mAgent;
};

TEST_F(TextPictures, CentredWrappedShadowedAndFramedText)
{
    const auto alignment = [](int32_t value) { return TextAlignmentType{value}; };
    // Centred in the middle of the picture, in its colour.
    Set("Text String", String("\x01\x02\x03\x02\x01"));
    Set("Text Color", Color(1.0f, 0.8f, 0.2f, 1.0f));
    Set("Text Alignment Horizontal", alignment(RenderObject_Text::kAlignCentered));
    Set("Text Alignment Vertical", alignment(RenderObject_Text::kAlignMiddle));
    Draw();
    ExpectPicture("text_centred");

    // Left-justified and wrapped at 12 texels: three lines hanging from the anchor.
    Set("Text String", String("\x01\x01 \x02\x02 \x03\x03"));
    Set("Text Alignment Horizontal", alignment(RenderObject_Text::kAlignLeft));
    Set("Text Alignment Vertical", alignment(RenderObject_Text::kAlignTop));
    Set("Text Width", 0.12f);
    Draw();
    ExpectPicture("text_wrapped");

    // A blue shadow three units to the right and below, half as opaque as the text.
    Set("Text Width", 0.0f);
    Set("Text String", String("\x02\x03\x01"));
    Set("Text Alignment Horizontal", alignment(RenderObject_Text::kAlignCentered));
    Set("Text Alignment Vertical", alignment(RenderObject_Text::kAlignMiddle));
    Set("Text Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    Set("Text Shadow Color", Color(0.2f, 0.3f, 1.0f, 0.5f));
    Set("Text Shadow Height", 3.0f);
    Draw();
    ExpectPicture("text_shadowed");

    // A translucent frame with cut corners, wider than the text.
    Set("Text Shadow Height", 0.0f);
    Set("Text Background", true);
    Set("Text Background Color", Color(0.3f, 0.45f, 0.85f, 0.75f));
    Set("Text Min Width", 0.2f);
    Set("Text Extrude X", 3.0f);
    Set("Text Extrude Y", 2.0f);
    Draw();
    ExpectPicture("text_framed");
}

// FreeType's own coverage of a glyph, against the same glyph made into a font by the engine and
// drawn as text one texel to a pixel: white over the clear grey, each pixel is the grey plus the
// coverage's share of the difference, wherever the glyph lands; around it only the clear grey.
TEST_F(TextPictures, AGlyphShowsTheCoverageFreeTypeGivesIt)
{
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    if (FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face) != 0) {
        FT_Done_FreeType(library);
        GTEST_SKIP() << "no DejaVu Sans";
    }
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 24), 0);
    // A curve, a bowl and thin joins: many partly covered pixels.
    ASSERT_EQ(FT_Load_Char(face, FT_ULong('&'), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int width = int(bitmap.width), height = int(bitmap.rows);
    std::vector<uint8_t> coverage(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            coverage[size_t(y) * width + x] = bitmap.buffer[y * bitmap.pitch + x];
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    ASSERT_GT(width, 8);
    ASSERT_GT(height, 8);
    ASSERT_GT(std::count_if(coverage.begin(), coverage.end(), [](uint8_t c) { return c > 0 && c < 255; }), 20);

    std::vector<FontGlyphImage> glyphs(2);
    for (int32_t code = 0; code < 2; ++code) {
        glyphs[code].mCode = code;
        glyphs[code].mWidth = uint32_t(width);
        glyphs[code].mHeight = uint32_t(height);
        glyphs[code].mCoverage = coverage;
    }
    auto* font = static_cast<Font*>(GetMetaClassDescription<Font>()->New());
    std::string error;
    ASSERT_TRUE(BuildFont(*font, "freetype.font", 64, float(height), 2, glyphs, false, error)) << error;
    mCache->AddCachedObject<Font>(String("freetype.font"), font);
    const auto alignment = [](int32_t value) { return TextAlignmentType{value}; };
    Set("Text Font", Handle<Font>(String("freetype.font")));
    Set("Text Scale", 1.0f);
    Set("Text String", String("\x01"));
    Set("Text Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    Set("Text Alignment Horizontal", alignment(RenderObject_Text::kAlignCentered));
    Set("Text Alignment Vertical", alignment(RenderObject_Text::kAlignMiddle));
    Draw();
    if (HasFatalFailure())
        return;
    gfx::Image picture;
    ASSERT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, picture), gfx::Result::kOk);
    const auto level = [&](int x, int y) { return int(picture.mPixels[(size_t(y) * picture.mWidth + x) * 4 + 1]); };
    const auto expected = [&](int x, int y) { return 0x20 + (255 - 0x20) * coverage[size_t(y) * width + x] / 255.0; };

    // Where the glyph lies: the placement that matches best.
    int bestX = -1, bestY = -1;
    double best = 1e30;
    for (int oy = 0; oy + height <= kTextHeight; ++oy)
        for (int ox = 0; ox + width <= kTextWidth; ++ox) {
            double error2 = 0;
            for (int y = 0; y < height && error2 < best; ++y)
                for (int x = 0; x < width; ++x) {
                    const double d = level(ox + x, oy + y) - expected(x, y);
                    error2 += d * d;
                }
            if (error2 < best)
                best = error2, bestX = ox, bestY = oy;
        }
    ASSERT_GE(bestX, 0);
    // Centred in the picture, to within the pixel that rounding the middle takes.
    EXPECT_NEAR(bestX + width / 2.0, kTextWidth / 2.0, 1.5);
    EXPECT_NEAR(bestY + height / 2.0, kTextHeight / 2.0, 1.5);
    int worst = 0;
    for (int y = -2; y < height + 2; ++y)
        for (int x = -2; x < width + 2; ++x) {
            const bool inside = x >= 0 && y >= 0 && x < width && y < height;
            const int want = int(std::lround(inside ? expected(x, y) : 0x20));
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(picture.mPixels[(size_t(bestY + y) * picture.mWidth + bestX + x) * 4 + c]) - want));
        }
    EXPECT_LE(worst, 2) << "the glyph at " << bestX << ", " << bestY << " differs from FreeType's coverage";
}

constexpr uint8_t kBlock[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
constexpr uint8_t kHollow[16] = {255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
constexpr uint8_t kChecker[16] = {255, 0, 255, 0, 0, 255, 0, 255, 255, 0, 255, 0, 0, 255, 0, 255};
constexpr uint8_t kBar[16] = {0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
constexpr uint8_t kNothing[16] = {};

// A font whose glyphs lie on two pages, against a font of one page holding the same glyphs: the
// same text draws the same picture, each glyph from its own page. The second page's glyphs lie at
// the rectangles of the first page's solid blocks, so a glyph drawn from the wrong page shows.
TEST_F(TextPictures, GlyphsOfEveryPageDrawFromTheirOwnPage)
{
    const std::vector<FontGlyphImage> first = {Cell(0, kBlock), Cell(1, kBlock), Cell(2, kHollow)};
    const std::vector<FontGlyphImage> second = {Cell(3, kChecker), Cell(4, kBar)};
    std::vector<FontGlyphImage> all = first;
    all.insert(all.end(), second.begin(), second.end());
    std::string error;
    auto* reference = static_cast<Font*>(GetMetaClassDescription<Font>()->New());
    ASSERT_TRUE(BuildFont(*reference, "one_page.font", 16, 5.0f, 5, all, false, error)) << error;
    mCache->AddCachedObject<Font>(String("one_page.font"), reference);
    Font* paged = TwoPageFont("two_pages.font", first, second, 16, 5);
    ASSERT_NE(paged, nullptr);
    // The second page's glyphs at the first page's blocks: what the wrong page would show.
    ASSERT_EQ(paged->mGlyphInfo[3].mGlyph.left, paged->mGlyphInfo[0].mGlyph.left);
    mCache->AddCachedObject<Font>(String("two_pages.font"), paged);

    const auto alignment = [](int32_t value) { return TextAlignmentType{value}; };
    Set("Text Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    Set("Text Alignment Horizontal", alignment(RenderObject_Text::kAlignCentered));
    Set("Text Alignment Vertical", alignment(RenderObject_Text::kAlignMiddle));
    Set("Text Width", 0.12f);
    // The pages alternate within a line and across a wrap.
    Set("Text String", String("\x03\x01\x04\x02 \x04\x03\x02"));
    const gfx::Image expected = DrawnIn("one_page.font");
    const gfx::Image drawn = DrawnIn("two_pages.font");
    if (HasFailure())
        return;
    RenderObject_Text* text = RenderObject_Text::Find(mAgent.Get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->mLastDrawnQuads, 7);
    EXPECT_GT(Lit(expected), 50u) << "the reference text shows too little to compare";
    EXPECT_EQ(Differing(drawn, expected), 0u) << "the text of two pages differs from the same glyphs on one page";
}

// A font opened from its file with a big second page: while that page is still read, its glyphs
// draw nothing (as glyphs of no coverage would) and the first page's draw as they will; once it
// is read, the text is whole.
TEST_F(TextPictures, GlyphsOfAPageStillBeingReadDrawNothingUntilItIsWhole)
{
    const std::vector<FontGlyphImage> first = {Cell(0, kBlock), Cell(1, kBlock), Cell(2, kHollow)};
    const std::vector<FontGlyphImage> second = {Cell(3, kChecker), Cell(4, kBar)};
    std::vector<FontGlyphImage> all = first;
    all.insert(all.end(), second.begin(), second.end());
    all.push_back(Cell(5, kNothing));
    std::string error;
    auto* reference = static_cast<Font*>(GetMetaClassDescription<Font>()->New());
    ASSERT_TRUE(BuildFont(*reference, "one_page.font", 16, 5.0f, 6, all, false, error)) << error;
    mCache->AddCachedObject<Font>(String("one_page.font"), reference);
    {
        // Written as a game ships it: a 4 MB second page, past what an open reads at once.
        const auto made = [](Font* font) { GetMetaClassDescription<Font>()->Delete(font); };
        std::unique_ptr<Font, decltype(made)> paged(TwoPageFont("big_second.font", first, second, 1024, 6), made);
        ASSERT_NE(paged, nullptr);
        MetaStream stream;
        ASSERT_TRUE(stream.Open(String("c:\\save\\big_second.font"), MetaStream::eMode_Write));
        ASSERT_EQ(Font::MetaOperation_Serialize(paged.get(), GetMetaClassDescription<Font>(), nullptr, &stream),
                  eMetaOp_Succeed);
        ASSERT_TRUE(stream.Close());
    }
    Handle<Font> opened{String("big_second.font")};
    ASSERT_NE(opened.GetObject(), nullptr);
    ZarnTexture& page = opened->mTexturePages[1];
    ASSERT_TRUE(page.IsImagePending());
    EXPECT_FALSE(opened->mTexturePages[0].IsImagePending());

    const auto alignment = [](int32_t value) { return TextAlignmentType{value}; };
    Set("Text Color", Color(1.0f, 1.0f, 1.0f, 1.0f));
    Set("Text Alignment Horizontal", alignment(RenderObject_Text::kAlignCentered));
    Set("Text Alignment Vertical", alignment(RenderObject_Text::kAlignMiddle));
    RenderObject_Text* text = RenderObject_Text::Find(mAgent.Get());
    ASSERT_NE(text, nullptr);
    Set("Text String", String("\x05\x01\x05\x02"));
    const gfx::Image firstPageOnly = DrawnIn("one_page.font");
    Set("Text String", String("\x03\x01\x04\x02"));
    const gfx::Image whole = DrawnIn("one_page.font");
    const gfx::Image meanwhile = DrawnIn("big_second.font");
    EXPECT_EQ(text->mLastDrawnQuads, 2);
    EXPECT_GT(Lit(firstPageOnly), 20u);
    EXPECT_EQ(Differing(meanwhile, firstPageOnly), 0u) << "a page still being read drew something";

    for (int i = 0; i < 100 && page.IsImagePending(); ++i)
        PendingImageReads::Step(int64_t(1) << 20, PendingImageReads::kNoCpuBound);
    ASSERT_FALSE(page.IsImagePending());
    const gfx::Image after = DrawnIn("big_second.font");
    EXPECT_EQ(text->mLastDrawnQuads, 4);
    EXPECT_EQ(Differing(after, whole), 0u) << "the text once its page is read differs from the same glyphs on one page";
}

} // namespace
} // namespace scenetest
