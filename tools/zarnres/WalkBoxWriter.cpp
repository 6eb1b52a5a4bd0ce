// Walk boxes from a small text: one vertex a line ("v x y z"), then triangles over them
// ("t a b c", vertices counted from 0 in the order listed); "#" begins a comment. A floor of two
// triangles:
//
//   v 0 0 0
//   v 4 0 0
//   v 4 0 2
//   v 0 0 2
//   t 0 1 2
//   t 0 2 3
//
//   zarnres <folder> walkboxes floor.wbox floor.txt
//
// Triangles join where they name the same two vertices; the writer joins those that only meet
// (a vertex at another's place, a vertex along another triangle's edge) and says so, and says
// when the floor still falls into parts (FloorJoins.h).

#include "FloorJoins.h"
#include "ResourceWriter.h"
#include "WriterArguments.h"

#include "navigation/WalkBoxes.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxVertices = 65536;
constexpr size_t kMaxTriangles = 2 * kMaxVertices;

bool Fail(const std::string& file, int line, const char* why)
{
    std::fprintf(stderr, "zarnres walkboxes: %s line %d: %s\n", file.c_str(), line, why);
    return false;
}

// The text's vertices and triangles, every index checked against the vertices before it.
bool ReadDescription(const std::string& file, std::vector<Vector3>& vertices, std::vector<SArray<int32_t, 3>>& tris)
{
    std::string whole;
    if (!ReadText("walkboxes", file, whole))
        return false;
    std::istringstream in(whole);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        text = text.substr(0, text.find('#'));
        std::istringstream line(text);
        std::string kind;
        if (!(line >> kind))
            continue;
        std::string rest;
        if (kind == "v") {
            double x = 0, y = 0, z = 0;
            if (!(line >> x >> y >> z) || (line >> rest) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                return Fail(file, number, "a vertex is \"v\" and three numbers");
            if (vertices.size() >= kMaxVertices)
                return Fail(file, number, "too many vertices");
            // The engine refuses to load a floor this far out; said here, where the line is known.
            if (!WalkBoxes::IsUsablePosition(Vector3(float(x), float(y), float(z)))) {
                const std::string why = "vertex " + std::to_string(vertices.size()) + " lies beyond " +
                                        std::to_string(int(WalkBoxes::kMaxCoordinate)) + " on an axis";
                return Fail(file, number, why.c_str());
            }
            vertices.emplace_back(float(x), float(y), float(z));
        } else if (kind == "t") {
            long a = -1, b = -1, c = -1;
            if (!(line >> a >> b >> c) || (line >> rest))
                return Fail(file, number, "a triangle is \"t\" and three vertex numbers");
            const long count = long(vertices.size());
            if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count)
                return Fail(file, number, "a triangle names a vertex that is not listed before it");
            if (a == b || b == c || a == c)
                return Fail(file, number, "a triangle names one vertex twice");
            if (tris.size() >= kMaxTriangles)
                return Fail(file, number, "too many triangles");
            tris.push_back(SArray<int32_t, 3>{{int32_t(a), int32_t(b), int32_t(c)}});
        } else {
            return Fail(file, number, "a line is \"v x y z\", \"t a b c\" or a comment");
        }
    }
    if (tris.empty())
        return Fail(file, number, "the walk boxes have no triangle");
    return true;
}

bool WriteWalkBoxes(ResourceWriterContext& context, const ResourceWriter::Arguments& args)
{
    if (!CheckResourceName("walkboxes", args[0], "wbox"))
        return false;
    std::vector<Vector3> vertices;
    std::vector<SArray<int32_t, 3>> tris;
    if (!ReadDescription(args[1], vertices, tris))
        return false;
    const std::string prefix = "zarnres walkboxes: " + args[1] + ": ";
    if (!floorjoins::WeldVertices(prefix, vertices, tris) ||
        !floorjoins::SplitAtVerticesOnEdges(prefix, vertices, tris, kMaxTriangles))
        return false;
    WalkBoxes boxes;
    boxes.mName = String(args[0].c_str());
    for (const Vector3& p : vertices) {
        WalkBoxes::Vert vert;
        vert.mPos = p;
        boxes.mVerts.AppendElement(vert);
    }
    for (const SArray<int32_t, 3>& corners : tris) {
        WalkBoxes::Tri tri;
        tri.mVerts = corners;
        boxes.mTris.AppendElement(tri);
    }
    boxes.Update();
    floorjoins::ReportParts(prefix, boxes);
    return context.Write(args[0].c_str(), boxes);
}

ResourceWriter sWalkBoxes("walkboxes", "<name.wbox> <description.txt>",
                          "walk boxes from a text of vertices (v x y z) and triangles (t a b c)", &WriteWalkBoxes);

} // namespace
