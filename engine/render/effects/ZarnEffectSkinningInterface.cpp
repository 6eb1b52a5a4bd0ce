// The skinning binder and the bone palette cache.

#include "render/effects/ZarnEffectSkinningInterface.h"

#include "animation/SkeletonInstance.h"
#include "render/effects/ZarnEffect.h"
#include "render/mesh/D3DMesh.h"
#include "scene/Skeleton.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace {

using BonePalette = ZarnEffectSkinningInterface::BonePalette;

// Turns a skinned draw's key into an array of bone matrices and hands it to the effect, so that
// draws with the same key share one array. Bind reduces the draw to a key, Upload passes it to
// GetPalette, and GetPalette either finds a record in the skeleton's chain or takes one and lets
// Build fill it. Between calls a record is either chained under mMap or linked in the free list,
// both held in one shared Cache. A hit returns the matrices as first built, so a changed pose
// shows only after ReleasePalettes.
struct Cache {
    // One entry per skeleton instance, keyed by the whole pointer, heading its chain of records.
    // The vector keeps its storage across flushes, so steady rendering allocates nothing.
    std::vector<std::pair<const SkeletonInstance*, BonePalette*>> mMap;
    // Counts records, not map entries: one skeleton drawn with two palette indices is one entry in
    // mMap but adds 2 here.
    int mMapped = 0;
    BonePalette* mpFreeHead = nullptr;
    BonePalette* mpFreeTail = nullptr;
    int mFree = 0;
    uint64_t mBuilds = 0;
};

Cache& C()
{
    static Cache sCache;
    return sCache;
}

// Takes the tail, the record freed last, along with the matrix array it has already grown. An
// empty list means a new record, or null when allocation fails. A reused record still carries its
// old key, which GetPalette overwrites.
BonePalette* TakeFree()
{
    Cache& c = C();
    BonePalette* record = c.mpFreeTail;
    if (record == nullptr)
        return new (std::nothrow) BonePalette();
    c.mpFreeTail = record->mpPrev;
    if (c.mpFreeTail)
        c.mpFreeTail->mpNext = nullptr;
    else
        c.mpFreeHead = nullptr;
    record->mpPrev = record->mpNext = nullptr;
    --c.mFree;
    return record;
}

// Rewrites only mpPrev and mpNext, so the caller must have cut the record out of its same-key
// chain first.
void AppendFree(BonePalette* record)
{
    Cache& c = C();
    record->mpNext = nullptr;
    record->mpPrev = c.mpFreeTail;
    if (c.mpFreeTail)
        c.mpFreeTail->mpNext = record;
    else
        c.mpFreeHead = record;
    c.mpFreeTail = record;
    ++c.mFree;
}

bool SameMesh(const Handle<D3DMesh>& a, const Handle<D3DMesh>& b)
{
    return a.GetHandleObjectInfo() == b.GetHandleObjectInfo();
}

// Reads the mesh and palette index from the record, so GetPalette sets the key and zeroes mCount
// before calling this.
void Build(BonePalette& record, SkeletonInstance* skeleton, const Vector3& scale)
{
    ++C().mBuilds;
    const Matrix4 scaleOnly = MatrixTransformation(scale, Quaternion(), Vector3());
    D3DMesh* mesh = skeleton ? record.mhMesh.GetObject() : nullptr;
    const Skeleton* resource = skeleton ? skeleton->mhSkeleton.GetObject() : nullptr;
    const int32_t index = record.mPaletteIndex;
    // A key without a skeleton, or one whose mesh or palette is gone, draws with the scale alone.
    if (skeleton == nullptr || mesh == nullptr || resource == nullptr || index < 0 ||
        index >= mesh->mBonePalettes.GetSize()) {
        for (int i = 0; i < ZarnEffectSkinningInterface::kUnskinnedMatrixCount; ++i)
            record.Append(scaleOnly);
        return;
    }
    // Without an agent node the root keeps its default value, and the bones are taken relative to
    // that.
    Transform root;
    if (Agent* agent = skeleton->mpAgent.Get(); agent && agent->mpNode)
        root = agent->mpNode->GetWorldTransform();
    // Both calls must come before the loop, which reads the node transforms and each entry's
    // mSkeletonIndex.
    skeleton->Update();
    mesh->ResolveBonePalettes(resource);
    // The conjugate equals the inverse only for unit quaternions, which this and the rest rotation
    // below rely on.
    const Quaternion rootInverse = root.mRot.Conjugate();
    // Bones past either the skeleton or the instance's nodes do not exist for this draw.
    const int32_t bones = std::min(resource->mEntries.GetSize(), skeleton->mNodes.GetSize());
    for (const D3DMesh::PaletteEntry& entry : mesh->mBonePalettes[index]) {
        const int32_t b = entry.mSkeletonIndex;
        const SkeletonInstance::SklNodeData* data = b >= 0 && b < bones ? &skeleton->mNodes[b] : nullptr;
        if (data == nullptr || !data->mNode) {
            // A missing bone still takes its slot, so the matrices after it keep the positions of
            // their palette entries.
            record.Append(scaleOnly);
            continue;
        }
        const Transform& bone = data->mNode->GetWorldTransform();
        const Quaternion restInverse = data->mRestTransform.mRot.Conjugate();
        const Vector3 position = rootInverse * (bone.mTrans - root.mTrans);
        const Quaternion rotation = rootInverse * bone.mRot;
        // Undoes the rest pose before the current one is applied. With no rotations, root at
        // (10,0,0), bone at (10,1.5,0) and rest translation (0,1,0), position is (0,1.5,0),
        // restOffset is (0,-1,0) and the matrix moves by (0,0.5,0), the bone's shift from rest.
        const Vector3 restOffset = restInverse * -data->mRestTransform.mTrans;
        record.Append(MatrixTransformation(scale, rotation * restInverse, position + rotation * restOffset));
    }
}

} // namespace

// Grows by at least 8 and otherwise doubles: 0, 8, 16, 32, so the 18 unskinned matrices end in an
// array of 32. The old array is deleted only after its contents are copied.
bool BonePalette::Append(const Matrix4& matrix)
{
    if (mCount == mCapacity) {
        const int32_t capacity = mCapacity + std::max(mCapacity, int32_t(8));
        auto* grown = new (std::nothrow) Matrix4[size_t(capacity)];
        if (grown == nullptr)
            return false;
        for (int32_t i = 0; i < mCount; ++i)
            grown[i] = mpMatrices[i];
        delete[] mpMatrices;
        mpMatrices = grown;
        mCapacity = capacity;
    }
    mpMatrices[mCount++] = matrix;
    return true;
}

bool ZarnEffectSkinningInterface::Bind(const ZarnEffectRenderContext& context, const ZarnEffectParameterMask&)
{
    if (context.mpSkeletonInstance != nullptr && context.mhMesh.GetObject() != nullptr) {
        mpSkeletonInstance = context.mpSkeletonInstance;
        mhMesh = context.mhMesh;
        mBonePaletteIndex = context.mBonePaletteIndex;
    } else {
        // All three fields are reset together, so draws without a usable skeleton and mesh share
        // one palette per scale whatever index the context held.
        mpSkeletonInstance = nullptr;
        mhMesh.Reset();
        mBonePaletteIndex = 0;
    }
    mScale = Vector3(context.mShaderScale[0], context.mShaderScale[1], context.mShaderScale[2]);
    // Covers the whole key that Upload passes on; a field added to the key belongs here too.
    mChecksum = ChecksumBytes()
                    .Pointer(mpSkeletonInstance)
                    .Pointer(mhMesh.GetHandleObjectInfo())
                    .Int(mBonePaletteIndex)
                    .Float(mScale.x)
                    .Float(mScale.y)
                    .Float(mScale.z)
                    .Crc();
    return true;
}

void ZarnEffectSkinningInterface::Upload(ZarnEffect& effect, const ZarnEffectParameterMask&)
{
    // Null means no record could be allocated. In that case, or with an empty palette, the
    // effect's matrices are left untouched.
    const BonePalette* palette = GetPalette(mpSkeletonInstance, mhMesh, mBonePaletteIndex, mScale);
    if (palette && palette->mCount > 0)
        effect.SetMatrixArrayParameter(kParamSkinningMatrices, uint32_t(palette->mCount), palette->mpMatrices);
}

// The cache owns the returned record; its contents hold until ReleasePalettes, and the pointer
// itself until DestroyPalettes.
BonePalette* ZarnEffectSkinningInterface::GetPalette(SkeletonInstance* skeleton, const Handle<D3DMesh>& mesh,
                                                    int32_t paletteIndex, const Vector3& scale)
{
    Cache& c = C();
    std::pair<const SkeletonInstance*, BonePalette*>* slot = nullptr;
    for (auto& entry : c.mMap)
        if (entry.first == skeleton) {
            slot = &entry;
            break;
        }
    BonePalette* last = nullptr;
    for (BonePalette* record = slot ? slot->second : nullptr; record; record = record->mpNextSameKey) {
        // The limit is on the squared distance, so scales less than 0.0001 apart match: 1.0 and
        // 1.00005 on one axis give 2.5e-9 and share a palette.
        if (SameMesh(record->mhMesh, mesh) && record->mPaletteIndex == paletteIndex &&
            DistanceSquared(record->mScale, scale) < 1e-8f)
            return record;
        last = record;
    }
    BonePalette* record = TakeFree();
    if (record == nullptr)
        return nullptr;
    record->mCount = 0;
    record->mhMesh = mesh;
    record->mpSkeletonInstance = skeleton;
    record->mPaletteIndex = paletteIndex;
    record->mScale = scale;
    record->mpNextSameKey = nullptr;
    // New records go to the end of the chain, and only a skeleton's first one adds a map entry.
    if (last)
        last->mpNextSameKey = record;
    else
        c.mMap.emplace_back(skeleton, record);
    ++c.mMapped;
    Build(*record, skeleton, scale);
    return record;
}

void ZarnEffectSkinningInterface::ReleasePalettes()
{
    Cache& c = C();
    for (auto& entry : c.mMap) {
        for (BonePalette* record = entry.second; record;) {
            // Read before the link is cleared, or the rest of the chain would be lost.
            BonePalette* next = record->mpNextSameKey;
            record->mpNextSameKey = nullptr;
            record->mCount = 0;
            AppendFree(record);
            record = next;
        }
    }
    c.mMap.clear();
    c.mMapped = 0;
}

// Releasing first puts the mapped records on the free list, so the one loop below deletes them
// all, and their matrix arrays with them.
void ZarnEffectSkinningInterface::DestroyPalettes()
{
    ReleasePalettes();
    Cache& c = C();
    while (BonePalette* record = c.mpFreeHead) {
        c.mpFreeHead = record->mpNext;
        delete record;
    }
    c.mpFreeTail = nullptr;
    c.mFree = 0;
    // Shutdown hands the map's storage back too.
    std::vector<std::pair<const SkeletonInstance*, BonePalette*>>().swap(c.mMap);
}

int ZarnEffectSkinningInterface::GetMappedCount() { return C().mMapped; }
int ZarnEffectSkinningInterface::GetFreeCount() { return C().mFree; }
uint64_t ZarnEffectSkinningInterface::GetBuildCount() { return C().mBuilds; }
