// Loading walk boxes and rebuilding their derived data: merging, neighbours, bad triangles,
// boundary corners and damaged files.
#include "WalkBoxFixtures.h"

#include "foundation/ConsoleCapture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace navtest {
namespace {

using WalkBoxUpdateTest = WalkBoxTest;

// Each row starts from an empty WalkBoxes, so the vertex count shows directly whether the second
// AddVert joined the first. The first row moves x by a single float step above 1 and must give one
// vertex. A gap of 1e-5 must give two, and so must the identical position once noMerge is set. A
// merged call returns the index of the existing vertex.
TEST_F(WalkBoxUpdateTest, VerticesAndPoolEntriesMergeBelowTheirThresholds)
{
    struct Row {
        float apart;
        bool noMerge;
        int vertices;
    };
    for (const Row& row : {Row{1e-7f, false, 1}, Row{1e-5f, false, 2}, Row{0.0f, true, 2}}) {
        WalkBoxes boxes;
        const int first = boxes.AddVert(Vector3(1, 2, 3), false);
        const int second = boxes.AddVert(Vector3(1 + row.apart, 2, 3), row.noMerge);
        EXPECT_EQ(boxes.mVerts.GetSize(), row.vertices) << row.apart;
        EXPECT_EQ(second == first, row.vertices == 1);
    }
    // The normal pool merges far more coarsely than the vertices do: a component 0.0005 off still
    // reuses the entry, while 0.002 off adds a second one.
    for (const auto& [apart, entries] : {std::pair{0.0005f, 1}, std::pair{0.002f, 2}}) {
        WalkBoxes boxes;
        boxes.AddNormal(Vector3(0, 1, 0));
        boxes.AddNormal(Vector3(apart, 1, 0));
        EXPECT_EQ(boxes.mNormals.GetSize(), entries) << apart;
    }
}

TEST_F(WalkBoxUpdateTest, TwoQuadsLoadAsFourNeighbouringTrianglesOverSharedVertices)
{
    // Loading turns stored quads into triangles, which is why mQuads is empty afterwards. The two
    // quads share two corners, so 8 corner references come down to 6 vertices.
    WalkBoxes written = TwoQuads();
    const Bytes bytes = Write(written);
    ASSERT_FALSE(bytes.empty());
    WalkBoxes boxes;
    ASSERT_TRUE(Read(bytes, boxes, "room.wbox"));
    EXPECT_EQ(boxes.mName, String("room.wbox"));
    EXPECT_EQ(boxes.mQuads.GetSize(), 0);
    EXPECT_EQ(boxes.mVerts.GetSize(), 6);
    ASSERT_EQ(boxes.mTris.GetSize(), 4);
    // q0 q1 q2 then q3 q2 q1.
    EXPECT_EQ(boxes.mTris[0].mVerts, (SArray<int32_t, 3>{{0, 1, 2}}));
    EXPECT_EQ(boxes.mTris[1].mVerts, (SArray<int32_t, 3>{{3, 2, 1}}));
    EXPECT_EQ(boxes.mTris[2].mVerts, (SArray<int32_t, 3>{{1, 4, 3}}));
    EXPECT_EQ(boxes.mTris[3].mVerts, (SArray<int32_t, 3>{{5, 3, 4}}));

    // Each inner edge: {triangle, edge, neighbour, its edge}. All others are boundary edges.
    struct Inner {
        int tri, edge, dest, destEdge;
    };
    // Edge e runs from corner e to corner (e + 1) % 3. Triangle 0 {0, 1, 2} has edge 1 from vertex
    // 1 to 2, and triangle 1 {3, 2, 1} has edge 1 from 2 to 1, so the two name each other. Three
    // shared edges seen from both sides make these six rows, which leaves 6 of the 12 edges as
    // boundary.
    const Inner inner[] = {{0, 1, 1, 1}, {1, 1, 0, 1}, {1, 2, 2, 2}, {2, 2, 1, 2}, {2, 1, 3, 1}, {3, 1, 2, 1}};
    for (int t = 0; t < 4; ++t)
        for (int e = 0; e < 3; ++e) {
            const WalkBoxes::Edge& edge = boxes.mTris[t].mEdgeInfo[e];
            int expected = -1;
            int expectedEdge = -1;
            for (const Inner& i : inner)
                if (i.tri == t && i.edge == e) {
                    expected = i.dest;
                    expectedEdge = i.destEdge;
                }
            SCOPED_TRACE(testing::Message() << "triangle " << t << " edge " << e);
            EXPECT_EQ(edge.mEdgeDest, expected);
            // The flag bit and mEdgeDest must agree: a boundary edge holds -1 with the bit clear.
            // mEdgeDestEdge is compared only where a neighbour exists.
            EXPECT_EQ((edge.mRuntimeWord & WalkBoxes::kEdgeHasNeighbour) != 0, expected >= 0);
            if (expected >= 0) {
                EXPECT_EQ(edge.mEdgeDestEdge, expectedEdge);
            }
            EXPECT_EQ(edge.mV1, boxes.mTris[t].mVerts[e]);
            EXPECT_EQ(edge.mV2, boxes.mTris[t].mVerts[(e + 1) % 3]);
            // mEdgeDir is an index into the pooled mNormals, like the triangle's mNormal below,
            // and the direction points from mV1 to mV2.
            EXPECT_EQ(boxes.mNormals[edge.mEdgeDir],
                      (boxes.mVerts[edge.mV2].mPos - boxes.mVerts[edge.mV1].mPos).Normalized());
        }
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(boxes.mNormals[boxes.mTris[t].mNormal], Vector3(0, -1, 0)) << t;
        EXPECT_EQ(boxes.mTris[t].mMaxRadius, 100000.0f);
    }
}

TEST_F(WalkBoxUpdateTest, TheShrunkAreaIsTheWholeFloorShrunkByTheRadius)
{
    const float r = 0.5f;
    struct Case {
        const char* name;
        WalkBoxes boxes;
        // The floor's extent along x. Its extent along z is 2 in both cases, which is why the z
        // expectations use a constant.
        float width;
    };
    Case cases[] = {{"one quad", Loaded(OneQuad()), 4.0f}, {"two quads", Loaded(TwoQuads()), 4.0f}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every shrunk corner lies inside the floor shrunk by r, and the outermost ones on its corners.
        for (int t = 0; t < c.boxes.mTris.GetSize(); ++t)
            for (int k = 0; k < 3; ++k) {
                const Vector3 corner = c.boxes.mVerts[c.boxes.mTris[t].mVerts[k]].mPos;
                const Vector3 shrunk = c.boxes.GetShrunkCorner(t, k, r);
                // Only boundary edges push corners inwards. With r = 0.5 a corner at x = 0 moves
                // to 0.5 and one at x = 4 to 3.5, while a corner in between keeps its x, because
                // the seam it stands on has a neighbour and must not open a gap in the walkable
                // area.
                const float x = corner.x == 0.0f ? r : (corner.x == c.width ? c.width - r : corner.x);
                const float z = corner.z == 0.0f ? r : 2.0f - r;
                EXPECT_NEAR(shrunk.x, x, 1e-4f) << t << "/" << k;
                EXPECT_NEAR(shrunk.z, z, 1e-4f) << t << "/" << k;
                EXPECT_NEAR(shrunk.y, 0.0f, 1e-6f);
            }
        // Nearest walkable points for radius 0.5 against the rectangle shrunk by 0.5.
        const Vector3 rows[][2] = {
            {V(1.0f, 1.0f), V(1.0f, 1.0f)},   {V(0.1f, 1.0f), V(0.5f, 1.0f)}, {V(-3.0f, -3.0f), V(0.5f, 0.5f)},
            {V(2.0f, 1.9f), V(2.0f, 1.5f)},   {V(9.0f, 1.0f), V(3.5f, 1.0f)}, {V(3.9f, 0.1f), V(3.5f, 0.5f)},
            {V(2.0f, 0.25f), V(2.0f, 0.5f)},
        };
        for (const auto& row : rows) {
            Vector3 out;
            // The query is raised by 1 in y, so a point above the floor has to be brought down
            // onto it. The return value is true only when the point already stood in the shrunk
            // area: (1, 1) does, but (2, 0.25) is on the floor and still gives false, since it is
            // nearer than 0.5 to the edge.
            const bool on = c.boxes.GetNearestPoint(row[0] + Vector3(0, 1, 0), r, out, false, -1.0f);
            EXPECT_EQ(on, row[0].x == row[1].x && row[0].z == row[1].z) << row[0].x << "," << row[0].z;
            EXPECT_NEAR(out.x, row[1].x, 1e-4f) << row[0].x << "," << row[0].z;
            EXPECT_NEAR(out.z, row[1].z, 1e-4f) << row[0].x << "," << row[0].z;
        }
    }
}

TEST_F(WalkBoxUpdateTest, DegenerateTrianglesAreReportedAndMarkedBad)
{
    // The capture has to exist before the triangles are added, because AddTri itself rebuilds the
    // derived data and prints the report.
    ConsoleCapture console;
    WalkBoxes boxes;
    boxes.AddTri(V(0, 0), V(0, 1), V(1, 0), false);
    // Corner 2 on the line through corners 0 and 1, beyond corner 1.
    boxes.AddTri(V(5, 0), V(6, 0), V(7, 0), false);
    EXPECT_FALSE(boxes.mTris[0].mFlags.Test(WalkBoxes::kTriBad));
    EXPECT_TRUE(boxes.mTris[1].mFlags.Test(WalkBoxes::kTriBad));
    EXPECT_EQ(console.Count("Walkboxes have bad triangle (#1)"), 1u);
    EXPECT_EQ(console.Count("Walkboxes have bad triangle (#0)"), 0u);
    // A collapsed triangle must still hold finite scales, as an infinity or NaN would spread into
    // whatever is computed from them.
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(std::isfinite(boxes.mTris[1].mVertScales[k])) << k;
    // The point is one of the bad triangle's own corners, so -1 shows that the lookup passes over
    // triangles marked bad.
    EXPECT_EQ(boxes.FindTri(Vector3(6, 0, 0)), -1);

    // Moved out of line, it is a triangle again.
    boxes.SelectVert(boxes.mTris[1].mVerts[2], true);
    // The move takes the corner from (7, 0, 0) to (7, 0, 1), which gives the triangle an area. The
    // flag must clear without a further call, so moving vertices has to rebuild as adding does.
    boxes.MoveSelectedVerts(Vector3(0, 0, 1));
    EXPECT_FALSE(boxes.mTris[1].mFlags.Test(WalkBoxes::kTriBad));
    EXPECT_EQ(boxes.mVerts[boxes.mTris[1].mVerts[2]].mPos, Vector3(7, 0, 1));
}

TEST_F(WalkBoxUpdateTest, ABadTriangleInAFileIsReportedWithTheFileName)
{
    WalkBoxes stored = Stored({V(0, 0), V(1, 0), V(0, 1), V(5, 0), V(6, 0), V(7, 0)}, {});
    stored.AddTri(V(0, 0), V(0, 1), V(1, 0), false);
    stored.AddTri(V(5, 0), V(6, 0), V(7, 0), false);
    const Bytes bytes = Write(stored, true);
    // Capturing starts only now, after AddTri has met the same bad triangle, so the one line
    // counted below comes from the load.
    ConsoleCapture console;
    WalkBoxes read;
    ASSERT_TRUE(Read(bytes, read, "ledge.wbox"));
    EXPECT_EQ(console.Count("Walkboxes have bad triangle (#1) in \"ledge.wbox\""), 1u);
}

TEST_F(WalkBoxUpdateTest, NeighboursNeedSharedVertexIndicesAndTheLastMatchWins)
{
    WalkBoxes boxes;
    // Merging gives the triangles the vertices {0, 1, 2}, {1, 0, 3} and {0, 1, 4}. Edge 0 of the
    // third runs the same way as edge 0 of the first, so a match depends on the pair of indices
    // and not on their direction.
    boxes.AddTri(V(0, 0), V(1, 0), V(0, 1), false);
    boxes.AddTri(V(1, 0), V(0, 0), V(0, -1), false);
    boxes.AddTri(V(0, 0), V(1, 0), V(1, 1), false);
    // All three share vertices 0 and 1: edge 0 of triangle 0 ends at the last of the others.
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[0].mEdgeDest, 2);
    EXPECT_EQ(boxes.mTris[2].mEdgeInfo[0].mEdgeDest, 1);
    EXPECT_EQ(boxes.mTris[1].mEdgeInfo[0].mEdgeDest, 2);

    // The same place, separate vertices: no neighbours.
    WalkBoxes apart;
    // With noMerge set, the second triangle gets vertices of its own at the same positions, and
    // neighbours are found by index, not by place.
    apart.AddTri(V(0, 0), V(1, 0), V(0, 1), true);
    apart.AddTri(V(1, 0), V(0, 0), V(0, -1), true);
    for (int t = 0; t < 2; ++t)
        for (int e = 0; e < 3; ++e)
            EXPECT_EQ(apart.mTris[t].mEdgeInfo[e].mEdgeDest, -1);
}

TEST_F(WalkBoxUpdateTest, DisabledTrianglesAndStoredFlagsSurviveSavingAndLoading)
{
    WalkBoxes boxes = Loaded(TwoQuads());
    boxes.mTris[2].mFlags.Set(WalkBoxes::kTriDisabled);
    // Unlike the disabled flag, this value does not survive: after the round trip mMaxRadius is
    // back at 100000.
    boxes.mTris[1].mMaxRadius = 3.0f;
    WalkBoxes again;
    ASSERT_TRUE(Read(Write(boxes), again));
    ASSERT_EQ(again.mTris.GetSize(), 4);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(again.mTris[t].mFlags.Test(WalkBoxes::kTriDisabled), t == 2) << t;
        EXPECT_EQ(again.mTris[t].mMaxRadius, 100000.0f);
        EXPECT_EQ(again.mTris[t].mVerts, boxes.mTris[t].mVerts);
        EXPECT_EQ(again.mTris[t].mVertScales, boxes.mTris[t].mVertScales);
    }
}

// Patches a 32-bit little-endian word.
void Put(Bytes& bytes, size_t at, uint32_t value)
{
    // The low byte goes first, so 0x7FFFFFFF is written as FF FF FF 7F. The caller must make sure
    // that four bytes exist from the given offset.
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

TEST_F(WalkBoxUpdateTest, DamagedFilesFailWithOneLineAndNoCrash)
{
    WalkBoxes badCorner;
    badCorner.AddTri(V(0, 0), V(1, 0), V(0, 1), false);
    // The index is damaged directly in the field, after AddTri has finished, so no rebuild runs
    // over it before the file is written. Three vertices allow 0 to 2.
    badCorner.mTris[0].mVerts[2] = 7;
    WalkBoxes badQuad = OneQuad();
    badQuad.mQuads[0].mVerts[3] = -2;
    WalkBoxes notFinite = OneQuad();
    notFinite.mVerts[1].mPos.z = std::numeric_limits<float>::infinity();
    WalkBoxes absurd = OneQuad();
    // This value is finite, so the check for infinities lets it through and only the limit on
    // coordinates can refuse it.
    absurd.mVerts[2].mPos.x = -3.0e30f;
    struct Row {
        const char* name;
        WalkBoxes* boxes;
        const char* line;
    };
    for (const Row& row : {Row{"corner", &badCorner, "\"floor.wbox\" triangle 0 names vertex 7 of 3"},
                           Row{"quad", &badQuad, "\"floor.wbox\" quad 0 names vertex -2 of 4"},
                           Row{"position", &notFinite, "\"floor.wbox\" vertex 1 has a position that is not finite"},
                           Row{"far away", &absurd, "\"floor.wbox\" vertex 2 lies beyond 10000000 on an axis"}}) {
        SCOPED_TRACE(row.name);
        ConsoleCapture console;
        WalkBoxes read;
        const Bytes bytes = Write(*row.boxes, true);
        ASSERT_FALSE(bytes.empty());
        EXPECT_FALSE(Read(bytes, read));
        EXPECT_EQ(console.Count(row.line), 1u);
    }

    // Cut short anywhere, or with a huge triangle count, the load fails.
    WalkBoxes floor = TwoQuads();
    floor.mName = String("marker-name");
    const Bytes whole = Write(floor);
    WalkBoxes check;
    // The undamaged bytes must load first; otherwise the failures below would prove nothing about
    // the damage.
    ASSERT_TRUE(Read(whole, check));
    const std::string text(whole.begin(), whole.end());
    const size_t name = text.find("marker-name");
    ASSERT_NE(name, std::string::npos);
    Bytes huge = whole;
    // The offset depends on the file's layout: the count starts 4 bytes after the end of the
    // 11-character name, 15 bytes from where the name begins. A change to the layout there must be
    // followed here. The value is the largest positive 32-bit signed integer, so a test for
    // negative counts would not catch it.
    Put(huge, name + std::strlen("marker-name") + 4, 0x7FFFFFFF);
    ConsoleCapture console;
    WalkBoxes read;
    EXPECT_FALSE(Read(huge, read));
    // Steps of 7 keep the loop short and still cut 4-byte words at each of their offsets, since 7
    // is not a multiple of 2. Lengths that end before the name are not tried.
    for (size_t keep = whole.size() - 1; keep > name; keep -= 7) {
        WalkBoxes cut;
        EXPECT_FALSE(Read(Bytes(whole.begin(), whole.begin() + long(keep)), cut)) << keep;
    }
}

TEST_F(WalkBoxUpdateTest, RebuildingAfterEachTriangleEqualsRebuildingOnce)
{
    WalkBoxes once = Loaded(TwoQuads());
    WalkBoxes stepwise;
    // The corners are added in the order in which loading splits a quad, 0 1 2 and then 3 2 1,
    // with merging on. New vertices therefore get the same numbers as in the file, and the
    // comparisons below can be exact, floats included. Another order would renumber them.
    const WalkBoxes stored = TwoQuads();
    for (int q = 0; q < stored.mQuads.GetSize(); ++q) {
        const auto& v = stored.mQuads[q].mVerts;
        const auto p = [&](int i) { return stored.mVerts[v[i]].mPos; };
        stepwise.AddTri(p(0), p(1), p(2), false);
        stepwise.AddTri(p(3), p(2), p(1), false);
    }
    ASSERT_EQ(stepwise.mTris.GetSize(), once.mTris.GetSize());
    for (int t = 0; t < once.mTris.GetSize(); ++t) {
        EXPECT_EQ(stepwise.mTris[t].mVerts, once.mTris[t].mVerts);
        EXPECT_EQ(stepwise.mTris[t].mVertOffsets, once.mTris[t].mVertOffsets);
        EXPECT_EQ(stepwise.mTris[t].mVertScales, once.mTris[t].mVertScales);
        for (int e = 0; e < 3; ++e)
            EXPECT_EQ(stepwise.mTris[t].mEdgeInfo[e].mEdgeDest, once.mTris[t].mEdgeInfo[e].mEdgeDest);
    }
}

} // namespace
} // namespace navtest
