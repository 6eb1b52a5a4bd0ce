// Mesh files: what is written and read back, the lists and bounds made at load, the checks that
// keep damaged files out, and the meshes' type operations.
#include "MeshFixture.h"

#include "foundation/Set.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The file tests share one path: MakeQuad or MeshBuilder fills a mesh in memory, WriteMesh stores
// it, and ReadMesh loads the file into a second mesh that is compared with the first. RenderLines
// counts matching console lines, which shows whether a load repaired or refused something. The
// last test needs no file and works on the mesh in memory.
class D3DMeshFiles : public MeshFixture {};

TEST_F(D3DMeshFiles, AQuadReadsBackWithItsBuffersAndSharedNames)
{
    // The quad comes with two triangle sets, so the set added here is number 2. It is the one that
    // shows how missing names and missing triangles are stored.
    D3DMesh written;
    MakeQuad(written);
    MeshBuilder::AddTriangleSet(written, 0, 0);  // no triangles, no textures
    written.mFlags.mFlags = 0x10000;             // a bit past the streams' is kept
    ASSERT_TRUE(WriteMesh(written, "quad.d3dmesh"));
    // Writing changes the mesh it is given: the version and the stream bits are checked on the
    // written mesh, before anything is read. The four low bits are added to the 0x10000 set above
    // and do not replace it.
    EXPECT_EQ(written.mVersion, 1);
    EXPECT_EQ(written.mFlags.mFlags, 0x10000u | 0x1u | 0x2u | 0x4u | 0x40u);

    D3DMesh read;
    ASSERT_TRUE(ReadMesh(read, "quad.d3dmesh"));
    EXPECT_EQ(read.mName, String("quad"));
    EXPECT_EQ(read.GetVertexCount(), 4);
    EXPECT_EQ(Floats(read, D3DMesh::kStreamPositions), std::vector<float>(std::begin(kQuadPositions), std::end(kQuadPositions)));
    EXPECT_EQ(Floats(read, D3DMesh::kStreamTexCoords0), std::vector<float>(std::begin(kQuadTexCoords), std::end(kQuadTexCoords)));
    ASSERT_NE(read.GetIndexBuffer(), nullptr);
    EXPECT_EQ(read.GetIndexBuffer()->mNumIndicies, 6);
    // A stream the mesh never had comes back as a null buffer, not as an empty one, so callers
    // have to test for it.
    EXPECT_EQ(read.GetVertexBuffer(D3DMesh::kStreamTangents), nullptr);
    EXPECT_FALSE(read.mbDeformable);

    // The empty diffuse name takes a place, first in order; the shared name one entry.
    ASSERT_EQ(read.mDiffuseTextureNames.GetSize(), 2);
    EXPECT_EQ(read.mDiffuseTextureNames[0], String());
    EXPECT_EQ(read.mDiffuseTextureNames[1], String("wood.d3dtx"));
    ASSERT_EQ(read.mLightMapTextureNames.GetSize(), 1);
    EXPECT_EQ(read.mLightMapTextureNames[0], String("shade.d3dtx"));
    EXPECT_EQ(read.mDetailTextureNames.GetSize(), 0);
    // One row per triangle set, the diffuse index first and the light map index second. Sets 0 and
    // 1 share entry 1, "wood.d3dtx". Set 2 has no names: its diffuse index is 0, the place of the
    // empty name, while its light map index is -1, because the light map list keeps no empty
    // entry.
    const int32_t expected[3][2] = {{1, 0}, {1, -1}, {0, -1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.mTriangleSets[i].mDiffuseTextureIndex, expected[i][0]) << i;
        EXPECT_EQ(read.mTriangleSets[i].mLightMapTextureIndex, expected[i][1]) << i;
    }
    // The stored box was not zero: only the set without triangles had no sphere.
    EXPECT_EQ(RenderLines("Creating Bounding sphere"), 1u);
}

TEST_F(D3DMeshFiles, EachLoadGivesANewRenderIdentity)
{
    D3DMesh written;
    MakeQuad(written);
    ASSERT_TRUE(WriteMesh(written, "quad.d3dmesh"));
    D3DMesh first, second;
    ASSERT_TRUE(ReadMesh(first, "quad.d3dmesh"));
    ASSERT_TRUE(ReadMesh(second, "quad.d3dmesh"));
    // Saved now because the next read loads into the same object and replaces the number. That
    // covers both cases: two meshes loaded from one file differ, and one mesh loaded twice differs
    // from its former self.
    const int32_t before = second.mRenderID;
    ASSERT_TRUE(ReadMesh(second, "quad.d3dmesh"));
    EXPECT_NE(first.mRenderID, before);
    EXPECT_NE(second.mRenderID, before);
    // A copy is not a load, so it keeps the render ID. The vertices are still duplicated: the
    // floats are equal but the buffer pointers differ, so the two meshes do not share a buffer.
    const D3DMesh copy(second);
    EXPECT_EQ(copy.mRenderID, second.mRenderID);
    EXPECT_EQ(Floats(copy, D3DMesh::kStreamNormals), Floats(second, D3DMesh::kStreamNormals));
    EXPECT_NE(copy.GetVertexBuffer(0), second.GetVertexBuffer(0));
}

TEST_F(D3DMeshFiles, AZeroBoxIsBuiltFromTheTrianglesWithOneWarningPerSet)
{
    D3DMesh written;
    MakeQuad(written);
    // This set gets a sphere but no triangles. Its radius of 2 has to survive the load, since
    // there is nothing to build a better sphere from.
    MeshBuilder::AddTriangleSet(written, 0, 0).mBoundingSphere = Sphere(Vector3(5, 5, 5), 2);
    // The box is not exactly zero: one coordinate is 0.00001, which the load still takes as zero.
    // The comparison therefore has a tolerance.
    written.mBoundingBox = BoundingBox(Vector3(0, 0, 0.00001f), Vector3());
    // Boxes that are plainly too large, so that a box left as stored cannot pass for one rebuilt
    // from the triangles.
    for (D3DMesh::TriangleSet& set : written.mTriangleSets)
        set.mBoundingBox = BoundingBox(Vector3(-9, -9, -9), Vector3(9, 9, 9));
    ASSERT_TRUE(WriteMesh(written, "zero.d3dmesh"));

    D3DMesh read;
    ASSERT_TRUE(ReadMesh(read, "zero.d3dmesh"));
    // Three sets but two lines: only the sets with triangles get a new sphere.
    EXPECT_EQ(RenderLines("WARNING!!! Creating Bounding sphere in Non-Tool build"), 2u);
    EXPECT_EQ(read.mTriangleSets[0].mBoundingBox.mMin, Vector3(0, 0, 0));
    EXPECT_EQ(read.mTriangleSets[0].mBoundingBox.mMax, Vector3(1, 1, 0));
    EXPECT_EQ(read.mTriangleSets[1].mBoundingBox.mMin, Vector3(0, 0, 0));
    // The sphere follows from the rebuilt box. Three corners of the unit square already span it,
    // so set 1 has the box (0,0,0) to (1,1,0), the centre (0.5, 0.5, 0) and half the diagonal,
    // sqrt(2) / 2 or about 0.707, as radius.
    EXPECT_EQ(read.mTriangleSets[1].mBoundingSphere.mCenter, Vector3(0.5f, 0.5f, 0));
    EXPECT_FLOAT_EQ(read.mTriangleSets[1].mBoundingSphere.mRadius, std::sqrt(2.0f) / 2);
    EXPECT_EQ(read.mBoundingBox.mMax, Vector3(1, 1, 0));
    // A set without triangles keeps the origin box and its stored sphere.
    EXPECT_EQ(read.mTriangleSets[2].mBoundingBox.mMax, Vector3());
    EXPECT_EQ(read.mTriangleSets[2].mBoundingSphere.mRadius, 2.0f);
}

TEST_F(D3DMeshFiles, ASphereOfRadiusZeroIsMadeFromItsBox)
{
    D3DMesh written;
    MakeQuad(written);
    // The mesh's own box stays as MakeQuad made it, so the sets' stored boxes are kept and only
    // the empty sphere is replaced. The box made below is 2 long on x alone, which gives the
    // centre (1, 0, 0) and the radius 1.
    written.mTriangleSets[1].mBoundingSphere = Sphere();
    written.mTriangleSets[1].mBoundingBox = BoundingBox(Vector3(0, 0, 0), Vector3(2, 0, 0));
    ASSERT_TRUE(WriteMesh(written, "sphere.d3dmesh"));
    D3DMesh read;
    ASSERT_TRUE(ReadMesh(read, "sphere.d3dmesh"));
    EXPECT_EQ(RenderLines("Creating Bounding sphere"), 1u);
    EXPECT_EQ(read.mTriangleSets[1].mBoundingSphere.mCenter, Vector3(1, 0, 0));
    EXPECT_EQ(read.mTriangleSets[1].mBoundingSphere.mRadius, 1.0f);
    // The neighbouring set had a radius already, so its sphere is left alone.
    EXPECT_EQ(read.mTriangleSets[0].mBoundingSphere.mRadius, written.mTriangleSets[0].mBoundingSphere.mRadius);
}

TEST_F(D3DMeshFiles, ABlendWeightStreamMakesTheMeshDeformable)
{
    D3DMesh written;
    MakeQuad(written);
    const float weights[12] = {1, 0, 0, 0.5f, 0.5f, 0, 1, 0, 0, 0.25f, 0.25f, 0.5f};
    const uint8_t bones[16] = {0, 4, 0, 0, 0, 4, 0, 0, 4, 0, 0, 0, 0, 4, 8, 0};
    // SetStream takes the vertex count, then the bytes per vertex: 12 for three float weights, 4
    // for four bone bytes. The last argument asks for the compressed form.
    ASSERT_TRUE(MeshBuilder::SetStream(written, D3DMesh::kStreamBlendWeights, weights, 4, 12, false));
    ASSERT_TRUE(MeshBuilder::SetStream(written, D3DMesh::kStreamBoneIndices, bones, 4, 4, false));
    DCArray<D3DMesh::PaletteEntry> palette;
    for (const char* bone : {"hip", "knee", "toe"}) {
        D3DMesh::PaletteEntry entry;
        entry.mBoneName = Symbol(bone);
        palette.AppendElement(entry);
    }
    written.mBonePalettes.AppendElement(palette);
    for (D3DMesh::TriangleSet& set : written.mTriangleSets)
        set.mBonePaletteIndex = 0;
    ASSERT_TRUE(WriteMesh(written, "legs.d3dmesh"));

    D3DMesh read;
    ASSERT_TRUE(ReadMesh(read, "legs.d3dmesh"));
    // The test never sets this flag on the written mesh; the load derives it from the blend
    // weights.
    EXPECT_TRUE(read.mbDeformable);
    EXPECT_EQ(Floats(read, D3DMesh::kStreamBlendWeights), std::vector<float>(std::begin(weights), std::end(weights)));
    ASSERT_NE(read.GetVertexBuffer(D3DMesh::kStreamBoneIndices), nullptr);
    // Bone indices are bytes, not floats, so the raw contents of the device buffer are compared
    // instead of going through Floats.
    EXPECT_EQ(Held(read.GetVertexBuffer(D3DMesh::kStreamBoneIndices)->GetD3DVertexBuffer()),
              std::vector<uint8_t>(std::begin(bones), std::end(bones)));

    // Palettes meet a skeleton once; unknown bones get -1.
    Skeleton skeleton;
    // The joint order differs from the palette order on purpose. The skeleton has root 0, toe 1
    // and hip 2, so the palette hip, knee, toe resolves to 2, -1, 1; matching by position would
    // give other numbers.
    for (const char* joint : {"root", "toe", "hip"}) {
        Skeleton::Entry entry;
        entry.mJointName = Symbol(joint);
        skeleton.mEntries.AppendElement(entry);
    }
    read.ResolveBonePalettes(&skeleton);
    EXPECT_EQ(read.mBonePalettes[0][0].mSkeletonIndex, 2);
    EXPECT_EQ(read.mBonePalettes[0][1].mSkeletonIndex, -1);
    EXPECT_EQ(read.mBonePalettes[0][2].mSkeletonIndex, 1);
    // A value no lookup in this skeleton could give. It is still there after the second call,
    // which shows that resolved palettes are not resolved again.
    read.mBonePalettes[0][0].mSkeletonIndex = 7;
    read.ResolveBonePalettes(&skeleton);
    EXPECT_EQ(read.mBonePalettes[0][0].mSkeletonIndex, 7);
}

// A mesh of every stream: the compressed ones come back within their forms' tolerance, which
// for normals and tangents means the writer coded them against the references the reader makes.
TEST_F(D3DMeshFiles, EveryCompressedStreamWithVertexAlphaAndSmoothNormalsReadsBack)
{
    D3DMesh written;
    MakeQuad(written, true);
    const float tangents[12] = {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0};
    const float weights[12] = {1, 0, 0, 0.5f, 0.5f, 0, 1, 0, 0, 0.25f, 0.25f, 0.5f};
    const float alpha[4] = {1, 0.5f, 0.25f, 0};
    const float smooth[12] = {0, 0.6f, 0.8f, 0, 0.6f, 0.8f, 0, 0.6f, 0.8f, 0, 0.6f, 0.8f};
    ASSERT_TRUE(MeshBuilder::SetStream(written, D3DMesh::kStreamTangents, tangents, 4, 12, true));
    ASSERT_TRUE(MeshBuilder::SetStream(written, D3DMesh::kStreamBlendWeights, weights, 4, 12, true));
    // All zero, so every vertex refers to the same bone value; the stream is here to set its bit
    // and to be written in its compressed form.
    const uint8_t bones[16] = {};
    ASSERT_TRUE(MeshBuilder::SetStream(written, D3DMesh::kStreamBoneIndices, bones, 4, 4, true));
    for (int32_t slot : {D3DMesh::kStreamTexCoords1, D3DMesh::kStreamTexCoords2, D3DMesh::kStreamTexCoords3})
        ASSERT_TRUE(MeshBuilder::SetStream(written, slot, kQuadTexCoords, 4, 8, true));
    ASSERT_TRUE(MeshBuilder::SetStream(written, D3DMesh::kStreamVertexAlpha, alpha, 4, 4, false));
    ASSERT_TRUE(MeshBuilder::SetStream(written, D3DMesh::kStreamSmoothNormals, smooth, 4, 12, false));
    // Alpha and smooth normals each have a support flag beside their stream. The next test shows
    // that an alpha stream without its flag does not come back.
    written.mbVertexAlphaSupport = true;
    written.mbMeshHasSmoothNormalsSupport = true;
    ASSERT_TRUE(WriteMesh(written, "every.d3dmesh"));
    // With every stream present all twelve low bits are set.
    EXPECT_EQ(written.mFlags.mFlags, 0xFFFu);

    D3DMesh read;
    ASSERT_TRUE(ReadMesh(read, "every.d3dmesh"));
    // The tolerance follows the stored form: a small fraction for each compressed stream, and 0
    // for vertex alpha and smooth normals, which were set uncompressed and must match exactly.
    const struct {
        int32_t mSlot;
        std::vector<float> mExpected;
        float mTolerance;
    } cases[] = {
        {D3DMesh::kStreamPositions, {std::begin(kQuadPositions), std::end(kQuadPositions)}, 1.0f / 65536},
        {D3DMesh::kStreamNormals, {std::begin(kQuadNormals), std::end(kQuadNormals)}, 1.0f / 1024},
        {D3DMesh::kStreamTangents, {std::begin(tangents), std::end(tangents)}, 1.0f / 1024},
        {D3DMesh::kStreamBlendWeights, {std::begin(weights), std::end(weights)}, 1.0f / 4096},
        {D3DMesh::kStreamTexCoords0, {std::begin(kQuadTexCoords), std::end(kQuadTexCoords)}, 1.0f / 16384},
        {D3DMesh::kStreamTexCoords3, {std::begin(kQuadTexCoords), std::end(kQuadTexCoords)}, 1.0f / 16384},
        {D3DMesh::kStreamVertexAlpha, {std::begin(alpha), std::end(alpha)}, 0},
        {D3DMesh::kStreamSmoothNormals, {std::begin(smooth), std::end(smooth)}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mSlot);
        const std::vector<float> got = Floats(read, c.mSlot);
        // The sizes must agree before the loop, which indexes both vectors by the length of the
        // first.
        ASSERT_EQ(got.size(), c.mExpected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.mExpected[i], c.mTolerance) << i;
    }
    EXPECT_TRUE(read.mbDeformable);
    EXPECT_EQ(read.GetIndexBuffer()->GetIndex(5), 0);
}

TEST_F(D3DMeshFiles, VertexAlphaIsOnlyReadWithItsSupportFlag)
{
    D3DMesh written;
    MakeQuad(written);
    const float alpha[4] = {1, 0.5f, 0.25f, 0};
    const float smooth[12] = {0, 0.6f, 0.8f, 0, 0.6f, 0.8f, 0, 0.6f, 0.8f, 0, 0.6f, 0.8f};
    // The stream is there, but mbVertexAlphaSupport is not set, and that alone keeps the alpha
    // from coming back. The smooth normals do have their flag and must arrive whole, so leaving
    // the alpha out must not disturb them.
    ASSERT_TRUE(MeshBuilder::SetStream(written, D3DMesh::kStreamVertexAlpha, alpha, 4, 4, false));
    ASSERT_TRUE(MeshBuilder::SetStream(written, D3DMesh::kStreamSmoothNormals, smooth, 4, 12, false));
    written.mbMeshHasSmoothNormalsSupport = true;
    ASSERT_TRUE(WriteMesh(written, "smooth.d3dmesh"));
    D3DMesh read;
    ASSERT_TRUE(ReadMesh(read, "smooth.d3dmesh"));
    EXPECT_EQ(read.GetVertexBuffer(D3DMesh::kStreamVertexAlpha), nullptr);
    EXPECT_EQ(Floats(read, D3DMesh::kStreamSmoothNormals), std::vector<float>(std::begin(smooth), std::end(smooth)));
}

// Each damage is refused at load with a line naming the file and, where one is to blame, the set.
TEST_F(D3DMeshFiles, DamagedMeshesDoNotLoad)
{
    // Each case damages a sound quad in one way and gives the end of the expected line. The
    // numbers can be worked out: set 1 starts at index 3, so two primitives of three indices run
    // from 3 to 9, past the 6 there are.
    const struct {
        const char* mName;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*mDamage)(D3DMesh&);
        const char* mLine;
    } cases[] = {
        {"index-past-vertices", [](D3DMesh& m) {
             // Four vertices allow indices 0 to 3. The 4 stands in the second triangle, so set 1
             // is blamed and not set 0.
             const uint16_t indices[6] = {0, 1, 2, 0, 2, 4};
             MeshBuilder::SetIndices(m, indices, 6, false);
         }, "triangle set 1 has an index 4 past 4 vertices"},
        {"range-past-indices", [](D3DMesh& m) { m.mTriangleSets[1].mNumPrimitives = 2; }, "triangle set 1 uses indices 3 to 9 of 6"},
        {"negative-start", [](D3DMesh& m) { m.mTriangleSets[0].mStartIndex = -3; }, "triangle set 0 uses indices"},
        {"palette-past-palettes", [](D3DMesh& m) { m.mTriangleSets[0].mBonePaletteIndex = 1; }, "triangle set 0 names bone palette 1 of 0"},
        {"vertex-range-past", [](D3DMesh& m) { m.mTriangleSets[1].mMaxVertIndex = 4; }, "triangle set 1 uses vertices 0 to 4 of 4"},
        {"strip-count-past", [](D3DMesh& m) { m.mTriangleSets[0].mNumTotalIndices = 1; }, "triangle set 0 has 1 strip indices of 0"},
        {"strip-index-past", [](D3DMesh& m) {
             // The count is raised together with the appended index, so the strip count is right
             // and the check of the index value is reached. The case above raises the count alone.
             m.mTriangleSets[0].mTriStrips.AppendElement(9);
             m.mTriangleSets[0].mNumTotalIndices = 1;
         }, "triangle set 0 has a strip index 9 past 4 vertices"},
        {"short-stream", [](D3DMesh& m) {
             // Three vertices where the positions have four: every stream must hold as many
             // vertices as the positions.
             MeshBuilder::SetStream(m, D3DMesh::kStreamTexCoords0, kQuadTexCoords, 3, 8, false);
         }, "vertex stream 5 holds 3 vertices, the positions 4"},
        {"narrow-positions", [](D3DMesh& m) {
             // Normals are narrowed along with the positions, yet the line names stream 0, the
             // positions.
             MeshBuilder::SetStream(m, D3DMesh::kStreamPositions, kQuadPositions, 4, 8, false);
             MeshBuilder::SetStream(m, D3DMesh::kStreamNormals, kQuadNormals, 4, 8, false);
         }, "vertex stream 0 has elements of 8 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        // The cases share one console, so it is emptied first; otherwise the count of 1 below
        // could include lines from an earlier case.
        mConsole.Clear();
        D3DMesh written;
        MakeQuad(written);
        c.mDamage(written);
        const std::string file = std::string(c.mName) + ".d3dmesh";
        // The writer accepts the damaged mesh. Refusing it is left to the load, so the write has
        // to succeed for the test to mean anything.
        ASSERT_TRUE(WriteMesh(written, file));
        D3DMesh read;
        EXPECT_FALSE(ReadMesh(read, file));
        EXPECT_EQ(RenderLines("D3DMesh \"" + file + "\": " + c.mLine), 1u);
        // A refused mesh must not be left half filled: neither positions nor indices may remain
        // for a caller to draw.
        EXPECT_EQ(read.GetVertexBuffer(D3DMesh::kStreamPositions), nullptr);
        EXPECT_EQ(read.GetIndexBuffer(), nullptr);
    }
}

TEST_F(D3DMeshFiles, ATruncatedMeshFailsThroughTheCacheAndLeavesNothing)
{
    D3DMesh written;
    MakeQuad(written, true);
    ASSERT_TRUE(WriteMesh(written, "whole.d3dmesh"));
    const std::vector<uint8_t> whole = ReadHost("whole.d3dmesh");
    // The number of bytes taken off the end, so the data runs out at three different depths of the
    // load.
    for (size_t cut : {size_t(8), size_t(40), size_t(120)}) {
        SCOPED_TRACE(cut);
        const std::string name = "cut" + std::to_string(cut) + ".d3dmesh";
        WriteHost(name, std::vector<uint8_t>(whole.begin(), whole.end() - std::ptrdiff_t(cut)));
        Handle<D3DMesh> mesh{String(name.c_str())};
        // The object is asked for first and comes back null; the flag then tells a failed load
        // from one that never took place.
        EXPECT_EQ(mesh.GetObject(), nullptr);
        EXPECT_TRUE(mesh.GetHandleObjectInfo()->HasFlag(HandleObjectInfo::eLoadFailed));
    }
    // The uncut file loads after three failures, so these leave nothing behind that hinders the
    // next load.
    Handle<D3DMesh> sound{String("whole.d3dmesh")};
    ASSERT_NE(sound.GetObject(), nullptr);
    EXPECT_EQ(sound->GetVertexCount(), 4);
}

// The writer's packing on request: the positions move to what 256 octree cells hold, within the
// bound asked for, and that is what the written mesh keeps; a bound the packing cannot meet, a
// refusal or a mesh without positions leaves the mesh as it was.
TEST_F(D3DMeshFiles, PackingPositionsOnRequestSnapsThemWithinTheBound)
{
    // A 20 x 20 grid on a gentle slope: 400 distinct points, so the octree has to merge.
    std::vector<float> grid;
    for (int i = 0; i < 400; ++i) {
        // The remainder gives the column and the integer division the row. Point 45 is column 5 of
        // row 2: x is 1.85, z is 0.82, and y is 0.0925 + 0.013 * 3 = 0.1315. The last term
        // roughens the slope so that the points do not lie in one plane.
        const float x = float(i % 20) * 0.37f, z = float(i / 20) * 0.41f;
        grid.insert(grid.end(), {x, 0.05f * x + 0.013f * float(i % 7), z});
    }
    // ASSERT_TRUE returns only from this lambda, not from the test, so a failure here is reported
    // while the test runs on.
    const auto make = [&](D3DMesh& mesh) {
        mesh.mName = "slope";
        ASSERT_TRUE(MeshBuilder::SetStream(mesh, D3DMesh::kStreamPositions, grid.data(), 400, 12, false));
    };
    // The longest distance between a vertex now and the same vertex in the grid. It relies on
    // packing keeping the order of the vertices.
    const auto largestMove = [&](const D3DMesh& mesh) {
        const std::vector<float> now = Floats(mesh, D3DMesh::kStreamPositions);
        float worst = 0.0f;
        for (size_t v = 0; v + 2 < now.size(); v += 3)
            worst = std::max(worst, std::hypot(now[v] - grid[v], now[v + 1] - grid[v + 1], now[v + 2] - grid[v + 2]));
        return worst;
    };
    // 400 points on 256 positions means two points must share one. Points lie at least 0.37 apart,
    // so one of them moves at least 0.185: too far for 1 mm, but possible within 200 mm. A 0 still
    // packs, so it is not read as a demand for no movement, and a negative bound is refused.
    const struct {
        int32_t mMaxErrorMM;
        bool mbPacked;
    } cases[] = {{200, true}, {0, true}, {1, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mMaxErrorMM);
        D3DMesh mesh;
        make(mesh);
        EXPECT_EQ(MeshBuilder::PackPositions(mesh, c.mMaxErrorMM), c.mbPacked);
        const float moved = largestMove(mesh);
        if (!c.mbPacked) {
            EXPECT_EQ(moved, 0.0f) << "a refused packing leaves the positions";
            continue;
        }
        EXPECT_GT(moved, 0.0f);
        EXPECT_LT(moved, 0.2f);
        ASSERT_TRUE(WriteMesh(mesh, "slope.d3dmesh"));
        D3DMesh read;
        ASSERT_TRUE(ReadMesh(read, "slope.d3dmesh"));
        // Compared exactly, without a tolerance: the loss happens in PackPositions, and writing
        // and reading add none.
        EXPECT_EQ(Floats(read, D3DMesh::kStreamPositions), Floats(mesh, D3DMesh::kStreamPositions));
    }
    D3DMesh empty;
    empty.mName = "empty";
    EXPECT_FALSE(MeshBuilder::PackPositions(empty, 0));
    EXPECT_EQ(RenderLines("\"empty\" has no positions"), 1u);
}

TEST_F(D3DMeshFiles, TextureNamesAndCountersReachTheirCallers)
{
    D3DMesh mesh;
    MakeQuad(mesh);
    // A texture that only the second set names, in a slot other than diffuse and light map, to
    // show that the collection looks beyond those two.
    mesh.mTriangleSets[1].mhToonLightQuantized = Handle<ZarnTexture>(String("ramp.d3dtx"));
    MetaClassDescription* type = GetMetaClassDescription<D3DMesh>();
    Set<String> names;
    // Operation 37 gathers names into the caller's set. "wood.d3dtx" is used by both triangle sets
    // but appears once, and slots without a texture add no empty name.
    EXPECT_EQ(Meta::PerformOperation(&mesh, type, nullptr, 37, &names), eMetaOp_Succeed);
    EXPECT_EQ(std::vector<String>(names.begin(), names.end()),
              (std::vector<String>{String("ramp.d3dtx"), String("shade.d3dtx"), String("wood.d3dtx")}));

    PropertySet counters;
    // A starting value, to show that operation 39 adds to the caller's counters and does not
    // overwrite them. The quad is counted twice, so the result is 10 + 4 + 4 = 18.
    counters.SetKeyValue(Symbol("Mesh Verts"), 10);
    D3DMesh empty;
    // Deformable by its flag alone, without any stream: it still counts as a mesh.
    empty.mbDeformable = true;
    for (D3DMesh* counted : {&mesh, &mesh, &empty})
        EXPECT_EQ(Meta::PerformOperation(counted, type, nullptr, 39, &counters), eMetaOp_Succeed);
    const auto value = [&](const char* key) {
        // Keeps -1 when the key is missing, which tells a counter that was never made from one
        // that is 0.
        int v = -1;
        counters.GetKeyValue(Symbol(key), v);
        return v;
    };
    EXPECT_EQ(value("Mesh Verts"), 18);
    EXPECT_EQ(value("Number of Static Meshes"), 2);
    EXPECT_EQ(value("Number of Deformable Meshes"), 1);
    EXPECT_EQ(value("Mesh Deformable Verts"), -1);  // a mesh without positions adds no vertices
    EXPECT_EQ(empty.GetVertexCount(), 0);
}

} // namespace
