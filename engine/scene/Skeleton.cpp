// Skeleton records: the joint lookup, the check of the parent indices read from a file, and the
// two descriptions whose member lists are the ".skl" layout.
#include "scene/Skeleton.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <vector>

int Skeleton::FindEntryIndex(Symbol name) const
{
    for (int i = 0; i < mEntries.GetSize(); ++i) {
        if (mEntries[i].mJointName == name)
            return i;
    }
    return -1;
}

int Skeleton::FindBadParent() const
{
    const int count = mEntries.GetSize();
    // 0 not yet walked, 1 on the current walk, 2 known to reach a root.
    std::vector<uint8_t> state(size_t(count), 0);
    for (int first = 0; first < count; ++first) {
        int i = first;
        while (i >= 0 && state[size_t(i)] == 0) {
            state[size_t(i)] = 1;
            const int parent = mEntries[i].mParentIndex;
            if (parent >= count || parent == i)
                return i;
            i = parent;
        }
        if (i >= 0 && state[size_t(i)] == 1)
            return i;  // the walk came back to a joint it passed: a loop
        for (int j = first; j >= 0 && state[size_t(j)] == 1; j = mEntries[j].mParentIndex)
            state[size_t(j)] = 2;
    }
    return -1;
}

namespace {

// The member-wise reader, then the parent check: a skeleton whose joints would hang under a
// joint that does not exist, or under themselves, is not loaded.
int SerializeSkeleton(void* object, MetaClassDescription* type, MetaMemberDescription* member, void* userData)
{
    auto* stream = static_cast<MetaStream*>(userData);
    if (object == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    const int result = Meta::MetaOperation_SerializeDefault(object, type, member, userData);
    if (stream->GetMode() != MetaStream::eMode_Read || result == eMetaOp_Fail)
        return result;
    const auto& skeleton = *static_cast<const Skeleton*>(object);
    const int bad = skeleton.FindBadParent();
    if (bad < 0)
        return result;
    const Skeleton::Entry& entry = skeleton.mEntries[bad];
    char joint[24];
    std::snprintf(joint, sizeof(joint), "%016" PRIx64, entry.mJointName.GetCRC());
    ConsoleLine(0, nullptr) << "Skeleton \"" << stream->GetFileName() << "\": joint " << bad << " (" << joint
                            << ") has parent index " << entry.mParentIndex
                            << ", which is no other joint or leads round in a loop";
    stream->MarkUnusable("a skeleton joint's parent index");
    return eMetaOp_Fail;
}

void RegisterSkeletonTypes()
{
    GetMetaClassDescription<Skeleton>();
    GetMetaClassDescription<Handle<Skeleton>>();
    GetMetaClassDescription<HandleLock<Skeleton>>();
}

MetaTypeRegistration sSkeletonTypes(MetaTypeGroup::Resources, &RegisterSkeletonTypes);

} // namespace

void MetaType<Skeleton>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "skl";
    static MetaMemberDescription sEntries;
    Meta::InitMember(sEntries, "mEntries", Meta::OffsetIn(&Skeleton::mEntries), 0,
                     &GetMetaClassDescription<DCArray<Skeleton::Entry>>);
    d.AddMember(&sEntries);
    static MetaOperationDescription sSerialize = {eMetaOp_Serialize, &SerializeSkeleton, nullptr};
    d.InstallSpecializedMetaOperation(&sSerialize);
}

const char* MetaType<Skeleton::Entry>::TypeInfoName()
{
    return Meta::NestedTypeName("struct", "Skeleton", "Entry");
}

void MetaType<Skeleton::Entry>::InitMetaDescription(MetaClassDescription& d)
{
    using E = Skeleton::Entry;
    const auto v = &GetMetaClassDescription<Vector3>;
    static MetaMemberDescription sMembers[12];
    Meta::InitMember(sMembers[0], "mJointName", Meta::OffsetIn(&E::mJointName), 0, &GetMetaClassDescription<Symbol>);
    Meta::InitMember(sMembers[1], "mParentName", Meta::OffsetIn(&E::mParentName), 0, &GetMetaClassDescription<Symbol>);
    Meta::InitMember(sMembers[2], "mParentIndex", Meta::OffsetIn(&E::mParentIndex), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[3], "mBoneLength", Meta::OffsetIn(&E::mBoneLength), MemberFlag_NotSerialized,
                     &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[4], "mLocalPos", Meta::OffsetIn(&E::mLocalPos), 0, v);
    Meta::InitMember(sMembers[5], "mLocalQuat", Meta::OffsetIn(&E::mLocalQuat), 0, &GetMetaClassDescription<Quaternion>);
    Meta::InitMember(sMembers[6], "mRestXform", Meta::OffsetIn(&E::mRestXform), 0, &GetMetaClassDescription<Transform>);
    Meta::InitMember(sMembers[7], "mGlobalTranslationScale", Meta::OffsetIn(&E::mGlobalTranslationScale), 0, v);
    Meta::InitMember(sMembers[8], "mLocalTranslationScale", Meta::OffsetIn(&E::mLocalTranslationScale), 0, v);
    Meta::InitMember(sMembers[9], "mAnimTranslationScale", Meta::OffsetIn(&E::mAnimTranslationScale), 0, v);
    Meta::InitMember(sMembers[10], "mResourceGroupMembership", Meta::OffsetIn(&E::mResourceGroupMembership), 0,
                     &GetMetaClassDescription<Map<String, float, std::less<String>>>);
    Meta::InitMember(sMembers[11], "mFlags", Meta::OffsetIn(&E::mFlags), 0, &GetMetaClassDescription<Flags>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}
