/*
 * Builds and recognises the idle slot record that means "no override", and describes both idle
 * structs to the meta system. MakeUnset and IsUnset share the marker constants below, so a changed
 * marker stays consistent between them. The descriptions are requested by a static registration
 * and name the fields that are stored.
 */
#include "animation/IdleSlotDefaults.h"

#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"

#include <cstddef>

namespace {

constexpr float kUnsetTime = -1.0f;
constexpr int32_t kUnsetKind = 1;
constexpr int32_t kUnsetPriority = -99999;

MetaTypeRegistration sIdleTypes(MetaTypeGroup::Further, [] { GetMetaClassDescription<IdleSlotDefaults>(); });

} // namespace

IdleSlotDefaults IdleSlotDefaults::MakeUnset()
{
    IdleSlotDefaults unset;
    for (IdleTransitionSettings* t : {&unset.mTransitionInDefault, &unset.mTransitionDefault, &unset.mTransitionOutDefault})
        *t = IdleTransitionSettings{kUnsetTime, kUnsetKind};
    unset.mBasePriority = kUnsetPriority;
    return unset;
}

bool IdleSlotDefaults::IsUnset() const
{
    return mBasePriority == kUnsetPriority && mTransitionInDefault.mTransitionTime == kUnsetTime &&
           mTransitionDefault.mTransitionTime == kUnsetTime && mTransitionOutDefault.mTransitionTime == kUnsetTime;
}

void MetaType<IdleTransitionSettings>::InitMetaDescription(MetaClassDescription& d)
{
    // Static because the description is given its address, not a copy.
    static MetaMemberDescription sTime;
    Meta::InitMember(sTime, "mTransitionTime", offsetof(IdleTransitionSettings, mTransitionTime), 0,
                     &GetMetaClassDescription<float>);
    d.AddMember(&sTime);
    static MetaOperationDescription sOp4 = {4, &Meta::MetaOperation_Return1, nullptr};
    d.InstallSpecializedMetaOperation(&sOp4);
}

void MetaType<IdleSlotDefaults>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[4];
    Meta::InitMember(sMembers[0], "mTransitionInDefault", offsetof(IdleSlotDefaults, mTransitionInDefault), 0,
                     &GetMetaClassDescription<IdleTransitionSettings>);
    Meta::InitMember(sMembers[1], "mTransitionDefault", offsetof(IdleSlotDefaults, mTransitionDefault), 0,
                     &GetMetaClassDescription<IdleTransitionSettings>);
    Meta::InitMember(sMembers[2], "mTransitionOutDefault", offsetof(IdleSlotDefaults, mTransitionOutDefault), 0,
                     &GetMetaClassDescription<IdleTransitionSettings>);
    Meta::InitMember(sMembers[3], "mBasePriority", offsetof(IdleSlotDefaults, mBasePriority), 0,
                     &GetMetaClassDescription<int>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}
