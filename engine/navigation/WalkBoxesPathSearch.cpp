// The path search: a best-first search over the triangles, each move crossing one inner edge at
// the point nearest the straight line on to the end, then the route built back from the move
// that reached the end's triangle.
#include "navigation/WalkBoxes.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Segment.h"
#include "navigation/Path.h"
#include "navigation/SearchElement.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <queue>
#include <vector>

bool gbPathSearchTrace = false;
int gPathSearchMovesPerTriangle = 64;

namespace {

// Open-set entry: equal sums come out in the order they went in.
struct OpenEntry {
    float mSum;
    uint32_t mOrder;
    SearchElement* mpElement;
};
struct LaterFirst {
    bool operator()(const OpenEntry& a, const OpenEntry& b) const
    {
        return a.mSum > b.mSum || (a.mSum == b.mSum && a.mOrder > b.mOrder);
    }
};

// The search's moves and open set, freed together when the search ends. Each move remembers the
// one made before it into the same triangle, so that a move the search already has (same
// triangle, same entry point, same cost) is not made twice: on a regular floor routes tie
// exactly at shared corners, and copies of one move would multiply with every expansion. A copy
// has the same total as its original, so keeping only one loses nothing a route could need.
class Search {
public:
    explicit Search(int triCount) : mLastInto(size_t(triCount), nullptr) {}

    bool IsCovered(int toTri, const Vector3& entry, float cost) const
    {
        for (const Move* move = mLastInto[size_t(toTri)]; move != nullptr; move = move->mpPrevInto)
            if (move->mElement.mEntryPoint == entry && move->mElement.mCost == cost)
                return true;
        return false;
    }
    SearchElement& NewElement(int toTri)
    {
        Move& move = mMoves.emplace_back();
        move.mpPrevInto = mLastInto[size_t(toTri)];
        mLastInto[size_t(toTri)] = &move;
        return move.mElement;
    }
    void Open(SearchElement& element)
    {
        // Corners moved to non-numbers by a script must not upset the order of the rest.
        const float sum = element.GetSum();
        mOpen.push(OpenEntry{std::isnan(sum) ? INFINITY : sum, mNextOrder++, &element});
    }
    bool IsOpenEmpty() const { return mOpen.empty(); }
    SearchElement& TakeFirst()
    {
        SearchElement* first = mOpen.top().mpElement;
        mOpen.pop();
        return *first;
    }
    size_t GetMoveCount() const { return mMoves.size(); }

private:
    struct Move {
        SearchElement mElement;
        const Move* mpPrevInto = nullptr;
    };
    std::deque<Move> mMoves;
    std::vector<const Move*> mLastInto;
    std::priority_queue<OpenEntry, std::vector<OpenEntry>, LaterFirst> mOpen;
    uint32_t mNextOrder = 0;
};

void TracePoint(const char* label, const Vector3& p)
{
    ConsoleLine(0, nullptr) << label << double(p.x) << "," << double(p.y) << "," << double(p.z) << "\n";
}

PathSegment* NewSegment(const Vector3& start, const Vector3& end, int tri)
{
    auto* segment = new PathSegment();
    segment->mStart = start;
    segment->mEnd = end;
    segment->mTri = tri;
    segment->UpdateLength();
    return segment;
}

void BuildPath(Path& path, const SearchElement& last, const Vector3& start, const Vector3& end)
{
    path.AddFront(NewSegment(last.mEntryPoint, end, last.mToTri));
    path.mTriangles.insert(last.mToTri);
    for (const SearchElement* move = &last; move != nullptr; move = move->mpParent) {
        const Vector3& from = move->mpParent != nullptr ? move->mpParent->mEntryPoint : start;
        path.AddFront(NewSegment(from, move->mEntryPoint, move->mFromTri));
        path.mTriangles.insert(move->mFromTri);
    }
}

} // namespace

Vector3 WalkBoxes::GetEdgeEntryPoint(int tri, int edge, float radius, const Vector3& from, const Vector3& to) const
{
    const Tri& t = mTris[tri];
    Vector3 a = mVerts[t.mVerts[edge]].mPos;
    Vector3 b = mVerts[t.mVerts[(edge + 1) % 3]].mPos;
    const Vector3 along = b - a;
    if (along.Length() >= 1e-20f) {
        const Vector3 step = along.Normalized() * radius;
        a = a + step;
        b = b - step;
    }
    Vector3 entry;
    ClosestPointsOnSegments(a, b, from, to, entry, nullptr);
    return entry;
}

namespace {

enum class Outcome { eFound, eNoWay, eGaveUp };

// The best-first search from s in startTri to e in endTri (two different triangles), the route
// written into path when it reaches endTri; eGaveUp at the move limit.
Outcome SearchRoute(WalkBoxes& boxes, const Vector3& s, int startTri, const Vector3& e, int endTri, float radius,
                    Path& path)
{
    DCArray<WalkBoxes::Tri>& tris = boxes.mTris;
    const int triCount = tris.GetSize();
    // Neighbours come from the rebuild, but a triangle index is checked before every use all
    // the same: the data came from a file and scripts may have edited it since.
    auto neighbour = [&](int tri, int edge) {
        const WalkBoxes::Edge& info = tris[tri].mEdgeInfo[edge];
        if ((info.mRuntimeWord & WalkBoxes::kEdgeHasNeighbour) == 0 || info.mEdgeDest < 0 ||
            info.mEdgeDest >= triCount)
            return -1;
        return int(info.mEdgeDest);
    };
    auto excluded = [&](int tri) { return (tris[tri].mFlags.mFlags & WalkBoxes::kTriExcluded) != 0; };

    Search search(triCount);
    const size_t moveLimit = size_t(std::max(gPathSearchMovesPerTriangle, 0)) * size_t(triCount);
    for (int k = 0; k < 3; ++k) {
        const int n = neighbour(startTri, k);
        if (n < 0 || excluded(n))
            continue;
        SearchElement& move = search.NewElement(n);
        move.mFromTri = startTri;
        move.mToTri = n;
        move.mEdge = k;
        move.mEntryPoint = boxes.GetEdgeEntryPoint(startTri, k, radius, s, e);
        move.mCost = Distance(s, move.mEntryPoint);
        move.mEstimate = Distance(move.mEntryPoint, e);
        search.Open(move);
    }

    while (!search.IsOpenEmpty()) {
        SearchElement& taken = search.TakeFirst();
        tris[taken.mFromTri].mFlags.Set(WalkBoxes::kTriVisited);
        const int n = neighbour(taken.mFromTri, taken.mEdge);
        if (n < 0)
            continue;
        if (n == endTri) {
            BuildPath(path, taken, s, e);
            return Outcome::eFound;
        }
        if (excluded(n))
            continue;
        if (gbPathSearchTrace)
            ConsoleLine(0, nullptr) << "Exploring moving from tri: " << taken.mFromTri << " to tri: " << n << "\n";
        for (int k = 0; k < 3; ++k) {
            const int m = neighbour(n, k);
            if (m < 0 || excluded(m) || tris[m].mFlags.Test(WalkBoxes::kTriVisited))
                continue;
            if (search.GetMoveCount() >= moveLimit) {
                ConsoleLine(0, nullptr) << "WalkBoxes::FindPath: no path after " << (unsigned long long)moveLimit
                                        << " moves over " << triCount << " triangles; the search stops\n";
                return Outcome::eGaveUp;
            }
            const Vector3 entry = boxes.GetEdgeEntryPoint(n, k, radius, taken.mEntryPoint, e);
            const float cost = taken.mCost + Distance(taken.mEntryPoint, entry);
            if (search.IsCovered(m, entry, cost))
                continue;
            SearchElement& move = search.NewElement(m);
            move.mFromTri = n;
            move.mToTri = m;
            move.mEdge = k;
            move.mEntryPoint = entry;
            move.mCost = cost;
            move.mEstimate = Distance(entry, e);
            move.mpParent = &taken;
            search.Open(move);
            if (gbPathSearchTrace)
                ConsoleLine(0, nullptr) << "Opening a move from tri: " << n << " to " << m << " (est to dest "
                                        << double(move.mEstimate) << ")\n";
        }
    }
    if (gbPathSearchTrace)
        ConsoleLine(0, nullptr) << "No path exist...\n";
    return Outcome::eNoWay;
}

// The route from s to e when both lie in one triangle or a search finds one.
Outcome Route(WalkBoxes& boxes, const Vector3& s, int startTri, const Vector3& e, int endTri, float radius,
              Path& path)
{
    path.mStart = s;
    path.mEnd = e;
    if (startTri != endTri)
        return SearchRoute(boxes, s, startTri, e, endTri, radius, path);
    path.AddFront(NewSegment(s, e, startTri));
    path.mTriangles.insert(startTri);
    return Outcome::eFound;
}

} // namespace

bool WalkBoxes::FindPath(const Vector3& start, const Vector3& end, float radius, Path& path, bool repath)
{
    if (gbPathSearchTrace) {
        ConsoleLine(0, nullptr) << "Pathing:\n";
        TracePoint("Start: ", start);
        TracePoint("End:   ", end);
    }
    path.Clear();
    const int triCount = mTris.GetSize();
    for (int t = 0; t < triCount; ++t)
        mTris[t].mFlags.Clear(kTriVisited);
    path.mRequestedStart = start;
    path.mRequestedEnd = end;
    if (!IsUsablePosition(start) || !IsUsablePosition(end) || !(std::fabs(radius) <= kMaxCoordinate)) {
        ConsoleLine(0, nullptr) << "WalkBoxes::FindPath: a start, end or radius that is not a number or lies beyond "
                                << int(kMaxCoordinate) << "\n";
        return false;
    }

    auto placeOnFloor = [&](const Vector3& asked, Vector3& used) {
        used = asked;
        int tri = FindTri(used);
        if (tri < 0) {
            GetNearestPoint(asked, radius, used, false, -1.0f);
            tri = FindTri(used);
        }
        return tri;
    };
    Vector3 s;
    Vector3 e;
    const int startTri = placeOnFloor(start, s);
    const int endTri = placeOnFloor(end, e);
    if (startTri < 0 || endTri < 0)
        return false;
    const Outcome outcome = Route(*this, s, startTri, e, endTri, radius, path);
    if (outcome == Outcome::eFound)
        return true;
    // A search that gave up says nothing of where the floor leads: no second one.
    if (!repath || outcome == Outcome::eGaveUp)
        return false;

    // No way leads there: the walk goes to the point nearest the place asked for of all that the
    // start reaches, its own triangle among them. The triangle that seemed closest during the
    // search is no such point: its nearest corner may lie far from the one that is.
    int nearestTri = -1;
    Vector3 nearest;
    float nearestDistance = FLT_MAX;
    for (int tri : GetReachableTris(startTri)) {
        Vector3 candidate;
        if (!PointInTri(tri, end, radius, &candidate))
            continue;
        const float distance = DistanceSquared(candidate, end);
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = candidate;
            nearestTri = tri;
        }
    }
    if (nearestTri < 0)
        return false;
    if (gbPathSearchTrace)
        ConsoleLine(0, nullptr) << "Repathing to triangle " << nearestTri << "\n";
    for (int t = 0; t < triCount; ++t)
        mTris[t].mFlags.Clear(kTriVisited);
    const bool found = Route(*this, s, startTri, nearest, nearestTri, radius, path) == Outcome::eFound;
    // The path still answers for what was asked: it does not reach the requested end.
    path.mRequestedStart = start;
    path.mRequestedEnd = end;
    path.mbRepathed = true;
    return found;
}
