// The text render object on an agent of an active scene with a camera, over a recording device:
// its keys, measuring, pages, progress and page turns, line counting, layout and drawing, and the
// text script functions. The font is made in code: eight glyphs (codes 0-7) on one 16x16 page,
// all 4 texels high, glyph 3 without width; texts write glyphs 1-7 as the letters a-g, and every
// other byte (spaces, line breaks, bytes past the table) measures as glyph 0.
#include "CameraFixture.h"

#include "animation/PlaybackController.h"
#include "dialog/DialogResource.h"
#include "render/effects/ZarnEffect.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"
#include "render/text/FontBuilder.h"
#include "render/lists/RenderList.h"
#include "render/text/RenderObject_Text.h"
#include "resources/HandleMeta.h"
#include "scene/Selectable.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace scenetest {
namespace {

// Glyph widths in texels by code.
constexpr uint32_t kGlyphWidths[8] = {2, 3, 4, 0, 1, 5, 6, 7};
constexpr float kLineHeight = 5.0f;

// a-g become glyphs 1-7; everything else stays as it is.
std::string T(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'g')
            c = char(c - 'a' + 1);
    return out;
}

class TextObjects : public CameraFixture {
protected:
    TextObjects()
    {
        UseClientArea(800, 450);
        // The device with its programs and static resources.
        RenderDevice::SetAloneForTest(false);
        auto driver = std::make_unique<gfx::RecordingDriver>();
        mpDriver = driver.get();
        RenderDevice::SetDriver(std::move(driver));
        mPrefs.Set("Window Size", Vector2(800, 450));
        EXPECT_TRUE(RenderDevice::CreateDevice(nullptr));

        RenderObject_Text::SetRenderEmptyChars(false);
        EXPECT_TRUE(RenderObject_Text::WriteModuleDefaults());
        mTextClass = MakeSet("text_class.prop", {AgentModules::GetModuleProps(AgentModules::eText)});

        auto* font = static_cast<Font*>(GetMetaClassDescription<Font>()->New());
        std::vector<FontGlyphImage> glyphs;
        for (int32_t code = 0; code < 8; ++code) {
            FontGlyphImage glyph;
            glyph.mCode = code;
            glyph.mWidth = kGlyphWidths[code];
            glyph.mHeight = 4;
            glyph.mCoverage.assign(size_t(glyph.mWidth) * 4, 255);
            glyphs.push_back(glyph);
        }
        std::string error;
        EXPECT_TRUE(BuildFont(*font, "test.font", 16, kLineHeight, 8, glyphs, false, error)) << error;
        mCache->AddCachedObject<Font>(String("test.font"), font);

        mRoom = ActiveRoom();
        mCamera = MakeCamera(mRoom, "Cam", Vector3(0, 0, -10));
        mRoom->PushCamera(mCamera);
    }
    ~TextObjects() override
    {
        RenderObject_Text::SetRenderEmptyChars(false);
        mRoom = nullptr;
        Scene::RemoveAll();
        RenderDevice::ReleaseDevice();
        ZarnEffect::DestroyAll();
        ZarnEffect::Shutdown();
    }

    // A text agent with the test font and these keys set on its runtime set.
    RenderObject_Text* MakeText(const std::string& text, int32_t maxLines = 0, uint32_t horizontal = 1)
    {
        mAgent = mRoom->CreateAgent(String("Label"), mTextClass, Vector3(), Quaternion(), false);
        if (!mAgent)
            return nullptr;
        Set("Text Font", Handle<Font>(String("test.font")));
        Set("Text String", String(T(text).c_str()));
        Set("Text Max Lines To Display", maxLines);
        Set("Text Alignment Horizontal", TextAlignmentType{int32_t(horizontal)});
        return RenderObject_Text::Find(mAgent.Get());
    }
    template <class V>
    void Set(const char* key, const V& value)
    {
        mAgent->GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }

    std::vector<uint32_t> DrawnPrimitives() const
    {
        std::vector<uint32_t> counts;
        for (const std::string& call : mpDriver->GetCalls())
            if (call.rfind("DrawIndexedPrimitive(", 0) == 0)
                counts.push_back(uint32_t(std::stoul(call.substr(call.rfind(',') + 1))));
        return counts;
    }
    bool Said(const std::string& text) const
    {
        for (const ConsoleCapture::Line& line : mCapture.Lines())
            if (line.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    gfx::RecordingDriver* mpDriver = nullptr;
    Handle<PropertySet> mTextClass;
    Scene* mRoom = nullptr;
    Camera* mCamera = nullptr;
    Ptr<Agent> mAgent;
};

TEST_F(TextObjects, TheModuleAttachesOnceWithItsDefaultsAndTheKeysReachTheObject)
{
    RenderObject_Text* text = MakeText("ab");
    ASSERT_NE(text, nullptr);
    // A second set-up finds the object there and makes none.
    AgentModules::AttachModules(*mAgent);
    int owned = 0;
    const ObjOwner::ObjDataList& entries = mAgent->mpNode->GetObjDataList();
    for (const ObjOwner::ObjData* entry = entries.GetHead(); entry != nullptr; entry = ObjOwner::ObjDataList::Next(entry))
        owned += entry->mpClassDescription == GetMetaClassDescription<RenderObject_Text>() ? 1 : 0;
    EXPECT_EQ(owned, 1);
    // The module file's values, not the constructor's.
    EXPECT_EQ(text->mPlaybackSpeed, 5.0f);
    EXPECT_EQ(text->mExtrudeX, 2.0f);
    EXPECT_EQ(text->mReferenceScreenSize.y, 600.0f);
    EXPECT_EQ(text->mFlags & RenderObject_Text::kShadow, RenderObject_Text::kShadow);
    EXPECT_FLOAT_EQ(text->mBackgroundColor.g, 114.0f / 255.0f);

    struct Case {
        const char* key;
        float value;
        float (*read)(const RenderObject_Text&);
        float expected;
        uint32_t flag;
        bool flagOn;
    };
    const Case cases[] = {
        {"Text Width", 0.1f, [](const RenderObject_Text& t) { return t.mWidthLimit; }, 10.0f, RenderObject_Text::kWidthLimit, false},
        {"Text Width", 0.11f, [](const RenderObject_Text& t) { return t.mWidthLimit; }, 11.0f, RenderObject_Text::kWidthLimit, true},
        {"Text Shadow Height", 0.09f, [](const RenderObject_Text& t) { return t.mShadowHeight; }, 0.09f, RenderObject_Text::kShadow, false},
        {"Text Shadow Height", 0.1f, [](const RenderObject_Text& t) { return t.mShadowHeight; }, 0.1f, RenderObject_Text::kShadow, true},
        {"Text Extrude X", -3.0f, [](const RenderObject_Text& t) { return t.mExtrudeX; }, 0.0f, 0, false},
        {"Text Extrude Y", -1.0f, [](const RenderObject_Text& t) { return t.mExtrudeY; }, 0.0f, 0, false},
        {"Text Min Width", 0.5f, [](const RenderObject_Text& t) { return t.mMinWidth; }, 50.0f, 0, false},
        {"Text Min Height", 0.25f, [](const RenderObject_Text& t) { return t.mMinHeight; }, 25.0f, 0, false},
    };
    for (const Case& c : cases) {
        Set(c.key, c.value);
        EXPECT_FLOAT_EQ(c.read(*text), c.expected) << c.key << " " << c.value;
        if (c.flag != 0) {
            EXPECT_EQ((text->mFlags & c.flag) != 0, c.flagOn) << c.key << " " << c.value;
        }
    }
    Set("Text Alignment Vertical", TextAlignmentType{RenderObject_Text::kAlignBottom});
    Set("Text Alignment Horizontal", TextAlignmentType{RenderObject_Text::kAlignRight});
    EXPECT_EQ(text->mFlags & 0x3F, RenderObject_Text::kAlignBottom | RenderObject_Text::kAlignRight);
    Set("Text Render Layer", int32_t(4));
    EXPECT_EQ(text->mRenderLayer, 4);

    // The object lets go of its callbacks when it goes.
    mAgent->mpNode->DeleteAllObjData();
    Set("Text String", String("after"));
    EXPECT_EQ(RenderObject_Text::Find(mAgent.Get()), nullptr);
}

TEST_F(TextObjects, MeasuringUsesGlyphZeroForCodesWithoutAGlyphOfTheirOwn)
{
    RenderObject_Text* text = MakeText("");
    ASSERT_NE(text, nullptr);
    const std::pair<std::string, float> widths[] = {
        {T("ab"), 7.0f},
        {T("c"), 2.0f},               // no width of its own: glyph 0
        {std::string("\xC8"), 2.0f},  // a byte above 127, past the table
        {std::string("\x07"), 7.0f},  // the last code of the table
        {std::string("\x08"), 2.0f},  // the first past it
        {std::string("z"), 2.0f},     // past the table
        {T("a\tb"), 11.0f},           // a tab counts twice its glyph
        {T("ab\nabc"), 7.0f},         // the first line only
        {T(" a"), 5.0f},
    };
    for (const auto& [string, width] : widths)
        EXPECT_FLOAT_EQ(text->MeasureWidth(String(string.c_str())), width) << string;
    // Kerning multiplies every advance.
    Set("Text Kerning", 2.0f);
    EXPECT_FLOAT_EQ(text->MeasureWidth(String(T("ab").c_str())), 14.0f);

    // (lines - 2) x the line height, over the whole text.
    const std::pair<std::string, float> heights[] = {
        {T("a"), -kLineHeight}, {T("a\nb"), 0.0f}, {T("a\nb\nc"), kLineHeight}, {"", -kLineHeight}};
    for (const auto& [string, height] : heights)
        EXPECT_FLOAT_EQ(text->MeasureHeight(String(string.c_str())), height) << string;
    EXPECT_FLOAT_EQ(text->GetLineHeight(), kLineHeight);
    Set("Text Leading", 1.5f);
    EXPECT_FLOAT_EQ(text->GetLineHeight(), 1.5f * kLineHeight);
}

TEST_F(TextObjects, WithoutALoadedFontEveryGlyphIsNothingWide)
{
    RenderObject_Text* text = MakeText("ab\nab");
    ASSERT_NE(text, nullptr);
    Set("Text Font", Handle<Font>(String("missing.font")));
    EXPECT_EQ(text->GetWidth(), 0.0f);
    EXPECT_EQ(text->GetHeight(), 0.0f);
    EXPECT_EQ(text->GetNumPages(), 1);
    EXPECT_EQ(text->CountLines(), 2);
    text->Prepare();
    mCapture.Clear();
    text->Render(1);
    text->Render(1);
    text->Draw(1);
    EXPECT_TRUE(DrawnPrimitives().empty());
    EXPECT_EQ(mCapture.Count("is not drawn: its font \"missing.font\" cannot be loaded"), 1u)
        << "said once, not every frame";
}

TEST_F(TextObjects, PagesHoldTheMaximumLinesAndWrapsEndLines)
{
    RenderObject_Text* text = MakeText("");
    ASSERT_NE(text, nullptr);
    struct Case {
        std::string text;
        int32_t maxLines;
        float width;
        std::vector<int32_t> starts;
        int32_t lines;
    };
    const Case cases[] = {
        {T("a\nb\nc\nd\ne"), 2, 0.0f, {0, 4, 8, 9}, 5},
        {T("a\nb\nc\nd\ne"), 0, 0.0f, {0, 9}, 5},
        {"", 2, 0.0f, {0, 0}, 1},
        // 12 texels wide: each "aa" takes its own line.
        {T("aa aa aa"), 2, 0.12f, {0, 6, 8}, 2},
        {T("aa aa aa"), 0, 0.12f, {0, 8}, 3},
        // A line break right where a line wraps ends it once in the pages; counted twice.
        {T("aaaaa\na"), 1, 0.12f, {0, 6, 7}, 1},
        {T("aaaaa\na"), 0, 0.12f, {0, 7}, 3},
        // Spaces after a wrap belong to no line.
        {T("aa   aa"), 1, 0.12f, {0, 5, 7}, 1},
    };
    for (const Case& c : cases) {
        Set("Text String", String(c.text.c_str()));
        Set("Text Max Lines To Display", c.maxLines);
        Set("Text Width", c.width);
        EXPECT_EQ(text->GetNumPages(), int32_t(c.starts.size()) - 1) << c.text << " / " << c.maxLines;
        std::vector<int32_t> starts;
        for (int32_t i = 0; i < text->mPageStarts.GetSize(); ++i)
            starts.push_back(text->mPageStarts[i]);
        EXPECT_EQ(starts, c.starts) << c.text << " / " << c.maxLines;
        EXPECT_EQ(text->CountLines(), c.lines) << c.text << " / " << c.maxLines;
    }
}

// A long run of blanks between two letters, with and without room for it: measured from every
// position of the run as a short one is (a glyph-0 blank is 2 texels, "a" 3).
TEST_F(TextObjects, ALongRunOfBlanksMeasuresAsAShortOne)
{
    RenderObject_Text* text = MakeText("");
    ASSERT_NE(text, nullptr);
    const std::string run = T("a") + std::string(20000, ' ') + T("a");
    struct Case {
        float width;
        int32_t lines;
        float lineWidth;
    } cases[] = {
        // 12 texels: the run wraps at its first blank and belongs to no line.
        {0.12f, 2, 3.0f},
        // Room for it all: one line, 3 + 40000 + 3 texels.
        {1000.0f, 1, 40006.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Set("Text String", String(run.c_str()));
        Set("Text Max Lines To Display", 0);
        Set("Text Width", c.width);
        EXPECT_EQ(text->CountLines(), c.lines);
        EXPECT_FLOAT_EQ(text->GetWidth(), c.lineWidth);
        EXPECT_FLOAT_EQ(text->GetWordWidth(1), 40003.0f);
        EXPECT_FLOAT_EQ(text->GetWordWidth(20000), 5.0f);
        text->Layout();
        EXPECT_EQ(text->mGlyphQuadCount, 2);
    }
}

TEST_F(TextObjects, TheProgressPicksThePageAndAPageTurnMovesTheTopController)
{
    RenderObject_Text* text = MakeText("a\nb\nc\nd\ne", 2);
    ASSERT_NE(text, nullptr);
    // No controller, percent 1: the last page.
    EXPECT_EQ(text->GetCurrentPage(), 2);
    const std::pair<float, int32_t> percents[] = {{0.5f, 1}, {0.0f, 0}, {0.44f, 0}, {0.45f, 1}, {-3.0f, 0}};
    for (const auto& [percent, page] : percents) {
        Set("Text Percent To Display", percent);
        EXPECT_EQ(text->GetCurrentPage(), page) << percent;
    }
    Set("Text Percent To Display", 1.0f);
    EXPECT_FALSE(text->AdvancePage());

    Ptr<PlaybackController> parent = new PlaybackController();
    Ptr<PlaybackController> line = new PlaybackController();
    line->SetParent(parent);
    parent->SetLength(20.0f);
    line->SetLength(10.75f);
    const int32_t held = line->mRefCount;
    text->SetPlaybackController(line.Get());
    EXPECT_EQ(line->mRefCount, held + 1);
    // Fully shown 0.75 s before the end.
    const std::pair<float, int32_t> times[] = {{0.0f, 0}, {4.0f, 0}, {5.0f, 1}, {10.0f, 2}, {10.75f, 2}};
    for (const auto& [time, page] : times) {
        line->mTime = time;
        EXPECT_EQ(text->GetCurrentPage(), page) << time;
    }
    line->mTime = 1.0f;
    text->SetCurPage(text->GetCurrentPage());
    EXPECT_TRUE(text->AdvancePage());
    // The end of page 0 is 4 of 9 characters into the line's 10.75 s, that much later than now.
    EXPECT_NEAR(parent->mTime, 10.75f * 4.0f / 9.0f - 1.0f, 1e-4f);
    EXPECT_TRUE(parent->HasAny(RenderObject_Text::kPageTurnFlag));
    // Never past the top controller's end.
    parent->SetTime(19.0f);
    line->mTime = 0.0f;
    text->AdvancePage();
    EXPECT_EQ(parent->mTime, 20.0f);

    text->SetPlaybackController(nullptr);
    EXPECT_EQ(line->mRefCount, held);
    // An empty text counts as fully shown.
    Set("Text String", String());
    text->BuildPages();
    EXPECT_EQ(text->GetCurrentPage(), 0);
    EXPECT_EQ(text->GetPlaybackProgress(), 1.0f);
}

TEST_F(TextObjects, SetCurPageTakesOnlyPagesThatExist)
{
    RenderObject_Text* text = MakeText("a\nb\nc\nd\ne", 2);
    ASSERT_NE(text, nullptr);
    const std::pair<int32_t, int32_t> asks[] = {{1, 1}, {3, 1}, {-1, 1}, {2, 2}, {0, 0}};
    for (const auto& [ask, page] : asks) {
        text->SetCurPage(ask);
        EXPECT_EQ(text->GetCurPage(), page) << ask;
    }
}

TEST_F(TextObjects, LayoutMakesAQuadPerVisibleCharacterOfThePage)
{
    RenderObject_Text* text = MakeText("ab cz\xC8", 0, RenderObject_Text::kAlignLeft);
    ASSERT_NE(text, nullptr);
    text->Layout();
    // The space has no quad; the zero-width glyph, the code past the table and the byte above
    // 127 draw glyph 0.
    EXPECT_EQ(text->mGlyphQuadCount, 5);
    EXPECT_EQ(text->mGlyphVertexCount, 24);
    ASSERT_TRUE(text->mGlyphPositions.Lock(0));
    const auto* p = reinterpret_cast<const float*>(text->mGlyphPositions.GetLockedData());
    // Top-left, bottom-left, bottom-right, top-right; one line hangs from y = -5 x 0.5 = -2.5.
    EXPECT_EQ(std::vector<float>(p, p + 12), (std::vector<float>{0, 1.5f, 1, 0, -2.5f, 1, 3, -2.5f, 1, 3, 1.5f, 1}));
    EXPECT_FLOAT_EQ(p[12 * 2], 9.0f);  // "c" after "ab" and the space
    text->mGlyphPositions.Unlock();
    ASSERT_TRUE(text->mGlyphIndices.Lock());
    const int32_t expected[] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(text->mGlyphIndices.GetIndex(i), expected[i]) << i;
    // The page's unused tail is zero.
    EXPECT_EQ(text->mGlyphIndices.GetIndex(35), 0);
    text->mGlyphIndices.Unlock();

    // Without the setting a glyph of no width takes no room; with it, it does (measured 0 wide).
    std::vector<FontGlyphImage> none(1);
    none[0].mCode = 0;
    auto* empty = static_cast<Font*>(GetMetaClassDescription<Font>()->New());
    std::string error;
    ASSERT_TRUE(BuildFont(*empty, "empty.font", 16, 5.0f, 8, none, false, error)) << error;
    mCache->AddCachedObject<Font>(String("empty.font"), empty);
    Set("Text Font", Handle<Font>(String("empty.font")));
    text->Layout();
    EXPECT_EQ(text->mGlyphQuadCount, 0);
    RenderObject_Text::SetRenderEmptyChars(true);
    text->Layout();
    EXPECT_EQ(text->mGlyphQuadCount, 5);
}

// A text is UTF-8: a character beyond ASCII takes the glyph under its code, once, and its later
// bytes take no room and no quad ("trouv\xC3\xA9" is six glyphs, not seven). With a font that has
// no such glyph it draws glyph 0 once. Bytes that make no UTF-8 character stand for themselves.
TEST_F(TextObjects, ATextIsUtf8AndEachCharacterTakesTheGlyphOfItsCode)
{
    auto* font = static_cast<Font*>(GetMetaClassDescription<Font>()->New());
    std::vector<FontGlyphImage> glyphs;
    for (const auto& [code, width] : {std::pair{0, 2u}, {1, 3u}, {2, 4u}, {0xE9, 9u}, {0x2019, 6u}}) {
        FontGlyphImage glyph;
        glyph.mCode = code;
        glyph.mWidth = width;
        glyph.mHeight = 4;
        glyph.mCoverage.assign(size_t(width) * 4, 255);
        glyphs.push_back(glyph);
    }
    std::string error;
    ASSERT_TRUE(BuildFont(*font, "latin.font", 64, kLineHeight, 0x2020, glyphs, false, error)) << error;
    mCache->AddCachedObject<Font>(String("latin.font"), font);
    RenderObject_Text* text = MakeText("", 0, RenderObject_Text::kAlignLeft);
    ASSERT_NE(text, nullptr);
    struct Case {
        const char* text;
        float latin;  // wide in latin.font
        int quads;
        float ascii;  // in the test font, whose table ends at 7
    };
    const Case cases[] = {
        {"\x01\xC3\xA9\x02", 16.0f, 3, 9.0f},        // a, e acute, b
        {"\xE2\x80\x99", 6.0f, 1, 2.0f},              // a right single quote: three bytes
        {"\xC3\xA9\xC3\xA9", 18.0f, 2, 4.0f},
        {"\xC8", 2.0f, 1, 2.0f},                       // a lone byte above 127 stands for itself
        {"\xC3\x01", 5.0f, 2, 5.0f},                   // a lead byte without its second byte
        {"\xE9\x01", 12.0f, 2, 5.0f},                  // a single-byte code page's e acute
        {"\xC0\xA9", 4.0f, 2, 4.0f},                   // an overlong form is no character
        {"\xED\xA0\x80", 6.0f, 3, 6.0f},              // nor is a surrogate
    };
    for (const Case& c : cases) {
        Set("Text Font", Handle<Font>(String("latin.font")));
        Set("Text String", String(c.text));
        EXPECT_FLOAT_EQ(text->MeasureWidth(String(c.text)), c.latin) << c.text;
        text->Layout();
        EXPECT_EQ(text->mGlyphQuadCount, c.quads) << c.text;
        Set("Text Font", Handle<Font>(String("test.font")));
        EXPECT_FLOAT_EQ(text->MeasureWidth(String(c.text)), c.ascii) << c.text;
    }
}

TEST_F(TextObjects, APageTooLongFor16BitIndicesSaysSoAndUses32BitIndices)
{
    RenderObject_Text* text = MakeText(std::string(10923, 'a'));
    ASSERT_NE(text, nullptr);
    text->Layout();
    EXPECT_TRUE(Said("Text is too long..."));
    EXPECT_EQ(text->mGlyphIndices.mFormat, ZarnIndexBuffer::kFormatIndex32);
    ASSERT_TRUE(text->mGlyphIndices.Lock());
    EXPECT_EQ(text->mGlyphIndices.GetIndex(6 * 10922), 4 * 10922);
    text->mGlyphIndices.Unlock();

    Set("Text String", String(std::string(10922, 'a').c_str()));
    mCapture.Clear();
    text->Layout();
    EXPECT_FALSE(Said("Text is too long..."));
    EXPECT_EQ(text->mGlyphIndices.mFormat, ZarnIndexBuffer::kFormatIndex16);
}

TEST_F(TextObjects, TheBackgroundFramesTheTextAndIsSymmetricForCentredText)
{
    RenderObject_Text* text = MakeText("ab", 0, RenderObject_Text::kAlignCentered);
    ASSERT_NE(text, nullptr);
    Set("Text Background", true);
    Set("Text Min Width", 0.5f);
    Set("Text Extrude X", 3.0f);
    Set("Text Extrude Y", 1.0f);
    text->Layout();
    EXPECT_FLOAT_EQ(text->mBoundsMinX, -25.0f);
    EXPECT_FLOAT_EQ(text->mBoundsMaxX, 25.0f);
    ASSERT_EQ(text->mBackgroundPositions.mNumVerts, 12);
    ASSERT_TRUE(text->mBackgroundPositions.Lock(0));
    const auto* p = reinterpret_cast<const float*>(text->mBackgroundPositions.GetLockedData());
    EXPECT_FLOAT_EQ(p[0], -28.0f);       // 0: minX - ex
    EXPECT_FLOAT_EQ(p[10 * 3], 28.0f);   // 10: maxX + ex
    EXPECT_FLOAT_EQ(p[2 * 3 + 1] - p[3 * 3 + 1], 1.0f);  // 2 sits ey above 3
    text->mBackgroundPositions.Unlock();
    ASSERT_EQ(text->mBackgroundIndices.mNumIndicies, 42);
    ASSERT_TRUE(text->mBackgroundIndices.Lock());
    EXPECT_EQ(text->mBackgroundIndices.GetIndex(41), 9);
    text->mBackgroundIndices.Unlock();
}

// In a font that keeps its glyphs' whole ink, the background covers the ink past each glyph's room
// as well as the rooms: an overhang on either side, an accent above the line, a tail below it and a
// mark of no width; a glyph whose ink is its room changes nothing.
TEST_F(TextObjects, TheBackgroundCoversTheInkPastTheGlyphs)
{
    struct Ink {
        int32_t left, top;
        uint32_t width, height, advance;
    };
    // Codes 1-7 ("a"-"g"); cells 5 texels high.
    const Ink inks[8] = {
        {0, 0, 2, 5, 2},   // glyph 0: its room
        {0, 0, 6, 5, 4},   // a: an italic's overhang right
        {-2, 0, 4, 5, 3},  // b: a bearing left of the pen
        {0, -3, 3, 8, 3},  // c: an accent above the line
        {0, 1, 3, 7, 3},   // d: a tail below it
        {-3, -3, 2, 2, 0}, // e: a mark of no width, above the line
        {0, 0, 3, 5, 3},   // f: its room
        {0, 0, 3, 5, 3},   // g: its room
    };
    // The inked font, and one of the same rooms whose ink is each room (the mark none).
    for (const bool inked : {true, false}) {
        std::vector<FontGlyphImage> glyphs;
        for (int32_t code = 0; code < 8; ++code) {
            const Ink ink = inked ? inks[code] : Ink{0, 0, inks[code].advance, inks[code].advance != 0 ? 5u : 0u,
                                                     inks[code].advance};
            FontGlyphImage glyph;
            glyph.mCode = code;
            glyph.mWidth = ink.width;
            glyph.mHeight = ink.height;
            glyph.mCoverage.assign(size_t(glyph.mWidth) * glyph.mHeight, 255);
            glyph.mbPlaced = true;
            glyph.mLeft = ink.left;
            glyph.mTop = ink.top;
            glyph.mAdvance = ink.advance;
            glyph.mCellHeight = 5;
            glyphs.push_back(glyph);
        }
        auto* font = static_cast<Font*>(GetMetaClassDescription<Font>()->New());
        std::string error;
        ASSERT_TRUE(BuildFont(*font, inked ? "inked.font" : "rooms.font", 64, kLineHeight, 8, glyphs, false, error))
            << error;
        mCache->AddCachedObject<Font>(String(inked ? "inked.font" : "rooms.font"), font);
    }
    RenderObject_Text* text = MakeText("", 0, RenderObject_Text::kAlignLeft);
    ASSERT_NE(text, nullptr);
    Set("Text Background", true);
    const struct {
        const char* text;
        bool past;  // ink reaches past the rooms
    } cases[] = {{"fg", false}, {"fa", true}, {"bf", true}, {"fc", true}, {"fd", true}, {"fe", true},
                 {"f\nd", true}, {"ab\ncd", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Set("Text String", String(T(c.text).c_str()));
        Set("Text Font", Handle<Font>(String("rooms.font")));
        text->Layout();
        const float rooms[4] = {text->mBoundsMinX, text->mBoundsMaxX, text->mBoundsMinY, text->mBoundsMaxY};
        Set("Text Font", Handle<Font>(String("inked.font")));
        text->Layout();
        const float box[4] = {text->mBoundsMinX, text->mBoundsMaxX, text->mBoundsMinY, text->mBoundsMaxY};
        // Each quad is its ink with half a texel of blank round it.
        float ink[4] = {rooms[0], rooms[1], rooms[2], rooms[3]};
        ASSERT_TRUE(text->mGlyphPositions.Lock(0));
        const auto* p = reinterpret_cast<const float*>(text->mGlyphPositions.GetLockedData());
        for (int32_t q = 0; q < text->mGlyphQuadCount; ++q) {
            const float* v = p + 12 * q;  // top-left, bottom-left, bottom-right, top-right
            ink[0] = std::min(ink[0], v[3] + 0.5f);
            ink[1] = std::max(ink[1], v[6] - 0.5f);
            ink[2] = std::min(ink[2], v[4] + 0.5f);
            ink[3] = std::max(ink[3], v[1] - 0.5f);
        }
        text->mGlyphPositions.Unlock();
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(box[k], ink[k]) << k;
        EXPECT_EQ(!std::equal(box, box + 4, rooms), c.past);
    }
}

TEST_F(TextObjects, DrawingQueuesInPassOneAndRevealsThePageWithThePlayback)
{
    RenderObject_Text* text = MakeText("abcd\nefg", 0);
    ASSERT_NE(text, nullptr);
    text->Prepare();
    for (int32_t pass : {0, 2, 6})
        text->Render(pass);
    EXPECT_TRUE(DrawnPrimitives().empty());

    struct Case {
        float percent;
        float speed;
        bool shadow;
        std::vector<uint32_t> draws;
    };
    // Seven glyph quads over eight characters.
    const Case cases[] = {
        {1.0f, 5.0f, true, {14, 14}},  // shadow, then text
        {1.0f, 5.0f, false, {14}},
        {1.0f, 0.0f, false, {}},       // the constructor's speed: nothing shows
        {0.25f, 1.0f, false, {4}},     // two of eight characters
        {0.25f, 2.0f, false, {8}},
    };
    for (const Case& c : cases) {
        Set("Text Percent To Display", c.percent);
        Set("Text Playback Speed", c.speed);
        Set("Text Shadow Height", c.shadow ? 2.0f : 0.0f);
        mpDriver->ClearCalls();
        text->Prepare();
        text->Render(1);
        RenderList::Flush(1);
        EXPECT_EQ(DrawnPrimitives(), c.draws) << c.percent << " " << c.speed;
    }

    // Without a camera or a game window nothing is queued or drawn.
    UseNoWindow();
    mpDriver->ClearCalls();
    text->Render(1);
    EXPECT_TRUE(DrawnPrimitives().empty());
}

TEST_F(TextObjects, TheAnchorFollowsTheSelectionBoxAndConfineKeepsItOnScreen)
{
    RenderObject_Text* text = MakeText("ab", 0, RenderObject_Text::kAlignCentered);
    ASSERT_NE(text, nullptr);
    Set("Text Shadow Height", 0.0f);
    auto* selectable = new Selectable();
    ASSERT_NE(selectable, nullptr);
    selectable->mBoundingBox = BoundingBox(Vector3(-1, -1, -1), Vector3(1, 3, 1));
    mAgent->mpNode->AddObject<Selectable>(selectable, Symbol());
    // The reference screen of the module file (800 x 600) widened to the 16:9 window.
    const float width = 800.0f * ((800.0f / 450.0f) / (800.0f / 600.0f)), height = 600.0f;
    const auto drawnAt = [&] {
        text->Prepare();
        text->Draw(1);
        const Matrix4& world = RenderDevice::GetWorldMatrix();
        return Vector2(world(3, 0) / width, world(3, 1) / height);
    };
    const auto screen = [&](const Vector3& p) {
        const Vector3 s = mCamera->WorldToScreen(p);
        return Vector2(s.x, 1.0f - s.y);
    };
    struct Case {
        int32_t vertical;
        bool confine;
        Vector3 agent;
        Vector3 anchor;
    };
    const Case cases[] = {
        {0, false, Vector3(0, 0, 0), Vector3(0, 0, 0)},
        {RenderObject_Text::kAlignTop, false, Vector3(0, 0, 0), Vector3(0, 3, 0)},
        {RenderObject_Text::kAlignBottom, false, Vector3(0, 0, 0), Vector3(0, -1, 0)},
        {RenderObject_Text::kAlignMiddle, false, Vector3(0, 0, 0), Vector3(0, 1, 0)},
        {RenderObject_Text::kAlignMiddle, false, Vector3(2, 0, 0), Vector3(2, 1, 0)},
    };
    for (const Case& c : cases) {
        mAgent->mpNode->SetLocalPosition(c.agent);
        Set("Text Alignment Vertical", TextAlignmentType{c.vertical});
        Set("Text Confine", c.confine);
        const Vector2 got = drawnAt(), want = screen(c.anchor);
        EXPECT_NEAR(got.x, want.x, 1e-4f) << c.vertical;
        EXPECT_NEAR(got.y, want.y, 1e-4f) << c.vertical;
    }
    // Far to the right and above the picture: confined to 2.5% inside its edges.
    mAgent->mpNode->SetLocalPosition(Vector3(500, 500, 0));
    Set("Text Alignment Vertical", TextAlignmentType{0});
    Set("Text Confine", true);
    const float w = text->GetWidth() * 0.001f, h = text->GetHeight() * 0.001f * 0.5f;
    const Vector2 raw = screen(Vector3(500, 500, 0));
    ASSERT_TRUE(raw.x < 0.0f || raw.x > 1.0f);
    ASSERT_TRUE(raw.y < 0.0f || raw.y > 1.0f);
    const Vector2 confined = drawnAt();
    EXPECT_NEAR(confined.x, std::min(std::max(raw.x, 0.025f + w * 0.5f), 0.975f - w * 0.5f), 1e-5f);
    EXPECT_NEAR(confined.y, std::min(std::max(raw.y, 0.025f + h), 0.975f - h), 1e-5f);

    // World-space depth: the anchor's depth through the camera, passed through by the projection.
    mAgent->mpNode->SetLocalPosition(Vector3(0, 0, 5));
    Set("Text Confine", false);
    Set("Text World Space Z", true);
    drawnAt();
    const float depth =
        MatrixTransformCoord(Vector3(0, 0, 5), mCamera->GetViewMatrix() * mCamera->GetProjectionMatrix()).z;
    EXPECT_GT(depth, 0.0f);
    EXPECT_NEAR(RenderDevice::GetWorldMatrix()(3, 2), depth - 1.0f, 1e-5f);
    EXPECT_EQ(RenderDevice::GetProjectionMatrix()(2, 2), 1.0f);
    EXPECT_EQ(RenderDevice::GetProjectionMatrix()(3, 2), 0.0f);
}

TEST_F(TextObjects, AnEmptyTextDrawsOnlyABackgroundWithAMinimumSize)
{
    RenderObject_Text* text = MakeText("");
    ASSERT_NE(text, nullptr);
    const auto draws = [&] {
        mpDriver->ClearCalls();
        text->Prepare();
        text->Render(1);
        RenderList::Flush(1);
        return DrawnPrimitives();
    };
    EXPECT_TRUE(draws().empty());
    Set("Text Background", true);
    EXPECT_TRUE(draws().empty());
    Set("Text Min Height", 0.2f);
    EXPECT_EQ(draws(), (std::vector<uint32_t>{14}));
}

// The dialog room gives the line as shown, its markup taken out.
TEST_F(TextObjects, TextFromADialogRecordReplacesTheString)
{
    RenderObject_Text* text = MakeText("ab");
    ASSERT_NE(text, nullptr);
    Handle<DialogResource> file;
    file.SetObjectByName(String("talk.dlg"), GetMetaClassDescription<DialogResource>());
    static std::string asked;
    static std::string handed;
    asked.clear();
    mRenderJoints->LookUpDialogText = [](const HandleBase& file, const String& name, String& line) {
        asked = name.c_str();
        handed = file.GetObjectName().c_str();
        if (asked != "greeting")
            return false;
        line = String("Hello there");
        return true;
    };
    Set("Text Dialog File", file);
    Set("Text Dialog Text Resource", String("nobody"));
    text->Layout();
    EXPECT_EQ(asked, "nobody");
    EXPECT_EQ(std::string(text->mText.c_str()), T("ab"));
    Set("Text Dialog Text Resource", String("greeting"));
    text->Layout();
    EXPECT_EQ(std::string(text->mText.c_str()), "Hello there");
    EXPECT_EQ(handed, "talk.dlg");
}

TEST_F(TextObjects, ScriptFunctionsWriteTheKeysAndAskTheObject)
{
    RenderObject_Text* text = MakeText("a\nb\nc", 2);
    ASSERT_NE(text, nullptr);
    StartScripts();
    Run("TextSet('Label', 'abc')\n"
        "TextSetColor('Label', {r = 0.5, g = 0.25, b = 1, a = 0.5})\n"
        "TextSetBackgroundColor('Label', {r = 1, g = 0, b = 0, a = 1})\n"
        "TextEnableBackground('Label', true)\n"
        "TextSetKerning('Label', 2)\n"
        "TextSetMinWidth('Label', 0.5)\n"
        "TextSetScale('Label', 3)\n"
        "TextSetWidth('Label', 0.75)\n"
        "TextSetFont('Label', 'missing.font')\n"
        "got = TextGet('Label')\n"
        "none = TextGet('Nobody')\n"
        "minWidth = TextGetMinWidth('Label')\n"
        "bg = TextGetBackgroundColor('Label')\n"
        "bgRed = bg.r\n");
    PropertySet::ProcessAllModified();
    EXPECT_EQ(Global("got"), "abc");
    EXPECT_EQ(Global("none"), "nil");
    EXPECT_EQ(Global("minWidth"), "0.5");
    EXPECT_EQ(Global("bgRed"), "1");
    EXPECT_EQ(std::string(text->mText.c_str()), "abc");
    EXPECT_FLOAT_EQ(text->mColor.b, 1.0f);
    EXPECT_FLOAT_EQ(text->mColor.a, 0.5f);
    EXPECT_EQ(text->mFlags & RenderObject_Text::kBackground, RenderObject_Text::kBackground);
    EXPECT_EQ(text->mKerning, 2.0f);
    EXPECT_EQ(text->mMinWidth, 50.0f);
    EXPECT_EQ(text->mScale, 3.0f);
    EXPECT_EQ(text->mWidthLimit, 75.0f);
    // A font that does not load leaves the key as it was, and says so once: the load names the
    // file it could not open, and the function adds no second line.
    EXPECT_EQ(std::string(text->mhFont.GetObjectName().c_str()), "test.font");
    EXPECT_EQ(mCapture.Count("Unable to open \"missing.font\""), 1u);
    EXPECT_EQ(mCapture.Count("TextSetFont: font \"missing.font\" cannot be loaded"), 0u);

    Run("TextSet('Label', nil)\n");
    PropertySet::ProcessAllModified();
    EXPECT_EQ(text->mText.Length(), 0u);

    Run(("TextSet('Label', '" + T("ab\\nab\\nab") + "')\n").c_str());
    PropertySet::ProcessAllModified();
    Run("TextSetKerning('Label', 1)\n"
        "lines = TextGetNumLines('Label')\n"
        "pages = TextGetNumPages('Label')\n"
        "height = TextGetHeight('Label')\n"
        "oneLine = TextGetHeight('Label', 'x')\n"
        "width = TextGetWidth('Label')\n"
        "lineHeight = TextGetLineHeight('Label')\n"
        "noLines = TextGetNumLines('Nobody')\n"
        "noPages = TextGetNumPages('Nobody')\n"
        "noWidth = TextGetWidth('Nobody')\n"
        "noTurn = TextAdvancePage('Label')\n"
        "TextSetCurPage('Label', 1.9)\n"
        "page = TextGetCurPage('Label')\n");
    // The kerning written in the same chunk is measured with at once.
    const std::pair<const char*, const char*> results[] = {
        {"lines", "3"},    {"pages", "2"},      {"height", "0"},     {"oneLine", "5"},   {"width", "7"},
        {"lineHeight", "5"}, {"noLines", "0"}, {"noPages", "nil"}, {"noWidth", "0"}, {"noTurn", "false"},
        {"page", "1"},
    };
    for (const auto& [name, value] : results)
        EXPECT_EQ(Global(name), value) << name;

    Run("pbc = TextCreatePlaybackController('Label')\n"
        "noPbc = TextCreatePlaybackController('Nobody')\n"
        "turned = TextAdvancePage('Label')\n");
    EXPECT_EQ(Global("noPbc"), "nil");
    EXPECT_EQ(Global("turned"), "true");
    ASSERT_NE(text->GetPlaybackController(), nullptr);
    EXPECT_EQ(text->GetPlaybackController()->mName, Symbol("ScriptTextPBC_Label"));
    EXPECT_EQ(text->GetPlaybackController()->mLength, 0.0f);

    Run("TextRenderEmptyChars(true)\n");
    EXPECT_TRUE(RenderObject_Text::GetRenderEmptyChars());
}

// A script that centres, wraps or fits a line measures what it has just set, in the same chunk,
// not what the last frame drew.
TEST_F(TextObjects, MeasuresAnswerForTheTextAndFontJustSet)
{
    const struct {
        const char* mpWhat;
        const char* mpChange;  // measured before a frame passes, and again after
    } rows[] = {
        {"the first text and font", ""},
        {"a new text", "TextSet('Label', 'abcabc')"},
        {"a new kerning", "TextSetKerning('Label', 3)"},
        {"a wrap width", "TextSet('Label', 'ab ab ab ab') TextSetWidth('Label', 0.1)"},
    };
    StartScripts();
    int n = 0;
    for (const auto& row : rows) {
        // A fresh agent whose text and font have never been set, as a script makes a HUD line.
        const std::string name = "Hud" + std::to_string(n++);
        ASSERT_TRUE(mRoom->CreateAgent(String(name.c_str()), mTextClass, Vector3(), Quaternion(), false));
        const auto named = [&name](std::string chunk) {
            for (size_t at = chunk.find("Label"); at != std::string::npos; at = chunk.find("Label", at))
                chunk.replace(at, 5, name);
            return chunk;
        };
        const std::string measures =
            " w = TextGetWidth('Label') given = TextGetWidth('Label', 'abc') lines = TextGetNumLines('Label')"
            " h = TextGetHeight('Label', 'abc')";
        Run(named(std::string("TextSetFont('Label', 'test.font') TextSet('Label', 'ab') ") + row.mpChange + measures +
                  " first = w .. ' ' .. given .. ' ' .. lines .. ' ' .. h")
                .c_str());
        PropertySet::ProcessAllModified();
        Run(named(measures + " later = w .. ' ' .. given .. ' ' .. lines .. ' ' .. h").c_str());
        EXPECT_EQ(Global("first"), Global("later")) << row.mpWhat;
        EXPECT_NE(Global("first").rfind("0 0 ", 0), 0u) << row.mpWhat << ": " << Global("first");
    }
}

TEST_F(TextObjects, TheSubtitleCodeHandsItsControllerToTheAgentsText)
{
    RenderObject_Text* text = MakeText("ab");
    ASSERT_NE(text, nullptr);
    Ptr<PlaybackController> controller = new PlaybackController();
    RenderObject_Text::SetAgentTextController(*mAgent, controller.Get());
    EXPECT_EQ(text->GetPlaybackController(), controller.Get());
    RenderObject_Text::SetAgentTextController(*mAgent, nullptr);
    EXPECT_EQ(text->GetPlaybackController(), nullptr);
}

} // namespace
} // namespace scenetest
