// Editing walk boxes: selection with quad buddies, picking, snapped moves, welding, deleting and
// splitting vertices.
#include "WalkBoxFixtures.h"

#include "foundation/Set.h"

#include <vector>

namespace navtest {
namespace {

using WalkBoxEditingTest = WalkBoxTest;

std::vector<int> Items(const WalkBoxes::IntSet& set) { return std::vector<int>(set.begin(), set.end()); }

// One quad whose two triangles name each other as buddies.
WalkBoxes BuddyQuad()
{
    WalkBoxes boxes = Loaded(OneQuad());
    boxes.mTris[0].mQuadBuddy = 1;
    boxes.mTris[1].mQuadBuddy = 0;
    return boxes;
}

TEST_F(WalkBoxEditingTest, SelectingATriangleTakesItsQuadBuddy)
{
    WalkBoxes boxes = BuddyQuad();
    WalkBoxes::IntSet set;
    boxes.SelectTri(0, true);
    EXPECT_EQ(Items(boxes.GetSelectedTris(set)), (std::vector<int>{0, 1}));
    EXPECT_EQ(Items(boxes.GetSelectedVerts(set)), (std::vector<int>{1, 2, 3}));  // the buddy's vertices
    EXPECT_EQ(Items(boxes.GetVertsOfSelectedTris(set)), (std::vector<int>{0, 1, 2, 3}));
    boxes.SelectTri(-1, true);
    EXPECT_TRUE(boxes.GetSelectedTris(set).empty());
    // A buddy index from a file that names no triangle is ignored.
    boxes.mTris[0].mQuadBuddy = 9;
    boxes.SelectTri(0, true);
    EXPECT_EQ(Items(boxes.GetSelectedTris(set)), (std::vector<int>{0}));

    boxes.SelectTri(-1, true);
    boxes.SelectVert(-1, true);
    boxes.mTris[0].mQuadBuddy = -1;
    boxes.mTris[1].mQuadBuddy = -1;
    for (int v : {1, 2, 3})
        boxes.SelectVert(v, false);
    boxes.SelectTrisOfSelectedVerts();
    EXPECT_EQ(Items(boxes.GetSelectedTris(set)), (std::vector<int>{1}));
    EXPECT_EQ(Items(boxes.GetTrisUsingVert(set, 2)), (std::vector<int>{0, 1}));
    EXPECT_EQ(Items(boxes.GetTrisUsingVert(set, 0)), (std::vector<int>{0}));
}

TEST_F(WalkBoxEditingTest, PickingNearARay)
{
    WalkBoxes boxes = BuddyQuad();
    const Vector3 down(0, -1, 0);
    EXPECT_EQ(boxes.PickVert(Vector3(4.04f, 5, 0), down), 1);
    EXPECT_EQ(boxes.PickVert(Vector3(4.06f, 5, 0), down), -1);
    EXPECT_EQ(boxes.PickVert(Vector3(4, -5, 0), down), -1);  // behind the ray's start
    WalkBoxes::IntSet set;
    EXPECT_EQ(Items(boxes.PickEdges(set, Vector3(2, 5, 0.03f), down)), (std::vector<int>{0, 1}));
    // The diagonal between buddies is not an edge to pick.
    set.clear();
    EXPECT_TRUE(boxes.PickEdges(set, Vector3(2, 5, 1), down).empty());
}

TEST_F(WalkBoxEditingTest, SnappedMovesEndOnVerticesOrEdgesAndNeverTurnATriangleOver)
{
    WalkBoxes boxes = Loaded(TwoQuads());
    boxes.SelectVert(5, true);  // (4, 0, 2)
    struct Row {
        Vector3 move;
        bool snap;
        Vector3 result;
    };
    const Row rows[] = {
        {Vector3(0.5f, 0, 0), true, Vector3(0.5f, 0, 0)},         // nothing near
        {Vector3(-1.97f, 0, 0), true, Vector3(-2, 0, 0)},         // onto vertex 3 at (2, 0, 2)
        {Vector3(-3, 0, -3), true, Vector3()},                    // would turn a triangle over
    };
    for (const Row& row : rows) {
        Vector3 move = row.move;
        boxes.SnapSelectionMove(move, row.snap);
        EXPECT_NEAR(move.x, row.result.x, 1e-5f) << row.move.x << "," << row.move.z;
        EXPECT_NEAR(move.z, row.result.z, 1e-5f) << row.move.x << "," << row.move.z;
    }
    // Without vertex snapping, a corner near another triangle's edge ends on it.
    WalkBoxes apart;
    apart.AddTri(V(0, 0), V(1, 0), V(0, 1), true);
    apart.AddTri(V(1.5f, -1), V(1.5f, 1), V(3, 0), true);
    apart.SelectVert(1, true);
    Vector3 nearEdge(0.47f, 0, 0.2f);
    apart.SnapSelectionMove(nearEdge, false);
    EXPECT_NEAR(nearEdge.x, 0.5f, 1e-6f);
    EXPECT_NEAR(nearEdge.z, 0.2f, 1e-6f);

    // A split vertex does not snap to the vertex it was split from.
    boxes.mVerts[5].mFlags.Set(WalkBoxes::kVertSplit);
    Vector3 move(-1.97f, 0, 0);
    boxes.SnapSelectionMove(move, true);
    EXPECT_EQ(move, Vector3(-1.97f, 0, 0));
}

TEST_F(WalkBoxEditingTest, WeldingJoinsTrianglesThatOnlyTouchedByPosition)
{
    WalkBoxes boxes;
    boxes.AddTri(V(0, 0), V(1, 0), V(0, 1), true);
    boxes.AddTri(V(1, 0), V(0, 0), V(0, -1), true);
    ASSERT_EQ(boxes.mVerts.GetSize(), 6);
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[0].mEdgeDest, -1);
    boxes.WeldVerts();
    EXPECT_EQ(boxes.mVerts.GetSize(), 4);
    EXPECT_EQ(boxes.mTris[0].mVerts, (SArray<int32_t, 3>{{0, 1, 2}}));
    EXPECT_EQ(boxes.mTris[1].mVerts, (SArray<int32_t, 3>{{1, 0, 3}}));
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[0].mEdgeDest, -1);  // not rebuilt yet
    boxes.Update();
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[0].mEdgeDest, 1);
    EXPECT_EQ(boxes.mTris[1].mEdgeInfo[0].mEdgeDest, 0);
}

TEST_F(WalkBoxEditingTest, DeletingATriangleDropsItsUnusedVertices)
{
    WalkBoxes boxes = Loaded(TwoQuads());
    boxes.DeleteTri(0);  // vertex 0 at (0, 0, 0) was only its own
    EXPECT_EQ(boxes.mTris.GetSize(), 3);
    EXPECT_EQ(boxes.mVerts.GetSize(), 5);
    EXPECT_EQ(boxes.mVerts[0].mPos, V(2, 0));
    EXPECT_EQ(boxes.mTris[0].mVerts, (SArray<int32_t, 3>{{2, 1, 0}}));
    EXPECT_EQ(boxes.mTris[2].mVerts, (SArray<int32_t, 3>{{4, 2, 3}}));
    boxes.DeleteTri(0);
    boxes.DeleteTri(0);
    boxes.DeleteTri(0);
    EXPECT_EQ(boxes.mVerts.GetSize(), 0);
}

TEST_F(WalkBoxEditingTest, SplittingGivesEveryOtherTriangleItsOwnVertex)
{
    WalkBoxes boxes = Loaded(TwoQuads());
    boxes.SelectVert(3, true);  // (2, 0, 2), used by triangles 1, 2 and 3
    boxes.SelectVert(0, false);  // used by triangle 0 only: left alone
    boxes.SplitSelectedVerts();
    ASSERT_EQ(boxes.mVerts.GetSize(), 8);
    EXPECT_TRUE(boxes.mVerts[3].mFlags.Test(WalkBoxes::kVertSplit));
    EXPECT_FALSE(boxes.mVerts[0].mFlags.Test(WalkBoxes::kVertSplit));
    EXPECT_EQ(boxes.mTris[1].mVerts[0], 3);
    EXPECT_EQ(boxes.mTris[2].mVerts[2], 6);
    EXPECT_EQ(boxes.mTris[3].mVerts[1], 7);
    for (int v : {6, 7}) {
        EXPECT_EQ(boxes.mVerts[v].mPos, boxes.mVerts[3].mPos);
        EXPECT_TRUE(boxes.mVerts[v].mFlags.Test(WalkBoxes::kVertSplit));
    }
    // Moving the selection clears the split marker and rebuilds: vertex 3 now stands apart.
    boxes.SelectVert(3, true);
    boxes.MoveSelectedVerts(Vector3(0.5f, 0, 0.5f));
    EXPECT_FALSE(boxes.mVerts[3].mFlags.Test(WalkBoxes::kVertSplit));
    EXPECT_EQ(boxes.mTris[1].mEdgeInfo[1].mEdgeDest, 0);
    EXPECT_EQ(boxes.mTris[1].mEdgeInfo[2].mEdgeDest, -1);
}

} // namespace
} // namespace navtest
