// The mesh description: its members, the texture locks it takes while the cache keeps it locked,
// and the renderer's operations bound under their ids.
#include "render/mesh/D3DMesh.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaDArray.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSArray.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"
#include "resources/PropertySet.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"
#include "foundation/Set.h"

namespace {

// Adds one lock to the mesh's textures; UnlockTextures takes it back, so the two operations have
// to come in pairs. A null object counts as success.
int LockTextures(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    if (object != nullptr)
        static_cast<D3DMesh*>(object)->ModifyTextureLocks(+1);
    return eMetaOp_Succeed;
}

int UnlockTextures(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    if (object != nullptr)
        static_cast<D3DMesh*>(object)->ModifyTextureLocks(-1);
    return eMetaOp_Succeed;
}

void RegisterMeshTypes()
{
    GetMetaClassDescription<D3DMesh>();
    GetMetaClassDescription<Handle<D3DMesh>>();
}

// A static object, so the registration is set up during static initialisation and no code has to
// call RegisterMeshTypes by name.
MetaTypeRegistration sMeshTypes(MetaTypeGroup::Resources, &RegisterMeshTypes);

} // namespace

// Keys of the totals that MetaOperation_AddMeshCounters keeps in a property set; whoever reads the
// totals has to use the same strings.
const char* const D3DMesh::kMeshVertsKey = "Mesh Verts";
const char* const D3DMesh::kMeshDeformableVertsKey = "Mesh Deformable Verts";
const char* const D3DMesh::kNumStaticMeshesKey = "Number of Static Meshes";
const char* const D3DMesh::kNumDeformableMeshesKey = "Number of Deformable Meshes";

// The assignment releases the old buffers first, so the pointers must already be null when this
// body runs.
D3DMesh::Buffers::Buffers(const Buffers& other)
{
    *this = other;
}

// A deep copy: each mesh owns its buffers and deletes them, so two meshes must never share one.
D3DMesh::Buffers& D3DMesh::Buffers::operator=(const Buffers& other)
{
    // Without this test, self-assignment would delete the buffers before copying from them.
    if (this == &other)
        return *this;
    // Emptying everything first also means that a slot the source lacks ends up null here instead
    // of keeping its old buffer.
    Release();
    if (other.mpIndexBuffer != nullptr)
        mpIndexBuffer = new ZarnIndexBuffer(*other.mpIndexBuffer);
    for (int32_t slot = 0; slot < kNumVertexStreams; ++slot) {
        ZarnVertexBuffer* from = other.mpVertexBuffers[slot];
        if (from == nullptr)
            continue;
        auto* to = new ZarnVertexBuffer();
        // A stream the device refuses stays empty, as one read from a file would.
        if (to->Create(from->mNumVerts, from->mVertSize, from->mType, from->mDynamic))
            to->CopyFrom(*from, from->mNumVerts);
        // The flags are copied even when Create failed, and the buffer object still takes its
        // slot, so a slot that is not null does not prove that it holds vertices.
        to->mFlags = from->mFlags;
        mpVertexBuffers[slot] = to;
    }
    return *this;
}

D3DMesh::Buffers::~Buffers()
{
    Release();
}

// Nulling each pointer after its delete makes a second call harmless. That happens whenever a mesh
// is destroyed: its destructor releases the buffers, then the destructor of Buffers does so again.
void D3DMesh::Buffers::Release()
{
    delete mpIndexBuffer;
    mpIndexBuffer = nullptr;
    for (ZarnVertexBuffer*& buffer : mpVertexBuffers) {
        delete buffer;
        buffer = nullptr;
    }
}

D3DMesh::~D3DMesh()
{
    ReleaseBuffers();
}

// The skinned positions are cleared along with the buffers, so none outlive the vertices they
// belong to.
void D3DMesh::ReleaseBuffers()
{
    mBuffers.Release();
    mSkinnedPositions.ClearElements();
}

// The mesh takes ownership of the buffer. Setting the one it already has keeps it, and null just
// deletes the old one.
void D3DMesh::SetIndexBuffer(ZarnIndexBuffer* buffer)
{
    if (buffer != mBuffers.mpIndexBuffer)
        delete mBuffers.mpIndexBuffer;
    mBuffers.mpIndexBuffer = buffer;
}

void D3DMesh::SetVertexBuffer(int32_t slot, ZarnVertexBuffer* buffer)
{
    // Ownership passes to the mesh even for a slot out of range, so the buffer is deleted here and
    // the caller must not use it afterwards.
    if (slot < 0 || slot >= kNumVertexStreams) {
        delete buffer;
        return;
    }
    if (buffer != mBuffers.mpVertexBuffers[slot])
        delete mBuffers.mpVertexBuffers[slot];
    mBuffers.mpVertexBuffers[slot] = buffer;
}

// The position stream stands for the whole mesh; without one the count is 0.
int32_t D3DMesh::GetVertexCount() const
{
    const ZarnVertexBuffer* positions = mBuffers.mpVertexBuffers[kStreamPositions];
    return positions != nullptr ? positions->mNumVerts : 0;
}

void D3DMesh::NewRenderID()
{
    static int32_t sLastRenderID = 0;
    // Counts up before assigning, so the first ID handed out is 1. The counter is shared by all
    // meshes and is not locked.
    mRenderID = ++sLastRenderID;
}

// Adds the names of the textures used by the triangle sets to the caller's set of strings, which
// arrives as the untyped user data and must really be a Set<String>.
int D3DMesh::MetaOperation_GetTextureNames(void* object, MetaClassDescription*, MetaMemberDescription*,
                                           void* userData)
{
    auto* mesh = static_cast<D3DMesh*>(object);
    auto* names = static_cast<Set<String>*>(userData);
    // Like the locks, nothing to gather from is no failure.
    if (mesh == nullptr || names == nullptr)
        return eMetaOp_Succeed;
    for (const TriangleSet& set : mesh->mTriangleSets) {
        for (const Handle<ZarnTexture>* handle :
             {&set.mhDiffuseMap, &set.mhDetailMap, &set.mhLightMap, &set.mhBumpMap, &set.mhEnvMap,
              &set.mhSpecularColorMap, &set.mhAmbientMap, &set.mhToonLightQuantized}) {
            // Maps that are not assigned, or whose handle has no name, are left out, so no empty
            // string gets into the set.
            if (!handle->IsEmpty() && !handle->GetObjectName().Empty())
                names->insert(handle->GetObjectName());
        }
    }
    return eMetaOp_Succeed;
}

// Adds this mesh to running totals in the caller's property set, so calling it for many meshes
// sums them up. Static and deformable meshes go under separate keys.
int D3DMesh::MetaOperation_AddMeshCounters(void* object, MetaClassDescription*, MetaMemberDescription*,
                                           void* userData)
{
    auto* mesh = static_cast<D3DMesh*>(object);
    auto* counters = static_cast<PropertySet*>(userData);
    if (mesh == nullptr || counters == nullptr)
        return eMetaOp_Succeed;
    const auto add = [counters](const char* key, int amount) {
        int value = 0;
        // A key that is not there yet counts as 0. With 500 under "Mesh Verts", a static mesh of
        // 120 vertices leaves 620.
        if (!counters->GetKeyValue(Symbol(key), value))
            value = 0;
        counters->SetKeyValue(Symbol(key), value + amount);
    };
    add(mesh->mbDeformable ? kNumDeformableMeshesKey : kNumStaticMeshesKey, 1);
    // A mesh without positions still counts as a mesh but leaves the vertex total untouched, so
    // that key may not even be created.
    if (mesh->GetVertexBuffer(kStreamPositions) != nullptr)
        add(mesh->mbDeformable ? kMeshDeformableVertsKey : kMeshVertsKey, mesh->GetVertexCount());
    return eMetaOp_Succeed;
}

// Locks are counted per use: a texture in two triangle sets gets two locks and loses two on
// unlock. The sets and their maps must therefore stay the same between the two calls, or the
// counts no longer balance.
void D3DMesh::ModifyTextureLocks(int delta)
{
    for (TriangleSet& set : mTriangleSets) {
        for (const Handle<ZarnTexture>* handle :
             {&set.mhDiffuseMap, &set.mhDetailMap, &set.mhLightMap, &set.mhBumpMap, &set.mhEnvMap}) {
            // A handle without an entry has nothing to lock and is passed over.
            if (HandleObjectInfo* entry = handle->GetHandleObjectInfo())
                entry->ModifyLockCount(delta);
        }
    }
}

void MetaType<D3DMesh>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "d3dmesh";
    // These are the addresses of the getters, not their results, so no member's type description
    // is fetched while this one is being filled in.
    const auto boolean = &GetMetaClassDescription<bool>;
    const auto integer = &GetMetaClassDescription<int>;
    using M = D3DMesh;
    // Static, so the addresses given to AddMember stay valid after this returns. The loop below
    // adds the whole array, so its size must match the number of InitMember calls; a new member
    // needs both changed.
    static MetaMemberDescription sMembers[17];
    Meta::InitMember(sMembers[0], "mName", Meta::OffsetIn(&M::mName), 0, &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[1], "mVersion", Meta::OffsetIn(&M::mVersion), 0, integer);
    Meta::InitMember(sMembers[2], "mbDeformable", Meta::OffsetIn(&M::mbDeformable), 0, boolean);
    Meta::InitMember(sMembers[3], "mBoundingBox", Meta::OffsetIn(&M::mBoundingBox), 0,
                     &GetMetaClassDescription<BoundingBox>);
    Meta::InitMember(sMembers[4], "mTriangleSets", Meta::OffsetIn(&M::mTriangleSets), 0,
                     &GetMetaClassDescription<DCArray<M::TriangleSet>>);
    Meta::InitMember(sMembers[5], "mVertexAnimations", Meta::OffsetIn(&M::mVertexAnimations), 0,
                     &GetMetaClassDescription<DCArray<M::VertexAnimation>>);
    Meta::InitMember(sMembers[6], "mVertexEntries", Meta::OffsetIn(&M::mVertexEntries), 0,
                     &GetMetaClassDescription<DCArray<M::VertexEntry>>);
    Meta::InitMember(sMembers[7], "mBonePalettes", Meta::OffsetIn(&M::mBonePalettes), 0,
                     &GetMetaClassDescription<DCArray<DCArray<M::PaletteEntry>>>);
    Meta::InitMember(sMembers[8], "mSkinningData", Meta::OffsetIn(&M::mSkinningData), 0,
                     &GetMetaClassDescription<DCArray<M::SkinningEntry>>);
    Meta::InitMember(sMembers[9], "mbLightmaps", Meta::OffsetIn(&M::mbLightmaps), 0, boolean);
    Meta::InitMember(sMembers[10], "mbLowQualityRender", Meta::OffsetIn(&M::mbLowQualityRender), 0, boolean);
    Meta::InitMember(sMembers[11], "mbVertexAlphaSupport", Meta::OffsetIn(&M::mbVertexAlphaSupport), 0, boolean);
    Meta::InitMember(sMembers[12], "mbMeshHasVertexAlpha", Meta::OffsetIn(&M::mbMeshHasVertexAlpha), 0, boolean);
    Meta::InitMember(sMembers[13], "mTriangleStripState", Meta::OffsetIn(&M::mTriangleStripState), 0, integer);
    Meta::InitMember(sMembers[14], "mbMeshHasSmoothNormalsSupport",
                     Meta::OffsetIn(&M::mbMeshHasSmoothNormalsSupport), 0, boolean);
    Meta::InitMember(sMembers[15], "mAnimatedVertexCount", Meta::OffsetIn(&M::mAnimatedVertexCount), 0, integer);
    Meta::InitMember(sMembers[16], "mFlags", Meta::OffsetIn(&M::mFlags), 0, &GetMetaClassDescription<Flags>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    // Lock and unlock are installed as a pair, since each undoes the other's count. The table is
    // static because the description is given pointers into it.
    static MetaOperationDescription sOps[] = {
        {16, &Meta::MetaOperation_Return1, nullptr},
        {17, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_Lock, &LockTextures, nullptr},
        {eMetaOp_Unlock, &UnlockTextures, nullptr},
        {eMetaOp_Serialize, &D3DMesh::MetaOperation_Serialize, nullptr},
        {37, &D3DMesh::MetaOperation_GetTextureNames, nullptr},
        {39, &D3DMesh::MetaOperation_AddMeshCounters, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}

const char* MetaType<D3DMesh::VertexEntry>::TypeInfoName()
{
    return Meta::NestedTypeName("struct", "D3DMesh", "VertexEntry");
}

void MetaType<D3DMesh::VertexEntry>::InitMetaDescription(MetaClassDescription& d)
{
    // Static for the same reason as the mesh's member table: its address is handed on and has to
    // outlive this call.
    static MetaMemberDescription sIndices;
    Meta::InitMember(sIndices, "mBufferIndices", offsetof(D3DMesh::VertexEntry, mBufferIndices), 0,
                     &GetMetaClassDescription<DArray<int32_t>>);
    d.AddMember(&sIndices);
}

const char* MetaType<D3DMesh::SkinningEntry>::TypeInfoName()
{
    return Meta::NestedTypeName("struct", "D3DMesh", "SkinningEntry");
}

void MetaType<D3DMesh::SkinningEntry>::InitMetaDescription(MetaClassDescription& d)
{
    using S = D3DMesh::SkinningEntry;
    // Each of the three slots has to be initialised before the loop at the end adds them all.
    static MetaMemberDescription sMembers[3];
    Meta::InitMember(sMembers[0], "mBoneCount", offsetof(S, mBoneCount), 0, &GetMetaClassDescription<unsigned int>);
    Meta::InitMember(sMembers[1], "mNumVerts", offsetof(S, mNumVerts), 0, &GetMetaClassDescription<unsigned int>);
    // The bone indices are described as a fixed array of four 16-bit values, so the type given
    // here must change together with the field.
    Meta::InitMember(sMembers[2], "mBoneIndex", offsetof(S, mBoneIndex), 0,
                     &GetMetaClassDescription<SArray<uint16_t, 4>>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}
