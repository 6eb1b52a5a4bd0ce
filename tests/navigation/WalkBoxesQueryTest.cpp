// Floor queries: points on shrunk triangles, nearest walkable points straight down and along a
// line, height bands, and switching triangles off and on.
#include "WalkBoxFixtures.h"

#include "foundation/BoundingBox.h"
#include "foundation/Quaternion.h"

#include <cmath>
#include <limits>

namespace navtest {
namespace {

using WalkBoxQueryTest = WalkBoxTest;

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(WalkBoxQueryTest, PointInTriHasASmallToleranceScaledByTheEdgeLength)
{
    // Right triangles whose edge along x, at z = 0, is `size` long.
    struct Row {
        float size;
        float outside;  // distance below the edge z = 0
        bool inside;
    };
    const Row rows[] = {{1, 0, true},         {1, 0.000005f, true}, {1, 0.0001f, false},
                        {10, 0.0000005f, true}, {10, 0.000005f, false}, {1, -0.5f, true}};
    for (const Row& row : rows) {
        WalkBoxes boxes;
        boxes.AddTri(V(0, 0), V(0, row.size), V(row.size, 0), false);
        const Vector3 p = V(row.size * 0.25f, -row.outside) + Vector3(0, 3, 0);
        EXPECT_EQ(boxes.PointInTri(0, p, 0.0f), row.inside) << row.size << " " << row.outside;
        Vector3 nearest;
        EXPECT_TRUE(boxes.PointInTri(0, p, 0.0f, &nearest));
        // Projected onto the plane; pulled onto the edge only when outside.
        EXPECT_EQ(nearest.y, 0.0f);
        EXPECT_EQ(nearest.z, row.inside ? -row.outside : 0.0f);
    }
}

TEST_F(WalkBoxQueryTest, ShrunkTrianglesKeepAwayFromTheBoundaryOnly)
{
    const float r = 0.5f;
    WalkBoxes boxes = Loaded(TwoQuads());
    struct Row {
        Vector3 point;
        Vector3 nearest;  // in the triangle holding the point at radius 0
    };
    const Row rows[] = {
        {V(1.0f, r / 2), V(1.0f, r)},             // half a radius from the lower boundary
        {V(r / 2, 1.5f), V(r, 1.5f)},             // and from the left one
        {V(2.0f, 1.0f), V(2.0f, 1.0f)},           // on the inner edge x = 2: stays
        {V(1.99f, 1.0f), V(1.99f, 1.0f)},         // beside it: stays
        {V(3.9f, 1.0f), V(4.0f - r, 1.0f)},       // the far end
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.point.x << "," << row.point.z);
        const int tri = boxes.FindTri(row.point);
        ASSERT_GE(tri, 0);
        Vector3 nearest;
        EXPECT_TRUE(boxes.PointInTri(tri, row.point, r, &nearest));
        ExpectNear(nearest, row.nearest);
        EXPECT_EQ(boxes.PointInTri(tri, row.point, r), row.nearest.x == row.point.x && row.nearest.z == row.point.z);
    }
}

TEST_F(WalkBoxQueryTest, FindTriTakesTheLowestIndexAndSkipsBadTriangles)
{
    WalkBoxes boxes;
    boxes.AddTri(V(0, 0), V(0, 1), V(0, 2), false);  // bad
    boxes.AddTri(V(0, 0), V(0, 2), V(2, 0), false);
    boxes.AddTri(V(0, 0), V(0, 3), V(3, 0), true);
    EXPECT_EQ(boxes.FindTri(V(0.5f, 0.5f)), 1);
    EXPECT_EQ(boxes.FindTri(V(1.4f, 1.4f)), 2);
    EXPECT_EQ(boxes.FindTri(V(5, 5)), -1);
    boxes.mTris[1].mFlags.Set(WalkBoxes::kTriDisabled);
    EXPECT_EQ(boxes.FindTri(V(0.5f, 0.5f)), 1);  // disabled triangles still hold points
}

TEST_F(WalkBoxQueryTest, NearestPointStraightDownOrBeside)
{
    WalkBoxes boxes = Loaded(OneQuad());
    Vector3 out;
    EXPECT_TRUE(boxes.GetNearestPoint(Vector3(1, 2, 1), 0.0f, out, false, -1.0f));
    ExpectNear(out, V(1, 1));
    EXPECT_TRUE(boxes.GetNearestPoint(Vector3(1, -2, 1), 0.0f, out, false, -1.0f));
    ExpectNear(out, V(1, 1));
    EXPECT_FALSE(boxes.GetNearestPoint(Vector3(6, 0, 1), 0.0f, out, false, -1.0f));
    ExpectNear(out, V(4, 1));
    EXPECT_FALSE(boxes.GetNearestPoint(Vector3(6, 0, 1), 0.5f, out, false, -1.0f));
    ExpectNear(out, V(3.5f, 1));

    // Switched off, the floor gives nothing unless asked to include it.
    boxes.mTris[0].mFlags.Set(WalkBoxes::kTriDisabled);
    boxes.mTris[1].mFlags.Set(WalkBoxes::kTriDisabled);
    EXPECT_FALSE(boxes.GetNearestPoint(Vector3(1, 2, 1), 0.0f, out, false, -1.0f));
    ExpectNear(out, Vector3(1, 2, 1));
    EXPECT_TRUE(boxes.GetNearestPoint(Vector3(1, 2, 1), 0.0f, out, true, -1.0f));

    WalkBoxes none;
    out = Vector3(7, 7, 7);
    EXPECT_FALSE(none.GetNearestPoint(Vector3(1, 2, 1), 0.0f, out, false, -1.0f));
    EXPECT_EQ(out, Vector3(7, 7, 7));
}

// Whatever a script asks, the floor answers with finite positions: a question it cannot answer
// leaves the caller's value as it was.
TEST_F(WalkBoxQueryTest, QuestionsTheFloorCannotAnswerLeaveTheAnswerAlone)
{
    WalkBoxes boxes = Loaded(OneQuad());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        Vector3 pos;
        float radius;
    } rows[] = {
        {Vector3(nan, 0, 1), 0.0f}, {Vector3(1, inf, 1), 0.0f},  {Vector3(1, 2, 3.0e30f), 0.0f},
        {Vector3(1, 2, 1), nan},    {Vector3(1, 2, 1), 1.0e30f}, {Vector3(1, 2, 1), -inf},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<float>{row.pos.x, row.pos.y, row.pos.z, row.radius}));
        for (float band : {-1.0f, 2.0f}) {
            Vector3 out(7, 7, 7);
            EXPECT_FALSE(boxes.GetNearestPoint(row.pos, row.radius, out, false, band));
            EXPECT_EQ(out, Vector3(7, 7, 7));
            out = Vector3(7, 7, 7);
            EXPECT_FALSE(boxes.GetNearestPointAlong(row.pos, Vector3(0, -1, 0), row.radius, out, false, band));
            EXPECT_EQ(out, Vector3(7, 7, 7));
        }
        Vector3 out(7, 7, 7);
        EXPECT_FALSE(boxes.GetNearestPointAlong(Vector3(1, 2, 1), row.pos, row.radius, out, false, -1.0f));
        EXPECT_EQ(out, Vector3(7, 7, 7)) << "as a direction";
    }
}

TEST_F(WalkBoxQueryTest, HeightBandsLimitWhatTheDownwardLineTakes)
{
    // A high ledge (triangle 0, y = 5) away from the point, and the floor below it.
    WalkBoxes boxes;
    boxes.AddTri(Vector3(10, 5, 0), Vector3(10, 5, 1), Vector3(11, 5, 0), false);
    boxes.AddTri(V(0, 0), V(0, 4), V(4, 0), false);
    struct Row {
        float band;
        bool found;
    };
    for (const Row& row : {Row{1.0f, false}, Row{3.0f, true}, Row{-1.0f, true}}) {
        Vector3 out;
        EXPECT_EQ(boxes.GetNearestPoint(Vector3(1, 2, 1), 0.0f, out, false, row.band), row.found) << row.band;
        if (row.found) {
            ExpectNear(out, V(1, 1));
        }
    }
}

TEST_F(WalkBoxQueryTest, NearestPointAlongALineTreatsEveryTriangleAlike)
{
    WalkBoxes boxes = Loaded(TwoQuads());
    Vector3 out;
    // Both directions of the line count.
    EXPECT_TRUE(boxes.GetNearestPointAlong(Vector3(1, 3, 1), Vector3(0, 1, 0), 0.0f, out, false, -1.0f));
    ExpectNear(out, V(1, 1));
    // A slanted ray (a camera's) hits the floor at (3, 0, 1).
    EXPECT_TRUE(boxes.GetNearestPointAlong(Vector3(1, 2, 1), Vector3(1, -1, 0), 0.0f, out, false, -1.0f));
    ExpectNear(out, V(3, 1));
    // Off the floor: the nearest boundary point, and false.
    EXPECT_FALSE(boxes.GetNearestPointAlong(Vector3(6, 2, 1), Vector3(0, -1, 0), 0.0f, out, false, -1.0f));
    ExpectNear(out, V(4, 1));

    // Triangle 0 switched off is not walked onto, any more than the others.
    const int first = boxes.FindTri(V(0.5f, 0.5f));
    ASSERT_EQ(first, 0);
    boxes.mTris[0].mFlags.Set(WalkBoxes::kTriDisabled);
    EXPECT_FALSE(boxes.GetNearestPointAlong(Vector3(0.5f, 2, 0.5f), Vector3(0, -1, 0), 0.0f, out, false, -1.0f));
    ExpectNear(out, V(1, 1));  // the nearest point of triangle 1

    // A line along the floor's plane meets no triangle.
    EXPECT_EQ(boxes.FindTriOnLine(Vector3(1, 0, 1), Vector3(1, 0, 0)), -1);
    EXPECT_EQ(boxes.FindTriOnLine(Vector3(3, 4, 0.5f), Vector3(0, -1, 0)), 2);
    boxes.mTris[2].mFlags.Set(WalkBoxes::kTriNoPick);
    EXPECT_EQ(boxes.FindTriOnLine(Vector3(3, 4, 0.5f), Vector3(0, -1, 0)), -1);
}

TEST_F(WalkBoxQueryTest, InsideTriEdgesHasNoTolerance)
{
    WalkBoxes boxes;
    boxes.AddTri(V(0, 0), V(0, 1), V(1, 0), false);
    EXPECT_TRUE(boxes.IsPointInsideTriEdges(0, Vector3(0.25f, 5, 0.25f)));
    EXPECT_TRUE(boxes.IsPointInsideTriEdges(0, V(0.5f, 0)));
    EXPECT_FALSE(boxes.IsPointInsideTriEdges(0, V(0.5f, -0.000005f)));
}

TEST_F(WalkBoxQueryTest, AreasAreSwitchedInBoxSpace)
{
    WalkBoxes boxes = Loaded(TwoQuads());
    const auto disabled = [&] {
        int mask = 0;
        for (int t = 0; t < boxes.mTris.GetSize(); ++t)
            mask |= boxes.mTris[t].mFlags.Test(WalkBoxes::kTriDisabled) ? 1 << t : 0;
        return mask;
    };
    // A small box off its own origin, turned a quarter about y: only the triangle under it,
    // wherever the turn takes it.
    const Quaternion quarter = Quaternion::FromAxisAngle(Vector3(0, 1, 0), 1.5707964f);
    const BoundingBox small(Vector3(0.5f, -1, -0.05f), Vector3(0.7f, 1, 0.05f));
    const Vector3 pos = V(2.6f, 1.0f);
    const int under = boxes.FindTri(pos + quarter * Vector3(0.6f, 0, 0));
    ASSERT_GE(under, 0);
    boxes.SetAreaEnabled(small, quarter, pos, false);
    EXPECT_EQ(disabled(), 1 << under);
    boxes.SetAreaEnabled(small, quarter, pos, true);
    EXPECT_EQ(disabled(), 0);

    // A larger box re-enables everything a smaller one switched off; others keep their flags.
    boxes.SetAreaEnabled(BoundingBox(Vector3(-0.2f, -1, -0.2f), Vector3(0.2f, 1, 0.2f)), Quaternion(), V(1, 1), false);
    EXPECT_EQ(disabled(), 0b0011);
    boxes.SetAreaEnabled(BoundingBox(Vector3(-0.5f, -1, -0.5f), Vector3(0.5f, 1, 0.5f)), Quaternion(), V(0.5f, 1),
                         true);
    EXPECT_EQ(disabled(), 0);
    boxes.mTris[3].mFlags.Set(WalkBoxes::kTriDisabled);
    boxes.SetAreaEnabled(BoundingBox(Vector3(-1, -1, -1), Vector3(1, 1, 1)), Quaternion(), V(0, 0), true);
    EXPECT_EQ(disabled(), 0b1000);
    boxes.EnableAll();
    EXPECT_EQ(disabled(), 0);
}

} // namespace
} // namespace navtest
