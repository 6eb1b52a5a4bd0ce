// Path search over walk boxes loaded from their file form: the route's segments, triangles and
// ends, radius clearance, detours, off-floor ends, islands with and without repathing, moves of
// equal estimated length, the trace and the move limit.
#include "WalkBoxFixtures.h"

#include "foundation/ConsoleCapture.h"
#include "navigation/Path.h"

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace navtest {
namespace {

void ExpectNear(const Vector3& a, const Vector3& b, const std::string& what, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Quads of unit cells: cell (i, j) covers x i..i+1, z j..j+1.
WalkBoxes Grid(int columns, int rows)
{
    WalkBoxes boxes;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            WalkBoxes::Vert vert;
            vert.mPos = V(float(i), float(j));
            boxes.mVerts.AppendElement(vert);
        }
    const int stride = columns + 1;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const int v = j * stride + i;
            boxes.mQuads.AppendElement(WalkBoxes::Quad{{{v, v + 1, v + stride, v + stride + 1}}});
        }
    return boxes;
}

// Two 2 x 2 quads with a gap between them: x 0..2 and x 3..5.
WalkBoxes Islands()
{
    return Stored({V(0, 0), V(2, 0), V(0, 2), V(2, 2), V(3, 0), V(5, 0), V(3, 2), V(5, 2)},
                  {{{0, 1, 2, 3}}, {{4, 5, 6, 7}}});
}

// A start triangle (0) with mirror-image neighbours: a dead end on the left (1) and, on the
// right (2), a corridor (3, 4) that comes round under the start triangle to the end triangle (5).
// The left neighbour is across the start triangle's first edge.
WalkBoxes MirroredStart()
{
    WalkBoxes boxes;
    boxes.AddTri(V(0, 1), V(-1, 0), V(1, 0), false);
    boxes.AddTri(V(-1, 0), V(0, 1), V(-1, 1), false);
    boxes.AddTri(V(1, 0), V(1, 1), V(0, 1), false);
    boxes.AddTri(V(1, 0), V(2, 0), V(1, 1), false);
    boxes.AddTri(V(1, -3), V(2, 0), V(1, 0), false);
    boxes.AddTri(V(1, -3), V(1, 0), V(-1, -3), false);
    boxes.mName = String("mirrored");
    return boxes;
}

class PathSearchTest : public WalkBoxTest {
protected:
    // The set written by the engine's writer and loaded back.
    WalkBoxes FromFile(WalkBoxes boxes)
    {
        WalkBoxes loaded;
        EXPECT_TRUE(Read(Write(boxes), loaded));
        return loaded;
    }
    static std::vector<Vector3> Corners(const Path& path)
    {
        std::vector<Vector3> corners;
        for (const PathBase* piece = path.GetFirst(); piece != nullptr; piece = Path::Next(piece)) {
            if (corners.empty())
                corners.push_back(piece->GetStart());
            corners.push_back(piece->GetEnd());
        }
        return corners;
    }
    static std::vector<int> SegmentTris(const Path& path)
    {
        std::vector<int> tris;
        for (const PathBase* piece = path.GetFirst(); piece != nullptr; piece = Path::Next(piece))
            tris.push_back(static_cast<const PathSegment*>(piece)->mTri);
        return tris;
    }
    ConsoleCapture mCapture;
};

TEST_F(PathSearchTest, RoutesRunFromTheStartOverTheCrossedEdgesToTheEnd)
{
    struct Row {
        const char* name;
        std::function<WalkBoxes()> floor;
        Vector3 start;
        Vector3 end;
        float radius;
        bool repath;
        bool found;
        std::vector<Vector3> corners;  // empty: no path
        Vector3 usedStart;
        Vector3 usedEnd;
        bool reaches;
        bool repathed;
    };
    const Row rows[] = {
        {"same triangle", OneQuad, V(0.5f, 0.5f), V(1, 0.25f), 0, false, true,
         {V(0.5f, 0.5f), V(1, 0.25f)}, V(0.5f, 0.5f), V(1, 0.25f), true, false},
        // The straight line meets the diagonal x/4 + z/2 = 1 at (2, 1).
        {"two triangles", OneQuad, V(0.5f, 0.5f), V(3.5f, 1.5f), 0, false, true,
         {V(0.5f, 0.5f), V(2, 1), V(3.5f, 1.5f)}, V(0.5f, 0.5f), V(3.5f, 1.5f), true, false},
        {"start off the floor", OneQuad, V(-1, 1) + Vector3(0, 2, 0), V(1, 0.5f), 0, false, true,
         {V(0, 1), V(1, 0.5f)}, V(0, 1), V(1, 0.5f), true, false},
        {"end off the floor", OneQuad, V(0.5f, 0.5f), V(0.5f, 5), 0, true, true,
         {V(0.5f, 0.5f), V(0.5f, 1.75f), V(0.5f, 2)}, V(0.5f, 0.5f), V(0.5f, 2), false, false},
        {"nothing near the start", [] { return WalkBoxes(); }, V(0, 0), V(1, 1), 0, true, false, {}, V(0, 0),
         V(0, 0), false, false},
        {"island, no repath", Islands, V(0.5f, 0.5f), V(4, 1), 0, false, false, {}, V(0.5f, 0.5f), V(4, 1), false,
         false},
        // The reachable quad's nearest point to the end is (2, 1), in its second triangle.
        {"island, repath", Islands, V(0.5f, 0.5f), V(4, 1), 0, true, true,
         {V(0.5f, 0.5f), V(1.25f, 0.75f), V(2, 1)}, V(0.5f, 0.5f), V(2, 1), false, true},
    };
    for (const Row& row : rows) {
        WalkBoxes floor = row.floor();
        if (floor.mQuads.GetSize() != 0)
            floor = FromFile(floor);
        Path path;
        EXPECT_EQ(floor.FindPath(row.start, row.end, row.radius, path, row.repath), row.found) << row.name;
        ExpectNear(path.mRequestedStart, row.start, row.name);
        ExpectNear(path.mRequestedEnd, row.end, row.name);
        const std::vector<Vector3> corners = Corners(path);
        ASSERT_EQ(corners.size(), row.corners.size()) << row.name;
        EXPECT_EQ(path.GetSegmentCount(), int(corners.empty() ? 0 : corners.size() - 1)) << row.name;
        for (size_t i = 0; i < corners.size(); ++i)
            ExpectNear(corners[i], row.corners[i], std::string(row.name) + " corner " + std::to_string(i));
        if (corners.empty())
            continue;
        ExpectNear(path.mStart, row.usedStart, row.name);
        ExpectNear(path.mEnd, row.usedEnd, row.name);
        EXPECT_EQ(path.DoesPathReachDestination(), row.reaches) << row.name;
        EXPECT_EQ(path.mbRepathed, row.repathed) << row.name;
        // Each segment lies in its triangle, and the triangles are those of the segments.
        const std::vector<int> tris = SegmentTris(path);
        EXPECT_EQ(std::set<int>(tris.begin(), tris.end()), std::set<int>(path.mTriangles.begin(), path.mTriangles.end()))
            << row.name;
        float length = 0;
        for (size_t i = 0; i < tris.size(); ++i) {
            EXPECT_TRUE(floor.PointInTri(tris[i], (corners[i] + corners[i + 1]) * 0.5f, 0.0f)) << row.name << " " << i;
            length += Distance(corners[i], corners[i + 1]);
        }
        EXPECT_NEAR(path.GetLength(), length, 1e-4f) << row.name;
    }
}

TEST_F(PathSearchTest, EntryPointsKeepTheRadiusFromTheCrossedEdgesEnds)
{
    WalkBoxes floor = FromFile(TwoQuads());
    for (float radius : {0.0f, 0.25f, 0.5f}) {
        Path path;
        // Hugging the lower boundary, so every crossing wants an edge's end.
        ASSERT_TRUE(floor.FindPath(V(0.5f, 0.1f), V(3.5f, 0.1f), radius, path, false)) << radius;
        const std::vector<Vector3> corners = Corners(path);
        ASSERT_GE(corners.size(), 3u);
        for (size_t i = 1; i + 1 < corners.size(); ++i)
            for (int v = 0; v < floor.mVerts.GetSize(); ++v)
                EXPECT_GE(Distance(corners[i], floor.mVerts[v].mPos), radius - 1e-4f) << radius << " corner " << i;
        // Without a radius the crossing of x = 2 lies on the straight line.
        if (radius == 0.0f)
            ExpectNear(path.GetPointAtDistance(1.5f), V(2, 0.1f), "straight");
    }
    // The entry point alone: the edge (2, 0)-(2, 2) pulled in by 0.5 ends at z = 0.5.
    const int tri = floor.FindTri(V(1.9f, 0.5f));
    ASSERT_GE(tri, 0);
    for (int k = 0; k < 3; ++k) {
        const Vector3 a = floor.mVerts[floor.mTris[tri].mVerts[k]].mPos;
        const Vector3 b = floor.mVerts[floor.mTris[tri].mVerts[(k + 1) % 3]].mPos;
        if (a.x == 2 && b.x == 2)
            ExpectNear(floor.GetEdgeEntryPoint(tri, k, 0.5f, V(1, 0.1f), V(3, 0.1f)), V(2, 0.5f), "entry");
    }
}

TEST_F(PathSearchTest, ADisabledTriangleIsWalkedAroundAndNeverCrossed)
{
    WalkBoxes floor = FromFile(Grid(3, 3));
    const int centreA = floor.FindTri(V(1.4f, 1.3f));
    const int centreB = floor.FindTri(V(1.6f, 1.7f));
    ASSERT_GE(centreA, 0);
    ASSERT_GE(centreB, 0);
    ASSERT_NE(centreA, centreB);
    Path straight;
    ASSERT_TRUE(floor.FindPath(V(0.5f, 1.5f), V(2.5f, 1.5f), 0, straight, false));
    EXPECT_TRUE(straight.mTriangles.count(centreA) || straight.mTriangles.count(centreB));
    EXPECT_NEAR(straight.GetLength(), 2.0f, 1e-4f);

    floor.mTris[centreA].mFlags.Set(WalkBoxes::kTriDisabled);
    floor.mTris[centreB].mFlags.Set(WalkBoxes::kTriDisabled);
    Path around;
    ASSERT_TRUE(floor.FindPath(V(0.5f, 1.5f), V(2.5f, 1.5f), 0, around, false));
    EXPECT_EQ(around.mTriangles.count(centreA), 0u);
    EXPECT_EQ(around.mTriangles.count(centreB), 0u);
    EXPECT_GT(around.GetLength(), 2.0f);
    ExpectNear(around.mpLast->GetEnd(), V(2.5f, 1.5f), "end");

    // The whole middle column switched off: no way round.
    for (int t = 0; t < floor.mTris.GetSize(); ++t) {
        float x = 0;
        for (int c = 0; c < 3; ++c)
            x += floor.mVerts[floor.mTris[t].mVerts[c]].mPos.x / 3.0f;
        if (x > 1 && x < 2)
            floor.mTris[t].mFlags.Set(WalkBoxes::kTriDisabled);
    }
    Path walled;
    EXPECT_FALSE(floor.FindPath(V(0.5f, 1.5f), V(2.5f, 1.5f), 0, walled, false));
    EXPECT_EQ(walled.GetSegmentCount(), 0);
}

// A walk toward a place no way leads to ends at the point nearest it of all the start reaches,
// whichever triangle of the start's part holds that point and however the other part is cut off:
// a gap between two rooms, or the triangles between them switched off.
TEST_F(PathSearchTest, AnEndNoWayReachesIsReplacedByTheReachablePointNearestIt)
{
    // Two rooms with a gap: x 0..6 and x 8..12, z 0..4, each cut by the diagonal from (0, 0) to
    // (6, 4) (or its copy), so that the corner (6, 4) lies in the triangle that does not hold
    // the nearest point (6, 0.5).
    auto twoRooms = [] {
        return Stored({V(0, 4), V(0, 0), V(6, 4), V(6, 0), V(8, 4), V(8, 0), V(12, 4), V(12, 0)},
                      {{{0, 1, 2, 3}}, {{4, 5, 6, 7}}});
    };
    // Three rooms in a row (cells x 0..1, 1..2, 2..3); the middle one is switched off.
    auto shutRoom = [this] {
        WalkBoxes floor = FromFile(Grid(3, 1));
        for (int t = 0; t < floor.mTris.GetSize(); ++t) {
            float x = 0;
            for (int c = 0; c < 3; ++c)
                x += floor.mVerts[floor.mTris[t].mVerts[c]].mPos.x / 3.0f;
            if (x > 1 && x < 2)
                floor.mTris[t].mFlags.Set(WalkBoxes::kTriDisabled);
        }
        return floor;
    };
    struct Row {
        const char* name;
        std::function<WalkBoxes()> floor;
        Vector3 start;
        Vector3 end;
        Vector3 arrives;
    };
    const Row rows[] = {
        {"two rooms, from the triangle that holds the nearest point", [&] { return FromFile(twoRooms()); },
         V(5, 1), V(10, 0.5f), V(6, 0.5f)},
        {"two rooms, from the other triangle", [&] { return FromFile(twoRooms()); }, V(1, 3), V(10, 0.5f),
         V(6, 0.5f)},
        {"two rooms, a place beyond the far room", [&] { return FromFile(twoRooms()); }, V(1, 3), V(14, 2),
         V(6, 2)},
        // The nearest point lies on the edge shared with a switched-off triangle.
        {"shut room, the next room", shutRoom, V(0.5f, 0.5f), V(2.5f, 0.25f), V(1, 0.25f)},
        {"shut room, the switched-off one", shutRoom, V(0.2f, 0.8f), V(1.5f, 0.5f), V(1, 0.5f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WalkBoxes floor = row.floor();
        Path path;
        EXPECT_TRUE(floor.FindPath(row.start, row.end, 0, path, true));
        ASSERT_GT(path.GetSegmentCount(), 0);
        ExpectNear(path.mpFirst->GetStart(), row.start, "start");
        ExpectNear(path.mpLast->GetEnd(), row.arrives, "end");
        EXPECT_TRUE(path.mbRepathed);
        EXPECT_FALSE(path.DoesPathReachDestination());
        ExpectNear(path.mRequestedEnd, row.end, "requested end");
        for (int tri : path.mTriangles)
            EXPECT_FALSE(floor.mTris[tri].mFlags.Test(WalkBoxes::kTriDisabled)) << tri;
        Path strict;
        EXPECT_FALSE(floor.FindPath(row.start, row.end, 0, strict, false));
        EXPECT_EQ(strict.GetSegmentCount(), 0);
    }
}

// The triangles a start reaches: its own first, then those over shared edges that are not
// switched off, never one beyond a switched-off triangle or across a gap.
TEST_F(PathSearchTest, TheReachableTrianglesStopAtGapsAndSwitchedOffTriangles)
{
    WalkBoxes islands = FromFile(Islands());
    const int start = islands.FindTri(V(0.5f, 0.5f));
    std::vector<int> reached = islands.GetReachableTris(start);
    ASSERT_EQ(reached.size(), 2u);
    EXPECT_EQ(reached[0], start);
    EXPECT_EQ(islands.GetReachableTris(-1).size(), 0u);
    EXPECT_EQ(islands.GetReachableTris(islands.mTris.GetSize()).size(), 0u);

    WalkBoxes row = FromFile(Grid(3, 1));
    EXPECT_EQ(row.GetReachableTris(0).size(), 6u);
    // The middle cell's first triangle holds its edge with the first cell.
    const int middle = row.FindTri(V(1.2f, 0.2f));
    row.mTris[middle].mFlags.Set(WalkBoxes::kTriDisabled);
    reached = row.GetReachableTris(0);
    EXPECT_EQ(std::set<int>(reached.begin(), reached.end()), (std::set<int>{0, 1}));
    // Standing on a switched-off triangle, an agent still has it.
    EXPECT_EQ(row.GetReachableTris(middle).front(), middle);
}

TEST_F(PathSearchTest, MovesOfEqualEstimatedLengthAreAllKeptInTheOrderTheyWereMade)
{
    WalkBoxes floor = FromFile(MirroredStart());
    const Vector3 start = V(0, 0.25f);
    const Vector3 end = V(0, -2.5f);
    ASSERT_EQ(floor.FindTri(start), 0);
    ASSERT_EQ(floor.FindTri(end), 5);
    // The two first moves, left across edge 0 and right across edge 2, tie exactly.
    const Vector3 left = floor.GetEdgeEntryPoint(0, 0, 0, start, end);
    const Vector3 right = floor.GetEdgeEntryPoint(0, 2, 0, start, end);
    ASSERT_EQ(Distance(start, left) + Distance(left, end), Distance(start, right) + Distance(right, end));

    gbPathSearchTrace = true;
    Path path;
    const bool found = floor.FindPath(start, end, 0, path, false);
    gbPathSearchTrace = false;
    ASSERT_TRUE(found);
    EXPECT_EQ(SegmentTris(path), (std::vector<int>{0, 2, 3, 4, 5}));

    // The trace: the request, then the dead end explored first (it was made first).
    std::vector<std::string> trace;
    for (const ConsoleCapture::Line& line : mCapture.Lines())
        trace.push_back(line.text);
    ASSERT_GE(trace.size(), 5u);
    EXPECT_EQ(trace[0], "Pathing:");
    EXPECT_EQ(trace[1], "Start: 0,0,0.25");
    EXPECT_EQ(trace[2], "End:   0,0,-2.5");
    EXPECT_EQ(trace[3], "Exploring moving from tri: 0 to tri: 1");
    EXPECT_EQ(trace[4], "Exploring moving from tri: 0 to tri: 2");
    EXPECT_EQ(mCapture.Count("Opening a move from tri: 2 to 3 (est to dest "), 1u);
}

TEST_F(PathSearchTest, TiesAlongARegularFloorDoNotMultiplyTheMoves)
{
    // Corner to corner along the quads' diagonals: the straight line runs along inner edges,
    // where routes tie exactly.
    WalkBoxes floor = Loaded(Grid(50, 50));
    gPathSearchMovesPerTriangle = 1;
    Path path;
    const bool found = floor.FindPath(V(0.5f, 49.5f), V(49.5f, 0.5f), 0, path, false);
    gPathSearchMovesPerTriangle = 64;
    ASSERT_TRUE(found);
    EXPECT_NEAR(path.GetLength(), Distance(V(0.5f, 49.5f), V(49.5f, 0.5f)), 1e-3f);
    EXPECT_EQ(mCapture.Count("the search stops"), 0u);
}

TEST_F(PathSearchTest, TheTraceTellsOfAFailedSearchAndTheRepath)
{
    WalkBoxes floor = FromFile(Islands());
    gbPathSearchTrace = true;
    Path path;
    const bool found = floor.FindPath(V(0.5f, 0.5f), V(4, 1), 0, path, true);
    gbPathSearchTrace = false;
    EXPECT_TRUE(found);
    EXPECT_EQ(mCapture.Count("No path exist..."), 1u);
    EXPECT_EQ(mCapture.Count("Repathing to triangle 1"), 1u);
    EXPECT_EQ(mCapture.Count("Pathing:"), 1u);
}

TEST_F(PathSearchTest, ASearchStopsAtItsMoveLimitAndRefusesBrokenInput)
{
    WalkBoxes floor = FromFile(Grid(3, 1));
    const Vector3 start = V(0.2f, 0.2f);
    const Vector3 end = V(2.8f, 0.8f);
    Path path;
    ASSERT_TRUE(floor.FindPath(start, end, 0, path, true));
    gPathSearchMovesPerTriangle = 0;
    const bool found = floor.FindPath(start, end, 0, path, true);
    gPathSearchMovesPerTriangle = 64;
    EXPECT_FALSE(found);
    EXPECT_EQ(path.GetSegmentCount(), 0);
    EXPECT_EQ(mCapture.Count("the search stops"), 1u);

    // A neighbour index outside the triangles is never followed.
    for (int t = 0; t < floor.mTris.GetSize(); ++t)
        for (int k = 0; k < 3; ++k)
            if ((floor.mTris[t].mEdgeInfo[k].mRuntimeWord & WalkBoxes::kEdgeHasNeighbour) != 0)
                floor.mTris[t].mEdgeInfo[k].mEdgeDest = 99;
    EXPECT_FALSE(floor.FindPath(start, end, 0, path, false));

    mCapture.Clear();
    EXPECT_FALSE(floor.FindPath(start, Vector3(NAN, 0, 0), 0, path, true));
    EXPECT_FALSE(floor.FindPath(start, end, INFINITY, path, true));
    EXPECT_FALSE(floor.FindPath(V(2e30f, 0.2f), end, 0, path, true));
    EXPECT_EQ(mCapture.Count("WalkBoxes::FindPath: a start, end or radius that is not a number or lies beyond 10000000"),
              3u);
}

TEST_F(PathSearchTest, PathsAnswerPointsAlongThemAndOwnTheirSegments)
{
    Path path;
    ExpectNear(path.GetPointAtDistance(1), Vector3(0, 0, 0), "empty");
    auto* second = new PathSegment();
    second->mStart = V(3, 0);
    second->mEnd = V(3, 4);
    second->UpdateLength();
    auto* first = new PathSegment();
    first->mEnd = V(3, 0);
    first->UpdateLength();
    path.AddFront(second);
    path.AddFront(first);
    EXPECT_EQ(path.GetFirst(), first);
    EXPECT_EQ(path.GetLast(), second);
    EXPECT_FLOAT_EQ(path.GetLength(), 7);
    const struct {
        float distance;
        Vector3 point;
    } rows[] = {{-1, V(0, 0)}, {0, V(0, 0)}, {2, V(2, 0)}, {3, V(3, 0)}, {5, V(3, 2)}, {99, V(3, 4)}};
    for (const auto& row : rows)
        ExpectNear(path.GetPointAtDistance(row.distance), row.point, std::to_string(row.distance));
    ExpectNear(second->GetPointAtDistance(-2), V(3, 0), "clamped low");
    ExpectNear(second->GetPointAtDistance(9), V(3, 4), "clamped high");
    path.Clear();
    EXPECT_EQ(path.GetSegmentCount(), 0);
    EXPECT_EQ(path.GetFirst(), nullptr);
}

} // namespace
} // namespace navtest
