#include "animation/PhonemeKey.h"

#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"

#include <cstddef>

namespace {

int PhonemeKeyEquivalence(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* eq = static_cast<MetaEquivalence*>(userData);
    if (eq == nullptr || eq->mpOther == nullptr)
        return eMetaOp_Fail;
    eq->mbEqual = *static_cast<const PhonemeKey*>(object) == *static_cast<const PhonemeKey*>(eq->mpOther);
    return eMetaOp_Succeed;
}

} // namespace

const PhonemeKey& PhonemeKey::GetDefault()
{
    static const PhonemeKey sDefault;
    return sDefault;
}

void MetaType<PhonemeKey>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[5];
    Meta::InitMember(sMembers[0], "mPhoneme", offsetof(PhonemeKey, mPhoneme), 0, &GetMetaClassDescription<Symbol>);
    Meta::InitMember(sMembers[1], "mFadeInTime", offsetof(PhonemeKey, mFadeInTime), 0, &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[2], "mHoldTime", offsetof(PhonemeKey, mHoldTime), 0, &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[3], "mFadeOutTime", offsetof(PhonemeKey, mFadeOutTime), 0,
                     &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[4], "mTargetContribution", offsetof(PhonemeKey, mTargetContribution), 0,
                     &GetMetaClassDescription<float>);
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    static MetaOperationDescription sNodes[] = {
        {eMetaOp_Serialize, &Meta::MetaOperation_SerializeDefault, nullptr},
        {eMetaOp_Equivalence, &PhonemeKeyEquivalence, nullptr},
        {eMetaOp_CreateAnimMixer, &Meta::MetaOperation_CreateAnimMixer, nullptr},
    };
    for (MetaOperationDescription& node : sNodes)
        d.InstallSpecializedMetaOperation(&node);
}
