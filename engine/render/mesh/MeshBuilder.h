#pragma once
// Making a mesh from plain arrays, for the writers that produce game data and for tests: streams
// and indices copied into new buffers (marked for the compressed form when asked), triangle sets
// over index ranges, and bounds from the positions. The mesh's serializer then writes it.

#include "render/mesh/D3DMesh.h"

#include <cstdint>

namespace MeshBuilder {

// Stream slot of count elements of vertSize bytes from data; false, with a line on "Render",
// when the device refuses it or the slot does not exist.
bool SetStream(D3DMesh& mesh, int32_t slot, const void* data, int32_t count, int32_t vertSize, bool compressed);
// The 16-bit indices of every triangle set.
bool SetIndices(D3DMesh& mesh, const uint16_t* indices, int32_t count, bool compressed);
// A set drawing numPrimitives triangles from startIndex, its vertex range taken from the indices.
D3DMesh::TriangleSet& AddTriangleSet(D3DMesh& mesh, int32_t startIndex, int32_t numPrimitives);
// Every set's box and sphere and the mesh's box from the positions of their triangles.
void ComputeBounds(D3DMesh& mesh);
// Snaps the positions to their 256-cell packing (what a packed stream would hold) when the packing
// stays within maxErrorMM millimetres (0: any error); false, with a line, when it does not or
// there are no positions, leaving them as they were. Bounds are the caller's to compute after.
bool PackPositions(D3DMesh& mesh, int32_t maxErrorMM);

} // namespace MeshBuilder
