// Silhouette outlines: the edges two triangles share, found at load, and those whose faces turn
// opposite ways as the mesh is seen, drawn as lines of the renderer's line queue.

#include "render/mesh/D3DMesh.h"

#include "render/device/RenderDevice.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"

#include "foundation/ConsoleLine.h"

#include <cstring>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// Reads the three floats at the start of element v. The buffer must be locked, v in range and an
// element at least 12 bytes; callers test all three, since nothing is tested here.
Vector3 ReadPosition(const ZarnVertexBuffer& positions, int32_t v)
{
    float xyz[3] = {};
    std::memcpy(xyz, positions.mpLockedData + size_t(v) * size_t(positions.mVertSize), sizeof xyz);
    return Vector3(xyz[0], xyz[1], xyz[2]);
}

uint32_t ReadIndex(const ZarnIndexBuffer& buffer, int32_t i)
{
    if (buffer.mFormat == ZarnIndexBuffer::kFormatIndex16) {
        uint16_t value = 0;
        std::memcpy(&value, buffer.mpLockedData + size_t(i) * 2, 2);
        return value;
    }
    uint32_t value = 0;
    std::memcpy(&value, buffer.mpLockedData + size_t(i) * 4, 4);
    return value;
}

// A vector shorter than 1e-20 comes back unchanged instead of being divided by almost nothing, so
// a triangle with coinciding corners gives a zero normal and not NaN.
Vector3 UnitOrAsIs(const Vector3& v)
{
    const float length = v.Length();
    return length >= 1e-20f ? v * (1.0f / length) : v;
}

// The cross product of the sides c - a and b - a, in that order. For a = (0,0,0), b = (1,0,0), c =
// (0,1,0) the result is (0,0,-1).
Vector3 FaceNormal(const Vector3& a, const Vector3& b, const Vector3& c)
{
    return UnitOrAsIs(Cross(UnitOrAsIs(c - a), UnitOrAsIs(b - a)));
}

// Row vector times the upper 3x3 part: the translation in row 3 must not move a normal. The result
// is not made unit length again, because FacesDisagree looks at signs alone.
Vector3 TransformNormal(const Vector3& n, const Matrix4& m)
{
    return Vector3(n.x * m(0, 0) + n.y * m(1, 0) + n.z * m(2, 0), n.x * m(0, 1) + n.y * m(1, 1) + n.z * m(2, 1),
                   n.x * m(0, 2) + n.y * m(1, 2) + n.z * m(2, 2));
}

// The point through M as four components, normalised as four; the first three are returned.
Vector3 Direction(const Vector3& p, const Matrix4& m)
{
    float r[4];
    // The point counts as a row vector with w = 1, so row 3 adds the translation. Through an
    // identity matrix (0,0,1) becomes (0,0,1,1), and the returned part is about (0,0,0.707).
    for (int k = 0; k < 4; ++k)
        r[k] = p.x * m(0, k) + p.y * m(1, k) + p.z * m(2, k) + m(3, k);
    const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    const float scale = length > 0.0f ? 1.0f / length : 0.0f;
    return Vector3(r[0] * scale, r[1] * scale, r[2] * scale);
}

// Zero counts with the positive side: -0.2 and 0 disagree, 0 and 0 do not. Swapping the two
// normals, or negating both when neither product is zero, gives the same answer.
bool FacesDisagree(const Vector3& d, const Vector3& n1, const Vector3& n2)
{
    const float a = Dot(d, n1);
    const float b = Dot(d, n2);
    return (a < 0.0f && b >= 0.0f) || (b < 0.0f && a >= 0.0f);
}

} // namespace

void D3DMesh::FindOutlineEdges()
{
    // All three lists go together, because mSilhouetteEdges holds indices into mEdges. Clearing
    // before the early returns means a mesh without outlines keeps nothing from an earlier build.
    mEdges.Resize(0);
    mSilhouetteEdges.clear();
    mOutlineSegments.clear();
    ZarnVertexBuffer* positions = GetVertexBuffer(0);
    ZarnIndexBuffer* indices = GetIndexBuffer();
    bool wanted = false;
    for (int s = 0; s < mTriangleSets.GetSize(); ++s)
        wanted = wanted || mTriangleSets[s].mNeedComputeOutline;
    if (!wanted || positions == nullptr || indices == nullptr || positions->mVertSize < 12)
        return;
    if (!positions->Lock(0))
        return;
    if (!indices->Lock()) {
        // The position lock is already held here and must be given back before leaving.
        positions->Unlock();
        return;
    }
    struct Pending {
        int32_t mFace[3];
        int mSet;
    };
    std::vector<Edge> found;
    for (int s = 0; s < mTriangleSets.GetSize(); ++s) {
        const TriangleSet& set = mTriangleSets[s];
        if (!set.mNeedComputeOutline)
            continue;
        // Each set's own triangles; an edge is open until a second triangle closes it.
        std::map<std::pair<int32_t, int32_t>, Pending> open;
        for (int64_t t = 0; t < set.mNumPrimitives; ++t) {
            const int64_t first = int64_t(set.mStartIndex) + 3 * t;
            // Indices are counted in 64 bits so that a large start cannot wrap. With start 6 and t
            // = 2 the triangle needs indices 12 to 14, so at least 15 must exist; once one
            // triangle runs past the end, the later ones do too.
            if (set.mStartIndex < 0 || first + 3 > indices->mNumIndicies)
                break;
            int32_t face[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const uint32_t v = ReadIndex(*indices, int32_t(first + k));
                // Compared as unsigned, before the value is narrowed to int32_t, so a huge 32-bit
                // index fails here and cannot turn into a negative vertex.
                inside = inside && v < uint32_t(positions->mNumVerts);
                face[k] = int32_t(v);
            }
            if (!inside)
                continue;
            for (int k = 0; k < 3; ++k) {
                const int32_t v1 = face[k];
                const int32_t v2 = face[(k + 1) % 3];
                // The smaller vertex goes first, so side 7-3 of one triangle and side 3-7 of its
                // neighbour find the same entry.
                const auto key = std::make_pair(std::min(v1, v2), std::max(v1, v2));
                const auto it = open.find(key);
                if (it == open.end()) {
                    open.emplace(key, Pending{{face[0], face[1], face[2]}, s});
                    continue;
                }
                const int32_t* other = it->second.mFace;
                Edge edge;
                edge.vert1ID = key.first;
                edge.vert2ID = key.second;
                edge.connectFace1ID1 = other[0];
                edge.connectFace1ID2 = other[1];
                edge.connectFace1ID3 = other[2];
                edge.connectFace2ID1 = face[0];
                edge.connectFace2ID2 = face[1];
                edge.connectFace2ID3 = face[2];
                // These normals come from the positions as loaded. They serve a rigid mesh
                // directly; ComputeOutline asks for skinned ones when the mesh deforms.
                edge.faceNorm1 = FaceNormal(ReadPosition(*positions, other[0]), ReadPosition(*positions, other[1]),
                                            ReadPosition(*positions, other[2]));
                edge.faceNorm2 = FaceNormal(ReadPosition(*positions, face[0]), ReadPosition(*positions, face[1]),
                                            ReadPosition(*positions, face[2]));
                edge.edgeColor = set.mToonOutlineColor;
                edge.edgeThikness = set.mToonOutlineSize;
                found.push_back(edge);
                // Closing removes the entry, so a third triangle on the same side opens it anew
                // and a fourth makes a second Edge. Sides still open at the end belong to one
                // triangle only and give no outline. The erase comes last because other points
                // into the entry.
                open.erase(it);
            }
        }
    }
    indices->Unlock();
    positions->Unlock();
    if (found.empty())
        return;
    mEdges.Resize(int(found.size()));
    for (int i = 0; i < int(found.size()); ++i)
        mEdges[i] = found[size_t(i)];
}

void D3DMesh::ComputeOutline()
{
    mSilhouetteEdges.clear();
    if (mEdges.GetSize() == 0)
        return;
    // Vectors multiply from the left, so world applies first. In view space the eye is the origin,
    // which makes a transformed vertex position its own line of sight.
    const Matrix4 worldView = RenderDevice::GetWorldMatrix() * RenderDevice::GetViewMatrix();
    // A deformable mesh reads mSkinnedPositions and locks nothing; positions then stays null,
    // which is also what skips the Unlock at the end.
    ZarnVertexBuffer* positions = mbDeformable ? nullptr : GetVertexBuffer(0);
    if (!mbDeformable && (positions == nullptr || positions->mVertSize < 12 || !positions->Lock(0)))
        return;
    const int32_t vertexCount = mbDeformable ? mSkinnedPositions.GetSize() : positions->mNumVerts;
    const auto position = [&](int32_t v) { return mbDeformable ? mSkinnedPositions[v] : ReadPosition(*positions, v); };
    for (int i = 0; i < mEdges.GetSize(); ++i) {
        const Edge& edge = mEdges[i];
        // Edges come from our own load step, but a mesh drawn unskinned has no positions yet.
        if (edge.vert1ID < 0 || edge.vert2ID < 0 || edge.vert1ID >= vertexCount || edge.vert2ID >= vertexCount)
            continue;
        Vector3 n1 = edge.faceNorm1;
        Vector3 n2 = edge.faceNorm2;
        if (mbDeformable) {
            GetSkinnedFaceNormal(edge.connectFace1ID1, edge.connectFace1ID2, edge.connectFace1ID3, n1);
            GetSkinnedFaceNormal(edge.connectFace2ID1, edge.connectFace2ID2, edge.connectFace2ID3, n2);
        }
        n1 = TransformNormal(n1, worldView);
        n2 = TransformNormal(n2, worldView);
        const Vector3 d1 = Direction(position(edge.vert1ID), worldView);
        const Vector3 d2 = Direction(position(edge.vert2ID), worldView);
        // The line of sight differs from one end of an edge to the other, so an edge can pass at
        // one end only. Such an edge is left out.
        if (FacesDisagree(d1, n1, n2) && FacesDisagree(d2, n1, n2))
            mSilhouetteEdges.push_back(i);
    }
    if (positions != nullptr)
        positions->Unlock();
}

void D3DMesh::BuildOutlineEdges()
{
    // Works from the list ComputeOutline left, so that must run first for the current pose and
    // view. An empty silhouette still clears the old segments.
    mOutlineSegments.clear();
    if (mSilhouetteEdges.empty())
        return;
    ZarnVertexBuffer* positions = mbDeformable ? nullptr : GetVertexBuffer(0);
    if (!mbDeformable && (positions == nullptr || positions->mVertSize < 12 || !positions->Lock(0)))
        return;
    const int32_t vertexCount = mbDeformable ? mSkinnedPositions.GetSize() : positions->mNumVerts;
    for (const int32_t e : mSilhouetteEdges) {
        if (e < 0 || e >= mEdges.GetSize())
            continue;
        const Edge& edge = mEdges[e];
        if (edge.vert1ID < 0 || edge.vert2ID < 0 || edge.vert1ID >= vertexCount || edge.vert2ID >= vertexCount)
            continue;
        LineSegment segment;
        // Segment ends are the untransformed vertex positions; the world and view matrices served
        // only to choose the edges.
        segment.mStart = mbDeformable ? mSkinnedPositions[edge.vert1ID] : ReadPosition(*positions, edge.vert1ID);
        segment.mEnd = mbDeformable ? mSkinnedPositions[edge.vert2ID] : ReadPosition(*positions, edge.vert2ID);
        segment.mStartColor = edge.edgeColor;
        segment.mEndColor = edge.edgeColor;
        // The width is the set's stored outline size, not the half that
        // TriangleSet::GetToonOutlineSize returns: a size of 3 gives width 3 here and 1.5 there.
        segment.mWidth = edge.edgeThikness;
        mOutlineSegments.push_back(segment);
    }
    if (positions != nullptr)
        positions->Unlock();
}

void D3DMesh::QueueOutlineLines() const
{
    // The segments stay in the mesh after queuing, so a second call without a rebuild queues the
    // same lines again.
    for (const LineSegment& segment : mOutlineSegments)
        RenderDevice::QueueLine(segment);
}
