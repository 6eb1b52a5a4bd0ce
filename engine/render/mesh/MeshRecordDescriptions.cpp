// Descriptions of the small records of meshes and mesh render objects. The two render-object
// settings are known from start-up; the mesh records become known with the first description
// that names them.
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "render/mesh/D3DMesh.h"
#include "render/mesh/Edge.h"
#include "render/mesh/RenderObjectSettings.h"

#include <cstddef>

namespace {

// The returned description is not needed: asking for it is what makes the type known.
void RegisterFirstTypes()
{
    GetMetaClassDescription<CameraFacingTypes>();
}

void RegisterFurtherTypes()
{
    GetMetaClassDescription<ZTestFunction>();
}

// These two objects exist for their constructors, which run at start-up and hand over the
// functions above. Without them, nothing here would ask for the two settings' descriptions early.
MetaTypeRegistration sFirstTypes(MetaTypeGroup::First, &RegisterFirstTypes);
MetaTypeRegistration sFurtherTypes(MetaTypeGroup::Further, &RegisterFurtherTypes);

// Taking the array by reference lets the compiler supply its length, so the loop always covers the
// whole array. Members join the description in array order and by address, so the array passed in
// must be static and every element filled in beforehand.
template <size_t N>
void AddMembers(MetaClassDescription& d, MetaMemberDescription (&members)[N])
{
    for (MetaMemberDescription& member : members)
        d.AddMember(&member);
}

} // namespace

const char* MetaType<D3DMesh::VertexAnimation>::TypeInfoName()
{
    return Meta::NestedTypeName("struct", "D3DMesh", "VertexAnimation");
}

// The names are written out separately from the fields that offsetof measures. Renaming a field in
// the struct therefore leaves its described name alone, and the two have to be changed knowingly.
void MetaType<D3DMesh::VertexAnimation>::InitMetaDescription(MetaClassDescription& d)
{
    using V = D3DMesh::VertexAnimation;
    static MetaMemberDescription sMembers[3];
    Meta::InitMember(sMembers[0], "mName", offsetof(V, mName), 0, &GetMetaClassDescription<Symbol>);
    Meta::InitMember(sMembers[1], "mStartIndex", offsetof(V, mStartIndex), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[2], "mNumVertices", offsetof(V, mNumVertices), 0, &GetMetaClassDescription<int>);
    AddMembers(d, sMembers);
}

const char* MetaType<D3DMesh::PaletteEntry>::TypeInfoName()
{
    return Meta::NestedTypeName("struct", "D3DMesh", "PaletteEntry");
}

void MetaType<D3DMesh::PaletteEntry>::InitMetaDescription(MetaClassDescription& d)
{
    using P = D3DMesh::PaletteEntry;
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mBoneName", offsetof(P, mBoneName), 0, &GetMetaClassDescription<Symbol>);
    // The flag keeps this index out of the stored form while still describing it, so a palette
    // entry is stored by its bone's name alone. Code that needs the index after a load cannot take
    // it from the file.
    Meta::InitMember(sMembers[1], "mSkeletonIndex", offsetof(P, mSkeletonIndex), MemberFlag_NotSerialized,
                     &GetMetaClassDescription<int>);
    AddMembers(d, sMembers);
}

// Each element is filled by its number, so the twelve numbers must stay distinct and cover the
// array: AddMembers links all of them, filled or not. The order follows the fields of Edge.
void MetaType<Edge>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[12];
    // Short names for the two getters that most of the members share; the colour and the thickness
    // at the end bring their own.
    const auto i = &GetMetaClassDescription<int>;
    const auto v = &GetMetaClassDescription<Vector3>;
    Meta::InitMember(sMembers[0], "vert1ID", offsetof(Edge, vert1ID), 0, i);
    Meta::InitMember(sMembers[1], "vert2ID", offsetof(Edge, vert2ID), 0, i);
    Meta::InitMember(sMembers[2], "faceNorm1", offsetof(Edge, faceNorm1), 0, v);
    Meta::InitMember(sMembers[3], "faceNorm2", offsetof(Edge, faceNorm2), 0, v);
    Meta::InitMember(sMembers[4], "connectFace1ID1", offsetof(Edge, connectFace1ID1), 0, i);
    Meta::InitMember(sMembers[5], "connectFace1ID2", offsetof(Edge, connectFace1ID2), 0, i);
    Meta::InitMember(sMembers[6], "connectFace1ID3", offsetof(Edge, connectFace1ID3), 0, i);
    Meta::InitMember(sMembers[7], "connectFace2ID1", offsetof(Edge, connectFace2ID1), 0, i);
    Meta::InitMember(sMembers[8], "connectFace2ID2", offsetof(Edge, connectFace2ID2), 0, i);
    Meta::InitMember(sMembers[9], "connectFace2ID3", offsetof(Edge, connectFace2ID3), 0, i);
    Meta::InitMember(sMembers[10], "edgeColor", offsetof(Edge, edgeColor), 0, &GetMetaClassDescription<Color>);
    // The stored name is spelt this way.
    Meta::InitMember(sMembers[11], "edgeThikness", offsetof(Edge, edgeThikness), 0, &GetMetaClassDescription<float>);
    AddMembers(d, sMembers);
}

// Described as a single int, so the setting has no named values here. The member and the operation
// entries are static because the description receives their addresses.
void MetaType<ZTestFunction>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sType;
    Meta::InitMember(sType, "mZTestType", offsetof(ZTestFunction, mZTestType), 0, &GetMetaClassDescription<int>);
    d.AddMember(&sType);
    // Two ids that the settings answer without doing anything.
    static MetaOperationDescription sNodes[] = {
        {4, &Meta::MetaOperation_Return1, nullptr},
        {34, &Meta::MetaOperation_Return1, nullptr},
    };
    // Each entry is installed separately, under its own id. Both point to the same function, so an
    // id added to the array needs no other change.
    for (MetaOperationDescription& node : sNodes)
        d.InstallSpecializedMetaOperation(&node);
}

// Built like the description of ZTestFunction, but with a single operation entry, for id 4 only.
// RegisterFirstTypes asks for this description in the First group, while ZTestFunction's is asked
// for in the Further group.
void MetaType<CameraFacingTypes>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sType;
    Meta::InitMember(sType, "mCameraFacingType", offsetof(CameraFacingTypes, mCameraFacingType), 0,
                     &GetMetaClassDescription<int>);
    d.AddMember(&sType);
    static MetaOperationDescription sNode = {4, &Meta::MetaOperation_Return1, nullptr};
    d.InstallSpecializedMetaOperation(&sNode);
}
