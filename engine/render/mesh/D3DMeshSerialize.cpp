// Reading and writing ".d3dmesh": the members, the index buffer and the streams in file order,
// then what the file leaves open (texture-name lists, bounds, programs). A file is untrusted: every
// range, index, palette index and stream count is checked against the buffers before the mesh
// counts as loaded, and a mesh that fails leaves nothing behind for the cache to keep.

#include "render/mesh/D3DMesh.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "render/device/RenderDevice.h"
#include "render/buffers/CompressedStream.h"
#include "render/buffers/MeshReferenceAngles.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using CompressedStream::ElementView;
using CompressedStream::ReferenceAngles;

// The streams in file order; vertex alpha and smooth normals only with their support flags.
constexpr int32_t kFileOrder[] = {
    D3DMesh::kStreamPositions,  D3DMesh::kStreamNormals,    D3DMesh::kStreamBlendWeights, D3DMesh::kStreamBoneIndices,
    D3DMesh::kStreamTexCoords0, D3DMesh::kStreamTexCoords1, D3DMesh::kStreamTexCoords2,   D3DMesh::kStreamTexCoords3,
    D3DMesh::kStreamTangents,   D3DMesh::kStreamVertexAlpha, D3DMesh::kStreamSmoothNormals,
};

// Picks the encoding for a slot. Normals and tangents share the unit-vector form, the one that
// needs reference angles; bone indices, vertex alpha and smooth normals fall to kNone.
CompressedStreamForm FormOf(int32_t slot)
{
    switch (slot) {
    case D3DMesh::kStreamPositions:
        return CompressedStreamForm::kPositions;
    case D3DMesh::kStreamNormals:
    case D3DMesh::kStreamTangents:
        return CompressedStreamForm::kUnitVectors;
    case D3DMesh::kStreamBlendWeights:
        return CompressedStreamForm::kBlendWeights;
    case D3DMesh::kStreamTexCoords0:
    case D3DMesh::kStreamTexCoords1:
    case D3DMesh::kStreamTexCoords2:
    case D3DMesh::kStreamTexCoords3:
        return CompressedStreamForm::kTexCoords;
    default:
        return CompressedStreamForm::kNone;
    }
}

// The bytes an element of a slot must at least hold for the code that reads it.
int32_t MinimumVertSize(int32_t slot)
{
    switch (slot) {
    case D3DMesh::kStreamBoneIndices:
    case D3DMesh::kStreamVertexAlpha:
        return 4;
    case D3DMesh::kStreamTexCoords0:
    case D3DMesh::kStreamTexCoords1:
    case D3DMesh::kStreamTexCoords2:
    case D3DMesh::kStreamTexCoords3:
        return 8;
    default:
        // Covers positions, normals, smooth normals, blend weights and tangents.
        // EnsureBoundingVolumes copies 12 bytes per position without testing the stride, so it
        // depends on this minimum.
        return 12;
    }
}

// Index k of a view of 16- or 32-bit indices.
uint32_t IndexAt(const ElementView& indices, int64_t k)
{
    // The offset is computed in size_t: index 3 of a 16-bit view starts at byte 6. Neither k nor
    // the data pointer is tested, so callers must have a non-empty view and a range already
    // checked.
    const uint8_t* p = indices.mpData + size_t(k) * size_t(indices.mStride);
    if (indices.mStride == 2) {
        uint16_t value = 0;
        std::memcpy(&value, p, 2);
        return value;
    }
    uint32_t value = 0;
    std::memcpy(&value, p, 4);
    return value;
}

// One reading or writing of a mesh: what failures name, and the geometry the unit-vector
// references are computed from, as a reader sees it after decoding.
class MeshSerializer {
public:
    MeshSerializer(D3DMesh& mesh, MetaStream& stream)
        : mMesh(mesh), mStream(stream), mbReading(stream.GetMode() == MetaStream::eMode_Read)
    {
    }
    // AsRead and IndicesView leave their buffers locked so that the views they return stay usable
    // between steps; the locks end here. These three slots are the ones AsRead is called with, so
    // a new caller with another slot needs that slot added to the list.
    ~MeshSerializer()
    {
        for (int32_t slot : {D3DMesh::kStreamPositions, D3DMesh::kStreamNormals, D3DMesh::kStreamTexCoords0})
            if (ZarnVertexBuffer* buffer = mMesh.GetVertexBuffer(slot))
                buffer->Unlock();
        if (ZarnIndexBuffer* indices = mMesh.GetIndexBuffer())
            indices->Unlock();
    }

    bool Run();

private:
    // The start of a failure's line: the mesh's file.
    String Where() const { return String("D3DMesh \"") + mStream.GetFileName() + String("\": "); }

    bool SerializeIndexBuffer();
    bool SerializeStream(int32_t slot);
    bool CheckStream(int32_t slot);
    bool CheckTriangleSets();
    void BuildTextureNameLists();
    void EnsureBoundingVolumes();

    // The geometry a reader decodes: locked device data when reading; when writing, a stream
    // marked compressed is encoded and decoded again here so both sides compute the same.
    ElementView AsRead(int32_t slot);
    ElementView IndicesView();
    // The reference angles of the normals or the tangents; empty when they cannot be computed.
    std::vector<float> ComputeReferences(int32_t slot);

    D3DMesh& mMesh;
    MetaStream& mStream;
    const bool mbReading;
    // The references of the stream being read or written.
    std::vector<float> mAngles;
    // Points into mAngles, so the two are set together and mAngles must not change while the
    // stream is still being encoded or decoded.
    ReferenceAngles mReferences;
    // One decoded copy per slot, used when writing. Views from AsRead point into these vectors, so
    // a filled one must keep its storage as long as the serializer lives.
    std::vector<uint8_t> mDecoded[D3DMesh::kNumVertexStreams];
};

// An absent buffer, one without indices and a failed lock all give an empty view; callers
// recognise it by its null mpData. The stride of a filled view is the buffer's own index size,
// which IndexAt uses to choose 16 or 32 bits.
ElementView MeshSerializer::IndicesView()
{
    ZarnIndexBuffer* indices = mMesh.GetIndexBuffer();
    if (indices == nullptr || indices->mNumIndicies <= 0 || !indices->Lock())
        return {};
    return {indices->mpLockedData, indices->mNumIndicies, indices->mIndexSize};
}

ElementView MeshSerializer::AsRead(int32_t slot)
{
    ZarnVertexBuffer* buffer = mMesh.GetVertexBuffer(slot);
    if (buffer == nullptr || buffer->mNumVerts <= 0 || !buffer->Lock(0))
        return {};
    const ElementView raw{buffer->mpLockedData, buffer->mNumVerts, buffer->mVertSize};
    if (mbReading || !buffer->IsCompressed())
        return raw;
    std::vector<uint8_t>& decoded = mDecoded[slot];
    // The encode and decode round runs once per slot. Positions are wanted for the normals'
    // references and again for the tangents', and both must see the same values.
    if (decoded.empty()) {
        std::vector<float> angles;
        ReferenceAngles normalReferences;
        const ReferenceAngles* references = nullptr;
        // ComputeReferences calls back into AsRead, but for normals it asks only for positions,
        // which need no references, so the recursion ends there.
        if (slot == D3DMesh::kStreamNormals) {
            angles = ComputeReferences(slot);
            // A reference is two floats, hence the halving: 24 floats are 12 references.
            normalReferences = {angles.data(), int32_t(angles.size() / 2)};
            references = &normalReferences;
        }
        std::vector<uint8_t> encoded;
        // A stream that cannot be encoded is written raw, and then read as it is.
        if (!CompressedStream::Encode(FormOf(slot), raw, references, encoded))
            return raw;
        // The decoded copy has the byte count and stride of the raw buffer, so users of the view
        // need not know which of the two they got.
        decoded.assign(size_t(buffer->GetByteCount()), 0);
        const CompressedStream::Target target{decoded.data(), buffer->mNumVerts, buffer->mVertSize};
        if (!CompressedStream::Decode(FormOf(slot), encoded.data(), encoded.size(), target, references, "mesh writer"))
            return raw;
    }
    return {decoded.data(), buffer->mNumVerts, buffer->mVertSize};
}

// Normals are predicted from positions, indices and triangle ranges; tangents also need the
// decoded normals and the first texture coordinates. That fixes the file order: when reading, the
// members, the index buffer and those streams must already be in the mesh.
std::vector<float> MeshSerializer::ComputeReferences(int32_t slot)
{
    std::vector<float> angles;
    std::vector<TriangleRange> ranges;
    for (const D3DMesh::TriangleSet& set : mMesh.mTriangleSets)
        ranges.push_back({set.mStartIndex, set.mNumPrimitives});
    const ElementView positions = AsRead(D3DMesh::kStreamPositions);
    const ElementView indices = IndicesView();
    const String where = mStream.GetFileName();
    bool computed = false;
    if (slot == D3DMesh::kStreamNormals) {
        computed = MeshReferenceAngles::ComputeNormals(positions, indices, ranges.data(), int32_t(ranges.size()),
                                                       angles, where.c_str());
    } else {
        const ElementView normals = AsRead(D3DMesh::kStreamNormals);
        const ElementView texCoords = AsRead(D3DMesh::kStreamTexCoords0);
        computed = MeshReferenceAngles::ComputeTangents(positions, normals, texCoords, indices, ranges.data(),
                                                        int32_t(ranges.size()), angles, where.c_str());
    }
    if (!computed)
        angles.clear();
    return angles;
}

bool MeshSerializer::SerializeIndexBuffer()
{
    // A clear bit means the file holds no index buffer, which is a valid mesh and counts as
    // success.
    if ((mMesh.mFlags.mFlags & D3DMesh::kFlagIndexBuffer) == 0)
        return true;
    // The new buffer belongs to the mesh before any byte is read, so if the read fails,
    // ReleaseBuffers frees it with the rest.
    if (mbReading)
        mMesh.SetIndexBuffer(new ZarnIndexBuffer());
    ZarnIndexBuffer* indices = mMesh.GetIndexBuffer();
    if (indices == nullptr || !indices->Serialize(mStream)) {
        ConsoleLine(0, "Render") << Where() << "its index buffer cannot be " << (mbReading ? "read" : "written");
        return false;
    }
    // A buffer without indices has nothing to create on the device, so only a non-empty one must
    // have a device buffer.
    if (mbReading && indices->mNumIndicies > 0 && indices->GetD3DIndexBuffer() == nullptr) {
        ConsoleLine(0, "Render") << Where() << "its index buffer cannot be created on the device";
        return false;
    }
    return true;
}

bool MeshSerializer::SerializeStream(int32_t slot)
{
    if ((mMesh.mFlags.mFlags & D3DMesh::StreamFlag(slot)) == 0)
        return true;
    // The flag bit alone does not say that the stream is in the file: when writing, the bit
    // follows the buffer's presence even if support is off. Reader and writer must both apply this
    // test, or all later data would be read from the wrong place.
    if (slot == D3DMesh::kStreamVertexAlpha && !mMesh.mbVertexAlphaSupport)
        return true;
    if (slot == D3DMesh::kStreamSmoothNormals && !mMesh.mbMeshHasSmoothNormalsSupport)
        return true;
    if (mbReading)
        mMesh.SetVertexBuffer(slot, new ZarnVertexBuffer());
    ZarnVertexBuffer* buffer = mMesh.GetVertexBuffer(slot);
    const bool unitVectors = slot == D3DMesh::kStreamNormals || slot == D3DMesh::kStreamTangents;
    // The callback captures nothing and gets its state through a void pointer. This object is on
    // the stack, so the pointer is good only until SerializeStream returns.
    struct Context {
        MeshSerializer* mpSelf;
        int32_t mSlot;
    } context{this, slot};
    // Computed only when the stream turns out to be compressed.
    const ZarnVertexBuffer::ReferenceSource source = [](void* c) -> const ReferenceAngles* {
        auto* ctx = static_cast<Context*>(c);
        MeshSerializer& self = *ctx->mpSelf;
        // Kept in a member, because the returned pointer is used after the callback has ended and
        // a local vector would be gone by then.
        self.mAngles = self.ComputeReferences(ctx->mSlot);
        self.mReferences = {self.mAngles.data(), int32_t(self.mAngles.size() / 2)};
        return &self.mReferences;
    };
    // Only normals and tangents pass a source of references; the other streams are moved without
    // one.
    const bool moved = buffer != nullptr && buffer->SerializeStream(mStream, FormOf(slot), unitVectors ? source : nullptr,
                                                                    &context);
    if (!moved) {
        ConsoleLine(0, "Render") << Where() << "vertex stream " << slot << " cannot be " << (mbReading ? "read" : "written");
        return false;
    }
    // The checks apply to data from a file; when writing, the streams are taken as the mesh holds
    // them.
    return !mbReading || CheckStream(slot);
}

bool MeshSerializer::CheckStream(int32_t slot)
{
    const ZarnVertexBuffer* buffer = mMesh.GetVertexBuffer(slot);
    if (buffer->mNumVerts > 0 && buffer->GetD3DVertexBuffer() == nullptr) {
        ConsoleLine(0, "Render") << Where() << "vertex stream " << slot << " cannot be created on the device";
        return false;
    }
    if (buffer->mNumVerts > 0 && buffer->mVertSize < MinimumVertSize(slot)) {
        ConsoleLine(0, "Render") << Where() << "vertex stream " << slot << " has elements of " << buffer->mVertSize << " bytes";
        return false;
    }
    const ZarnVertexBuffer* positions = mMesh.GetVertexBuffer(D3DMesh::kStreamPositions);
    // Positions come first in the file order, so their count is known when the other streams
    // arrive. With 100 positions a normal stream of 99 fails, and without a position stream the
    // others must be empty.
    const int32_t expected = positions != nullptr ? positions->mNumVerts : 0;
    if (slot != D3DMesh::kStreamPositions && buffer->mNumVerts != expected) {
        ConsoleLine(0, "Render") << Where() << "vertex stream " << slot << " holds " << buffer->mNumVerts << " vertices, the positions "
               << expected;
        return false;
    }
    return true;
}

// Runs once all buffers are in place, since it compares the sets with their final sizes.
// EnsureBoundingVolumes follows the sets' indices without testing them and so must come after it.
bool MeshSerializer::CheckTriangleSets()
{
    const int32_t vertices = mMesh.GetVertexCount();
    const ZarnIndexBuffer* buffer = mMesh.GetIndexBuffer();
    const int64_t indexCount = buffer != nullptr ? buffer->mNumIndicies : 0;
    const ElementView indices = IndicesView();
    const int32_t palettes = mMesh.mBonePalettes.GetSize();
    for (int32_t i = 0; i < mMesh.mTriangleSets.GetSize(); ++i) {
        const D3DMesh::TriangleSet& set = mMesh.mTriangleSets[i];
        // One past the last index the set draws, in 64 bits: 1,000,000,000 primitives need
        // 3,000,000,000 indices, which int32_t cannot hold. A set that starts at 30 with 10
        // primitives ends at 60 and so needs 60 indices.
        const int64_t end = int64_t(set.mStartIndex) + 3 * int64_t(set.mNumPrimitives);
        if (set.mStartIndex < 0 || set.mNumPrimitives < 0 || end > indexCount) {
            ConsoleLine(0, "Render") << Where() << "triangle set " << i << " uses indices " << set.mStartIndex << " to " << end << " of "
                   << indexCount;
            return false;
        }
        // A set without primitives may name any vertex range. Its default range 0 to 0 would
        // otherwise fail in a mesh without vertices.
        if (set.mNumPrimitives > 0 &&
            (set.mMinVertIndex < 0 || set.mMinVertIndex > set.mMaxVertIndex || set.mMaxVertIndex >= vertices)) {
            ConsoleLine(0, "Render") << Where() << "triangle set " << i << " uses vertices " << set.mMinVertIndex << " to " << set.mMaxVertIndex
                   << " of " << vertices;
            return false;
        }
        // mTriStrips may be longer than the count in use; only the first mNumTotalIndices entries
        // are tested below.
        if (set.mNumTotalIndices < 0 || set.mNumTotalIndices > set.mTriStrips.GetSize()) {
            ConsoleLine(0, "Render") << Where() << "triangle set " << i << " has " << set.mNumTotalIndices << " strip indices of "
                   << set.mTriStrips.GetSize();
            return false;
        }
        for (int32_t k = 0; k < set.mNumTotalIndices; ++k) {
            if (set.mTriStrips[k] >= vertices) {
                ConsoleLine(0, "Render") << Where() << "triangle set " << i << " has a strip index " << set.mTriStrips[k] << " past " << vertices
                       << " vertices";
                return false;
            }
        }
        // The count can be right while the lock failed. This has to come before the index loop,
        // which would read through the null pointer.
        if (end > set.mStartIndex && indices.mpData == nullptr) {
            ConsoleLine(0, "Render") << Where() << "triangle set " << i << " draws from indices that cannot be read";
            return false;
        }
        // -1 stands for no palette and is accepted; with 2 palettes the valid numbers are -1, 0
        // and 1.
        if (set.mBonePaletteIndex < -1 || set.mBonePaletteIndex >= palettes) {
            ConsoleLine(0, "Render") << Where() << "triangle set " << i << " names bone palette " << set.mBonePaletteIndex << " of " << palettes;
            return false;
        }
        // Each index is held against the mesh's vertex count, not against the set's own minimum
        // and maximum, so those two may be narrower than what the set really uses.
        for (int64_t k = set.mStartIndex; k < end; ++k) {
            const uint32_t value = IndexAt(indices, k);
            if (value >= uint32_t(vertices)) {
                ConsoleLine(0, "Render") << Where() << "triangle set " << i << " has an index " << value << " past " << vertices << " vertices";
                return false;
            }
        }
    }
    return true;
}

void MeshSerializer::BuildTextureNameLists()
{
    std::vector<String> diffuse, detail, lightMaps, bump, env;
    for (const D3DMesh::TriangleSet& set : mMesh.mTriangleSets) {
        // Diffuse names go in even when empty, so every set finds its name and gets an index of 0
        // or more. The other lists leave empty names out.
        diffuse.push_back(set.mhDiffuseMap.GetObjectName());
        for (auto [handle, names] : {std::pair{&set.mhDetailMap, &detail}, std::pair{&set.mhLightMap, &lightMaps},
                                     std::pair{&set.mhBumpMap, &bump}, std::pair{&set.mhEnvMap, &env}}) {
            if (!handle->GetObjectName().Empty())
                names->push_back(handle->GetObjectName());
        }
    }
    const auto copySorted = [](std::vector<String>& names, DCArray<String>& list) {
        // std::unique drops only neighbouring equals, so the sort must come first: b, a, b becomes
        // a, b, b and then a, b.
        std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return a.LessThan(b); });
        names.erase(std::unique(names.begin(), names.end()), names.end());
        list.ClearElements();
        for (const String& name : names)
            list.AppendElement(name);
    };
    copySorted(diffuse, mMesh.mDiffuseTextureNames);
    copySorted(detail, mMesh.mDetailTextureNames);
    copySorted(lightMaps, mMesh.mLightMapTextureNames);
    copySorted(bump, mMesh.mBumpTextureNames);
    copySorted(env, mMesh.mEnvTextureNames);
    const auto indexIn = [](const DCArray<String>& list, const String& name) {
        for (int32_t i = 0; i < list.GetSize(); ++i)
            if (list[i] == name)
                return i;
        return -1;
    };
    // Indices are looked up only after sorting and removing duplicates, because both steps move
    // the names. A set without a light map gets -1.
    for (D3DMesh::TriangleSet& set : mMesh.mTriangleSets) {
        set.mDiffuseTextureIndex = indexIn(mMesh.mDiffuseTextureNames, set.mhDiffuseMap.GetObjectName());
        const String& lightMap = set.mhLightMap.GetObjectName();
        set.mLightMapTextureIndex = lightMap.Empty() ? -1 : indexIn(mMesh.mLightMapTextureNames, lightMap);
    }
}

// The centre is the middle of the box and the radius half its diagonal, so the sphere holds the
// whole box. A box from (0,0,0) to (2,4,4) has a diagonal of 6 and gives centre (1,2,2) and radius
// 3.
void SphereFromBox(D3DMesh::TriangleSet& set)
{
    const Vector3 min = set.mBoundingBox.mMin;
    const Vector3 max = set.mBoundingBox.mMax;
    set.mBoundingSphere.mCenter = (min + max) * 0.5f;
    set.mBoundingSphere.mRadius = (max - min).Length() * 0.5f;
}

void MeshSerializer::EnsureBoundingVolumes()
{
    const BoundingBox& box = mMesh.mBoundingBox;
    // Both corners within 0.0001 of the origin count as a box that was never filled in.
    const bool zeroBox = box.mMin.LengthSquared() < 1e-8f && box.mMax.LengthSquared() < 1e-8f;
    if (!zeroBox) {
        for (D3DMesh::TriangleSet& set : mMesh.mTriangleSets) {
            // With a usable mesh box the stored volumes are kept, and only a radius of exactly
            // zero is replaced, from the set's own box.
            if (set.mBoundingSphere.mRadius == 0.0f) {
                SphereFromBox(set);
                ConsoleLine(2, "Render") << "WARNING!!! Creating Bounding sphere in Non-Tool build\n";
            }
        }
        return;
    }
    // Without a mesh box the sets' stored boxes and spheres are not used either; everything is
    // computed again from the vertices.
    mMesh.mBoundingBox = BoundingBox();
    const ElementView positions = AsRead(D3DMesh::kStreamPositions);
    const ElementView indices = IndicesView();
    const auto vertex = [&](int64_t k) {
        const uint32_t index = IndexAt(indices, k);
        Vector3 p;
        std::memcpy(&p.x, positions.mpData + size_t(index) * size_t(positions.mStride), 12);
        return p;
    };
    bool first = true;
    for (D3DMesh::TriangleSet& set : mMesh.mTriangleSets) {
        set.mBoundingBox = BoundingBox();
        // A set that draws nothing keeps a default box and does not count towards the mesh's box.
        if (set.mNumPrimitives <= 0)
            continue;
        const Vector3 start = vertex(set.mStartIndex);
        // Both corners start at a real vertex, so the corners of a default box cannot stretch the
        // result.
        set.mBoundingBox.mMin = set.mBoundingBox.mMax = start;
        for (int64_t k = set.mStartIndex; k < int64_t(set.mStartIndex) + 3 * int64_t(set.mNumPrimitives); ++k)
            set.mBoundingBox.Extend(vertex(k));
        ConsoleLine(2, "Render") << "WARNING!!! Creating Bounding sphere in Non-Tool build";
        SphereFromBox(set);
        if (first) {
            // The first set that draws replaces the mesh's box, and later ones extend it, for the
            // same reason.
            mMesh.mBoundingBox = set.mBoundingBox;
        } else {
            mMesh.mBoundingBox.Extend(set.mBoundingBox.mMin);
            mMesh.mBoundingBox.Extend(set.mBoundingBox.mMax);
        }
        first = false;
    }
}

// Handles both directions in one order: members, index buffer, streams, then derived data. The
// members lead because their flags, support switches and triangle sets decide what follows and how
// it is decoded. The first failure ends the run.
bool MeshSerializer::Run()
{
    if (mbReading) {
        // Buffers from an earlier load go first, so a slot the new file does not fill ends up
        // empty and not with old data.
        mMesh.ReleaseBuffers();
    } else {
        mMesh.mVersion = 1;
        // The low 12 bits are rebuilt from the buffers present, bit 0 for the indices and bits 1
        // to 11 for the streams; higher bits are kept. An index buffer with positions and normals
        // gives 1 + 2 + 4 = 7.
        uint32_t flags = mMesh.mFlags.mFlags & ~0xFFFu;
        flags |= mMesh.GetIndexBuffer() != nullptr ? D3DMesh::kFlagIndexBuffer : 0u;
        for (int32_t slot = 0; slot < D3DMesh::kNumVertexStreams; ++slot)
            flags |= mMesh.GetVertexBuffer(slot) != nullptr ? D3DMesh::StreamFlag(slot) : 0u;
        mMesh.mFlags.mFlags = flags;
    }
    if (Meta::MetaOperation_SerializeDefault(&mMesh, GetMetaClassDescription<D3DMesh>(), nullptr, &mStream) ==
            eMetaOp_Fail ||
        mStream.IsFailed()) {
        ConsoleLine(0, "Render") << Where() << "its members cannot be " << (mbReading ? "read" : "written");
        return false;
    }
    if (!SerializeIndexBuffer())
        return false;
    for (int32_t slot : kFileOrder) {
        if (!SerializeStream(slot))
            return false;
        // A mesh with blend weights is deformable whatever its stored member said; ComputeOutline
        // then works from the skinned positions.
        if (slot == D3DMesh::kStreamBlendWeights && (mMesh.mFlags.mFlags & D3DMesh::StreamFlag(slot)) != 0)
            mMesh.mbDeformable = true;
    }
    if (mbReading && !CheckTriangleSets())
        return false;
    BuildTextureNameLists();
    if (mbReading) {
        EnsureBoundingVolumes();
        mMesh.FindOutlineEdges();
        mMesh.NewRenderID();
    }
    // The quality mode is noted along with the choice of effects, so that UpdateShaders has
    // something to compare a later mode with.
    mMesh.mbLowQualityRender = RenderDevice::IsLowQualityRender();
    for (D3DMesh::TriangleSet& set : mMesh.mTriangleSets)
        mMesh.ChooseMaterialEffect(set);
    return true;
}

} // namespace

int D3DMesh::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* mesh = static_cast<D3DMesh*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (mesh == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    bool ok = false;
    {
        // The inner block makes the destructor unlock the buffers while they still exist; after
        // ReleaseBuffers below there would be nothing left to unlock.
        MeshSerializer serializer(*mesh, *stream);
        ok = serializer.Run();
    }
    // What a failed read made is not a mesh: no buffers outlive it.
    if (!ok && stream->GetMode() == MetaStream::eMode_Read)
        mesh->ReleaseBuffers();
    // A failed write is reported the same way, but the mesh keeps its buffers and stays in use.
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}
