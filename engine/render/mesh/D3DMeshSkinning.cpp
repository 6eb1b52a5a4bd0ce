// Skinning on the processor: positions of the vertices a triangle set uses, blended from up to
// three bones, and the face normals of the skinned result.

#include "render/mesh/D3DMesh.h"

#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"

#include "foundation/ConsoleLine.h"

#include <algorithm>
#include <cstring>

namespace {

// These numbers select the streams through GetVertexBuffer, in SoftwareSkin and GetHighestBone
// alike.
enum { kPositionSlot = 0, kWeightSlot = 3, kBoneSlot = 4 };

// Reads float k of element i, or 0 when the element is shorter.
float ReadFloat(const ZarnVertexBuffer& buffer, int32_t i, int k)
{
    // An 8-byte element holds floats 0 and 1; float 2 would end at byte 12, so it reads as 0. As a
    // weight, that makes the third bone add nothing.
    if (4 * (k + 1) > buffer.mVertSize)
        return 0.0f;
    float value = 0.0f;
    // Copied bytewise since the stride need not keep floats aligned. The buffer must be locked,
    // and the casts come before the multiplication so that large offsets do not overflow 32 bits.
    std::memcpy(&value, buffer.mpLockedData + size_t(i) * size_t(buffer.mVertSize) + 4 * size_t(k), 4);
    return value;
}

// The stream pointers hold only while the buffers are locked. mVertexCount must not exceed the
// count of any stream or the room at mpOut, because it is the only bound the loop checks.
struct SkinStreams {
    const uint8_t* mpPositions;
    const uint8_t* mpWeights;
    const uint8_t* mpBones;
    size_t mPositionStride, mWeightStride, mBoneStride;
    const ZarnVertexBuffer* mpWeightBuffer;
    int64_t mVertexCount;
    Vector3* mpOut;
};

struct SkinResult {
    // Raised by the loop and never cleared there, so SoftwareSkin can log once per call, not once
    // per bad index.
    bool mbBadVertex = false;
};

// The vertices indices[first..last) name, each skinned once per mention. Kept apart from the
// checks so that the loop works on locals the compiler can hold in registers.
// Strides of 0 are read from the streams; others are the common layout, known to the compiler.
template <class Index, size_t kPositionStride, size_t kWeightStride, size_t kBoneStride>
void SkinStrided(const Index* indices, int64_t first, int64_t last, const Matrix4* palette,
                  const SkinStreams& streams, SkinResult& result)
{
    const uint8_t* const positions = streams.mpPositions;
    const uint8_t* const weights = streams.mpWeights;
    const uint8_t* const boneBytes = streams.mpBones;
    const size_t positionStride = kPositionStride != 0 ? kPositionStride : streams.mPositionStride;
    const size_t weightStride = kWeightStride != 0 ? kWeightStride : streams.mWeightStride;
    const size_t boneStride = kBoneStride != 0 ? kBoneStride : streams.mBoneStride;
    // With the stride fixed at 12 this is known at compile time and the slower route through
    // ReadFloat drops out of the loop.
    const bool threeWeights = weightStride >= 12;
    const int64_t vertexCount = streams.mVertexCount;
    Vector3* const out = streams.mpOut;
    for (int64_t n = first; n < last; ++n) {
        const uint32_t v = indices[n];
        // Widened to 64 bits so that a 32-bit index above the signed range is still caught. A
        // skipped vertex leaves its output entry untouched.
        if (int64_t(v) >= vertexCount) {
            result.mbBadVertex = true;
            continue;
        }
        float p[3];
        std::memcpy(p, positions + size_t(v) * positionStride, 12);
        float w[3];
        if (threeWeights)
            std::memcpy(w, weights + size_t(v) * weightStride, 12);
        else
            for (int j = 0; j < 3; ++j)
                w[j] = ReadFloat(*streams.mpWeightBuffer, int32_t(v), j);
        uint8_t b[3];
        std::memcpy(b, boneBytes + size_t(v) * boneStride, 3);
        float x = 0.0f, y = 0.0f, z = 0.0f;
        for (int j = 0; j < 3; ++j) {
            // A byte of 20 picks matrix 5. The largest byte, 255, gives 63, so the 64-entry
            // palette needs no range check here.
            const float* m = palette[b[j] >> 2].m;
            // The position is a row vector and m[12] to m[14] hold the translation. The weights
            // are used as stored, not normalised: a sum below 1 pulls the vertex towards the
            // origin.
            x += (p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12]) * w[j];
            y += (p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13]) * w[j];
            z += (p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]) * w[j];
        }
        // Assigned, not accumulated, so a vertex shared by several triangles ends with the same
        // position however often it is named.
        out[v] = Vector3(x, y, z);
    }
}

template <class Index>
void SkinVertices(const Index* indices, int64_t first, int64_t last, const Matrix4* palette,
                  const SkinStreams& streams, SkinResult& result)
{
    // All three strides must match for the fixed version; one that differs sends the whole range
    // through the general one.
    if (streams.mPositionStride == 12 && streams.mWeightStride == 12 && streams.mBoneStride == 4)
        SkinStrided<Index, 12, 12, 4>(indices, first, last, palette, streams, result);
    else
        SkinStrided<Index, 0, 0, 0>(indices, first, last, palette, streams, result);
}

// Unlocks on every way out.
struct Locks {
    // A null member means that buffer was not locked, and the destructor passes over it.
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
    // One array shared by all meshes: whatever one caller writes is overwritten by the next, so it
    // must be used before another palette is built.
    static Matrix4 sPalette[kSkinningPaletteSize];
    return sPalette;
}

// Fills mSkinnedPositions for the vertices this set names and leaves the other entries as they
// were. A rigid mesh returns true with nothing written. False means the streams are missing or
// unreadable; bad indices or bones are only logged, and the result is still true.
bool D3DMesh::SoftwareSkin(const Matrix4* bones, int boneCount, const TriangleSet& set, const Matrix4& outOfRange)
{
    if (!mbDeformable)
        return true;
    ZarnVertexBuffer* positions = GetVertexBuffer(kPositionSlot);
    ZarnVertexBuffer* weights = GetVertexBuffer(kWeightSlot);
    ZarnVertexBuffer* boneBytes = GetVertexBuffer(kBoneSlot);
    ZarnIndexBuffer* indices = GetIndexBuffer();
    // Weights have no minimum size because ReadFloat supplies 0 for those an element lacks.
    if (positions == nullptr || weights == nullptr || boneBytes == nullptr || indices == nullptr ||
        positions->mVertSize < 12 || boneBytes->mVertSize < 3) {
        ConsoleLine(0, "Render") << "Mesh \"" << mName << "\" cannot be skinned: a stream is missing";
        return false;
    }
    // Without matrices the count is 0, and every bone then reads outOfRange.
    if (bones == nullptr)
        boneCount = 0;
    boneCount = std::clamp(boneCount, 0, int(kSkinningPaletteSize));
    if (mSkinnedPositions.GetSize() != positions->mNumVerts) {
        mSkinnedPositions.Resize(0);
        if (positions->mNumVerts > 0)
            mSkinnedPositions.Resize(positions->mNumVerts);
    }
    // Before the locks: finding it locks and unlocks the bone stream, and one unlock ends all.
    const bool mayNameOutside = GetHighestBone() >= boneCount;
    Locks locks;
    // Each member is set only after its lock succeeds, and the chain stops at the first failure,
    // so the destructor unlocks exactly what was locked.
    const bool locked = (locks.mVertex[0] = positions->Lock(0) ? positions : nullptr) != nullptr &&
                        (locks.mVertex[1] = weights->Lock(0) ? weights : nullptr) != nullptr &&
                        (locks.mVertex[2] = boneBytes->Lock(0) ? boneBytes : nullptr) != nullptr &&
                        (locks.mpIndices = indices->Lock() ? indices : nullptr) != nullptr;
    // The size is compared again because the resize above may not have reached the vertex count.
    if (!locked || mSkinnedPositions.GetSize() != positions->mNumVerts) {
        ConsoleLine(0, "Render") << "Mesh \"" << mName << "\" cannot be skinned: its streams cannot be read";
        return false;
    }
    // Counts from the file: only indices inside the index buffer, only vertices every stream holds.
    const int64_t first = std::max<int64_t>(set.mStartIndex, 0);
    // Computed in 64 bits so that three times the primitive count cannot overflow. Start 30 with
    // 20 primitives ends at 90, cut to 60 if the buffer holds 60 indices. If the end falls at or
    // before the start, the loops do nothing.
    const int64_t last = std::min<int64_t>(int64_t(set.mStartIndex) + 3 * int64_t(std::max(set.mNumPrimitives, 0)),
                                           indices->mNumIndicies);
    const int64_t vertexCount = std::min({positions->mNumVerts, weights->mNumVerts, boneBytes->mNumVerts});
    // Bone bytes name a matrix by four times its number (0 to 63); the numbers past the palette
    // read the fallback, so the copy is made once per call instead of tested per vertex.
    Matrix4 palette[64];
    for (int bone = 0; bone < 64; ++bone)
        palette[bone] = bone < boneCount ? bones[bone] : outOfRange;
    int badBone = -1;
    // The values follow the declaration order of SkinStreams, so reordering its members means
    // reordering them here.
    SkinStreams streams{positions->mpLockedData, weights->mpLockedData, boneBytes->mpLockedData,
                        size_t(positions->mVertSize), size_t(weights->mVertSize), size_t(boneBytes->mVertSize),
                        weights, vertexCount, mSkinnedPositions.begin()};
    SkinResult result;
    if (indices->mFormat == ZarnIndexBuffer::kFormatIndex16)
        SkinVertices(reinterpret_cast<const uint16_t*>(indices->mpLockedData), first, last, palette, streams, result);
    else
        SkinVertices(reinterpret_cast<const uint32_t*>(indices->mpLockedData), first, last, palette, streams, result);
    const bool badVertex = result.mbBadVertex;
    // The bytes are looked at one by one only when the mesh names a bone past the palette.
    int highestByte = 0;
    // GetHighestBone covers the whole mesh, so this set may still be within range. The scan uses
    // the same index range and vertex test as the skinning, and so reports only bones that were
    // really read.
    if (mayNameOutside) {
        for (int64_t n = first; n < last; ++n) {
            const uint32_t v = indices->mFormat == ZarnIndexBuffer::kFormatIndex16
                                   ? reinterpret_cast<const uint16_t*>(indices->mpLockedData)[n]
                                   : reinterpret_cast<const uint32_t*>(indices->mpLockedData)[n];
            if (int64_t(v) >= vertexCount)
                continue;
            const uint8_t* b = boneBytes->mpLockedData + size_t(v) * size_t(boneBytes->mVertSize);
            highestByte = std::max({highestByte, int(b[0]), int(b[1]), int(b[2])});
        }
    }
    // With 5 matrices, a highest byte of 23 gives bone 5 and is reported; 19 gives bone 4 and is
    // not.
    if (highestByte / 4 >= boneCount)
        badBone = highestByte / 4;
    // Reported once per mesh, since skinning would otherwise repeat the line on each call.
    if (badBone >= 0 && !mbReportedBadBone) {
        mbReportedBadBone = true;
        ConsoleLine(0, "Render") << "Mesh \"" << mName << "\" names bone " << badBone << " past its " << boneCount
                                 << " matrices";
    }
    if (badVertex)
        ConsoleLine(0, "Render") << "Mesh \"" << mName << "\" indexes vertices it does not have";
    return true;
}

// Works on what SoftwareSkin last wrote, so the set holding these vertices must be skinned first.
// On false, normal is left unchanged.
bool D3DMesh::GetSkinnedFaceNormal(int a, int b, int c, Vector3& normal) const
{
    const int count = mSkinnedPositions.GetSize();
    if (!mbDeformable || count == 0 || a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count)
        return false;
    // The order of the edges fixes the direction: a at the origin, b at (1,0,0) and c at (0,1,0)
    // give (0,0,-1). Swapping b and c flips it.
    Vector3 u = mSkinnedPositions[c] - mSkinnedPositions[a];
    Vector3 w = mSkinnedPositions[b] - mSkinnedPositions[a];
    // The length tests keep a collapsed edge from dividing by zero. A triangle without area still
    // returns true, with a normal of about zero length.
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
    // -1 means not yet computed. The result is kept from then on, so changed bone bytes or vertex
    // ranges need the member set back to -1.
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
        // mMaxVertIndex is inclusive, hence the minus 1. An empty buffer gives -1 and the loop is
        // skipped.
        const int32_t to = std::min(set.mMaxVertIndex, boneBytes->mNumVerts - 1);
        for (int32_t v = from; v <= to; ++v) {
            const uint8_t* bytes = boneBytes->mpLockedData + size_t(v) * size_t(boneBytes->mVertSize);
            highest = std::max({highest, int(bytes[0]), int(bytes[1]), int(bytes[2])});
        }
    }
    boneBytes->Unlock();
    // Dividing once at the end gives the same bone as dividing each byte: 8, 13 and 20 have the
    // highest byte 20, which is bone 5.
    mHighestBone = highest / 4;
    return mHighestBone;
}
