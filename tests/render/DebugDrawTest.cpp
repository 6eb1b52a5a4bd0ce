// The debug drawing operations as the recording device sees them: primitive types, counts,
// vertices and colours, the states only the handles set, the screen text rectangle, and the
// screen font cache.
#include "RenderDeviceFixture.h"

#include "foundation/Quaternion.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "render/device/D3DXFontCache.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

namespace RD = RenderDevice;
using gfx::PrimitiveType;

// Gives each test a started device with the debug vertex format set and an empty draw record, so
// that Draws() holds the test's own drawing.
class DebugDraw : public RenderDeviceFixture {
protected:
    void SetUp() override
    {
        RenderDeviceFixture::SetUp();
        CreateStarted();
        // The callers' part: a position-and-colour vertex format.
        ASSERT_EQ(RD::SetFVF(gfx::Fvf::kPositionColour), gfx::Result::kOk);
        // Comes last in the set-up, so that index 0 in the record is the first draw of the test
        // body.
        mpDriver->ClearDraws();
    }
    void TearDown() override
    {
        // The cache is static and would carry its fonts into the next test, where they would upset
        // the counts. It is emptied before the base class tears down.
        D3DXFontCache::ReleaseAll();
        RenderDeviceFixture::TearDown();
    }
    const std::vector<gfx::DrawRecord>& Draws() const { return mpDriver->GetDraws(); }
    // Copies the recorded bytes into typed vertices. This holds only for draws whose stride is the
    // size of a DebugVertex, which the shape test checks; a remainder shorter than one vertex is
    // dropped.
    static std::vector<RD::DebugVertex> Vertices(const gfx::DrawRecord& draw)
    {
        std::vector<RD::DebugVertex> v(draw.mVertices.size() / sizeof(RD::DebugVertex));
        std::memcpy(v.data(), draw.mVertices.data(), v.size() * sizeof(RD::DebugVertex));
        return v;
    }
    // Sets the client size directly, since the tests open no window. Negative sizes stand for
    // having none.
    static void UseWindow(int width, int height) { RD::SetClientSizeWithoutWindow(width, height); }
};

// Each channel is multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F, 0.25 gives
// 63.75 and so 0x3F, and 0.999 gives 254.745 and so 0xFE, where rounding would give 0xFF. Alpha
// takes the top byte, then red, green and blue.
TEST_F(DebugDraw, ColoursPackAsArgbTruncated)
{
    EXPECT_EQ(RD::PackDebugColor(Color(1, 0, 0, 1)), 0xFFFF0000u);
    EXPECT_EQ(RD::PackDebugColor(Color(0.5f, 0.25f, 1.0f, 0.0f)), 0x007F3FFFu);
    EXPECT_EQ(RD::PackDebugColor(Color(0.999f, 0, 0, 1)), 0xFFFE0000u);
}

TEST_F(DebugDraw, EachShapeDrawsItsPrimitivesAtOnce)
{
    const Color red(1, 0, 0, 1);
    const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0);
    // The vertex count follows from the primitive type. Lists share nothing, so the 12 triangles
    // of a solid box take 36 vertices. Strips share ends, so 4 outline segments take 5. A fan adds
    // its centre, so 32 triangles take 34. The wire box is 4 strips of 3 segments, which makes its
    // 12 edges. In rows with no draws the last three columns are not checked.
    const struct {
        const char* mWhat;
        std::function<void()> mDraw;
        size_t mDrawCount;
        PrimitiveType mType;
        uint32_t mPrimitives;   // of the first draw
        size_t mVertices;       // of the first draw
    } cases[] = {
        {"line", [&] { RD::DrawLine(a, b, red, Color(0, 0, 1, 1)); }, 1, PrimitiveType::kLineList, 1, 2},
        {"line too short", [&] { RD::DrawLine(a, Vector3(0.0005f, 0, 0), red); }, 0, PrimitiveType::kLineList, 0, 0},
        {"triangle", [&] { RD::DrawTriangle(red, a, b, c); }, 1, PrimitiveType::kTriangleList, 1, 3},
        {"triangle outline", [&] { RD::DrawTriangleOutline(red, a, b, c); }, 1, PrimitiveType::kLineStrip, 3, 4},
        {"quad", [&] { RD::DrawQuad(red, a, b, c, d); }, 1, PrimitiveType::kTriangleList, 2, 6},
        {"quad outline", [&] { RD::DrawQuadOutline(red, a, b, c, d); }, 1, PrimitiveType::kLineStrip, 4, 5},
        {"solid box", [&] { RD::DrawSolidBox(red, a, Vector3(1, 2, 3)); }, 1, PrimitiveType::kTriangleList, 12, 36},
        {"wire box", [&] { RD::DrawWireBox(red, a, Vector3(1, 2, 3)); }, 4, PrimitiveType::kLineStrip, 3, 4},
        {"arc", [&] { RD::DrawArc(red, 2.0f, 0.0f, 90.0f); }, 1, PrimitiveType::kLineStrip, 32, 33},
        {"sector", [&] { RD::DrawSector(red, 2.0f, 90.0f, 0.0f); }, 1, PrimitiveType::kTriangleFan, 32, 34},
        {"sphere of 3 bands", [&] { RD::DrawWireSphere(0, 0, 0, 1, red, 3); }, 30, PrimitiveType::kLineList, 1, 2},
        {"sphere of no bands", [&] { RD::DrawWireSphere(0, 0, 0, 1, red, 0); }, 0, PrimitiveType::kLineList, 0, 0},
        {"arrow", [&] { RD::DrawArrow(red); }, 2, PrimitiveType::kLineStrip, 1, 2},
        {"box handle", [&] { RD::DrawBoxHandle(red); }, 2, PrimitiveType::kLineStrip, 1, 2},
        {"orientation marker", [&] { RD::DrawOrientationMarker(Quaternion()); }, 11, PrimitiveType::kLineList, 1, 2},
    };
    for (const auto& c : cases) {
        // The record is emptied for each row, so the draw count belongs to that shape alone.
        mpDriver->ClearDraws();
        c.mDraw();
        ASSERT_EQ(Draws().size(), c.mDrawCount) << c.mWhat;
        // With nothing drawn there is no first record to look at.
        if (c.mDrawCount == 0)
            continue;
        const gfx::DrawRecord& first = Draws()[0];
        // A reverse search from position 0 can match only at the start, so this tests for a
        // prefix. The shapes are drawn straight from memory, with no vertex buffer.
        EXPECT_EQ(first.mCall.rfind("DrawPrimitiveUP", 0), 0u) << c.mWhat;
        EXPECT_EQ(first.mType, c.mType) << c.mWhat;
        EXPECT_EQ(first.mPrimitiveCount, c.mPrimitives) << c.mWhat;
        EXPECT_EQ(first.mStride, sizeof(RD::DebugVertex)) << c.mWhat;
        EXPECT_EQ(Vertices(first).size(), c.mVertices) << c.mWhat;
    }
}

TEST_F(DebugDraw, LineEndsKeepTheirColoursAndQuadsTheirStripOrder)
{
    RD::DrawLine(Vector3(0, 0, 0), Vector3(0, 2, 0), Color(1, 0, 0, 1), Color(0, 0, 1, 0.5f));
    std::vector<RD::DebugVertex> v = Vertices(Draws().back());
    EXPECT_EQ(v[0].mColor, 0xFFFF0000u);
    // The half alpha of the second end is cut to 0x7F, and its blue does not mix with the red of
    // the first end.
    EXPECT_EQ(v[1].mColor, 0x7F0000FFu);
    EXPECT_EQ(v[1].y, 2.0f);

    const Vector3 p[4] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)};
    RD::DrawQuadOutline(Color(1, 1, 1, 1), p[0], p[1], p[2], p[3]);
    v = Vertices(Draws().back());
    // The corners come in strip order, with the third above the first and the fourth above the
    // second. The outline has to visit 0, 1, 3, 2 and back to 0; going 0, 1, 2, 3 would cut across
    // the diagonal.
    const int outline[5] = {0, 1, 3, 2, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Vector3(v[size_t(i)].x, v[size_t(i)].y, v[size_t(i)].z), p[outline[i]]) << i;
}

// Angle 0 lies on +z and angles are in degrees. The last point must land on the end angle, because
// neighbouring arcs would otherwise leave a gap. With radius 2, the 33 points run from (0, 0, 2)
// to (-2, 0, 0).
TEST_F(DebugDraw, ArcsRunInTheXzPlaneAndEndExactlyAtTheEndAngle)
{
    RD::DrawArc(Color(1, 1, 1, 1), 2.0f, 0.0f, 90.0f);
    const std::vector<RD::DebugVertex> v = Vertices(Draws().back());
    ASSERT_EQ(v.size(), 33u);
    EXPECT_NEAR(v.front().z, 2.0f, 1e-5f);
    EXPECT_NEAR(v.front().x, 0.0f, 1e-5f);
    // A quarter turn about -y takes +z to -x.
    EXPECT_NEAR(v.back().x, -2.0f, 1e-5f);
    EXPECT_NEAR(v.back().z, 0.0f, 1e-5f);
    for (const RD::DebugVertex& p : v)
        EXPECT_NEAR(p.y, 0.0f, 1e-6f);

    // The sector swaps its angles and starts its fan at the centre.
    mpDriver->ClearDraws();
    RD::DrawSector(Color(1, 1, 1, 1), 1.0f, 90.0f, 0.0f);
    const std::vector<RD::DebugVertex> fan = Vertices(Draws().back());
    EXPECT_EQ(Vector3(fan[0].x, fan[0].y, fan[0].z), Vector3(0, 0, 0));
    // The first rim point is the one at angle 0, although 90 was passed first.
    EXPECT_NEAR(fan[1].z, 1.0f, 1e-5f);
}

TEST_F(DebugDraw, OnlyTheHandlesSetAlphaBlending)
{
    // Blending is turned off by hand so that the starting state is known. This one call is the one
    // counted below; a box that set the state itself would make it two.
    RD::SetRenderState(gfx::RenderState::kAlphaBlendEnable, 0);
    RD::DrawSolidBox(Color(1, 1, 1, 1), Vector3(0, 0, 0), Vector3(1, 1, 1));
    EXPECT_EQ(CountCalls("SetRenderState(AlphaBlendEnable"), 1u) << "only the test's own";
    mpDriver->ClearCalls();
    RD::DrawArrow(Color(1, 1, 1, 1));
    uint32_t blend = 0;
    // The states are read after DrawArrow has returned, so the handle leaves blending on. Code
    // that draws after it must set the blend states it needs.
    ASSERT_TRUE(RD::GetRenderState(gfx::RenderState::kAlphaBlendEnable, blend));
    EXPECT_EQ(blend, 1u);
    ASSERT_TRUE(RD::GetRenderState(gfx::RenderState::kSrcBlend, blend));
    EXPECT_EQ(blend, uint32_t(gfx::Blend::kSrcAlpha));
    ASSERT_TRUE(RD::GetRenderState(gfx::RenderState::kDestBlend, blend));
    EXPECT_EQ(blend, uint32_t(gfx::Blend::kInvSrcAlpha));
    // The arrow's four open-based faces meet at the tip.
    const std::vector<RD::DebugVertex> faces = Vertices(Draws().back());
    // Four triangles of three vertices, the last of each being the tip, so indices 2, 5, 8 and 11
    // must lie at z = 1.
    ASSERT_EQ(faces.size(), 12u);
    for (size_t i = 2; i < 12; i += 3)
        EXPECT_EQ(faces[i].z, 1.0f);
}

TEST_F(DebugDraw, ScreenTextStartsAtFractionsOfTheBackBuffer)
{
    RD::Rect rect;
    EXPECT_FALSE(RD::GetScreenTextRect(0.5f, 0.5f, false, rect)) << "no game window";
    // The back buffer the device was made with is 800x450.
    UseWindow(800, 450);
    // Positions are cut to whole pixels: 0.25 * 450 = 112.5 gives 112, and 0.999 * 800 = 799.2
    // gives 799. The right and bottom edges stay at the back buffer's corner. Neither flag changes
    // anything by itself; both together are tried after the loop.
    const struct {
        float mX, mY;
        bool mbInFrame, mbForce;
        RD::Rect mRect;
    } cases[] = {
        {0.5f, 0.25f, false, false, {400, 112, 800, 450}},
        {0.5f, 0.25f, true, false, {400, 112, 800, 450}},
        {0.5f, 0.25f, false, true, {400, 112, 800, 450}},
        {0.999f, 0.0f, false, false, {799, 0, 800, 450}},
    };
    for (const auto& c : cases) {
        RD::SetForce16by9(c.mbForce);
        ASSERT_TRUE(RD::GetScreenTextRect(c.mX, c.mY, c.mbInFrame, rect));
        EXPECT_EQ(rect, c.mRect) << c.mX << "," << c.mY << " in frame " << c.mbInFrame << " forced " << c.mbForce;
    }
    // Inside the forced frame the text moves with the picture's corner.
    RD::SetForce16by9(true);
    RD::Rect frame;
    // The expected corner is taken from the device's own picture rectangle, so the check does not
    // repeat how the 16 by 9 frame is worked out.
    RD::GetRenderRect(frame);
    ASSERT_TRUE(RD::GetScreenTextRect(0.5f, 0.25f, true, rect));
    EXPECT_EQ(rect.left, frame.left + 400);
    EXPECT_EQ(rect.top, frame.top + 112);
    // The setting lives in the device namespace and not in the fixture, so it is turned off again
    // here.
    RD::SetForce16by9(false);
}

TEST_F(DebugDraw, TheFontCacheKeepsOneFontPerFaceAndSizeAndNoFailures)
{
    D3DXFontCache::Entry* sans = D3DXFontCache::FindOrCreate(String("DejaVu Sans"), 12);
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(D3DXFontCache::FindOrCreate(String("DejaVu Sans"), 12), sans);
    // A point is 1/72 of an inch, so the height in pixels is 12 * 96 / 72 = 16.
    EXPECT_EQ(sans->GetHeight(), 16) << "12 points at 96 dots per inch";
    D3DXFontCache::Entry* larger = D3DXFontCache::FindOrCreate(String("DejaVu Sans"), 20);
    EXPECT_NE(larger, sans);
    // A face without a file falls back to the default one, under its own name.
    D3DXFontCache::Entry* unknown = D3DXFontCache::FindOrCreate(String("No Such Face"), 12);
    ASSERT_NE(unknown, nullptr);
    EXPECT_NE(unknown, sans);
    // The three entries are the known face at 12 and at 20, and the unknown face at 12. The
    // fallback is a separate entry even though the size matches the first.
    EXPECT_EQ(D3DXFontCache::GetCount(), 3);

    // Names that would reach outside the font folders, and sizes no font has, are refused and
    // not kept: asking again tries again.
    for (const char* face : {"../../etc/passwd", "a/b", ""}) {
        EXPECT_EQ(D3DXFontCache::FindOrCreate(String(face), 12), nullptr) << face;
        EXPECT_TRUE(RenderLine("D3DXFontCache: no font")) << face;
    }
    EXPECT_EQ(D3DXFontCache::FindOrCreate(String("DejaVu Sans"), 0), nullptr);
    EXPECT_EQ(D3DXFontCache::FindOrCreate(String("DejaVu Sans"), -3), nullptr);
    // Five refusals, three by name and two by size, have added no entry.
    EXPECT_EQ(D3DXFontCache::GetCount(), 3);

    // The folder list is shared by the whole cache, so it is saved here and put back once the
    // failure has been seen.
    const std::vector<std::string> folders = D3DXFontCache::GetFontFolders();
    D3DXFontCache::SetFontFolders({"/nonexistent"});
    // Size 14 has not been asked for before. At size 12 the cached entry would be returned and the
    // missing folder would go unnoticed.
    EXPECT_EQ(D3DXFontCache::FindOrCreate(String("DejaVu Sans"), 14), nullptr);
    D3DXFontCache::SetFontFolders(folders);
    EXPECT_NE(D3DXFontCache::FindOrCreate(String("DejaVu Sans"), 14), nullptr) << "the failure was not kept";

    D3DXFontCache::ReleaseAll();
    EXPECT_EQ(D3DXFontCache::GetCount(), 0);
    // Releasing an empty cache must be harmless, as TearDown does it once more.
    D3DXFontCache::ReleaseAll();
}

TEST_F(DebugDraw, ScreenTextBreaksBetweenWordsAndPutsTheTransformsBack)
{
    UseWindow(800, 600);
    D3DXFontCache::Entry* font = D3DXFontCache::FindOrCreate(String("DejaVu Sans"), 12);
    ASSERT_NE(font, nullptr);
    const String text("one two three\nfour");
    const int32_t word = font->MeasureLine("one two", 7);
    // The line is just wide enough for the first two words, so "three" has to wrap, while "four"
    // starts a line because of the newline. Each result is a pair of offsets, the first character
    // and one past the last; the space or newline at a break belongs to neither line.
    const auto lines = font->BreakLines(text, word + 2);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(std::string(text.c_str() + lines[0].first, lines[0].second - lines[0].first), "one two");
    EXPECT_EQ(std::string(text.c_str() + lines[1].first, lines[1].second - lines[1].first), "three");
    EXPECT_EQ(std::string(text.c_str() + lines[2].first, lines[2].second - lines[2].first), "four");
    // A word wider than the line stands alone rather than vanishing.
    EXPECT_EQ(font->BreakLines(String("unbreakable"), 3).size(), 1u);

    gfx::Matrix world;
    // An x offset of 5 marks the world matrix, so that a draw which left its own transform behind
    // would show when it is read back.
    world.m[3][0] = 5.0f;
    ASSERT_EQ(RD::GetDevice()->SetTransform(gfx::TransformType::kWorld, world), gfx::Result::kOk);
    mpDriver->ClearDraws();
    RD::DrawScreenText(font, text, 0.1f, 0.1f, Color(1, 1, 0, 1), false);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].mType, PrimitiveType::kTriangleList);
    // The words have 3 + 3 + 5 + 4 = 15 letters, and each quad is two triangles, so one draw holds
    // 30. Spaces and the newline add none, so the count is the same however the text wraps.
    EXPECT_EQ(Draws()[0].mPrimitiveCount, 2u * 15u) << "one quad per visible character";
    gfx::Matrix after;
    RD::GetDevice()->GetTransform(gfx::TransformType::kWorld, after);
    EXPECT_EQ(after.m[3][0], 5.0f);

    // Without a game window, or without a font, nothing is drawn.
    mpDriver->ClearDraws();
    RD::SetClientSizeWithoutWindow(-1, -1);
    RD::DrawScreenText(font, text, 0.1f, 0.1f, Color(1, 1, 0, 1), false);
    RD::DrawScreenText(nullptr, text, 0.1f, 0.1f, Color(1, 1, 0, 1), false);
    EXPECT_TRUE(Draws().empty());
}

}  // namespace
