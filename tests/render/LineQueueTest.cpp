// The queue of line segments as the device receives it.

#include "StaticResourceFixture.h"

#include "render/device/LineSegment.h"

#include <cmath>
#include <cstring>

using namespace gfx;
namespace RD = RenderDevice;

namespace {

// Tests queue segments, run one of the two drawers, then check the draw the recording driver kept:
// its call text, its raw vertex bytes and the device state at that draw.
class LineQueue : public StaticResourceFixture {
protected:
    void SetUp() override
    {
        StaticResourceFixture::SetUp();
        CreateStarted();
        // The queue is reached through RenderDevice and is not a member of the fixture, so it is
        // emptied here; the draw and vertex counts below hold only if a test's own segments are in
        // it.
        RD::GetLineQueue().clear();
    }

    // Laid out as the recorded bytes are: three floats and a packed colour make 16 bytes, the
    // stride named in the expected draw calls.
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    // Copies the bytes out rather than casting the byte buffer. The count is a whole division, so
    // 64 recorded bytes give 4 vertices.
    static std::vector<Vertex> Vertices(const DrawRecord& draw)
    {
        std::vector<Vertex> vertices(draw.mVertices.size() / sizeof(Vertex));
        std::memcpy(vertices.data(), draw.mVertices.data(), vertices.size() * sizeof(Vertex));
        return vertices;
    }
    static Matrix Transform(TransformType type)
    {
        Matrix m;
        RD::GetDevice()->GetTransform(type, m);
        return m;
    }
    // Compares bit for bit, with no tolerance: it suits matrices that are reset or put back, not
    // ones computed again.
    static bool Same(const Matrix& a, const Matrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

TEST_F(LineQueue, AnEmptyQueueDrawsNothingAndChangesNoState)
{
    RD::DrawLineQueue();
    RD::DrawThickLineQueue();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LineQueue, ColourComponentsAreClampedBeforeTheyArePacked)
{
    // Packed as alpha, red, green, blue from the top byte down, with fractions cut off: 0.5 * 255
    // = 127.5 gives 0x7F and 0.25 * 255 = 63.75 gives 0x3F. A component that is not a number packs
    // as 0.
    const struct {
        Color mColour;
        uint32_t mPacked;
    } cases[] = {
        {Color(1, 0, 0, 1), 0xFFFF0000u},
        {Color(0.5f, 0.25f, 1, 0.5f), 0x7F7F3FFFu},
        {Color(1.5f, -0.5f, 2, 1), 0xFFFF00FFu}, // over 1 stays bright rather than wrapping dark
        {Color(std::nanf(""), 0, 0, 1), 0xFF000000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RD::PackLineColor(c.mColour), c.mPacked) << c.mColour.r << " " << c.mColour.g;
}

TEST_F(LineQueue, ThinLinesGoAsOneLineListInWorldSpaceAndEmptyTheQueue)
{
    Matrix world;
    // A shift left over from earlier drawing. Queued points are already in world space, so the
    // drawer must replace this matrix with the identity, or the lines would land 5 units off in x.
    world.m[3][0] = 5.0f;
    RD::GetDevice()->SetTransform(TransformType::kWorld, world);
    RD::QueueLine({Vector3(0, 0, 0), Vector3(1, 2, 3), Color(1, 0, 0, 1), Color(0, 0, 1, 1), 1.0f});
    RD::QueueLine({Vector3(4, 5, 6), Vector3(7, 8, 9), Color(0, 1, 0, 0.5f), Color(0, 1, 0, 0.5f), 1.0f});
    RD::DrawLineQueue();
    EXPECT_TRUE(RD::GetLineQueue().empty());
    // Both segments share one draw, two vertices each in queue order: v[0] and v[1] are the first
    // segment, v[2] and v[3] the second.
    ASSERT_EQ(mpDriver->GetDraws().size(), 1u);
    const DrawRecord& draw = LastDraw();
    EXPECT_EQ(draw.mCall, "DrawPrimitiveUP(line list, 2, 16)");
    EXPECT_EQ(draw.mFvf, 0x42u);
    const auto v = Vertices(draw);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].colour, 0xFFFF0000u); // the start blends to the end
    EXPECT_EQ(v[1].colour, 0xFF0000FFu);
    EXPECT_EQ(v[1].z, 3.0f);
    EXPECT_EQ(v[3].x, 7.0f);
    EXPECT_EQ(v[2].colour, 0x7F00FF00u);
    // Read from the device after the call: the thin drawer leaves the identity world behind and
    // does not restore the shift.
    EXPECT_TRUE(Same(Transform(TransformType::kWorld), Matrix()));
    EXPECT_EQ(draw.mState.Render(RenderState::kAlphaBlendEnable), 1u);
    EXPECT_EQ(draw.mState.Render(RenderState::kSrcBlend), Blend::kSrcAlpha);
    EXPECT_EQ(draw.mState.Render(RenderState::kDestBlend), Blend::kInvSrcAlpha);
    EXPECT_EQ(draw.mState.Render(RenderState::kClipping), 0u);
    EXPECT_EQ(draw.mState.Render(RenderState::kCullMode), Cull::kNone);
    EXPECT_EQ(draw.mState.Stage(0, TextureStageState::kColorOp), TextureOp::kModulate);
    EXPECT_EQ(draw.mTextures[0], 0u); // every stage cleared
}

TEST_F(LineQueue, ThickLinesAreScreenQuadsInTheirTwoColoursUnderTheTransformsTheyPutBack)
{
    // Identity transforms: clip space is the segment's own space, w = 1.
    Matrix projection;
    // Only the depth column differs from the identity, so x, y and w pass through unchanged and
    // the expected corners can be read in the segment's own units.
    projection.m[2][2] = 0.5f;
    projection.m[3][2] = 0.25f;
    RD::GetDevice()->SetTransform(TransformType::kProjection, projection);
    // A width of 150 makes the direction exactly one unit long.
    RD::QueueLine({Vector3(0, 0, 2), Vector3(1, 0, 2), Color(1, 0, 0, 1), Color(0, 1, 0, 1), 150.0f});
    RD::DrawThickLineQueue();
    EXPECT_TRUE(RD::GetLineQueue().empty());
    ASSERT_EQ(mpDriver->GetDraws().size(), 1u);
    const DrawRecord& draw = LastDraw();
    EXPECT_EQ(draw.mCall, "DrawPrimitiveUP(triangle list, 2, 16)");
    const auto v = Vertices(draw);
    ASSERT_EQ(v.size(), 6u);
    // The start moves back a whole width, the end forward by half; the quad is a width to each side.
    const float expected[6][2] = {{-1, 1}, {-1, -1}, {1.5f, 1}, {-1, -1}, {1.5f, -1}, {1.5f, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        // Depth is left to the projection set for the draw, which makes 2 * 0.5 + 0.25 = 1.25 of
        // it; a z already projected would be transformed twice.
        EXPECT_FLOAT_EQ(v[i].z, 2.0f) << i; // view-space z
        // Colour goes by triangle, not by end: v[2] lies at the segment's end yet has the start's
        // red, so the two colours meet at the quad's diagonal without blending.
        EXPECT_EQ(v[i].colour, i < 3 ? 0xFFFF0000u : 0xFF00FF00u) << i;
    }
    // Drawn with the projection's depth columns over an identity, and the camera's put back.
    Matrix drawn;
    draw.mState.GetTransform(TransformType::kProjection, drawn);
    EXPECT_EQ(drawn.m[0][0], 1.0f);
    EXPECT_EQ(drawn.m[2][2], 0.5f);
    EXPECT_EQ(drawn.m[3][2], 0.25f);
    EXPECT_EQ(draw.mState.Render(RenderState::kClipping), 1u);
    // The draw's recorded state above shows the projection used while drawing; this reads the
    // device's current one, which has to be the caller's again.
    EXPECT_TRUE(Same(Transform(TransformType::kProjection), projection));
}

TEST_F(LineQueue, ASegmentSeenEndOnDegeneratesToNothing)
{
    // Both ends coincide, so the direction has no length to divide by. The draw is still issued,
    // but its corners must collapse onto the point; a result that is not a number would fail the
    // comparisons.
    RD::QueueLine({Vector3(0.5f, 0.5f, 1), Vector3(0.5f, 0.5f, 1), Color(1, 1, 1, 1), Color(1, 1, 1, 1), 10.0f});
    RD::DrawThickLineQueue();
    ASSERT_EQ(mpDriver->GetDraws().size(), 1u);
    for (const auto& vertex : Vertices(LastDraw())) {
        EXPECT_FLOAT_EQ(vertex.x, 0.5f);
        EXPECT_FLOAT_EQ(vertex.y, 0.5f);
    }
}

} // namespace
