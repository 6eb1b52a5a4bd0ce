/*
 * Mends a list of triangles by changing only which vertex numbers they name; the vertex positions
 * are read, and none is moved or added. Both mending steps take the used vertices in x order from
 * UsedByX, and SliceFrom then narrows each search to those whose x is close enough. WeldVertices
 * belongs before SplitAtVerticesOnEdges: a split joins a triangle to one vertex number, so a
 * second number at that place would stay apart. ReportParts works on the built WalkBoxes instead
 * and only reads it.
 */
#include "FloorJoins.h"

#include "navigation/WalkBoxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace floorjoins {
namespace {

// Closer than this, two places are one: far below any step an author means.
constexpr float kSamePlace = 1e-4f;

std::string Place(const Vector3& p)
{
    // A float under %g takes at most 12 characters, so three with their punctuation come to 42.
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", double(p.x), double(p.y), double(p.z));
    return text;
}

std::string Corners(const Triangle& tri)
{
    // Three numbers of up to 11 characters, two spaces and two quotes make 37, plus the ending
    // zero.
    char text[48];
    std::snprintf(text, sizeof text, "\"%d %d %d\"", int(tri[0]), int(tri[1]), int(tri[2]));
    return text;
}

// The vertices the triangles use, by x, so that a search for those near a place looks only at a
// slice of them.
std::vector<int32_t> UsedByX(const std::vector<Vector3>& vertices, const std::vector<Triangle>& tris)
{
    // Vertices no triangle names are left out, so a stray one neither takes part in a weld nor
    // splits an edge. Corners index without a check: each must be at least 0 and below
    // vertices.size().
    std::vector<bool> used(vertices.size(), false);
    for (const Triangle& tri : tris)
        for (int32_t v : tri)
            used[size_t(v)] = true;
    std::vector<int32_t> order;
    for (size_t v = 0; v < vertices.size(); ++v)
        if (used[v])
            order.push_back(int32_t(v));
    // The numbers went in ascending, and the stable sort keeps them so where x is equal, so the
    // order is the same on each run.
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return vertices[size_t(a)].x < vertices[size_t(b)].x; });
    return order;
}

// The first vertex by x from lowX on: where a slice of the sorted vertices begins.
std::vector<int32_t>::const_iterator SliceFrom(const std::vector<int32_t>& byX, const std::vector<Vector3>& vertices,
                                               float lowX)
{
    // Needs byX sorted by ascending x, as UsedByX returns it; gives the end when every vertex lies
    // below lowX.
    return std::lower_bound(byX.begin(), byX.end(), lowX,
                            [&](int32_t v, float x) { return vertices[size_t(v)].x < x; });
}

// A vertex (not a or b) partway along the edge from a to b, away from both ends; -1 when none.
int32_t VertexOnEdge(const std::vector<Vector3>& vertices, const std::vector<int32_t>& byX, int32_t a, int32_t b)
{
    const Vector3& pa = vertices[size_t(a)];
    const Vector3& pb = vertices[size_t(b)];
    const Vector3 along = pb - pa;
    const float lengthSquared = along.LengthSquared();
    // So short an edge has no inside. Leaving here also keeps the division below away from zero,
    // and the negated test turns away NaN too.
    if (!(lengthSquared > kSamePlace * kSamePlace))
        return -1;
    // The slice is widened at both ends because a vertex may stand up to kSamePlace off the edge:
    // beside an edge of constant x, one a hair to the side would otherwise be missed.
    const float highX = std::max(pa.x, pb.x) + kSamePlace;
    for (auto it = SliceFrom(byX, vertices, std::min(pa.x, pb.x) - kSamePlace);
         it != byX.end() && vertices[size_t(*it)].x <= highX; ++it) {
        const int32_t v = *it;
        if (v == a || v == b)
            continue;
        const Vector3& p = vertices[size_t(v)];
        // How far along the edge p projects, 0 at a and 1 at b. With a at (0, 0, 0), b at (4, 0,
        // 0) and p at (1, 0, 0) it is 4 / 16 = 0.25, and foot lands on p.
        const float t = Dot(p - pa, along) / lengthSquared;
        if (t <= 0.0f || t >= 1.0f)
            continue;
        const Vector3 foot = pa + along * t;
        // The first match in x order is returned, not the one nearest to a; further ones turn up
        // when the caller searches the halves.
        if (Distance(foot, p) <= kSamePlace && Distance(p, pa) > kSamePlace && Distance(p, pb) > kSamePlace)
            return v;
    }
    return -1;
}

} // namespace

bool WeldVertices(const std::string& prefix, const std::vector<Vector3>& vertices, std::vector<Triangle>& tris)
{
    const std::vector<int32_t> byX = UsedByX(vertices, tris);
    std::vector<int32_t> sameAs(vertices.size());
    for (size_t v = 0; v < vertices.size(); ++v)
        sameAs[v] = int32_t(v);
    for (int32_t v : byX) {
        const Vector3& p = vertices[size_t(v)];
        // The earliest vertex at this place, of those the triangles use.
        int32_t first = v;
        // The slice compares x alone, so Distance must still tell apart vertices that differ in y
        // or z.
        for (auto it = SliceFrom(byX, vertices, p.x - kSamePlace);
             it != byX.end() && vertices[size_t(*it)].x <= p.x + kSamePlace; ++it)
            if (*it < first && Distance(vertices[size_t(*it)], p) <= kSamePlace)
                first = *it;
        if (first == v)
            continue;
        sameAs[size_t(v)] = sameAs[size_t(first)];
        std::printf("%svertices %d and %d stand at one place %s: the triangles that name vertex %d now name "
                    "vertex %d, so that they join there (triangles join only by the vertices they share)\n",
                    prefix.c_str(), int(first), int(v), Place(p).c_str(), int(v), int(sameAs[size_t(v)]));
    }
    for (Triangle& tri : tris) {
        // Kept so that the message shows the corners as they were before the weld.
        const Triangle asWritten = tri;
        for (int32_t& corner : tri)
            corner = sameAs[size_t(corner)];
        // Also catches a triangle that came in naming one vertex twice. The triangles before it
        // are already renamed, so after false the list is partly changed.
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) {
            std::fprintf(stderr, "%sthe triangle %s has two corners at one place\n", prefix.c_str(),
                         Corners(asWritten).c_str());
            return false;
        }
    }
    return true;
}

bool SplitAtVerticesOnEdges(const std::string& prefix, const std::vector<Vector3>& vertices,
                            std::vector<Triangle>& tris, size_t maxTriangles)
{
    // One index serves all the splits: they name only vertices already in use, so the set stays
    // the same.
    const std::vector<int32_t> byX = UsedByX(vertices, tris);
    // Triangles made by a split come last and are looked at in their turn.
    for (size_t i = 0; i < tris.size(); ++i) {
        // k moves on only when its edge holds no vertex.
        for (int k = 0; k < 3;) {
            const Triangle tri = tris[i];
            const int32_t a = tri[size_t(k)];
            const int32_t b = tri[size_t((k + 1) % 3)];
            const int32_t c = tri[size_t((k + 2) % 3)];
            const int32_t v = VertexOnEdge(vertices, byX, a, b);
            if (v < 0) {
                ++k;
                continue;
            }
            // Each split adds one triangle, so a full list stops here, before the change; splits
            // already made stay in tris.
            if (tris.size() >= maxTriangles) {
                std::fprintf(stderr, "%stoo many triangles once those with a vertex along an edge are split\n",
                             prefix.c_str());
                return false;
            }
            // Both halves keep the winding. If vertex 5 lies on the edge from 1 to 2 of triangle 0
            // 1 2, k is 1, a, b and c are 1, 2 and 0, and the halves are 1 5 0 and 5 2 0.
            const Triangle first{{a, v, c}};
            const Triangle second{{v, b, c}};
            std::printf("%svertex %d %s lies along the edge from vertex %d to vertex %d of the triangle %s, "
                        "which does not name it: the triangle is split there into %s and %s, so that the "
                        "floors on both sides join\n",
                        prefix.c_str(), int(v), Place(vertices[size_t(v)]).c_str(), int(a), int(b),
                        Corners(tri).c_str(), Corners(first).c_str(), Corners(second).c_str());
            // Replacing in place and appending the other half leaves every earlier triangle its
            // number, which the numbering in ReportParts relies on.
            tris[i] = first;
            tris.push_back(second);
            k = 0;  // the first half may hold another such vertex
        }
    }
    return true;
}

void ReportParts(const std::string& prefix, const WalkBoxes& boxes)
{
    const int count = boxes.mTris.GetSize();
    std::vector<int> partOf(size_t(count), -1);
    std::vector<std::vector<int>> parts;
    for (int t = 0; t < count; ++t) {
        if (partOf[size_t(t)] >= 0)
            continue;
        std::vector<int> part = boxes.GetReachableTris(t);
        std::sort(part.begin(), part.end());
        // Marks the members so that the outer loop does not start from them again; parts.size() is
        // still the index this part is about to get.
        for (int member : part)
            partOf[size_t(member)] = int(parts.size());
        parts.push_back(std::move(part));
    }
    // An empty floor has no parts and also prints nothing.
    if (parts.size() <= 1)
        return;
    std::printf("%sthe floor falls into %zu parts that no walk crosses (triangles join only along an edge whose two "
                "vertices they both name; counted from 0 in the text's order, split ones after):",
                prefix.c_str(), parts.size());
    // A part of 15 triangles lists 12 numbers "and 3 more". Parts are numbered from 1, triangles
    // from 0.
    constexpr size_t kShown = 12;
    for (size_t p = 0; p < parts.size(); ++p) {
        std::printf("%spart %zu, triangle%s", p == 0 ? " " : "; ", p + 1, parts[p].size() > 1 ? "s" : "");
        for (size_t i = 0; i < parts[p].size() && i < kShown; ++i)
            std::printf(" %d", parts[p][i]);
        if (parts[p].size() > kShown)
            std::printf(" and %zu more", parts[p].size() - kShown);
    }
    std::printf("\n");
}

} // namespace floorjoins
