// The font resource: its description, glyph lookup, stored form through the object cache, copies,
// and the texture-page array that holds textures by moving them.
#include "TextureFixture.h"

#include "meta/MetaOperations.h"
#include "meta/MetaTRect.h"
#include "render/text/Font.h"
#include "render/text/FontBuilder.h"
#include "resources/HandleBase.h"
#include "resources/ObjCacheMgr.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

class FontResource : public TextureFixture {
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        mCache = new ObjCacheMgr();
    }
    void TearDown() override
    {
        delete mCache;
        TextureFixture::TearDown();
    }

    static Font::GlyphInfo Glyph(int32_t page, float left, float right, float top = 0.0f, float bottom = 0.5f)
    {
        Font::GlyphInfo glyph;
        glyph.mTexturePage = page;
        glyph.mGlyph = TRect<float>(left, right, top, bottom);
        return glyph;
    }

    // Three glyphs (the second without width, the third drawn right to left) on two pages, the
    // first a 4x4 image, the second without one.
    void MakeThreeGlyphs(Font& font)
    {
        font.mName = "three";
        font.mbFiltered = false;
        font.mHeight = 18.5f;
        font.mWiiScale = 0.75f;
        font.mGlyphInfo.AppendElement(Glyph(0, 0.0f, 0.25f));
        font.mGlyphInfo.AppendElement(Glyph(1, 0.5f, 0.5f));
        font.mGlyphInfo.AppendElement(Glyph(1, 0.75f, 0.5f, 0.5f, 1.0f));
        MakeCounting(*font.mTexturePages.AddDefaultElement(), "page0");
        font.mTexturePages.AddDefaultElement()->mName = "page1";
    }

    bool WriteFont(Font& font, const std::string& name)
    {
        MetaStream stream;
        if (!stream.Open(String(("c:\\game\\" + name).c_str()), MetaStream::eMode_Write))
            return false;
        const bool written = Font::MetaOperation_Serialize(&font, GetMetaClassDescription<Font>(), nullptr, &stream) ==
                             eMetaOp_Succeed;
        return stream.Close() && written;
    }

    size_t CacheLines(const std::string& text) const
    {
        size_t n = 0;
        for (const ConsoleCapture::Line& line : mConsole.Lines())
            n += line.channel == "Cache" && line.text == text ? 1 : 0;
        return n;
    }

    ObjCacheMgr* mCache = nullptr;
};

std::vector<std::string> MemberNames(MetaClassDescription* d)
{
    std::vector<std::string> names;
    for (MetaMemberDescription* m = d->mpFirstMember; m; m = m->mpNextMember)
        names.push_back(m->mpName);
    return names;
}

} // namespace

TEST_F(FontResource, DescriptionListsTheStoredMembersAndMakesNewFonts)
{
    MetaClassDescription* d = GetMetaClassDescription<Font>();
    EXPECT_STREQ(d->mpExt, "font");
    EXPECT_EQ(MemberNames(d), (std::vector<std::string>{"mName", "mbFiltered", "mHeight", "mWiiScale", "mGlyphInfo",
                                                         "mTexturePages"}));
    EXPECT_EQ(MemberNames(GetMetaClassDescription<Font::GlyphInfo>()),
              (std::vector<std::string>{"mTexturePage", "mGlyph"}));
    EXPECT_EQ(MemberNames(GetMetaClassDescription<TRect<float>>()),
              (std::vector<std::string>{"left", "right", "top", "bottom"}));
    EXPECT_EQ(d->GetOperationSpecialization(eMetaOp_Serialize), &Font::MetaOperation_Serialize);
    MetaOperation op17 = d->GetOperationSpecialization(17);
    ASSERT_NE(op17, nullptr);
    Font font;
    EXPECT_EQ(op17(&font, d, nullptr, nullptr), eMetaOp_Succeed);

    auto* made = static_cast<Font*>(d->New());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->mName.Empty());
    EXPECT_TRUE(made->mbFiltered);
    EXPECT_EQ(made->mHeight, 0.0f);
    EXPECT_EQ(made->mWiiScale, 0.5f);
    EXPECT_EQ(made->mGlyphInfo.GetSize(), 0);
    EXPECT_EQ(made->mTexturePages.GetSize(), 0);
    d->Delete(made);

    auto* glyph = static_cast<Font::GlyphInfo*>(GetMetaClassDescription<Font::GlyphInfo>()->New());
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->mTexturePage, 0);
    EXPECT_EQ(glyph->mGlyph, TRect<float>());
    GetMetaClassDescription<Font::GlyphInfo>()->Delete(glyph);
}

TEST_F(FontResource, GetGlyphFallsBackToGlyphZeroForEmptyAndMissingGlyphs)
{
    Font font;
    EXPECT_EQ(font.GetGlyph(0), nullptr);  // no glyphs at all
    EXPECT_EQ(font.GetGlyph(65), nullptr);
    MakeThreeGlyphs(font);
    const Font::GlyphInfo* glyphs = font.mGlyphInfo.begin();
    struct Case {
        int mCode;
        int mGlyph;
    };
    const Case cases[] = {
        {0, 0},
        {1, 0},  // left equals right
        {2, 2},  // a negative width is a width
        {3, 0},  // past the last glyph
        {255, 0},
        {-1, 0},
        {100000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font.GetGlyph(c.mCode), glyphs + c.mGlyph) << c.mCode;
    // With glyph 0 itself without width there is nothing better to give.
    font.mGlyphInfo[0].mGlyph.right = 0.0f;
    EXPECT_EQ(font.GetGlyph(1), glyphs);
}

TEST_F(FontResource, StoredFontsLoadThroughTheCache)
{
    Font three, none;
    MakeThreeGlyphs(three);
    none.mName = "none";
    ASSERT_TRUE(WriteFont(three, "three.font"));
    ASSERT_TRUE(WriteFont(none, "none.font"));

    Handle<Font> handle(String("three.font"));
    const Font* loaded = handle.GetObject();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mName, "three");
    EXPECT_FALSE(loaded->mbFiltered);
    EXPECT_EQ(loaded->mHeight, 18.5f);
    EXPECT_EQ(loaded->mWiiScale, 0.75f);
    ASSERT_EQ(loaded->mGlyphInfo.GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded->mGlyphInfo[i].mTexturePage, three.mGlyphInfo[i].mTexturePage) << i;
        EXPECT_EQ(loaded->mGlyphInfo[i].mGlyph, three.mGlyphInfo[i].mGlyph) << i;
    }
    ASSERT_EQ(loaded->mTexturePages.GetSize(), 2);
    EXPECT_EQ(loaded->mTexturePages[0].mName, "page0");
    EXPECT_NE(loaded->mTexturePages[0].GetD3DTexture(), nullptr);
    EXPECT_EQ(loaded->mTexturePages[0].mWidth, 4u);
    EXPECT_EQ(loaded->mTexturePages[1].mName, "page1");
    EXPECT_EQ(loaded->mTexturePages[1].GetD3DTexture(), nullptr);
    EXPECT_EQ(loaded->GetGlyph(1), loaded->mGlyphInfo.begin());

    Handle<Font> empty(String("none.font"));
    ASSERT_NE(empty.GetObject(), nullptr);
    EXPECT_EQ(empty->mName, "none");
    EXPECT_EQ(empty->mTexturePages.GetSize(), 0);
    EXPECT_EQ(empty->GetGlyph(32), nullptr);
}

// A font that keeps its glyphs' whole ink (as the font writer makes them): after the glyphs by
// code, each glyph's ink on its page, placed against the glyph's rectangle as it lies against the
// pen, then the record that marks the table; stored and loaded as any font, and the ink records
// are never the glyph of a code. A font without that mark (every font of the older form) keeps
// no ink, whatever its records hold.
TEST_F(FontResource, AFontThatKeepsItsGlyphsInkFindsItAgainOnceLoaded)
{
    std::vector<FontGlyphImage> glyphs(3);
    // Glyph 0 and "A" (code 1) as the pen draws them: "A" reaches one texel left of its cell and
    // two above it; code 2 is a mark of no width whose ink lies left of the pen.
    const int32_t lefts[3] = {0, -1, -3}, tops[3] = {1, -2, 0};
    const uint32_t advances[3] = {3, 4, 0};
    for (int32_t code = 0; code < 3; ++code) {
        FontGlyphImage& glyph = glyphs[size_t(code)];
        glyph.mCode = code;
        glyph.mWidth = 3;
        glyph.mHeight = 2;
        glyph.mCoverage.assign(6, 255);
        glyph.mbPlaced = true;
        glyph.mLeft = lefts[code];
        glyph.mTop = tops[code];
        glyph.mAdvance = advances[code];
        glyph.mCellHeight = 5;
    }
    Font inked;
    std::string error;
    ASSERT_TRUE(BuildFont(inked, "inked", 32, 5.0f, 4, glyphs, true, error)) << error;
    ASSERT_TRUE(WriteFont(inked, "inked.font"));
    Handle<Font> handle(String("inked.font"));
    const Font* font = handle.GetObject();
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->mGlyphInfo.GetSize(), 9);
    EXPECT_EQ(font->GetCodeCount(), 4);
    EXPECT_EQ(font->mGlyphInfo[8].mTexturePage, Font::kInkTableMark);
    const Font::GlyphInfo* a = font->GetGlyph(1);
    ASSERT_EQ(a, font->mGlyphInfo.begin() + 1);
    const Font::GlyphInfo* ink = font->GetGlyphInk(a);
    ASSERT_EQ(ink, font->mGlyphInfo.begin() + 5);
    // In texels of the 32-texel page: the ink one left of the cell and two above it, 3 x 2.
    const auto texels = [](float f) { return f * 32.0f; };
    EXPECT_FLOAT_EQ(texels(ink->mGlyph.left - a->mGlyph.left), -1.0f);
    EXPECT_FLOAT_EQ(texels(ink->mGlyph.top - a->mGlyph.top), -2.0f);
    EXPECT_FLOAT_EQ(texels(ink->mGlyph.right - ink->mGlyph.left), 3.0f);
    EXPECT_FLOAT_EQ(texels(a->mGlyph.right - a->mGlyph.left), 4.0f);
    EXPECT_FLOAT_EQ(texels(a->mGlyph.bottom - a->mGlyph.top), 5.0f);
    // A blank texel round every glyph's ink, at the page's edges too.
    for (int32_t code = 0; code < 3; ++code)
        EXPECT_GE(texels(font->mGlyphInfo[4 + code].mGlyph.left), 1.0f) << code;
    // The mark has no width of its own, and is its own glyph for that; code 3 has no glyph.
    EXPECT_EQ(font->GetGlyphOfNoWidth(2), font->mGlyphInfo.begin() + 2);
    EXPECT_EQ(font->GetGlyphOfNoWidth(1), nullptr);
    EXPECT_EQ(font->GetGlyphOfNoWidth(3), nullptr);
    EXPECT_EQ(font->GetGlyph(2), font->mGlyphInfo.begin());
    // Codes past the glyphs are no ink: they take glyph 0.
    for (int code : {3, 4, 5, 7, 8, 9, 100})
        EXPECT_EQ(font->GetGlyph(code), font->mGlyphInfo.begin()) << code;

    Font three;
    MakeThreeGlyphs(three);
    EXPECT_EQ(three.GetCodeCount(), 3);
    EXPECT_EQ(three.GetGlyphInk(three.GetGlyph(2)), nullptr);
    EXPECT_EQ(three.GetGlyphOfNoWidth(1), nullptr);
    // A last record that looks like the mark but does not count the records is none.
    three.mGlyphInfo[2] = Glyph(Font::kInkTableMark, 0.0f, 0.0f, 5.0f, 5.0f);
    EXPECT_EQ(three.GetCodeCount(), 3);
    EXPECT_EQ(three.GetGlyphInk(three.GetGlyph(0)), nullptr);
}

// Ink no writer makes is not drawn: the glyph draws as its rectangle, and the font is named once per
// kind of fault however many glyphs have it; good ink beside it stays.
TEST_F(FontResource, NonsenseInkIsNamedAndDrawsAsTheGlyph)
{
    std::vector<FontGlyphImage> glyphs(40);
    for (int32_t code = 0; code < 40; ++code) {
        FontGlyphImage& glyph = glyphs[size_t(code)];
        glyph.mCode = code;
        glyph.mWidth = 3;
        glyph.mHeight = 2;
        glyph.mCoverage.assign(6, 255);
        glyph.mbPlaced = true;
        glyph.mLeft = -1;
        glyph.mTop = -2;
        glyph.mAdvance = 4;
        glyph.mCellHeight = 5;
    }
    Font inked;
    std::string error;
    ASSERT_TRUE(BuildFont(inked, "inked", 128, 5.0f, 40, glyphs, true, error)) << error;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* kind;
        TRect<float> ink;  // left, right, top, bottom
        const char* line;  // null: kept
    } cases[] = {
        {"not a number", TRect<float>(nan, 0.1f, 0.1f, 0.2f), "is not a number"},
        {"infinite", TRect<float>(0.1f, inf, 0.1f, 0.2f), "is not a number"},
        {"negative width", TRect<float>(0.2f, 0.1f, 0.1f, 0.2f), "has a negative size"},
        {"negative height", TRect<float>(0.1f, 0.2f, 0.3f, 0.2f), "has a negative size"},
        {"left of the page", TRect<float>(-0.5f, 0.1f, 0.1f, 0.2f), "lies past its page"},
        {"below the page", TRect<float>(0.1f, 0.2f, 0.9f, 1.5f), "lies past its page"},
        {"a huge offset", TRect<float>(1.0e9f, 1.0e9f + 1.0f, 0.1f, 0.2f), "lies past its page"},
        {"beside its glyph, as a mark's", TRect<float>(0.0f, 0.0f, -1.0f, -1.0f), nullptr},
        {"far from its glyph", TRect<float>(0.9f, 0.95f, 0.9f, 0.95f), "lies farther from its glyph"},
        {"of no area far away", TRect<float>(0.9f, 0.9f, 0.9f, 0.9f), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Font font(inked);
        const int32_t codes = font.GetCodeCount();
        ASSERT_EQ(codes, 40);
        // Every glyph but 0 has the fault: still one line.
        for (int32_t code = 1; code < codes; ++code) {
            TRect<float>& ink = font.mGlyphInfo[codes + code].mGlyph;
            ink = c.ink;
            // Three texels left of its cell, as a mark's ink lies beside the pen.
            if (c.ink.top == -1.0f) {
                const TRect<float>& cell = font.mGlyphInfo[code].mGlyph;
                ink = TRect<float>(std::max(0.0f, cell.left - 3.0f / 128.0f), std::max(0.0f, cell.left - 1.0f / 128.0f),
                                   cell.top, cell.bottom);
            }
        }
        const TRect<float> good = font.mGlyphInfo[codes].mGlyph;
        const std::string name = std::string("ink") + std::to_string(&c - cases) + ".font";
        ASSERT_TRUE(WriteFont(font, name));
        mConsole.Clear();
        Handle<Font> handle{String(name.c_str())};
        const Font* loaded = handle.GetObject();
        ASSERT_NE(loaded, nullptr);
        size_t named = 0;
        for (const ConsoleCapture::Line& line : mConsole.Lines()) {
            if (line.channel != "Render" || line.text.find(name) == std::string::npos)
                continue;
            ++named;
            EXPECT_NE(line.text.find(std::string("the ink of 39 glyphs ") + (c.line ? c.line : "")), std::string::npos)
                << line.text;
            EXPECT_NE(line.text.find("the first of code 1)"), std::string::npos) << line.text;
        }
        EXPECT_EQ(named, c.line != nullptr ? 1u : 0u);
        const TRect<float>& cell = loaded->mGlyphInfo[7].mGlyph;
        const TRect<float>& after = loaded->GetGlyphInk(loaded->GetGlyph(7))->mGlyph;
        if (c.line != nullptr) {
            EXPECT_EQ(after.left, cell.left);
            EXPECT_EQ(after.right, cell.right);
            EXPECT_EQ(after.top, cell.top);
            EXPECT_EQ(after.bottom, cell.bottom);
        }
        EXPECT_EQ(loaded->GetGlyphInk(loaded->GetGlyph(0))->mGlyph.left, good.left);
    }
}

TEST_F(FontResource, ACutFontFailsItsLoadAndIsNotKept)
{
    Font three;
    MakeThreeGlyphs(three);
    ASSERT_TRUE(WriteFont(three, "three.font"));
    const std::vector<uint8_t> whole = ReadHost("three.font");
    ASSERT_GT(whole.size(), 64u);
    // Inside the stream's header, the font's members, the glyphs, the page's image and its end.
    for (size_t length : {size_t(8), whole.size() / 4, whole.size() / 2, whole.size() - 40, whole.size() - 1}) {
        const std::string name = "cut" + std::to_string(length) + ".font";
        WriteHost(name, std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
        Handle<Font> handle{String(name.c_str())};
        EXPECT_EQ(handle.GetObject(), nullptr) << length;
        EXPECT_TRUE(handle.HasFailed()) << length;
        EXPECT_EQ(CacheLines("Failed to load: " + name), 1u) << length;
    }
}

TEST_F(FontResource, ACopyHasItsOwnPages)
{
    Font three;
    MakeThreeGlyphs(three);
    MetaClassDescription* d = GetMetaClassDescription<Font>();
    alignas(Font) unsigned char storage[sizeof(Font)];
    ASSERT_TRUE(d->CopyConstruct(storage, &three));
    auto* copy = reinterpret_cast<Font*>(storage);
    EXPECT_EQ(copy->mName, "three");
    EXPECT_EQ(copy->mHeight, 18.5f);
    EXPECT_FALSE(copy->mbFiltered);
    ASSERT_EQ(copy->mGlyphInfo.GetSize(), 3);
    EXPECT_EQ(copy->mGlyphInfo[2].mGlyph, three.mGlyphInfo[2].mGlyph);
    ASSERT_EQ(copy->mTexturePages.GetSize(), 2);
    EXPECT_EQ(copy->mTexturePages[0].mName, "page0");
    ASSERT_NE(copy->mTexturePages[0].GetD3DTexture(), nullptr);
    EXPECT_NE(copy->mTexturePages[0].GetD3DTexture(), three.mTexturePages[0].GetD3DTexture());
    EXPECT_EQ(copy->mTexturePages[0].mWidth, 4u);
    std::vector<uint8_t> original(64), copied(64);
    ASSERT_TRUE(three.mTexturePages[0].ReadPixels(0, original.data(), 4, 4));
    ASSERT_TRUE(copy->mTexturePages[0].ReadPixels(0, copied.data(), 4, 4));
    EXPECT_EQ(copied, original);
    EXPECT_EQ(copy->mTexturePages[1].GetD3DTexture(), nullptr);
    d->Destroy(copy);
}

TEST_F(FontResource, PagesKeepTheirTexturesWhileTheArrayGrowsAndShrinks)
{
    DCArray<ZarnTexture> pages;
    std::vector<gfx::Texture*> made;
    for (int i = 0; i < 12; ++i) {
        ZarnTexture* page = pages.AddDefaultElement();
        ASSERT_NE(page, nullptr);
        MakeCounting(*page, ("page" + std::to_string(i)).c_str());
        made.push_back(page->GetD3DTexture());
    }
    ASSERT_EQ(pages.GetSize(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(pages[i].GetD3DTexture(), made[size_t(i)]) << i;
        EXPECT_EQ(pages[i].mName, String(("page" + std::to_string(i)).c_str())) << i;
    }
    pages.RemoveElement(0);
    ASSERT_EQ(pages.GetSize(), 11);
    EXPECT_EQ(pages[0].GetD3DTexture(), made[1]);
    EXPECT_EQ(pages[10].GetD3DTexture(), made[11]);

    // Set and add with a value copy the texture: the copies share its device texture.
    ZarnTexture other;
    MakeCounting(other, "other");
    pages.SetElement(0, nullptr, &other, GetMetaClassDescription<ZarnTexture>());
    pages.AddElement(0, nullptr, &other, GetMetaClassDescription<ZarnTexture>());
    ASSERT_EQ(pages.GetSize(), 12);
    EXPECT_EQ(pages[0].GetD3DTexture(), other.GetD3DTexture());
    EXPECT_EQ(pages[1].GetD3DTexture(), other.GetD3DTexture());
    EXPECT_EQ(pages[1].mName, String("other"));
    EXPECT_EQ(pages[2].GetD3DTexture(), made[2]);

    ZarnTexture moved(std::move(pages[2]));
    EXPECT_EQ(moved.GetD3DTexture(), made[2]);
    EXPECT_EQ(pages[2].GetD3DTexture(), nullptr);
    EXPECT_TRUE(pages[2].mName.Empty());
    moved = std::move(pages[3]);
    EXPECT_EQ(moved.GetD3DTexture(), made[3]);
}

TEST_F(FontResource, AFontWhoseTextCannotShowIsNamedOnceWithTheReasonAsItLoads)
{
    struct Case {
        const char* mFile;
        int32_t mGlyphCount;
        int32_t mCode;  // the one glyph with a width, or -1
        int32_t mPage;
        int mPages;
        const char* mReason;  // null: no line
    };
    const Case cases[] = {
        {"latin.font", 128, 'A', 0, 1, nullptr},
        {"tilde.font", 128, '~', 0, 1, nullptr},
        {"cjk.font", 0x4E01, 0x4E00, 0, 1, "no glyph for any printable ASCII character"},
        {"spaceonly.font", 128, ' ', 0, 1, "no glyph for any printable ASCII character"},
        {"widthless.font", 128, -1, 0, 1, "no glyph for any printable ASCII character"},
        {"pageless.font", 128, 'A', 3, 1, "no glyph for any printable ASCII character"},
        {"short.font", 3, 2, 0, 1, "no glyph for any printable ASCII character"},
        {"nopage.font", 128, 'A', 0, 0, "no texture page"},
        {"empty.font", 0, -1, 0, 1, "no glyphs"},
    };
    for (const Case& c : cases) {
        Font font;
        font.mName = c.mFile;
        for (int32_t code = 0; code < c.mGlyphCount; ++code)
            font.mGlyphInfo.AppendElement(code == c.mCode ? Glyph(c.mPage, 0.0f, 0.25f) : Glyph(0, 0.5f, 0.5f));
        for (int i = 0; i < c.mPages; ++i)
            MakeCounting(*font.mTexturePages.AddDefaultElement(), "page");
        ASSERT_TRUE(WriteFont(font, c.mFile)) << c.mFile;
        mConsole.Clear();
        Handle<Font> handle{String(c.mFile)};
        ASSERT_NE(handle.GetObject(), nullptr) << c.mFile;
        Handle<Font> again{String(c.mFile)};
        ASSERT_NE(again.GetObject(), nullptr) << c.mFile;
        size_t named = 0;
        for (const ConsoleCapture::Line& line : mConsole.Lines()) {
            if (line.channel != "Render" || line.text.find(c.mFile) == std::string::npos)
                continue;
            ++named;
            if (c.mReason != nullptr) {
                EXPECT_NE(line.text.find(c.mReason), std::string::npos) << line.text;
            }
        }
        EXPECT_EQ(named, c.mReason != nullptr ? 1u : 0u) << c.mFile;
    }
}
