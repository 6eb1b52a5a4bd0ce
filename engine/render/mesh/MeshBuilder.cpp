// MeshBuilder: buffers filled from arrays, sets over index ranges, bounds from positions.

#include "render/mesh/MeshBuilder.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Heap.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"

#include <algorithm>
#include <cstring>

namespace MeshBuilder {

namespace {

// Leaves the index buffer locked so that a loop can call it again; whoever calls it must finish
// with UnlockAll. A missing buffer or a failed lock reads as index 0, and the range of i is the
// caller's to keep.
int32_t IndexAt(const D3DMesh& mesh, int32_t i)
{
    ZarnIndexBuffer* indices = mesh.GetIndexBuffer();
    return indices != nullptr && indices->Lock() ? indices->GetIndex(i) : 0;
}

// Like IndexAt, this leaves its buffer locked. A vertex outside the stream, or a stream with
// elements under 12 bytes, yields the default Vector3 and no error.
Vector3 PositionAt(const D3DMesh& mesh, int32_t vertex)
{
    Vector3 p;
    ZarnVertexBuffer* positions = mesh.GetVertexBuffer(D3DMesh::kStreamPositions);
    if (positions != nullptr && vertex >= 0 && vertex < positions->mNumVerts && positions->mVertSize >= 12 &&
        positions->Lock(0))
        std::memcpy(&p.x, positions->mpLockedData + size_t(vertex) * size_t(positions->mVertSize), 12);
    return p;
}

void UnlockAll(const D3DMesh& mesh)
{
    if (ZarnIndexBuffer* indices = mesh.GetIndexBuffer())
        indices->Unlock();
    if (ZarnVertexBuffer* positions = mesh.GetVertexBuffer(D3DMesh::kStreamPositions))
        positions->Unlock();
}

} // namespace

// The mesh gets the new buffer before it is created, so a false return after the argument check
// means the slot's former stream has already been replaced.
bool SetStream(D3DMesh& mesh, int32_t slot, const void* data, int32_t count, int32_t vertSize, bool compressed)
{
    if (slot < 0 || slot >= D3DMesh::kNumVertexStreams || count < 0 || (count > 0 && data == nullptr)) {
        ConsoleLine(0, "Render") << "MeshBuilder: no stream " << slot << " of " << count << " elements";
        return false;
    }
    auto* buffer = new ZarnVertexBuffer();
    mesh.SetVertexBuffer(slot, buffer);
    if (!buffer->Create(count, vertSize, 0, 0))
        return false;
    if (count > 0) {
        if (!buffer->Lock(0))
            return false;
        // The length comes from the buffer, so data must hold at least as many bytes as
        // GetByteCount reports.
        std::memcpy(buffer->mpLockedData, data, size_t(buffer->GetByteCount()));
        buffer->Unlock();
    }
    buffer->SetCompressed(compressed);
    return true;
}

// The array must hold count indices, as no null check is made here. As in SetStream, the mesh's
// former buffer is replaced before creation can fail.
bool SetIndices(D3DMesh& mesh, const uint16_t* indices, int32_t count, bool compressed)
{
    auto* buffer = new ZarnIndexBuffer();
    mesh.SetIndexBuffer(buffer);
    if (!buffer->Create(count, ZarnIndexBuffer::kFormatIndex16))
        return false;
    if (count > 0) {
        if (!buffer->Lock())
            return false;
        for (int32_t i = 0; i < count; ++i)
            buffer->SetIndex(i, indices[i]);
        buffer->Unlock();
    }
    buffer->SetCompressed(compressed);
    return true;
}

// The indices must be set first, since the vertex range is read from them. The reference returned
// is to the element inside mTriangleSets, so do not keep it across changes to that array.
D3DMesh::TriangleSet& AddTriangleSet(D3DMesh& mesh, int32_t startIndex, int32_t numPrimitives)
{
    D3DMesh::TriangleSet set;
    set.mStartIndex = startIndex;
    set.mNumPrimitives = numPrimitives;
    set.mAlphaMode = 0;
    int32_t lowest = 0, highest = 0;
    // The first index seeds both ends, so the starting zeros do not count: indices 7, 5, 9 give
    // the range 5 to 9. A set without triangles keeps 0 to 0.
    for (int32_t k = 0; k < 3 * numPrimitives; ++k) {
        const int32_t index = IndexAt(mesh, startIndex + k);
        lowest = k == 0 ? index : std::min(lowest, index);
        highest = k == 0 ? index : std::max(highest, index);
    }
    UnlockAll(mesh);
    set.mMinVertIndex = lowest;
    set.mMaxVertIndex = highest;
    mesh.mTriangleSets.AppendElement(set);
    return mesh.mTriangleSets[mesh.mTriangleSets.GetSize() - 1];
}

// Needs both positions and indices in place. Sets without triangles are skipped and keep their old
// bounds, and if every set is skipped the mesh's box stays as it was.
void ComputeBounds(D3DMesh& mesh)
{
    bool first = true;
    for (D3DMesh::TriangleSet& set : mesh.mTriangleSets) {
        if (set.mNumPrimitives <= 0)
            continue;
        // Starting from the set's first vertex discards the old box, so the bounds can shrink as
        // well as grow when this is run again.
        set.mBoundingBox.SetPoint(PositionAt(mesh, IndexAt(mesh, set.mStartIndex)));
        for (int32_t k = 0; k < 3 * set.mNumPrimitives; ++k)
            set.mBoundingBox.Extend(PositionAt(mesh, IndexAt(mesh, set.mStartIndex + k)));
        // The radius is half the box's diagonal: a box measuring 2 by 3 by 6 has a diagonal of 7
        // and a radius of 3.5.
        set.mBoundingSphere = Sphere(set.mBoundingBox.GetCenter(),
                                     (set.mBoundingBox.mMax - set.mBoundingBox.mMin).Length() * 0.5f);
        if (first)
            mesh.mBoundingBox = set.mBoundingBox;
        mesh.mBoundingBox.Extend(set.mBoundingBox.mMin);
        mesh.mBoundingBox.Extend(set.mBoundingBox.mMax);
        first = false;
    }
    UnlockAll(mesh);
}

bool PackPositions(D3DMesh& mesh, int32_t maxErrorMM)
{
    ZarnVertexBuffer* positions = mesh.GetVertexBuffer(D3DMesh::kStreamPositions);
    if (positions == nullptr || positions->mNumVerts <= 0) {
        ConsoleLine(0, "Render") << "MeshBuilder::PackPositions: \"" << mesh.mName.c_str() << "\" has no positions";
        return false;
    }
    if (!positions->CanCompress(maxErrorMM, mesh.mName))
        return false;
    int32_t size = 0;
    void* packed = positions->CompressPositions(size);
    if (packed == nullptr)
        return false;
    // Only the effect of packing on the buffer's positions is wanted here; the packed block
    // belongs to this function and goes back to the heap.
    GetHeap().Free(packed);
    return true;
}

} // namespace MeshBuilder
