#pragma once
// How the triangles of a walk-box text meet. Walk-box triangles join only where they share two
// vertices by number, so a text that puts two vertices at one place, or a vertex partway along
// another triangle's edge (a corridor meeting a room's side), leaves floors that look joined
// and are not. These mend both, saying what they did, and name the parts a floor still falls
// into.

#include "foundation/SArray.h"
#include "foundation/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class WalkBoxes;

namespace floorjoins {

using Triangle = SArray<int32_t, 3>;

// Triangles that name a vertex standing where an earlier one stands name the earlier one
// instead; one line per such vertex (on stdout, after prefix). False, with a line on stderr, when
// a triangle is left with two corners at one place.
bool WeldVertices(const std::string& prefix, const std::vector<Vector3>& vertices, std::vector<Triangle>& tris);

// Each triangle with a vertex partway along one of its edges is split there, so that the
// triangles on both sides share the vertex; one line per split. False, with a line on stderr,
// when the splits would pass maxTriangles.
bool SplitAtVerticesOnEdges(const std::string& prefix, const std::vector<Vector3>& vertices,
                            std::vector<Triangle>& tris, size_t maxTriangles);

// One line naming the parts when the built floor falls into more than one that no walk crosses.
void ReportParts(const std::string& prefix, const WalkBoxes& boxes);

} // namespace floorjoins
