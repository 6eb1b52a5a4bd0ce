/*
 * Describes the language code's stored types to the meta system, member by member, and replaces
 * the mapper's copy operation. Three group functions request the descriptions; they discard the
 * results, as the calls are made for their effect. The registration objects hand these functions
 * to start-up, and RegisterTypes runs the same ones directly, so a group has to bear being run
 * more than once.
 */
#include "language/LanguageMeta.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"

namespace {

template <class T>
MetaClassDescriptionGetter LanguageGetter()
{
    // Only the function's address is returned. The member type's description is not requested
    // while the type that holds it is still being described.
    return &GetMetaClassDescription<T>;
}

// A copy builds into the storage it is given and does nothing without one.
void CopyConstructMapper(void* memory, const void* source)
{
    if (memory != nullptr && source != nullptr)
        new (memory) ActorAgentMapper(*static_cast<const ActorAgentMapper*>(source));
}

}  // namespace

const MetaClassOperations* MetaType<ActorAgentMapper>::GetObjectOperations()
{
    // The table is static because callers receive its address and keep using it after this call.
    // It is built once, on the first call.
    static const MetaClassOperations sOperations = [] {
        // The defaults are copied by value, so replacing one entry below leaves the default table
        // as it was. Operations other than the copy keep their default behaviour.
        MetaClassOperations operations = *MetaDetail::DefaultObjectOperations<ActorAgentMapper>();
        operations.CopyConstruct = &CopyConstructMapper;
        return operations;
    }();
    return &sOperations;
}

void MetaType<ActorAgentMapper>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "aam";
    // Static, because the description is linked to this array and outlives the call.
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mActorAgentMap", Meta::OffsetIn(&ActorAgentMapper::mActorAgentMap), 0,
                     LanguageGetter<PropertySet>());
    Meta::InitMember(sMembers[1], "mActionActors", Meta::OffsetIn(&ActorAgentMapper::mActionActors), 0,
                     LanguageGetter<Set<String>>());
    Meta::LinkMembers(d, sMembers);
    // Both ids go to the same ready-made handler, so no code of the mapper's own runs for them.
    static MetaOperationDescription sOps[] = {
        {4, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_SetObjectName, &Meta::MetaOperation_Return1, nullptr},
    };
    Meta::InstallOperations(d, sOps);
}

void MetaType<LocalizeInfo>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[1];
    Meta::InitMember(sMembers[0], "mFlags", Meta::OffsetIn(&LocalizeInfo::mFlags), 0, LanguageGetter<Flags>());
    Meta::LinkMembers(d, sMembers);
}

void MetaType<LocalizationRegistry>::InitMetaDescription(MetaClassDescription& d)
{
    // The registry keeps its pairs in two maps, name to index and index to name, and both are
    // described. A change to the type of either has to be repeated in its getter here.
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mFlagIndexMap", Meta::OffsetIn(&LocalizationRegistry::mFlagIndexMap), 0,
                     LanguageGetter<Map<String, int>>());
    Meta::InitMember(sMembers[1], "mFlagIndexMapReverse", Meta::OffsetIn(&LocalizationRegistry::mFlagIndexMapReverse),
                     0, LanguageGetter<Map<int, String>>());
    Meta::LinkMembers(d, sMembers);
}

void MetaType<TextRange>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "min", offsetof(TextRange, min), 0, LanguageGetter<int>());
    Meta::InitMember(sMembers[1], "max", offsetof(TextRange, max), 0, LanguageGetter<int>());
    Meta::LinkMembers(d, sMembers);
}

namespace {

void RegisterLanguageArrays() { GetMetaClassDescription<DCArray<TextRange>>(); }
void RegisterLanguageFurther()
{
    // The index-to-name map is requested ahead of the registry that has it as a member.
    GetMetaClassDescription<Map<int, String>>();
    GetMetaClassDescription<TextRange>();
    GetMetaClassDescription<LocalizeInfo>();
    GetMetaClassDescription<LocalizationRegistry>();
}
void RegisterLanguageResources()
{
    GetMetaClassDescription<ActorAgentMapper>();
    GetMetaClassDescription<Handle<ActorAgentMapper>>();
}

// Each object ties one function to a start-up group. A new stored type has to be added to one of
// the three functions to be reached by both start-up and RegisterTypes.
MetaTypeRegistration sLanguageArrays(MetaTypeGroup::Arrays, &RegisterLanguageArrays);
MetaTypeRegistration sLanguageFurther(MetaTypeGroup::Further, &RegisterLanguageFurther);
MetaTypeRegistration sLanguageResources(MetaTypeGroup::Resources, &RegisterLanguageResources);

}  // namespace

void LanguageMeta::RegisterTypes()
{
    RegisterLanguageArrays();
    RegisterLanguageFurther();
    RegisterLanguageResources();
}
