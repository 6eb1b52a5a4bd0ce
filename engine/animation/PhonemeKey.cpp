/*
 * Connects the phoneme key to the meta system and parses it from text. InitMetaDescription
 * registers the members by name and offset and installs the handlers, which receive the key and
 * their argument as untyped pointers. Comparison and parsing cast these back and end in the key's
 * own operator== and FromString, while serialization and mixer creation go to shared Meta
 * routines. The handlers report through eMetaOp codes, so a bool from the key is translated first.
 */
#include "animation/PhonemeKey.h"

#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"

#include "foundation/String.h"

#include <cstddef>
#include <cstdio>

namespace {

// The verdict goes into mbEqual; the return value tells only whether there was something to
// compare with, so two different keys still return success.
int PhonemeKeyEquivalence(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* eq = static_cast<MetaEquivalence*>(userData);
    if (eq == nullptr || eq->mpOther == nullptr)
        return eMetaOp_Fail;
    // Floats are compared exactly, so a key with a NaN time is not even equal to itself.
    eq->mbEqual = *static_cast<const PhonemeKey*>(object) == *static_cast<const PhonemeKey*>(eq->mpOther);
    return eMetaOp_Succeed;
}

int PhonemeKeyFromString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    return static_cast<PhonemeKey*>(object)->FromString(static_cast<const String*>(userData)->CStr())
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

// Keys are only ever read from text; writing one is refused quietly.
// Success is 1 whatever the member-wise serializer answered, short of a failure.
int PhonemeKeySerialize(void* object, MetaClassDescription* type, MetaMemberDescription* member, void* userData)
{
    return Meta::MetaOperation_SerializeDefault(object, type, member, userData) != eMetaOp_Fail ? eMetaOp_Succeed
                                                                                                : eMetaOp_Fail;
}

int PhonemeKeyToString(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOp_Fail;
}

} // namespace

bool PhonemeKey::FromString(const char* text)
{
    if (text == nullptr)
        return false;
    // One byte more than the 255 characters the scan may store, for the terminator.
    char name[256] = {};
    float fadeIn = 0.0f;
    float hold = 0.0f;
    float fadeOut = 0.0f;
    float target = 1.0f;
    // sscanf stops at the first field it cannot read and leaves the rest at the values set above:
    // "AA 0.1 x 0.3" gives a fade-in of 0.1, hold and fade-out 0 and target 1. Blank text returns
    // EOF, which is negative and so also below 1.
    if (std::sscanf(text, "%255s %f %f %f %f", name, &fadeIn, &hold, &fadeOut, &target) < 1)
        return false;
    mPhoneme = Symbol(name);
    mFadeInTime = fadeIn;
    mHoldTime = hold;
    mFadeOutTime = fadeOut;
    // A target that is not a number shows nothing rather than reaching the mixers.
    mTargetContribution = !(target > 0.0f) ? 0.0f : (target < 1.0f ? target : 1.0f);
    return true;
}

const PhonemeKey& PhonemeKey::GetDefault()
{
    // Built on the first call and shared by reference with every caller.
    static const PhonemeKey sDefault;
    return sDefault;
}

void MetaType<PhonemeKey>::InitMetaDescription(MetaClassDescription& d)
{
    // Static because the description is handed pointers to these entries, as it is to the
    // operation nodes below.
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
        {eMetaOp_Serialize, &PhonemeKeySerialize, nullptr},
        {eMetaOp_Equivalence, &PhonemeKeyEquivalence, nullptr},
        {eMetaOp_CreateAnimMixer, &Meta::MetaOperation_CreateAnimMixer, nullptr},
        {eMetaOp_FromString, &PhonemeKeyFromString, nullptr},
        {eMetaOp_ToString, &PhonemeKeyToString, nullptr},
    };
    for (MetaOperationDescription& node : sNodes)
        d.InstallSpecializedMetaOperation(&node);
}
