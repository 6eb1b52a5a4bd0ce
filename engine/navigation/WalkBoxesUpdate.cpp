// Building walk boxes and rebuilding what is derived from their triangles and vertices.
#include "navigation/WalkBoxes.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Segment.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr float kTrialRadius = 0.01f;
constexpr float kNoRadiusLimit = 100000.0f;
// Squared sine of the angle below which two boundary lines count as one straight line.
constexpr float kParallel = 1e-8f;

void ReportBadTriangle(const WalkBoxes& boxes, int tri)
{
    ConsoleLine line(0, "Navigation");
    line << "Walkboxes have bad triangle (#" << tri << ")";
    if (!boxes.mName.Empty())
        line << " in \"" << boxes.mName << "\"";
}

const Vector3& Pos(const WalkBoxes& boxes, int tri, int corner)
{
    return boxes.mVerts[boxes.mTris[tri].mVerts[corner % 3]].mPos;
}

// One end of a boundary edge, in the order the corner scan meets them.
struct BoundaryEdge {
    int mTri;
    int mEdge;
};

// Boundary edges touching each vertex, in triangle and edge order.
using BoundaryEdges = std::vector<std::vector<BoundaryEdge>>;

// Where corner `corner` of triangle `tri` lies for the given radius, from the triangle's own values.
Vector3 MovedCorner(const WalkBoxes& boxes, int tri, int corner, float radius)
{
    const WalkBoxes::Tri& t = boxes.mTris[tri];
    return Pos(boxes, tri, corner) + boxes.mNormals[t.mVertOffsets[corner]] * t.mVertScales[corner] * radius;
}

int CornerOf(const WalkBoxes::Tri& t, int vert)
{
    for (int k = 0; k < 3; ++k)
        if (t.mVerts[k] == vert)
            return k;
    return 0;
}

bool GetCornerLines(const WalkBoxes& boxes, const BoundaryEdges* boundary, int tri, int edge, bool atStart,
                    float radius, Vector3& q1, Vector3& q2, Vector3& q3, Vector3& q4)
{
    const WalkBoxes::Tri& own = boxes.mTris[tri];
    if ((own.mEdgeInfo[edge].mRuntimeWord & WalkBoxes::kEdgeHasNeighbour) == 0)
        return false;
    const int corner = atStart ? edge : (edge + 1) % 3;
    const int v = own.mVerts[corner];

    // The first boundary edge at V, then the first such edge of the last later triangle holding one.
    BoundaryEdge first{-1, -1};
    BoundaryEdge second{-1, -1};
    auto consider = [&](int t, int e) {
        if (first.mTri < 0)
            first = {t, e};
        else if (second.mTri != t)
            second = {t, e};
    };
    if (boundary != nullptr) {
        for (const BoundaryEdge& b : (*boundary)[v])
            consider(b.mTri, b.mEdge);
    } else {
        for (int t = 0; t < boxes.mTris.GetSize(); ++t)
            for (int e = 0; e < 3; ++e) {
                const WalkBoxes::Edge& info = boxes.mTris[t].mEdgeInfo[e];
                if ((info.mRuntimeWord & WalkBoxes::kEdgeHasNeighbour) == 0 && (info.mV1 == v || info.mV2 == v))
                    consider(t, e);
            }
    }
    if (first.mTri < 0 || second.mTri < 0)
        return false;

    auto line = [&](const BoundaryEdge& b, Vector3& atV, Vector3& other) {
        const WalkBoxes::Tri& t = boxes.mTris[b.mTri];
        const int far = t.mEdgeInfo[b.mEdge].mV1 == v ? t.mEdgeInfo[b.mEdge].mV2 : t.mEdgeInfo[b.mEdge].mV1;
        atV = MovedCorner(boxes, b.mTri, CornerOf(t, v), radius);
        other = MovedCorner(boxes, b.mTri, CornerOf(t, far), radius);
    };
    line(first, q1, q2);
    line(second, q3, q4);

    bool exchange;
    if (second.mTri == tri)
        exchange = true;
    else if (first.mTri == tri)
        exchange = false;
    else {
        const Vector3& vp = boxes.mVerts[v].mPos;
        const Vector3 ownFar = Pos(boxes, tri, atStart ? corner + 1 : corner + 2);
        const Vector3 x = vp + (ownFar - vp).Normalized() * 10000.0f;
        const Vector3 y = vp + (Pos(boxes, tri, corner + 2) - vp).Normalized() * 10000.0f;
        const Vector3 s1 = q2 + (q1 - q2).Normalized() * 10000.0f;
        Vector3 tPoint;
        Vector3 yPoint;
        ClosestPointsOnSegments(vp, x, q2, s1, tPoint, nullptr);
        ClosestPointsOnSegments(vp, y, q2, s1, yPoint, nullptr);
        const bool yAway = DistanceSquared(yPoint, vp) > 0.001f;
        if (atStart) {
            if (DistanceSquared(tPoint, vp) < 0.001f)
                exchange = false;
            else
                exchange = !(yAway && Distance(q2, yPoint) < Distance(q2, tPoint));
        } else {
            if (DistanceSquared(tPoint, vp) < 0.001f)
                exchange = true;
            else
                exchange = !(yAway && Distance(q1, yPoint) < Distance(q1, tPoint));
        }
    }
    if (exchange) {
        std::swap(q1, q3);
        std::swap(q2, q4);
    }
    return true;
}

} // namespace

int WalkBoxes::AddVert(const Vector3& pos, bool noMerge)
{
    if (!noMerge)
        for (int i = 0; i < mVerts.GetSize(); ++i)
            if (DistanceSquared(mVerts[i].mPos, pos) < 1e-12f)
                return i;
    Vert vert;
    vert.mPos = pos;
    mVerts.AppendElement(vert);
    return mVerts.GetSize() - 1;
}

int WalkBoxes::AddNormal(const Vector3& normal)
{
    for (int i = 0; i < mNormals.GetSize(); ++i)
        if (DistanceSquared(mNormals[i], normal) < 1.0000001e-6f)
            return i;
    mNormals.AppendElement(normal);
    return mNormals.GetSize() - 1;
}

int WalkBoxes::AddTri(const Vector3& a, const Vector3& b, const Vector3& c, bool noMerge)
{
    Tri tri;
    tri.mVerts = SArray<int32_t, 3>{{AddVert(a, noMerge), AddVert(b, noMerge), AddVert(c, noMerge)}};
    mTris.AppendElement(tri);
    Update();
    return mTris.GetSize() - 1;
}

void WalkBoxes::ConvertQuads()
{
    // Every quad corner is a stored vertex, so merging its position always finds a vertex: the
    // first one within reach (1e-6). Sorted by x, only a narrow window of vertices can be in reach.
    std::vector<int> byX(size_t(mVerts.GetSize()));
    for (int i = 0; i < mVerts.GetSize(); ++i)
        byX[size_t(i)] = i;
    std::stable_sort(byX.begin(), byX.end(), [&](int a, int b) { return mVerts[a].mPos.x < mVerts[b].mPos.x; });
    std::vector<int> merged(size_t(mVerts.GetSize()), -1);
    const auto mergeTarget = [&](int vert) {
        int& target = merged[size_t(vert)];
        if (target >= 0)
            return target;
        const Vector3 p = mVerts[vert].mPos;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return AddVert(p, false);
        target = vert;
        const double low = double(p.x) - 2e-6;
        auto it = std::lower_bound(byX.begin(), byX.end(), low,
                                   [&](int i, double x) { return double(mVerts[i].mPos.x) < x; });
        for (; it != byX.end() && double(mVerts[*it].mPos.x) <= double(p.x) + 2e-6; ++it)
            if (*it < target && DistanceSquared(mVerts[*it].mPos, p) < 1e-12f)
                target = *it;
        return target;
    };
    for (int q = 0; q < mQuads.GetSize(); ++q) {
        const SArray<int32_t, 4> v = mQuads[q].mVerts;
        Tri first;
        first.mVerts = SArray<int32_t, 3>{{mergeTarget(v[0]), mergeTarget(v[1]), mergeTarget(v[2])}};
        mTris.AppendElement(first);
        Tri second;
        second.mVerts = SArray<int32_t, 3>{{mergeTarget(v[3]), mergeTarget(v[2]), mergeTarget(v[1])}};
        mTris.AppendElement(second);
    }
    mQuads.ClearElements();
}

void WalkBoxes::MoveSelectedVerts(const Vector3& delta)
{
    for (int i = 0; i < mVerts.GetSize(); ++i)
        if (mVerts[i].mFlags.Test(kVertSelected)) {
            mVerts[i].mPos = mVerts[i].mPos + delta;
            mVerts[i].mFlags.Clear(kVertSplit);
        }
    Update();
}

bool WalkBoxes::GetCornerLinesStart(int tri, int edge, float radius, Vector3& q1, Vector3& q2, Vector3& q3,
                                    Vector3& q4) const
{
    return GetCornerLines(*this, nullptr, tri, edge, true, radius, q1, q2, q3, q4);
}

bool WalkBoxes::GetCornerLinesEnd(int tri, int edge, float radius, Vector3& q1, Vector3& q2, Vector3& q3,
                                  Vector3& q4) const
{
    return GetCornerLines(*this, nullptr, tri, edge, false, radius, q1, q2, q3, q4);
}

void WalkBoxes::Update()
{
    const int count = mTris.GetSize();
    mNormals.ClearElements();
    std::vector<bool> reported(size_t(count), false);

    // Normals, degenerate triangles and edge directions. Each edge's direction is normalised once:
    // the corners use them too (the negated direction of an edge is the normalised reverse edge).
    std::vector<Vector3> dirs(size_t(count) * 3);
    for (int t = 0; t < count; ++t) {
        Tri& tri = mTris[t];
        Vector3* d = &dirs[size_t(t) * 3];
        for (int k = 0; k < 3; ++k)
            d[k] = (Pos(*this, t, k + 1) - Pos(*this, t, k)).Normalized();
        const Vector3 e1 = d[0];
        const Vector3 e2 = -d[2];
        tri.mNormal = AddNormal(Cross(e1, e2).Normalized());
        if (Dot(e1, e2) >= 0.99999f) {
            ReportBadTriangle(*this, t);
            reported[size_t(t)] = true;
            tri.mFlags.Set(kTriBad);
        } else {
            tri.mFlags.Clear(kTriBad);
        }
        for (int k = 0; k < 3; ++k)
            tri.mEdgeInfo[k].mEdgeDir = AddNormal(d[k]);
    }

    // Neighbours share both vertex indices of an edge. Edges are grouped by their vertex pair so
    // the answer equals comparing every edge with every edge of every other triangle, where the
    // last match (highest triangle, then edge) wins.
    struct EdgeKey {
        uint64_t mKey;
        int mTri;
        int mEdge;
    };
    std::vector<EdgeKey> keys;
    keys.reserve(size_t(count) * 3);
    for (int t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = uint32_t(mTris[t].mVerts[k]);
            const uint32_t b = uint32_t(mTris[t].mVerts[(k + 1) % 3]);
            keys.push_back({(uint64_t(std::min(a, b)) << 32) | std::max(a, b), t, k});
            Edge& info = mTris[t].mEdgeInfo[k];
            info.mRuntimeWord &= ~kEdgeHasNeighbour;
            info.mEdgeDest = -1;
        }
    // Pushed in triangle and edge order, so a stable sort by the pair keeps that order within a pair.
    std::stable_sort(keys.begin(), keys.end(), [](const EdgeKey& p, const EdgeKey& q) { return p.mKey < q.mKey; });
    for (size_t begin = 0; begin < keys.size();) {
        size_t end = begin + 1;
        while (end < keys.size() && keys[end].mKey == keys[begin].mKey)
            ++end;
        if (end - begin > 1)
            for (size_t i = begin; i < end; ++i) {
                size_t j = end;
                while (j > begin && keys[j - 1].mTri == keys[i].mTri)
                    --j;
                if (j == begin)
                    continue;
                Edge& info = mTris[keys[i].mTri].mEdgeInfo[keys[i].mEdge];
                info.mRuntimeWord |= kEdgeHasNeighbour;
                info.mEdgeDest = keys[j - 1].mTri;
                info.mEdgeDestEdge = keys[j - 1].mEdge;
            }
        begin = end;
    }

    // Corner bisectors: moving a corner by radius * scale along its bisector keeps it radius
    // away from both of its edges.
    for (int t = 0; t < count; ++t) {
        Tri& tri = mTris[t];
        for (int k = 0; k < 3; ++k) {
            tri.mEdgeInfo[k].mV1 = tri.mVerts[k];
            tri.mEdgeInfo[k].mV2 = tri.mVerts[(k + 1) % 3];
            const Vector3 u = dirs[size_t(t) * 3 + size_t(k)];
            const Vector3 w = -dirs[size_t(t) * 3 + size_t((k + 2) % 3)];
            // Rounding can push the dot of two unit vectors just past 1.
            const float angle = std::acos(std::clamp(Dot(u, w), -1.0f, 1.0f));
            tri.mVertOffsets[k] = AddNormal((u + w).Normalized());
            const float half = std::sin(angle * 0.5f);
            if (half > 0.0f) {
                tri.mVertScales[k] = 1.0f / half;
            } else {
                // A corner of no angle cannot be shrunk; the triangle is as degenerate as above.
                tri.mVertScales[k] = 0.0f;
                tri.mFlags.Set(kTriBad);
                if (!reported[size_t(t)])
                    ReportBadTriangle(*this, t);
                reported[size_t(t)] = true;
            }
        }
    }

    // Boundary corners: where the area continues across an inner edge, the corners on it move
    // along the area's real boundary, so the shrunk area stays connected.
    BoundaryEdges boundary(size_t(mVerts.GetSize()));
    for (int t = 0; t < count; ++t)
        for (int e = 0; e < 3; ++e) {
            const Edge& info = mTris[t].mEdgeInfo[e];
            if ((info.mRuntimeWord & kEdgeHasNeighbour) != 0)
                continue;
            boundary[size_t(info.mV1)].push_back({t, e});
            if (info.mV2 != info.mV1)
                boundary[size_t(info.mV2)].push_back({t, e});
        }
    std::vector<SArray<int32_t, 3>> offsets(static_cast<size_t>(count));
    std::vector<SArray<float, 3>> scales(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t) {
        offsets[size_t(t)] = mTris[t].mVertOffsets;
        scales[size_t(t)] = mTris[t].mVertScales;
    }
    for (int t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k)
            for (const bool atStart : {true, false}) {
                Vector3 q1, q2, q3, q4;
                if (!GetCornerLines(*this, &boundary, t, k, atStart, kTrialRadius, q1, q2, q3, q4))
                    continue;
                const int corner = atStart ? k : (k + 1) % 3;
                const Vector3 first = (q1 - q2).Normalized();
                Vector3 moved;
                if (Cross(first, (q3 - q4).Normalized()).LengthSquared() < kParallel) {
                    // A straight boundary through the corner: the moved lines coincide, so any
                    // point of them "meets" the other; the corner moves straight across instead.
                    const Vector3& v = Pos(*this, t, corner);
                    moved = q2 + first * Dot(v - q2, first);
                } else {
                    ClosestPointsOnSegments(q2, q2 + (q1 - q2) * 1000.0f, q4, q4 + (q3 - q4) * 1000.0f, moved,
                                            nullptr);
                }
                const Vector3 step = moved - Pos(*this, t, corner);
                const float length = step.Length();
                offsets[size_t(t)][corner] = AddNormal(step.Normalized());
                scales[size_t(t)][corner] = length < 1e-20f ? 0.0f : length / kTrialRadius;
            }
    for (int t = 0; t < count; ++t) {
        mTris[t].mVertOffsets = offsets[size_t(t)];
        mTris[t].mVertScales = scales[size_t(t)];
        mTris[t].mMaxRadius = kNoRadiusLimit;
    }
}
