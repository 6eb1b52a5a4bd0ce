/*
 * Describes input maps, their mapping records, raw events and platform mappings to the meta
 * system, so that generic code can handle them field by field. Each InitMetaDescription fills the
 * description it is given with members or operations, and member types are reached through getter
 * functions. Three register functions request the descriptions by group; static registration
 * objects hold them for start-up, and RegisterTypes runs the same three directly.
 */
#include "app/input/InputMapperMeta.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaDArray.h"
#include "meta/MetaMember.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"

namespace {

// Gives the address of the description function for T without calling it, so a member can refer to
// its type without requesting that type's description here.
template <class T>
MetaClassDescriptionGetter Getter()
{
    return &GetMetaClassDescription<T>;
}

// Stands in for serializing a map pointer: a read stores null and takes nothing from the stream,
// while any other mode leaves both pointer and stream untouched. Each case reports success, so an
// array of pointers does not fail on its elements.
int SerializePointer(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* stream = static_cast<MetaStream*>(userData);
    // The stream arrives as untyped user data; when it is null the pointer keeps its value.
    if (stream != nullptr && stream->GetMode() == MetaStream::eMode_Read)
        *static_cast<InputMapper**>(object) = nullptr;
    return eMetaOp_Succeed;
}

} // namespace

void MetaType<InputMapper>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "imap";
    // The description receives the addresses of these entries, so they are static and outlive the
    // call.
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mName", Meta::OffsetIn(&InputMapper::mName), 0, Getter<String>());
    Meta::InitMember(sMembers[1], "mMappedEvents", Meta::OffsetIn(&InputMapper::mMappedEvents), 0,
                     Getter<DCArray<InputMapper::EventMapping>>());
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
    // These operations go to InputMapper's own functions; the table is static because its entries
    // are also passed by address.
    static MetaOperationDescription sOps[] = {
        {eMetaOp_Serialize, &InputMapper::MetaOperation_Serialize, nullptr},
        {eMetaOp_SetObjectName, &InputMapper::MetaOperation_SetObjectName, nullptr},
        {eMetaOp_SetHandleObjectInfo, &InputMapper::MetaOperation_SetHandleObjectInfo, nullptr},
    };
    for (MetaOperationDescription& op : sOps)
        d.InstallSpecializedMetaOperation(&op);
}

void MetaType<InputMapper::EventMapping>::InitMetaDescription(MetaClassDescription& d)
{
    using M = InputMapper::EventMapping;
    static MetaMemberDescription sMembers[4];
    Meta::InitMember(sMembers[0], "mInputCode", Meta::OffsetIn(&M::mInputCode), MemberFlag_EnumInt, Getter<int>());
    Meta::InitMember(sMembers[1], "mEvent", Meta::OffsetIn(&M::mEvent), MemberFlag_EnumInt, Getter<int>());
    Meta::InitMember(sMembers[2], "mScriptFunction", Meta::OffsetIn(&M::mScriptFunction), 0, Getter<String>());
    Meta::InitMember(sMembers[3], "mControllerIndexOverride", Meta::OffsetIn(&M::mControllerIndexOverride), 0,
                     Getter<int>());
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}

void MetaType<InputMapper::RawEvent>::InitMetaDescription(MetaClassDescription& d)
{
    using E = InputMapper::RawEvent;
    // The size must match the InitMember calls below: the loop adds every slot, so a seventh slot
    // left unfilled would be added as a blank member.
    static MetaMemberDescription sMembers[6];
    Meta::InitMember(sMembers[0], "mKey", Meta::OffsetIn(&E::mKey), MemberFlag_EnumInt, Getter<int>());
    Meta::InitMember(sMembers[1], "mType", Meta::OffsetIn(&E::mType), MemberFlag_EnumInt, Getter<int>());
    Meta::InitMember(sMembers[2], "mX", Meta::OffsetIn(&E::mX), 0, Getter<float>());
    Meta::InitMember(sMembers[3], "mY", Meta::OffsetIn(&E::mY), 0, Getter<float>());
    Meta::InitMember(sMembers[4], "mController", Meta::OffsetIn(&E::mController), 0, Getter<int>());
    // The elements are map pointers, so their serialization goes through SerializePointer.
    Meta::InitMember(sMembers[5], "mIMAPFilter", Meta::OffsetIn(&E::mIMAPFilter), 0,
                     Getter<DArray<InputMapper*>>());
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}

void MetaType<InputMapper*>::InitMetaDescription(MetaClassDescription& d)
{
    // No members are added: the pointer is described by this one operation alone.
    static MetaOperationDescription sSerialize{eMetaOp_Serialize, &SerializePointer, nullptr};
    d.InstallSpecializedMetaOperation(&sSerialize);
}

void MetaType<PlatformInputMapper::EventMapping>::InitMetaDescription(MetaClassDescription& d)
{
    using M = PlatformInputMapper::EventMapping;
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mPlatformInputCode", Meta::OffsetIn(&M::mPlatformInputCode), 0, Getter<int>());
    Meta::InitMember(sMembers[1], "mInputCode", Meta::OffsetIn(&M::mInputCode), 0, Getter<int>());
    for (MetaMemberDescription& member : sMembers)
        d.AddMember(&member);
}

namespace {

void RegisterArrays()
{
    GetMetaClassDescription<DArray<InputMapper*>>();
    GetMetaClassDescription<DCArray<InputMapper::EventMapping>>();
}
void RegisterRecords()
{
    GetMetaClassDescription<InputMapper::RawEvent>();
    GetMetaClassDescription<InputMapper::EventMapping>();
    GetMetaClassDescription<PlatformInputMapper::EventMapping>();
}
void RegisterResources()
{
    GetMetaClassDescription<InputMapper>();
    GetMetaClassDescription<Handle<InputMapper>>();
}

// Each registration pairs one function with its own group, which is why the requests are split in
// three.
MetaTypeRegistration sInputArrays(MetaTypeGroup::Arrays, &RegisterArrays);
MetaTypeRegistration sInputRecords(MetaTypeGroup::Further, &RegisterRecords);
MetaTypeRegistration sInputMapperTypes(MetaTypeGroup::Resources, &RegisterResources);

} // namespace

void InputMapperMeta::RegisterTypes()
{
    // The same functions are also registered for start-up, so this relies on a description being
    // requestable more than once.
    RegisterArrays();
    RegisterRecords();
    RegisterResources();
}
