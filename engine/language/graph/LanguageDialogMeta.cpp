#include "language/graph/LanguageDialogMeta.h"

#include "animation/Animation.h"
#include "language/graph/LanguageDB.h"
#include "language/LanguageMeta.h"
#include "language/graph/LanguageRegister.h"
#include "language/graph/LanguageResProxy.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/UIDMeta.h"
#include "sound/SoundMeta.h"

namespace {

template <class T>
MetaClassDescriptionGetter Getter()
{
    return &GetMetaClassDescription<T>;
}

}  // namespace

const MetaClassOperations* MetaType<LanguageRes>::GetObjectOperations()
{
    // Records are made and freed only inside databases: the cache's entry for a "lang" name
    // points into one, so create makes nothing and delete frees nothing.
    static constexpr MetaClassOperations sOperations{nullptr, nullptr, &MetaDetail::ConstructObject<LanguageRes>,
                                                     &MetaDetail::CopyConstructObject<LanguageRes>,
                                                     &MetaDetail::DestroyObject<LanguageRes>, nullptr};
    return &sOperations;
}

void MetaType<LanguageRes>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "lang";
    using Meta::OffsetIn;
    static MetaMemberDescription sMembers[6];
    Meta::InitMember(sMembers[0], "mID", OffsetIn(&LanguageRes::mID), 0, Getter<ULong32>());
    Meta::InitMember(sMembers[1], "mhAnimation", OffsetIn(&LanguageRes::mhAnimation), 0, Getter<Handle<Animation>>());
    Meta::InitMember(sMembers[2], "mhVoiceData", OffsetIn(&LanguageRes::mhVoiceData), 0, Getter<Handle<SoundData>>());
    Meta::InitMember(sMembers[3], "mLocalData", OffsetIn(&LanguageRes::mLocalData), 0,
                     Getter<DCArray<LanguageResLocal>>());
    Meta::InitMember(sMembers[4], "mLengthOverride", OffsetIn(&LanguageRes::mLengthOverride), 0, Getter<float>());
    Meta::InitMember(sMembers[5], "mFlags", OffsetIn(&LanguageRes::mFlags), MemberFlag_FlagList, Getter<Flags>());
    // The names chain from the highest bit down.
    static MetaFlagDescription sFlagNames[6];
    static const char* const kNames[6] = {"No Anim",     "Is Silent",           "Is Voiced",
                                          "Hide Subtitles", "Lipsync ignore text", "Synthesized"};
    for (int i = 0; i < 6; ++i)
        sFlagNames[i] = {kNames[i], int32_t(0x20) >> i, i + 1 < 6 ? &sFlagNames[i + 1] : nullptr};
    sMembers[5].mpFlagDescriptions = &sFlagNames[0];
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOps[] = {
        {eMetaOp_SetHandleObjectInfo, &LanguageRes::MetaOperation_SetHandleObjectInfo, nullptr},
        {2, &LanguageRes::MetaOperation_LoadDependencies, nullptr},
        {eMetaOp_AddToChoreInst, &LanguageRes::MetaOperation_AddToChoreInst, nullptr},
        {eMetaOp_GetLength, &LanguageRes::MetaOperation_GetLength, nullptr},
        {16, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_ScriptLock, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_ScriptUnlock, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_Load, &LanguageRes::MetaOperation_Load, nullptr},
    };
    Meta::InstallOperations(d, sOps);
}

const MetaClassOperations* MetaType<LanguageResLocal>::GetObjectOperations()
{
    return MetaDetail::DefaultObjectOperations<LanguageResLocal>();
}

void MetaType<LanguageResLocal>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[3];
    Meta::InitMember(sMembers[0], "mPrefix", Meta::OffsetIn(&LanguageResLocal::mPrefix), 0, Getter<String>());
    Meta::InitMember(sMembers[1], "mText", Meta::OffsetIn(&LanguageResLocal::mText), 0, Getter<String>());
    Meta::InitMember(sMembers[2], "mLocalInfo", Meta::OffsetIn(&LanguageResLocal::mLocalInfo), 0,
                     Getter<LocalizeInfo>());
    Meta::LinkMembers(d, sMembers);
}

const MetaClassOperations* MetaType<LanguageDB>::GetObjectOperations()
{
    return MetaDetail::DefaultObjectOperations<LanguageDB>();
}

void MetaType<LanguageDB>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "landb";
    static MetaMemberDescription sMembers[6];
    Meta::InitMember(sMembers[0], "Baseclass_UID::Owner", Meta::BaseOffsetIn<LanguageDB, UID::Owner>(),
                     MemberFlag_BaseClass, Getter<UID::Owner>());
    Meta::InitMember(sMembers[1], "Baseclass_UID::Generator", Meta::BaseOffsetIn<LanguageDB, UID::Generator>(),
                     MemberFlag_BaseClass, Getter<UID::Generator>());
    Meta::InitMember(sMembers[2], "mLanguageResources", Meta::OffsetIn(&LanguageDB::mLanguageResources), 0,
                     Getter<LanguageDB::RecordMap>());
    Meta::InitMember(sMembers[3], "mRegistry", Meta::OffsetIn(&LanguageDB::mRegistry), 0,
                     Getter<LocalizationRegistry>());
    // Stored flags first, though the project comes first in the object.
    Meta::InitMember(sMembers[4], "mFlags", Meta::OffsetIn(&LanguageDB::mFlags), 0, Getter<Flags>());
    Meta::InitMember(sMembers[5], "mProjectID", Meta::OffsetIn(&LanguageDB::mProjectID), 0, Getter<ULong32>());
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOps[] = {
        {eMetaOp_Serialize, &LanguageDB::MetaOperation_Serialize, nullptr},
    };
    Meta::InstallOperations(d, sOps);
}

const MetaClassOperations* MetaType<LanguageResProxy>::GetObjectOperations()
{
    return MetaDetail::DefaultObjectOperations<LanguageResProxy>();
}

void MetaType<LanguageResProxy>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[1];
    Meta::InitMember(sMembers[0], "mID", Meta::OffsetIn(&LanguageResProxy::mID), 0, Getter<ULong32>());
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOps[] = {
        {4, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_ObjectState, &LanguageResProxy::MetaOperation_ObjectState, nullptr},
        {eMetaOp_ToString, &LanguageResProxy::MetaOperation_ToString, nullptr},
    };
    Meta::InstallOperations(d, sOps);
}

const MetaClassOperations* MetaType<LanguageRegister>::GetObjectOperations()
{
    return MetaDetail::DefaultObjectOperations<LanguageRegister>();
}

void MetaType<LanguageRegister>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "lanreg";
    static MetaMemberDescription sMembers[1];
    Meta::InitMember(sMembers[0], "Baseclass_UID::Generator", Meta::BaseOffsetIn<LanguageRegister, UID::Generator>(),
                     MemberFlag_BaseClass, Getter<UID::Generator>());
    Meta::LinkMembers(d, sMembers);
    // Stored member-wise; the object cache reads a resource through its type's own serializer.
    static MetaOperationDescription sOps[] = {
        {4, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_Serialize, &Meta::MetaOperation_SerializeDefault, nullptr},
    };
    Meta::InstallOperations(d, sOps);
}

namespace {

void RegisterArrays() { GetMetaClassDescription<DCArray<LanguageResLocal>>(); }
void RegisterFurther()
{
    GetMetaClassDescription<LanguageResLocal>();
    GetMetaClassDescription<LanguageRes>();
    GetMetaClassDescription<LanguageDB::RecordMap>();
    GetMetaClassDescription<LanguageResProxy>();
}
void RegisterResources()
{
    GetMetaClassDescription<LanguageDB>();
    GetMetaClassDescription<LanguageRegister>();
    GetMetaClassDescription<Handle<LanguageDB>>();
    GetMetaClassDescription<Handle<LanguageRes>>();
    GetMetaClassDescription<HandleLock<LanguageRes>>();
    GetMetaClassDescription<Handle<LanguageRegister>>();
}

MetaTypeRegistration sLanguageDialogArrays(MetaTypeGroup::Arrays, &RegisterArrays);
MetaTypeRegistration sLanguageDialogFurther(MetaTypeGroup::Further, &RegisterFurther);
MetaTypeRegistration sLanguageDialogResources(MetaTypeGroup::Resources, &RegisterResources);

}  // namespace

void LanguageDialogMeta::RegisterTypes()
{
    LanguageMeta::RegisterTypes();
    RegisterArrays();
    RegisterFurther();
    RegisterResources();
}
