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

#include <algorithm>
#include <cinttypes>
#include <cmath>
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

void Skeleton::ComputeHomogenousInfo()
{
    if (mbHomogenousInfoComputed)
        return;
    mbHomogenousInfoComputed = true;
    const int count = mEntries.GetSize();
    // World (skeleton-space) rest transforms, parents first; a parent index that is not another
    // entry's counts as a root, and a walk is bounded by the count so a loop cannot hang it.
    std::vector<Transform> world(static_cast<size_t>(count));
    std::vector<uint8_t> done(static_cast<size_t>(count), 0);
    std::vector<int> chain;
    for (int first = 0; first < count; ++first) {
        chain.clear();
        for (int i = first; i >= 0 && i < count && !done[size_t(i)] && int(chain.size()) < count;
             i = mEntries[i].mParentIndex)
            chain.push_back(i);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Entry& entry = mEntries[*it];
            const int parent = entry.mParentIndex;
            const Transform local(entry.mLocalQuat, entry.mLocalPos);
            const bool hasParent = parent >= 0 && parent < count && parent != *it && done[size_t(parent)];
            world[size_t(*it)] = hasParent ? world[size_t(parent)] * local : local;
            done[size_t(*it)] = 1;
        }
    }
    for (int i = 0; i < count; ++i) {
        Entry& entry = mEntries[i];
        const int parent = entry.mParentIndex;
        const Transform parentWorld = parent >= 0 && parent < count && parent != i ? world[size_t(parent)] : Transform();
        entry.mRestXform = world[size_t(i)];
        entry.mBoneLength = entry.mLocalPos.Length();
        entry.mBoneOffset = entry.mLocalPos;
        Vector3 d = parentWorld.mRot.Conjugate() * (world[size_t(i)].mTrans - parentWorld.mTrans);
        d.Normalize();
        // A zero scale component would divide by zero; it takes no part in the direction.
        Vector3 a;
        for (int axis = 0; axis < 3; ++axis) {
            const float scale = entry.mAnimTranslationScale[axis];
            a[axis] = scale != 0.0f ? d[axis] / scale : 0.0f;
        }
        a.Normalize();
        const float dot = Dot(a, d);
        if (dot < 1.0f) {
            // Rounding can push the dot product of two unit vectors past -1.
            const float angle = std::acos(std::clamp(dot, -1.0f, 1.0f));
            Vector3 axis = Cross(a, d);
            // Opposite directions (a negative scale) leave no cross product: any axis across d
            // turns one into the other.
            if (axis.LengthSquared() < 1e-12f)
                axis = Cross(std::fabs(d.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0), d);
            axis.Normalize();
            const float half = std::sin(angle * 0.5f);
            Quaternion rotation(axis.x * half, axis.y * half, axis.z * half, std::cos(angle * 0.5f));
            rotation.Normalize();
            entry.mHomogenousRotation = rotation;
        }
    }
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
