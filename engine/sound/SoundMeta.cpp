/*
 * Describes the three sound resource types to the meta system and loads the headers of two of them
 * through it. Each InitMetaDescription fills in a description with its operations and, for
 * VoiceData and AudioData, the file extension and the members. The registration objects at the end
 * hook the two register functions into start-up, while RegisterTypes runs the same functions on
 * demand. The loaders then ask for a type's description and perform its load operation.
 */
#include "sound/SoundMeta.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaDArray.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"

namespace {

// Makes the object through the type's eMetaOp_Load, with the name going in and the object coming
// back in one MetaLoadInfo. T must be the type whose description is asked for, since the result is
// cast from an untyped pointer.
template <class T>
T* LoadHeader(const String& name)
{
    MetaLoadInfo load;
    load.mName = name;
    MetaClassDescription* type = GetMetaClassDescription<T>();
    // Both tests are needed: the operation must not fail, and it must also have set mbLoaded,
    // before mpObject is taken as a result.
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

// No members and no extension are set here, so a SoundData is reached through these operations
// alone. The table is static and outlives the call.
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
    Meta::InstallOperations(d, sOperations);
}

void MetaType<VoiceData>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "vox";
    using Meta::OffsetIn;
    // The array's size must equal the number of InitMember calls below, here indices 0 to 6. A new
    // member needs a larger array as well as its own call.
    static MetaMemberDescription sMembers[7];
    // The member's type is given as a function and not called here, so describing VoiceData does
    // not itself ask for the descriptions of its members' types.
    Meta::InitMember(sMembers[0], "mbEncrypted", OffsetIn(&VoiceData::mbEncrypted), 0, &GetMetaClassDescription<bool>);
    Meta::InitMember(sMembers[1], "mLength", OffsetIn(&VoiceData::mLength), 0, &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[2], "mAllPacketsSize", OffsetIn(&VoiceData::mAllPacketsSize), 0,
                     &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[3], "mPacketSamples", OffsetIn(&VoiceData::mPacketSamples), 0,
                     &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[4], "mSampleRate", OffsetIn(&VoiceData::mSampleRate), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[5], "mMode", OffsetIn(&VoiceData::mMode), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[6], "mPacketPositions", OffsetIn(&VoiceData::mPacketPositions), 0,
                     &GetMetaClassDescription<DArray<int>>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &VoiceData::MetaOperation_Serialize, nullptr},
        {eMetaOp_GetLength, &VoiceData::MetaOperation_GetLength, nullptr},
        {eMetaOp_SetHandleObjectInfo, &VoiceData::MetaOperation_SetHandleObjectInfo, nullptr},
        {29, &VoiceData::MetaOperation_RewriteHeader, nullptr},
        {17, &Meta::MetaOperation_Return1, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<AudioData>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "aud";
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mFilename", Meta::OffsetIn(&AudioData::mFilename), 0,
                     &GetMetaClassDescription<String>);
    Meta::InitMember(sMembers[1], "mLength", Meta::OffsetIn(&AudioData::mLength), 0, &GetMetaClassDescription<float>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &AudioData::MetaOperation_Serialize, nullptr},
        {29, &AudioData::MetaOperation_RewriteHeader, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

namespace {

// The results are dropped: the calls are made for the descriptions they set up. It can run twice,
// from start-up and from RegisterTypes, so it must stay harmless to repeat; the same holds for
// RegisterResources.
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

// These objects act while static initialization runs, each handing over its function under a type
// group.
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
