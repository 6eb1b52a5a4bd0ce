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

namespace {

D3DMesh::Operations gOperations;

int SerializeMesh(void* object, MetaClassDescription* type, MetaMemberDescription* member, void* userData)
{
    if (gOperations.mpSerialize != nullptr)
        return gOperations.mpSerialize(object, type, member, userData);
    // The member-wise layout alone is not a mesh: its vertex data follows it.
    const auto* stream = static_cast<const MetaStream*>(userData);
    ConsoleLine(0, nullptr) << "D3DMesh: no mesh reader or writer for \""
                            << (stream != nullptr ? stream->GetFileName() : String()) << "\"";
    return eMetaOp_Fail;
}

int Operation37(void* object, MetaClassDescription* type, MetaMemberDescription* member, void* userData)
{
    return gOperations.mpOperation37 != nullptr ? gOperations.mpOperation37(object, type, member, userData)
                                                : eMetaOp_Succeed;
}

int Operation39(void* object, MetaClassDescription* type, MetaMemberDescription* member, void* userData)
{
    return gOperations.mpOperation39 != nullptr ? gOperations.mpOperation39(object, type, member, userData)
                                                : eMetaOp_Succeed;
}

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

MetaTypeRegistration sMeshTypes(MetaTypeGroup::Resources, &RegisterMeshTypes);

} // namespace

void D3DMesh::SetOperations(const Operations& operations)
{
    gOperations = operations;
}

void D3DMesh::ModifyTextureLocks(int delta)
{
    for (TriangleSet& set : mTriangleSets) {
        for (const Handle<ZarnTexture>* handle :
             {&set.mhDiffuseMap, &set.mhDetailMap, &set.mhLightMap, &set.mhBumpMap, &set.mhEnvMap}) {
            if (HandleObjectInfo* entry = handle->GetHandleObjectInfo())
                entry->ModifyLockCount(delta);
        }
    }
}

void MetaType<D3DMesh>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "d3dmesh";
    const auto boolean = &GetMetaClassDescription<bool>;
    const auto integer = &GetMetaClassDescription<int>;
    using M = D3DMesh;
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
    static MetaOperationDescription sOps[] = {
        {16, &Meta::MetaOperation_Return1, nullptr},
        {17, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_Lock, &LockTextures, nullptr},
        {eMetaOp_Unlock, &UnlockTextures, nullptr},
        {eMetaOp_Serialize, &SerializeMesh, nullptr},
        {37, &Operation37, nullptr},
        {39, &Operation39, nullptr},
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
    static MetaMemberDescription sMembers[3];
    Meta::InitMember(sMembers[0], "mBoneCount", offsetof(S, mBoneCount), 0, &GetMetaClassDescription<unsigned int>);
    Meta::InitMember(sMembers[1], "mNumVerts", offsetof(S, mNumVerts), 0, &GetMetaClassDescription<unsigned int>);
    Meta::InitMember(sMembers[2], "mBoneIndex", offsetof(S, mBoneIndex), 0,
                     &GetMetaClassDescription<SArray<uint16_t, 4>>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}
