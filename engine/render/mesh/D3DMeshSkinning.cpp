// Skinning on the processor: positions of the vertices a triangle set uses, blended from up to
// three bones, and the face normals of the skinned result.

#include "render/mesh/D3DMesh.h"

#include "render/meshes/ZarnIndexBuffer.h"
#include "render/meshes/ZarnVertexBuffer.h"

#include "foundation/ConsoleLine.h"

#include <algorithm>
#include <cstring>

namespace {

enum { kPositionSlot = 0, kWeightSlot = 3, kBoneSlot = 4 };

Vector3 TransformPoint(const Vector3& p, const Matrix4& m)
{
    return Vector3(p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0),
                   p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
                   p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2));
}

// Reads float k of element i, or 0 when the element is shorter.
float ReadFloat(const ZarnVertexBuffer& buffer, int32_t i, int k)
{
    if (4 * (k + 1) > buffer.mVertSize)
        return 0.0f;
    float value = 0.0f;
    std::memcpy(&value, buffer.mpLockedData + size_t(i) * size_t(buffer.mVertSize) + 4 * size_t(k), 4);
    return value;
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

// Unlocks on every way out.
struct Locks {
    ZarnVertexBuffer* mVertex[3] = {};
    ZarnIndexBuffer* mpIndices = nullptr;
    ~Locks()
    {
        for (ZarnVertexBuffer* buffer : mVertex) {
            if (buffer != nullptr)
                buffer->Unlock();
        }
        if (mpIndices != nullptr)
            mpIndices->Unlock();
    }
};

} // namespace

Matrix4* D3DMesh::GetSkinningPalette()
{
    static Matrix4 sPalette[kSkinningPaletteSize];
    return sPalette;
}

bool D3DMesh::SoftwareSkin(const Matrix4* bones, int boneCount, const TriangleSet& set, const Matrix4& outOfRange)
{
    if (!mbDeformable)
        return true;
    ZarnVertexBuffer* positions = GetVertexBuffer(kPositionSlot);
    ZarnVertexBuffer* weights = GetVertexBuffer(kWeightSlot);
    ZarnVertexBuffer* boneBytes = GetVertexBuffer(kBoneSlot);
    ZarnIndexBuffer* indices = GetIndexBuffer();
    if (positions == nullptr || weights == nullptr || boneBytes == nullptr || indices == nullptr ||
        positions->mVertSize < 12 || boneBytes->mVertSize < 3) {
        ConsoleLine(0, "Render") << "Mesh \"" << mName << "\" cannot be skinned: a stream is missing";
        return false;
    }
    if (bones == nullptr)
        boneCount = 0;
    boneCount = std::clamp(boneCount, 0, int(kSkinningPaletteSize));
    if (mSkinnedPositions.GetSize() != positions->mNumVerts) {
        mSkinnedPositions.Resize(0);
        if (positions->mNumVerts > 0)
            mSkinnedPositions.Resize(positions->mNumVerts);
    }
    Locks locks;
    const bool locked = (locks.mVertex[0] = positions->Lock(0) ? positions : nullptr) != nullptr &&
                        (locks.mVertex[1] = weights->Lock(0) ? weights : nullptr) != nullptr &&
                        (locks.mVertex[2] = boneBytes->Lock(0) ? boneBytes : nullptr) != nullptr &&
                        (locks.mpIndices = indices->Lock() ? indices : nullptr) != nullptr;
    if (!locked || mSkinnedPositions.GetSize() != positions->mNumVerts) {
        ConsoleLine(0, "Render") << "Mesh \"" << mName << "\" cannot be skinned: its streams cannot be read";
        return false;
    }
    // Counts from the file: only indices inside the index buffer, only vertices every stream holds.
    const int64_t first = std::max<int64_t>(set.mStartIndex, 0);
    const int64_t last = std::min<int64_t>(int64_t(set.mStartIndex) + 3 * int64_t(std::max(set.mNumPrimitives, 0)),
                                           indices->mNumIndicies);
    const int64_t vertexCount = std::min({positions->mNumVerts, weights->mNumVerts, boneBytes->mNumVerts});
    bool badVertex = false;
    for (int64_t n = first; n < last; ++n) {
        const uint32_t v = ReadIndex(*indices, int32_t(n));
        if (int64_t(v) >= vertexCount) {
            badVertex = true;
            continue;
        }
        const Vector3 position(ReadFloat(*positions, int32_t(v), 0), ReadFloat(*positions, int32_t(v), 1),
                               ReadFloat(*positions, int32_t(v), 2));
        const uint8_t* bytes = boneBytes->mpLockedData + size_t(v) * size_t(boneBytes->mVertSize);
        Vector3 skinned(0.0f, 0.0f, 0.0f);
        for (int j = 0; j < 3; ++j) {
            const int bone = bytes[j] / 4;
            const Matrix4* matrix = &outOfRange;
            if (bone < boneCount) {
                matrix = &bones[bone];
            } else if (!mbReportedBadBone) {
                mbReportedBadBone = true;
                ConsoleLine(0, "Render") << "Mesh \"" << mName << "\" names bone " << bone << " past its "
                                         << boneCount << " matrices";
            }
            skinned += TransformPoint(position, *matrix) * ReadFloat(*weights, int32_t(v), j);
        }
        mSkinnedPositions[int(v)] = skinned;
    }
    if (badVertex)
        ConsoleLine(0, "Render") << "Mesh \"" << mName << "\" indexes vertices it does not have";
    return true;
}

bool D3DMesh::GetSkinnedFaceNormal(int a, int b, int c, Vector3& normal) const
{
    const int count = mSkinnedPositions.GetSize();
    if (!mbDeformable || count == 0 || a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count)
        return false;
    Vector3 u = mSkinnedPositions[c] - mSkinnedPositions[a];
    Vector3 w = mSkinnedPositions[b] - mSkinnedPositions[a];
    if (u.Length() >= 1e-20f)
        u = u * (1.0f / u.Length());
    if (w.Length() >= 1e-20f)
        w = w * (1.0f / w.Length());
    normal = Cross(u, w);
    if (normal.Length() >= 1e-20f)
        normal = normal * (1.0f / normal.Length());
    return true;
}

int32_t D3DMesh::GetHighestBone()
{
    if (mHighestBone != -1)
        return mHighestBone;
    ZarnVertexBuffer* boneBytes = GetVertexBuffer(kBoneSlot);
    if (boneBytes == nullptr || boneBytes->mVertSize < 3 || !boneBytes->Lock(0)) {
        mHighestBone = 0;
        return mHighestBone;
    }
    int highest = 0;
    for (int s = 0; s < mTriangleSets.GetSize(); ++s) {
        const TriangleSet& set = mTriangleSets[s];
        const int32_t from = std::max(set.mMinVertIndex, 0);
        const int32_t to = std::min(set.mMaxVertIndex, boneBytes->mNumVerts - 1);
        for (int32_t v = from; v <= to; ++v) {
            const uint8_t* bytes = boneBytes->mpLockedData + size_t(v) * size_t(boneBytes->mVertSize);
            highest = std::max({highest, int(bytes[0]), int(bytes[1]), int(bytes[2])});
        }
    }
    boneBytes->Unlock();
    mHighestBone = highest / 4;
    return mHighestBone;
}
