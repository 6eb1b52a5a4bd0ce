// The walk-box descriptions, loading and the set-object-name operation.
#include "navigation/WalkBoxes.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSArray.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"

#include <cmath>

namespace {

// Indices and positions come from the file; everything after reading uses them unchecked.
bool CheckStored(const WalkBoxes& boxes, const String& fileName)
{
    // The vertices are checked first, then the indices against their count. The first bad entry is
    // logged with its index and ends the check, so a file with several faults reports one at a
    // time.
    const int verts = boxes.mVerts.GetSize();
    for (int i = 0; i < verts; ++i) {
        const Vector3& p = boxes.mVerts[i].mPos;
        // The range test below would refuse NaN and infinity too; testing them first gives them a
        // message of their own.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            ConsoleLine(0, "Navigation") << "WalkBoxes: \"" << fileName << "\" vertex " << i
                                         << " has a position that is not finite";
            return false;
        }
        if (!WalkBoxes::IsUsablePosition(p)) {
            ConsoleLine(0, "Navigation") << "WalkBoxes: \"" << fileName << "\" vertex " << i << " lies beyond "
                                         << int(WalkBoxes::kMaxCoordinate) << " on an axis";
            return false;
        }
    }
    // A corner must lie in 0 to verts - 1: with 4 vertices, 3 passes while 4 and -1 are refused. A
    // file with no vertices can therefore hold no triangles.
    for (int t = 0; t < boxes.mTris.GetSize(); ++t)
        for (int k = 0; k < 3; ++k)
            if (boxes.mTris[t].mVerts[k] < 0 || boxes.mTris[t].mVerts[k] >= verts) {
                ConsoleLine(0, "Navigation") << "WalkBoxes: \"" << fileName << "\" triangle " << t
                                             << " names vertex " << boxes.mTris[t].mVerts[k] << " of " << verts;
                return false;
            }
    // Quads follow the same rule with four corners and have to pass it before ConvertQuads works
    // on them.
    for (int q = 0; q < boxes.mQuads.GetSize(); ++q)
        for (int k = 0; k < 4; ++k)
            if (boxes.mQuads[q].mVerts[k] < 0 || boxes.mQuads[q].mVerts[k] >= verts) {
                ConsoleLine(0, "Navigation") << "WalkBoxes: \"" << fileName << "\" quad " << q << " names vertex "
                                             << boxes.mQuads[q].mVerts[k] << " of " << verts;
                return false;
            }
    return true;
}

// Named by the scene key "Walk Boxes", whose default the scene writes with this handle type.
void RegisterWalkBoxTypes()
{
    // Asking for a description is enough here, so the results are dropped. The handle is a type of
    // its own and needs its own request.
    GetMetaClassDescription<WalkBoxes>();
    GetMetaClassDescription<Handle<WalkBoxes>>();
}

// A static object, so the function is handed over during static initialisation, before main runs.
MetaTypeRegistration sWalkBoxTypes(MetaTypeGroup::Resources, &RegisterWalkBoxTypes);

} // namespace

// The limit is inclusive and applies to each axis by itself, on both sides of zero: a coordinate
// of exactly kMaxCoordinate or -kMaxCoordinate passes. Infinity fails like any other value that is
// too large.
bool WalkBoxes::IsUsablePosition(const Vector3& p)
{
    // Written so that NaN fails each comparison.
    return std::fabs(p.x) <= kMaxCoordinate && std::fabs(p.y) <= kMaxCoordinate && std::fabs(p.z) <= kMaxCoordinate;
}

// Runs for writing as well as reading. The default operation moves the members, then the result is
// checked, its quads are converted and Update runs last; a failure at any step returns before the
// later ones. The user data must be the MetaStream.
int WalkBoxes::MetaOperation_Serialize(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                       void* userData)
{
    auto* stream = static_cast<MetaStream*>(userData);
    if (object == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    if (Meta::MetaOperation_SerializeDefault(object, type, member, userData) == eMetaOp_Fail)
        return eMetaOp_Fail;
    auto* boxes = static_cast<WalkBoxes*>(object);
    // This has to stand between the default operation and ConvertQuads, because the steps after it
    // use the indices unchecked. On failure the object keeps the members just read, with neither
    // conversion nor update done.
    if (!CheckStored(*boxes, stream->GetFileName()))
        return eMetaOp_Fail;
    boxes->ConvertQuads();
    // When reading, the stream's file name replaces the mName that was stored in the file; when
    // writing, the name is left alone.
    if (stream->GetMode() == MetaStream::eMode_Read)
        boxes->mName = stream->GetFileName();
    boxes->Update();
    return eMetaOp_Succeed;
}

// The user data must point to a String, which is copied into the object. With a null object or
// null user data the operation fails and changes nothing.
int WalkBoxes::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    static_cast<WalkBoxes*>(object)->mName = *static_cast<const String*>(userData);
    return eMetaOp_Succeed;
}

// The default serialization called in MetaOperation_Serialize works from this description, so
// changing a member's name, type or place in the order here can change which files still load.
void MetaType<WalkBoxes>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "wbox";
    // Static because the description is given the addresses of these elements, which must stay
    // valid after this function returns. The array size has to match the number of InitMember
    // calls, since the loop below adds every element.
    static MetaMemberDescription sMembers[5];
    Meta::InitMember(sMembers[0], "mName", Meta::OffsetIn(&WalkBoxes::mName), 0, &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[1], "mTris", Meta::OffsetIn(&WalkBoxes::mTris), 0,
                     &GetMetaClassDescription<DCArray<WalkBoxes::Tri>>);
    Meta::InitMember(sMembers[2], "mVerts", Meta::OffsetIn(&WalkBoxes::mVerts), 0,
                     &GetMetaClassDescription<DCArray<WalkBoxes::Vert>>);
    Meta::InitMember(sMembers[3], "mNormals", Meta::OffsetIn(&WalkBoxes::mNormals), 0,
                     &GetMetaClassDescription<DCArray<Vector3>>);
    Meta::InitMember(sMembers[4], "mQuads", Meta::OffsetIn(&WalkBoxes::mQuads), 0,
                     &GetMetaClassDescription<DCArray<WalkBoxes::Quad>>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    // The specialized serialize operation takes the place of the default one and calls it itself,
    // so the members above are still read and written.
    static MetaOperationDescription sOps[] = {
        {eMetaOp_Serialize, &WalkBoxes::MetaOperation_Serialize, nullptr},
        {eMetaOp_SetObjectName, &WalkBoxes::MetaOperation_SetObjectName, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}

void MetaType<WalkBoxes::Tri>::InitMetaDescription(MetaClassDescription& d)
{
    using T = WalkBoxes::Tri;
    // The description getter for three 32-bit integers, shared by mVerts and mVertOffsets. It is
    // passed as a function and not called here.
    const auto ints = &GetMetaClassDescription<SArray<int32_t, 3>>;
    static MetaMemberDescription sMembers[8];
    Meta::InitMember(sMembers[0], "mFlags", offsetof(T, mFlags), 0, &GetMetaClassDescription<Flags>);
    Meta::InitMember(sMembers[1], "mNormal", offsetof(T, mNormal), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[2], "mQuadBuddy", offsetof(T, mQuadBuddy), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[3], "mMaxRadius", offsetof(T, mMaxRadius), 0, &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[4], "mVerts", offsetof(T, mVerts), 0, ints);
    // Edge information is kept per triangle, one entry for each of its three edges, so the array
    // type needs the description of Edge.
    Meta::InitMember(sMembers[5], "mEdgeInfo", offsetof(T, mEdgeInfo), 0,
                     &GetMetaClassDescription<SArray<WalkBoxes::Edge, 3>>);
    Meta::InitMember(sMembers[6], "mVertOffsets", offsetof(T, mVertOffsets), 0, ints);
    Meta::InitMember(sMembers[7], "mVertScales", offsetof(T, mVertScales), 0,
                     &GetMetaClassDescription<SArray<float, 3>>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}

void MetaType<WalkBoxes::Quad>::InitMetaDescription(MetaClassDescription& d)
{
    // One static member is enough, as a quad stores just its four vertex indices, the ones
    // CheckStored tests.
    static MetaMemberDescription sVerts;
    Meta::InitMember(sVerts, "mVerts", offsetof(WalkBoxes::Quad, mVerts), 0,
                     &GetMetaClassDescription<SArray<int32_t, 4>>);
    d.AddMember(&sVerts);
}
