#include "sound/SoundMeta.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaDArray.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"

namespace {

template <class T>
MetaClassDescriptionGetter Getter()
{
    return &GetMetaClassDescription<T>;
}

template <size_t N>
void AddAll(MetaClassDescription& d, MetaMemberDescription (&members)[N])
{
    for (MetaMemberDescription& member : members)
        d.AddMember(&member);
}

template <size_t N>
void InstallAll(MetaClassDescription& d, MetaOperationDescription (&operations)[N])
{
    for (MetaOperationDescription& operation : operations)
        d.InstallSpecializedMetaOperation(&operation);
}

template <class T>
T* LoadHeader(const String& name)
{
    MetaLoadInfo load;
    load.mName = name;
    MetaClassDescription* type = GetMetaClassDescription<T>();
    if (Meta::PerformOperation(nullptr, type, nullptr, eMetaOp_Load, &load) == eMetaOp_Fail || !load.mbLoaded)
        return nullptr;
    return static_cast<T*>(load.mpObject);
}

} // namespace

const MetaClassOperations* MetaType<SoundData>::GetObjectOperations()
{
    // Sound data is made by its load operation and never copied.
    static constexpr MetaClassOperations sOperations{
        &MetaDetail::NewObject<SoundData>, &MetaDetail::DeleteObject<SoundData>,
        &MetaDetail::ConstructObject<SoundData>, nullptr, &MetaDetail::DestroyObject<SoundData>, nullptr};
    return &sOperations;
}

void MetaType<SoundData>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_SetHandleObjectInfo, &SoundData::MetaOperation_SetHandleObjectInfo, nullptr},
        {2, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_AddToChoreInst, &SoundData::MetaOperation_AddToChoreInst, nullptr},
        {eMetaOp_GetLength, &SoundData::MetaOperation_GetLength, nullptr},
        {eMetaOp_LoadDependentResources, &SoundData::MetaOperation_LoadDependentResources, nullptr},
        {16, &Meta::MetaOperation_Return1, nullptr},
        {17, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_Load, &SoundData::MetaOperation_Load, nullptr},
        {30, &SoundData::MetaOperation_Op30, nullptr},
        {39, &SoundData::MetaOperation_GetStatistics, nullptr},
    };
    InstallAll(d, sOperations);
}

void MetaType<VoiceData>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "vox";
    static MetaMemberDescription sMembers[7];
    Meta::InitMember(sMembers[0], "mbEncrypted", Meta::OffsetIn(&VoiceData::mbEncrypted), 0, Getter<bool>());
    Meta::InitMember(sMembers[1], "mLength", Meta::OffsetIn(&VoiceData::mLength), 0, Getter<float>());
    Meta::InitMember(sMembers[2], "mAllPacketsSize", Meta::OffsetIn(&VoiceData::mAllPacketsSize), 0, Getter<int>());
    Meta::InitMember(sMembers[3], "mPacketSamples", Meta::OffsetIn(&VoiceData::mPacketSamples), 0, Getter<int>());
    Meta::InitMember(sMembers[4], "mSampleRate", Meta::OffsetIn(&VoiceData::mSampleRate), 0, Getter<int>());
    Meta::InitMember(sMembers[5], "mMode", Meta::OffsetIn(&VoiceData::mMode), 0, Getter<int>());
    Meta::InitMember(sMembers[6], "mPacketPositions", Meta::OffsetIn(&VoiceData::mPacketPositions), 0,
                     Getter<DArray<int>>());
    AddAll(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &VoiceData::MetaOperation_Serialize, nullptr},
        {eMetaOp_GetLength, &VoiceData::MetaOperation_GetLength, nullptr},
        {eMetaOp_SetHandleObjectInfo, &VoiceData::MetaOperation_SetHandleObjectInfo, nullptr},
        {29, &VoiceData::MetaOperation_RewriteHeader, nullptr},
        {17, &Meta::MetaOperation_Return1, nullptr},
    };
    InstallAll(d, sOperations);
}

void MetaType<AudioData>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "aud";
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mFilename", Meta::OffsetIn(&AudioData::mFilename), 0, Getter<String>());
    Meta::InitMember(sMembers[1], "mLength", Meta::OffsetIn(&AudioData::mLength), 0, Getter<float>());
    AddAll(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &AudioData::MetaOperation_Serialize, nullptr},
        {29, &AudioData::MetaOperation_RewriteHeader, nullptr},
    };
    InstallAll(d, sOperations);
}

namespace {

void RegisterArrays()
{
    GetMetaClassDescription<DCArray<Handle<AudioData>>>();
    GetMetaClassDescription<DCArray<Handle<SoundData>>>();
}

void RegisterResources()
{
    GetMetaClassDescription<AudioData>();
    GetMetaClassDescription<Handle<AudioData>>();
    GetMetaClassDescription<SoundData>();
    GetMetaClassDescription<Handle<SoundData>>();
    GetMetaClassDescription<VoiceData>();
    GetMetaClassDescription<Handle<VoiceData>>();
}

MetaTypeRegistration sSoundArrays(MetaTypeGroup::Arrays, &RegisterArrays);
MetaTypeRegistration sSoundResources(MetaTypeGroup::Resources, &RegisterResources);

} // namespace

namespace SoundMeta {

void RegisterTypes()
{
    RegisterArrays();
    RegisterResources();
}

VoiceData* LoadVoiceData(const String& name) { return LoadHeader<VoiceData>(name); }
AudioData* LoadAudioData(const String& name) { return LoadHeader<AudioData>(name); }

} // namespace SoundMeta
