// Skinning on the processor over a two-bone strip made in code.

#include "MeshBufferFixture.h"

#include "render/mesh/D3DMesh.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"

#include <cstring>

namespace {

// Skins small strips of vertices on the processor and compares the positions with values worked
// out by hand. MakeStrip splits the vertices of StripVertex into separate position, weight and
// bone streams, fills an index buffer and describes one triangle set. SoftwareSkin then blends
// each vertex by its bone matrices into the mesh's skinned positions, from which
// GetSkinnedFaceNormal takes its normals. Other tests cover rigid meshes, indices out of range and
// missing streams, and the last looks at the starting palette.
struct StripVertex {
    float mPosition[3];
    uint8_t mBones[4];
    float mWeights[3];
};

class D3DMeshSkinningTest : public MeshBufferFixture {
protected:
    // One triangle set over the vertices, two triangles (0 1 2, 2 1 3).
    void MakeStrip(D3DMesh& mesh, const std::vector<StripVertex>& vertices, bool deformable = true)
    {
        const int32_t n = int32_t(vertices.size());
        auto* positions = new ZarnVertexBuffer;
        auto* bones = new ZarnVertexBuffer;
        auto* weights = new ZarnVertexBuffer;
        auto* indices = new ZarnIndexBuffer;
        ASSERT_TRUE(positions->Create(n, 12, 1, 0));
        ASSERT_TRUE(bones->Create(n, 4, 1, 0));
        ASSERT_TRUE(weights->Create(n, 12, 1, 0));
        ASSERT_TRUE(indices->Create(6, ZarnIndexBuffer::kFormatIndex16));
        // The buffers have to be locked before their data pointers are used, and are unlocked
        // before the mesh gets them.
        ASSERT_TRUE(positions->Lock(0) && bones->Lock(0) && weights->Lock(0) && indices->Lock());
        for (int32_t i = 0; i < n; ++i) {
            std::memcpy(positions->GetLockedData() + 12 * i, vertices[size_t(i)].mPosition, 12);
            std::memcpy(bones->GetLockedData() + 4 * i, vertices[size_t(i)].mBones, 4);
            std::memcpy(weights->GetLockedData() + 12 * i, vertices[size_t(i)].mWeights, 12);
        }
        // Index 3 is fixed, so a strip of fewer than four vertices has an index past its end.
        const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(indices->GetLockedData(), order, sizeof order);
        positions->Unlock();
        bones->Unlock();
        weights->Unlock();
        indices->Unlock();
        mesh.SetVertexBuffer(0, positions);
        // Weights go in slot 3 and bone bytes in slot 4, where skinning looks for them.
        mesh.SetVertexBuffer(3, weights);
        mesh.SetVertexBuffer(4, bones);
        mesh.SetIndexBuffer(indices);
        mesh.mbDeformable = deformable;
        mesh.mName = "strip.d3dmesh";
        mesh.mTriangleSets.Resize(1);
        D3DMesh::TriangleSet& set = mesh.mTriangleSets[0];
        set.mStartIndex = 0;
        set.mNumPrimitives = 2;
        set.mMinVertIndex = 0;
        set.mMaxVertIndex = n - 1;
    }
    static bool Near(const Vector3& a, const Vector3& b) { return (a - b).Length() < 1e-5f; }
};

TEST_F(D3DMeshSkinningTest, EachVertexBlendsItsBonesByWeight)
{
    const std::vector<StripVertex> vertices = {
        {{0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0}},
        {{1, 0, 0}, {4, 4, 4, 0}, {1, 0, 0}},
        {{0, 1, 0}, {0, 4, 0, 0}, {0.5f, 0.5f, 0}},
        {{1, 1, 0}, {8, 200, 0, 0}, {0.5f, 0.5f, 0}},  // bone byte 8 is matrix 2; 200 is none
    };
    D3DMesh mesh;
    MakeStrip(mesh, vertices);
    const Matrix4 bones[3] = {MatrixTranslation(1, 0, 0), MatrixTranslation(0, 10, 0), MatrixScaling(2, 2, 2)};
    const Matrix4 fallback = MatrixTranslation(0, 0, 4);
    ASSERT_TRUE(mesh.SoftwareSkin(bones, 3, mesh.mTriangleSets[0], fallback));
    ASSERT_EQ(mesh.mSkinnedPositions.GetSize(), 4);
    // A bone byte divided by four is the matrix number. Vertex 2 is half (1, 1, 0) and half (0,
    // 11, 0), giving (0.5, 6, 0). For vertex 3, byte 200 means matrix 50 of 3, so the fallback is
    // used: half (2, 2, 0) and half (1, 1, 4) give (1.5, 1.5, 2).
    const Vector3 expected[4] = {{1, 0, 0}, {1, 10, 0}, {0.5f, 6, 0}, {1.5f, 1.5f, 2}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(mesh.mSkinnedPositions[i], expected[i])) << "vertex " << i;
    EXPECT_EQ(RenderLines("past its 3 matrices"), 1u);
    ASSERT_TRUE(mesh.SoftwareSkin(bones, 3, mesh.mTriangleSets[0], fallback));
    EXPECT_EQ(RenderLines("past its 3 matrices"), 1u);  // once per mesh
    // The highest bone comes from the stream, 200 / 4, and isn't limited by the matrices passed
    // in.
    EXPECT_EQ(mesh.GetHighestBone(), 50);

    Vector3 normal;
    ASSERT_TRUE(mesh.GetSkinnedFaceNormal(0, 1, 2, normal));
    // The skinned corners run anticlockwise seen from +z, yet the normal points to -z, so the
    // winding is taken the other way round.
    EXPECT_TRUE(Near(normal, Vector3(0, 0, -1)));
    // Vertices end at 3, so index 4 is refused.
    EXPECT_FALSE(mesh.GetSkinnedFaceNormal(0, 1, 4, normal));
}

TEST_F(D3DMeshSkinningTest, ARigidMeshIsNotSkinned)
{
    const std::vector<StripVertex> vertices(4, StripVertex{{1, 2, 3}, {0, 0, 0, 0}, {1, 0, 0}});
    D3DMesh mesh;
    MakeStrip(mesh, vertices, false);
    const Matrix4 bone = MatrixTranslation(1, 0, 0);
    // Success here means there was nothing to do: no positions are stored, and so no normal can be
    // had either.
    EXPECT_TRUE(mesh.SoftwareSkin(&bone, 1, mesh.mTriangleSets[0]));
    EXPECT_EQ(mesh.mSkinnedPositions.GetSize(), 0);
    Vector3 normal;
    EXPECT_FALSE(mesh.GetSkinnedFaceNormal(0, 1, 2, normal));
}

TEST_F(D3DMeshSkinningTest, IndicesPastTheVerticesAndSetsPastTheIndicesAreSkipped)
{
    const std::vector<StripVertex> vertices(3, StripVertex{{1, 2, 3}, {0, 0, 0, 0}, {1, 0, 0}});
    D3DMesh mesh;
    MakeStrip(mesh, vertices);  // index 3 names a vertex the strip lacks
    // 1000 triangles would need 3000 indices where the buffer has 6; the vertices that do exist
    // must still be skinned.
    mesh.mTriangleSets[0].mNumPrimitives = 1000;
    const Matrix4 bone;
    ASSERT_TRUE(mesh.SoftwareSkin(&bone, 1, mesh.mTriangleSets[0]));
    EXPECT_TRUE(Near(mesh.mSkinnedPositions[2], Vector3(1, 2, 3)));
    EXPECT_EQ(RenderLines("does not have"), 1u);
}

TEST_F(D3DMeshSkinningTest, AMeshWithoutBoneStreamsCannotBeSkinned)
{
    D3DMesh mesh;
    mesh.mbDeformable = true;
    D3DMesh::TriangleSet set;
    // The null matrices aren't reached, as the missing streams already make the call fail.
    EXPECT_FALSE(mesh.SoftwareSkin(nullptr, 0, set));
    EXPECT_EQ(RenderLines("a stream is missing"), 1u);
    EXPECT_EQ(mesh.GetHighestBone(), 0);
}

TEST(D3DMeshSkinningPalette, EighteenIdentitiesAtStart)
{
    const Matrix4* palette = D3DMesh::GetSkinningPalette();
    // A default Matrix4 is the identity, so each entry would leave a vertex where it is.
    for (int i = 0; i < D3DMesh::kSkinningPaletteSize; ++i)
        EXPECT_EQ(palette[i], Matrix4()) << i;
}

} // namespace
