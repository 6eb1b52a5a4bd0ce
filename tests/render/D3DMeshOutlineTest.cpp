// Outline edges of a cube made in code, whose silhouettes follow from the geometry.

#include "MeshBufferFixture.h"

#include "render/device/RenderDevice.h"
#include "render/mesh/D3DMesh.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"

#include <array>
#include <cstring>
#include <set>
#include <utility>

namespace RD = RenderDevice;

namespace {

// Checks outline edges on a cube centred at (0, 0, 6), for which the visible faces can be worked
// out by hand. MakeCube fills the vertex and index buffers, describes one triangle set and has the
// mesh find its edges. The tests then go through the stages in order: ComputeOutline picks the
// silhouette edges for the current transforms, BuildOutlineEdges turns them into line segments,
// and QueueOutlineLines adds those to the device's line queue. That queue is shared, so the tests
// clear it around their counts.
class D3DMeshOutlineTest : public MeshBufferFixture {
protected:
    // Vertex i sits at x = ±1 (bit 0), y = ±1 (bit 1), z = 5 or 7 (bit 2); triangles face out.
    void MakeCube(D3DMesh& mesh, bool outlined)
    {
        Vector3 corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = Vector3(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 7.0f : 5.0f);
        std::vector<uint16_t> order;
        for (int bit = 0; bit < 3; ++bit) {
            // The bits of the two axes that span the face. For bit 0 these are 2 and 4, so side 1
            // has the corners 1, 3, 7, 5, which go round the square in order.
            const int p = 1 << ((bit + 1) % 3);
            const int q = 1 << ((bit + 2) % 3);
            for (int side = 0; side < 2; ++side) {
                const int base = side ? 1 << bit : 0;
                const int quad[4] = {base, base | p, base | p | q, base | q};
                // From the cube's centre to the face's centre: for corners 1 and 7 the midpoint is
                // (1, 0, 6), which gives (1, 0, 0).
                const Vector3 outward = (corners[quad[0]] + corners[quad[2]]) * 0.5f - Vector3(0, 0, 6);
                for (const auto& tri : {std::array<int, 3>{quad[0], quad[1], quad[2]},
                                        std::array<int, 3>{quad[0], quad[2], quad[3]}}) {
                    const Vector3& a = corners[tri[0]];
                    // The third corner comes first in the product, which sets the winding.
                    // Triangle 1, 3, 7 gives (-4, 0, 0), against the outward direction, so it's
                    // stored as 1, 7, 3.
                    const Vector3 n = Cross(corners[tri[2]] - a, corners[tri[1]] - a);
                    const bool flip = Dot(n, outward) < 0.0f;
                    order.push_back(uint16_t(tri[0]));
                    order.push_back(uint16_t(flip ? tri[2] : tri[1]));
                    order.push_back(uint16_t(flip ? tri[1] : tri[2]));
                }
            }
        }
        auto* positions = new ZarnVertexBuffer;
        auto* indices = new ZarnIndexBuffer;
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(positions->Create(8, 12, 1, 0));
        ASSERT_TRUE(indices->Create(int32_t(order.size()), ZarnIndexBuffer::kFormatIndex16));
        ASSERT_TRUE(positions->Lock(0) && indices->Lock());
        std::memcpy(positions->GetLockedData(), corners, sizeof corners);
        std::memcpy(indices->GetLockedData(), order.data(), order.size() * 2);
        positions->Unlock();
        indices->Unlock();
        mesh.SetVertexBuffer(0, positions);
        mesh.SetIndexBuffer(indices);
        mesh.mTriangleSets.Resize(1);
        D3DMesh::TriangleSet& set = mesh.mTriangleSets[0];
        set.mNumPrimitives = 12;
        set.mMaxVertIndex = 7;
        set.mNeedComputeOutline = outlined;
        set.mToonOutlineColor = Color(0, 0, 1, 1);
        set.mToonOutlineSize = 2.5f;
        // Edges are found from the buffers and the set's outline flag, so this has to come last.
        mesh.FindOutlineEdges();
    }
    static std::set<std::pair<int, int>> Silhouette(const D3DMesh& mesh)
    {
        // A set makes the comparison independent of the order in which the edges are found, but
        // each pair still has to have its vertices in the expected order.
        std::set<std::pair<int, int>> edges;
        for (const int32_t e : mesh.mSilhouetteEdges)
            edges.insert({mesh.mEdges[e].vert1ID, mesh.mEdges[e].vert2ID});
        return edges;
    }
};

TEST_F(D3DMeshOutlineTest, TheSilhouetteIsWhereFacesTurnOppositeWays)
{
    // In the second case edge 1-3 drops out because the front and right faces that share it are
    // both visible. Diagonals never appear, since both their triangles lie in one plane.
    const struct {
        float mShiftX;
        std::set<std::pair<int, int>> mEdges;
    } cases[] = {
        {0.0f, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}},                  // straight on: the front square
        {-3.0f, {{0, 1}, {0, 2}, {2, 3}, {1, 5}, {3, 7}, {5, 7}}},  // off to the left: front and right
    };
    D3DMesh mesh;
    MakeCube(mesh, true);
    ASSERT_EQ(mesh.mEdges.GetSize(), 18);  // twelve sides and six face diagonals
    for (const auto& c : cases) {
        RD::Setup2DTransforms(c.mShiftX, 0, 1, 1);
        mesh.ComputeOutline();
        EXPECT_EQ(Silhouette(mesh), c.mEdges) << "shift " << c.mShiftX;
    }

    // The segments come from the last ComputeOutline, the shifted case, hence six and not four.
    mesh.BuildOutlineEdges();
    ASSERT_EQ(mesh.mOutlineSegments.size(), 6u);
    const LineSegment& first = mesh.mOutlineSegments[0];
    const Edge& edge = mesh.mEdges[mesh.mSilhouetteEdges[0]];
    EXPECT_EQ(first.mStart, Vector3(edge.vert1ID & 1 ? 1.0f : -1.0f, edge.vert1ID & 2 ? 1.0f : -1.0f,
                                    edge.vert1ID & 4 ? 7.0f : 5.0f));
    EXPECT_EQ(first.mStartColor, Color(0, 0, 1, 1));
    EXPECT_EQ(first.mEndColor, Color(0, 0, 1, 1));
    EXPECT_EQ(first.mWidth, 2.5f);
    RD::GetLineQueue().clear();
    mesh.QueueOutlineLines();
    EXPECT_EQ(RD::GetLineQueue().size(), 6u);
    RD::GetLineQueue().clear();
}

TEST_F(D3DMeshOutlineTest, SetsThatAskForNoOutlineGiveNoEdgesAndNoLines)
{
    D3DMesh mesh;
    MakeCube(mesh, false);
    EXPECT_EQ(mesh.mEdges.GetSize(), 0);
    // The later stages still run, to show that they accept a mesh without edges.
    mesh.ComputeOutline();
    mesh.BuildOutlineEdges();
    RD::GetLineQueue().clear();
    mesh.QueueOutlineLines();
    EXPECT_TRUE(mesh.mSilhouetteEdges.empty());
    EXPECT_TRUE(RD::GetLineQueue().empty());
}

} // namespace
