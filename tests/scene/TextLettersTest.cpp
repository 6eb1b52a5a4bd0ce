// What a text's characters take beyond their glyphs, laid out over a recording device: a soft
// hyphen is nothing unless its line breaks there, where it shows as a hyphen; the characters that
// only steer others take no room; a combining mark without a letter that holds it is drawn on the
// glyph before it.
#include "CameraFixture.h"

#include "render/effects/ZarnEffect.h"
#include "render/text/FontBuilder.h"
#include "render/text/RenderObject_Text.h"

#include <string>
#include <vector>

namespace scenetest {
namespace {

FontGlyphImage Block(int32_t code, uint32_t width)
{
    FontGlyphImage glyph;
    glyph.mCode = code;
    glyph.mWidth = width;
    glyph.mHeight = 4;
    glyph.mCoverage.assign(size_t(width) * 4, 255);
    return glyph;
}
// A glyph placed as a font file draws it: ink of width x height at left, top of its cell of
// advance x 6.
FontGlyphImage Placed(int32_t code, uint32_t advance, int32_t left, int32_t top, uint32_t width,
                             uint32_t height)
{
    FontGlyphImage glyph = Block(code, width);
    glyph.mHeight = height;
    glyph.mCoverage.assign(size_t(width) * height, 255);
    glyph.mbPlaced = true;
    glyph.mAdvance = advance;
    glyph.mLeft = left;
    glyph.mTop = top;
    glyph.mCellHeight = 6;
    return glyph;
}

class TextLetters : public CameraFixture {
protected:
    TextLetters()
    {
        UseClientArea(800, 450);
        RenderDevice::SetAloneForTest(false);
        RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
        mPrefs.Set("Window Size", Vector2(800, 450));
        EXPECT_TRUE(RenderDevice::CreateDevice(nullptr));
        RenderObject_Text::SetRenderEmptyChars(false);
        EXPECT_TRUE(RenderObject_Text::WriteModuleDefaults());
        mTextClass = MakeSet("text_class.prop", {AgentModules::GetModuleProps(AgentModules::eText)});
        mRoom = ActiveRoom();
        mRoom->PushCamera(MakeCamera(mRoom, "Cam", Vector3(0, 0, -10)));
    }
    ~TextLetters() override
    {
        RenderObject_Text::SetRenderEmptyChars(false);
        mAgent = nullptr;
        Scene::RemoveAll();
        RenderDevice::ReleaseDevice();
        ZarnEffect::DestroyAll();
        ZarnEffect::Shutdown();
    }

    void AddFont(const char* name, int32_t count, const std::vector<FontGlyphImage>& glyphs)
    {
        auto* font = static_cast<Font*>(GetMetaClassDescription<Font>()->New());
        std::string error;
        ASSERT_TRUE(BuildFont(*font, name, 64, 6.0f, count, glyphs, false, error)) << error;
        mCache->AddCachedObject<Font>(String(name), font);
    }
    RenderObject_Text* MakeText(const char* font, uint32_t horizontal = RenderObject_Text::kAlignLeft)
    {
        mAgent = mRoom->CreateAgent(String("Label"), mTextClass, Vector3(), Quaternion(), false);
        if (!mAgent)
            return nullptr;
        Set("Text Font", Handle<Font>(String(font)));
        Set("Text Max Lines To Display", int32_t(10));
        Set("Text Alignment Horizontal", TextAlignmentType{int32_t(horizontal)});
        Set("Text Alignment Vertical", TextAlignmentType{RenderObject_Text::kAlignTop});
        return RenderObject_Text::Find(mAgent.Get());
    }
    template <class V>
    void Set(const char* key, const V& value)
    {
        mAgent->GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }

    // Each quad of the last layout as its left, bottom, width and height, in text order.
    static std::vector<std::vector<float>> Quads(RenderObject_Text& text)
    {
        std::vector<std::vector<float>> quads;
        if (text.mGlyphQuadCount == 0 || !text.mGlyphPositions.Lock(0))
            return quads;
        const auto* p = reinterpret_cast<const float*>(text.mGlyphPositions.GetLockedData());
        for (int32_t q = 0; q < text.mGlyphQuadCount; ++q) {
            const float* v = p + 12 * q;  // top-left, bottom-left, bottom-right, top-right
            quads.push_back({v[3], v[4], v[6] - v[3], v[1] - v[4]});
        }
        text.mGlyphPositions.Unlock();
        return quads;
    }

    Handle<PropertySet> mTextClass;
    Scene* mRoom = nullptr;
    Ptr<Agent> mAgent;
};

// Glyph 0, the space, "-" and "a" 2, 2, 3 and 4 wide, and a glyph of its own under the soft
// hyphen (as a font may have) 5 wide, which is never drawn.
std::vector<FontGlyphImage> SoftGlyphs()
{
    return {Block(0, 2), Block(' ', 2), Block('-', 3),
            Block('a', 4), Block(0xAD, 5)};
}

TEST_F(TextLetters, ASoftHyphenIsNothingUnlessItsLineBreaksThereWhereItShowsAHyphen)
{
    AddFont("soft.font", 0xAE, SoftGlyphs());
    RenderObject_Text* text = MakeText("soft.font");
    ASSERT_NE(text, nullptr);
    struct Case {
        const char* mName;
        const char* mText;
        float mLimit;  // "Text Width", in hundreds of units; 0: none
        float mWidth;  // of the first line
        int32_t mLines;
        int32_t mQuads;
        float mHyphenX;  // the hyphen's quad, or -1
    };
    const Case cases[] = {
        {"UTF-8, no limit", "aa\xC2\xAD" "aa aa", 0.0f, 26.0f, 1, 6, -1.0f},
        {"a single-byte code page's soft hyphen", "aa\xAD" "aa aa", 0.0f, 26.0f, 1, 6, -1.0f},
        {"the line breaks at it", "aa\xC2\xAD" "aa aa", 0.12f, 11.0f, 3, 7, 8.0f},
        {"the word fits whole", "aa\xC2\xAD" "aa aa", 0.20f, 16.0f, 2, 6, -1.0f},
        {"a word of three parts", "aa\xC2\xAD" "aa\xC2\xAD" "aa", 0.13f, 11.0f, 3, 8, 8.0f},
    };
    for (const Case& c : cases) {
        Set("Text Width", c.mLimit);
        Set("Text String", String(c.mText));
        EXPECT_FLOAT_EQ(text->GetLineWidth(0), c.mWidth) << c.mName;
        EXPECT_EQ(text->CountLines(), c.mLines) << c.mName;
        text->Layout();
        EXPECT_EQ(text->mGlyphQuadCount, c.mQuads) << c.mName;
        const std::vector<std::vector<float>> quads = Quads(*text);
        ASSERT_EQ(int32_t(quads.size()), c.mQuads) << c.mName;
        if (c.mHyphenX >= 0.0f) {
            // After the two "a" of the first line, 3 wide.
            EXPECT_FLOAT_EQ(quads[2][0], c.mHyphenX) << c.mName;
            EXPECT_FLOAT_EQ(quads[2][2], 3.0f) << c.mName;
            EXPECT_FLOAT_EQ(quads[3][0], 0.0f) << c.mName << ": the next line starts at its start";
            EXPECT_LT(quads[3][1], quads[2][1]) << c.mName;
        } else {
            for (const std::vector<float>& quad : quads)
                EXPECT_FLOAT_EQ(quad[2], 4.0f) << c.mName << ": only the letters are drawn";
        }
    }
    // A line that ends in the hyphen is as wide as the hyphen makes it: right-justified, it starts
    // that far left of the anchor.
    Set("Text Alignment Horizontal", TextAlignmentType{RenderObject_Text::kAlignRight});
    Set("Text Width", 0.12f);
    Set("Text String", String("aa\xC2\xAD" "aa aa"));
    EXPECT_FLOAT_EQ(text->GetLineStartX(0), -11.0f);
    // Counted as room by nothing, with the render-empty-characters setting on as well.
    RenderObject_Text::SetRenderEmptyChars(true);
    Set("Text Width", 0.0f);
    Set("Text String", String("aa\xC2\xAD" "aa"));
    EXPECT_FLOAT_EQ(text->GetWidth(), 16.0f);
    text->Layout();
    EXPECT_EQ(text->mGlyphQuadCount, 4);
}

TEST_F(TextLetters, CharactersThatOnlySteerOthersTakeNoRoomAndDrawNothing)
{
    AddFont("soft.font", 0xAE, SoftGlyphs());
    RenderObject_Text* text = MakeText("soft.font");
    ASSERT_NE(text, nullptr);
    // A joiner, a zero-width space, a direction mark, a byte-order mark inside the text: none is
    // in the font, and none draws glyph 0. A no-break space is a character that does not break.
    const std::pair<const char*, float> cases[] = {
        {"a\xE2\x80\x8D" "a", 8.0f},  {"a\xE2\x80\x8B" "a", 8.0f}, {"a\xE2\x80\x8F" "a", 8.0f},
        {"a\xEF\xBB\xBF" "a", 8.0f},  {"\xEF\xBB\xBF" "aa", 8.0f}, {"a\xE2\x81\xA0" "a", 8.0f},
    };
    for (const auto& [string, width] : cases) {
        Set("Text String", String(string));
        EXPECT_FLOAT_EQ(text->GetWidth(), width) << string;
        text->Layout();
        EXPECT_EQ(text->mGlyphQuadCount, 2) << string;
    }
    Set("Text Width", 0.1f + 0.02f);
    Set("Text String", String("aa\xC2\xA0" "aa"));
    EXPECT_EQ(text->CountLines(), 2) << "a no-break space is no place to break; the word is cut where it overflows";
}

// A font that keeps its glyphs' ink: "x" 4 wide with its ink on the baseline up to the x-height,
// "l" 3 wide and tall, and a combining tilde of no width whose ink lies left of the pen above the
// x-height (as fonts place marks for the small letters).
std::vector<FontGlyphImage> MarkGlyphs()
{
    return {Placed(0, 4, 0, 2, 4, 3), Placed('x', 4, 0, 2, 4, 3),
            Placed('l', 3, 1, 0, 2, 5), Placed(0x303, 0, -5, 1, 4, 1)};
}

TEST_F(TextLetters, AMarkWithoutALetterThatHoldsItIsDrawnOnTheGlyphBeforeIt)
{
    AddFont("marks.font", 0x304, MarkGlyphs());
    RenderObject_Text* text = MakeText("marks.font");
    ASSERT_NE(text, nullptr);
    struct Case {
        const char* mText;
        float mBaseLeft, mBaseBottom;  // the base's ink
        float mMarkLeft, mMarkBottom;  // centred over it, raised above a tall letter
    };
    // Positions from the pen and the line's bottom; every quad reaches half a texel past its ink.
    const Case cases[] = {
        {"x\xCC\x83", 0.0f, 1.0f, 0.0f, 4.0f},
        {"l\xCC\x83", 1.0f, 1.0f, 0.0f, 6.0f},
    };
    for (const Case& c : cases) {
        Set("Text String", String(c.mText));
        EXPECT_FLOAT_EQ(text->GetWidth(), c.mText[0] == 'x' ? 4.0f : 3.0f) << c.mText << ": the mark takes no room";
        text->Layout();
        const std::vector<std::vector<float>> quads = Quads(*text);
        ASSERT_EQ(quads.size(), 2u) << c.mText;
        const float penX = quads[0][0] + 0.5f - c.mBaseLeft, lineY = quads[0][1] + 0.5f - c.mBaseBottom;
        EXPECT_FLOAT_EQ(quads[1][0] + 0.5f - penX, c.mMarkLeft) << c.mText;
        EXPECT_FLOAT_EQ(quads[1][1] + 0.5f - lineY, c.mMarkBottom) << c.mText;
        EXPECT_FLOAT_EQ(quads[1][2], 5.0f) << c.mText;
    }
    // A second mark goes above the first.
    Set("Text String", String("x\xCC\x83\xCC\x83"));
    text->Layout();
    const std::vector<std::vector<float>> stacked = Quads(*text);
    ASSERT_EQ(stacked.size(), 3u);
    EXPECT_FLOAT_EQ(stacked[2][1] - stacked[1][1], 1.0f);
    EXPECT_FLOAT_EQ(stacked[2][0], stacked[1][0]);
    // With no glyph before it, a mark lies where its font puts it against the pen.
    Set("Text String", String("\xCC\x83x"));
    text->Layout();
    const std::vector<std::vector<float>> quads = Quads(*text);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0][0] + 0.5f - (quads[1][0] + 0.5f), -5.0f);
}

} // namespace
} // namespace scenetest
