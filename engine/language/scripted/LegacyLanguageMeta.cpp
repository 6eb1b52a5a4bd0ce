/*
 * Describes the legacy language types to the meta system: their members with offsets and types,
 * and the functions that carry out operations such as serializing. InitMetaDescription fills the
 * description it is handed by setting up a static member table, linking it and, for all but
 * DialogInstanceID, installing an operation table. The functions at the end request the
 * descriptions by type, reached either through two static registration objects or directly through
 * RegisterTypes. The member tables also give the stored order, so changing one affects how data
 * already written is read.
 */
#include "language/scripted/LegacyLanguageMeta.h"

#include "language/scripted/DialogInstanceID.h"
#include "animation/Animation.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/scripted/LanguageResourceProxy.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "sound/SoundMeta.h"

#include <cstddef>

namespace {

// Hands out the function's address without calling it, so naming a member's type does not by
// itself request that type's description.
template <class T>
MetaClassDescriptionGetter Getter()
{
    return &GetMetaClassDescription<T>;
}

}  // namespace

// Construct, copy and destroy stay available because the database's map holds its records by
// value.
const MetaClassOperations* MetaType<LanguageResource>::GetObjectOperations()
{
    // Records are made and freed only inside databases: the cache's entry for a "langres" name
    // points into one, so create makes nothing and delete frees nothing.
    static constexpr MetaClassOperations sOperations{
        nullptr, nullptr, &MetaDetail::ConstructObject<LanguageResource>,
        &MetaDetail::CopyConstructObject<LanguageResource>, &MetaDetail::DestroyObject<LanguageResource>, nullptr};
    return &sOperations;
}

void MetaType<LanguageResource>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "langres";
    using Meta::OffsetIn;
    // Listed in stored order: the flags come last although the lip-sync link follows them.
    static MetaMemberDescription sMembers[10];
    Meta::InitMember(sMembers[0], "mId", OffsetIn(&LanguageResource::mId), 0, Getter<int>());
    Meta::InitMember(sMembers[1], "mPrefix", OffsetIn(&LanguageResource::mPrefix), 0, Getter<String>());
    Meta::InitMember(sMembers[2], "mText", OffsetIn(&LanguageResource::mText), 0, Getter<String>());
    Meta::InitMember(sMembers[3], "mhAnimation", OffsetIn(&LanguageResource::mhAnimation), 0,
                     Getter<Handle<Animation>>());
    Meta::InitMember(sMembers[4], "mhVoiceData", OffsetIn(&LanguageResource::mhVoiceData), 0,
                     Getter<Handle<SoundData>>());
    Meta::InitMember(sMembers[5], "mShared", OffsetIn(&LanguageResource::mShared), 0, Getter<bool>());
    Meta::InitMember(sMembers[6], "mAllowSharing", OffsetIn(&LanguageResource::mAllowSharing), 0, Getter<bool>());
    Meta::InitMember(sMembers[7], "mbNoAnim", OffsetIn(&LanguageResource::mbNoAnim), 0, Getter<bool>());
    // Typed as a pointer to PtrBase, so the description does not say what kind of object the link
    // leads to.
    Meta::InitMember(sMembers[8], "mpLipsyncAnimation", OffsetIn(&LanguageResource::mpLipsyncAnimation), 0,
                     Getter<Ptr<PtrBase>>());
    Meta::InitMember(sMembers[9], "mFlags", OffsetIn(&LanguageResource::mFlags), MemberFlag_FlagList, Getter<Flags>());
    static MetaFlagDescription sFlagNames[5];
    static const MetaFlagDescription kNames[5] = {{"Is Silent", LanguageResource::eIsSilent},
                                                  {"Is Voiced", LanguageResource::eIsVoiced},
                                                  {"Hide Subtitles", LanguageResource::eHideSubtitles},
                                                  {"Lipsync ignore text", LanguageResource::eLipsyncIgnoreText},
                                                  {"Synthesized", LanguageResource::eSynthesized}};
    // Chains the names into a list: entry 3 points to entry 4, and entry 4 gets null, which ends
    // it. A further flag needs both array sizes and both bounds in this loop raised together.
    for (int i = 0; i < 5; ++i)
        sFlagNames[i] = {kNames[i].mpFlagName, kNames[i].mFlagValue, i + 1 < 5 ? &sFlagNames[i + 1] : nullptr};
    // The index must stay that of mFlags if members are added or moved. The chain is static
    // because this pointer outlives the call.
    sMembers[9].mpFlagDescriptions = &sFlagNames[0];
    Meta::LinkMembers(d, sMembers);
    // Script lock and unlock share a stock handler, while serialize and load go to the record's
    // own functions.
    static MetaOperationDescription sOps[] = {
        {2, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_AddToChoreInst, &LanguageResource::MetaOperation_AddToChoreInst, nullptr},
        {eMetaOp_GetLength, &LanguageResource::MetaOperation_GetLength, nullptr},
        {eMetaOp_ScriptLock, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_ScriptUnlock, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_Serialize, &LanguageResource::MetaOperation_Serialize, nullptr},
        {eMetaOp_Load, &LanguageResource::MetaOperation_Load, nullptr},
    };
    Meta::InstallOperations(d, sOps);
}

const MetaClassOperations* MetaType<LanguageDatabase>::GetObjectOperations()
{
    return MetaDetail::DefaultObjectOperations<LanguageDatabase>();
}

void MetaType<LanguageDatabase>::InitMetaDescription(MetaClassDescription& d)
{
    // LanguageCreateDatabase builds its file name from this: "foo.txt" loses its extension and
    // becomes "foo.langdb".
    d.mpExt = "langdb";
    static MetaMemberDescription sMembers[1];
    Meta::InitMember(sMembers[0], "mLanguageResources", Meta::OffsetIn(&LanguageDatabase::mLanguageResources), 0,
                     Getter<Map<int, LanguageResource>>());
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOps[] = {
        {eMetaOp_Serialize, &LanguageDatabase::MetaOperation_Serialize, nullptr},
    };
    Meta::InstallOperations(d, sOps);
}

const MetaClassOperations* MetaType<LanguageResourceProxy>::GetObjectOperations()
{
    return MetaDetail::DefaultObjectOperations<LanguageResourceProxy>();
}

void MetaType<LanguageResourceProxy>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[1];
    // The id is the sole member listed; text, prefix and the other copied fields are refilled from
    // the database after a read. InitializeBatch::CheckLayout takes its short read path only while
    // the compiled layout is a single unblocked four-byte member, so a second one here would send
    // every proxy through the default serializer.
    Meta::InitMember(sMembers[0], "mLangID", Meta::OffsetIn(&LanguageResourceProxy::mLangID), 0, Getter<int>());
    Meta::LinkMembers(d, sMembers);
    // Without this entry a proxy would be read as a bare id, with neither Initialize nor a batch
    // filling its copy.
    static MetaOperationDescription sOps[] = {
        {eMetaOp_Serialize, &LanguageResourceProxy::MetaOperation_Serialize, nullptr},
    };
    Meta::InstallOperations(d, sOps);
}

void MetaType<DialogInstanceID>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[1];
    Meta::InitMember(sMembers[0], "mID", offsetof(DialogInstanceID, mID), 0, Getter<int>());
    Meta::LinkMembers(d, sMembers);
}

namespace {

// The returned pointers are dropped; the calls matter only for requesting the descriptions. The
// map type listed here is the one the database's single member uses.
void RegisterFurther()
{
    GetMetaClassDescription<LanguageResource>();
    GetMetaClassDescription<Map<int, LanguageResource>>();
    GetMetaClassDescription<LanguageResourceProxy>();
    GetMetaClassDescription<DialogInstanceID>();
}
void RegisterResources()
{
    GetMetaClassDescription<LanguageDatabase>();
    GetMetaClassDescription<Handle<LanguageDatabase>>();
    GetMetaClassDescription<Handle<LanguageResource>>();
    GetMetaClassDescription<HandleLock<LanguageResource>>();
}

// Static objects in different source files are constructed in no fixed order, so these pass
// function addresses and a group instead of requesting descriptions themselves.
MetaTypeRegistration sLegacyLanguageFurther(MetaTypeGroup::Further, &RegisterFurther);
MetaTypeRegistration sLegacyLanguageResources(MetaTypeGroup::Resources, &RegisterResources);

}  // namespace

// Runs both functions at once, bypassing the groups, with the record and map types ahead of the
// database that contains them.
void LegacyLanguageMeta::RegisterTypes()
{
    RegisterFurther();
    RegisterResources();
}
