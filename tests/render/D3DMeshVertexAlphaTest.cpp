// The mesh's own vertex alpha: made at 1.0, averaged, read and painted around a point.
#include "MeshFixture.h"

#include <cmath>

namespace {

// The tests use MakeQuad's four vertices and read the stream back with Floats, without going
// through a file.
class D3DMeshVertexAlphaTest : public MeshFixture {};

TEST_F(D3DMeshVertexAlphaTest, AFreshStreamIsOpaqueAndStoredWithTheMesh)
{
    D3DMesh quad;
    MakeQuad(quad);
    EXPECT_EQ(quad.GetVertexAlpha(0), 1.0f);  // no stream yet
    EXPECT_EQ(quad.GetAverageVertexAlpha(), 1.0f);
    // The two reads above have left the quad with a stream and its support flag set.
    ASSERT_NE(quad.GetVertexBuffer(D3DMesh::kStreamVertexAlpha), nullptr);
    EXPECT_TRUE(quad.mbVertexAlphaSupport);
    EXPECT_EQ(quad.GetVertexBuffer(D3DMesh::kStreamVertexAlpha)->mType, 6);
    EXPECT_EQ(Floats(quad, D3DMesh::kStreamVertexAlpha), std::vector<float>(4, 1.0f));
    // Only 0 to 3 exist; an index outside them reads as opaque.
    EXPECT_EQ(quad.GetVertexAlpha(4), 1.0f);
    EXPECT_EQ(quad.GetVertexAlpha(-1), 1.0f);

    D3DMesh empty;
    // No vertices to average, so the answer is 1.0 and not a division by zero.
    EXPECT_EQ(empty.GetAverageVertexAlpha(), 1.0f);
}

TEST_F(D3DMeshVertexAlphaTest, PaintingFallsOffWithDistanceAndStaysWithinZeroAndOne)
{
    // The quad's corners lie at distances 0, 1, sqrt(2) and 1 from the origin.
    const float far = 1.0f - std::sqrt(2.0f) / 2.0f;
    const struct {
        const char* mCase;
        float mRadius;
        float mAmount;
        std::vector<float> mAlphas;
    } cases[] = {
        {"the centre fades fully, the radius keeps", 1.0f, -1.0f, {0.0f, 1.0f, 1.0f, 1.0f}},
        {"a wider radius", 2.0f, -0.5f, {0.5f, 1.0f - 0.125f, 1.0f - far * far * 0.5f, 1.0f - 0.125f}},
        {"restoring stops at one", 2.0f, 3.0f, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"fading stops at zero", 2.0f, -8.0f, {0.0f, 0.0f, std::max(0.0f, 1.0f - far * far * 8.0f), 0.0f}},
        {"no radius", 0.0f, -1.0f, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"no number", 2.0f, NAN, {1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        D3DMesh quad;
        MakeQuad(quad);
        // Painting a mesh without a stream makes one first.
        quad.PaintVertexAlpha(Vector3(0, 0, 0), c.mRadius, c.mAmount);
        const std::vector<float> got = Floats(quad, D3DMesh::kStreamVertexAlpha);
        ASSERT_EQ(got.size(), 4u) << c.mCase;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], c.mAlphas[i], 1e-6f) << c.mCase << ", vertex " << i;
    }
}

} // namespace
