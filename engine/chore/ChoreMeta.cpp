// The descriptions of the chore, its records and their parts, and the chore's type operations
// other than reading and writing (ChoreSerialize.cpp).
#include "chore/Chore.h"
#include "chore/ChoreAgent.h"
#include "chore/ChoreResource.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperation.h"
#include "meta/MetaOperations.h"
#include "meta/MetaPointerTypes.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/HandleObjectInfo.h"

#include <new>

namespace {

// An editor hint on a member; nothing at run time looks at it.
constexpr uint32_t kMemberEditorHint = 0x1000;

// Nested chores each load their own resources; a chain of them is followed this deep.
thread_local int tLoadDependentsDepth = 0;
// The limit counts chores being walked at once: with 32 walks open on a thread, the next chore is
// reported and its resources are skipped.
constexpr int kMaxLoadDependentsDepth = 32;

// Gives the address of the getter and does not call it. A member table therefore names the type of
// a member through a function, and filling the table asks for no description at this point.
template <class T>
constexpr MetaClassDescriptionGetter Getter()
{
    return &GetMetaClassDescription<T>;
}

// Value-initializes the record. Without memory it gives null instead of throwing, so a caller has
// to test the result.
template <class T>
void* NewRecord()
{
    return new (std::nothrow) T();
}
// The counterpart of NewRecord. Nothing checks the cast from void*, so the object must really be a
// T; null is harmless, as for any delete.
template <class T>
void DeleteRecord(void* object)
{
    delete static_cast<T*>(object);
}
// Builds the record in storage the caller already has, which must be large enough and aligned for
// T. The global placement form is named explicitly, so an operator new declared in T is not picked
// up.
template <class T>
void ConstructRecord(void* memory)
{
    ::new (memory) T();
}
// Ends the record but leaves its storage alone. It belongs with ConstructRecord; a record from
// NewRecord goes through DeleteRecord instead, which also frees the memory.
template <class T>
void DestroyRecord(void* object)
{
    static_cast<T*>(object)->~T();
}

// Records are not copied: each belongs to one chore.
template <class T>
const MetaClassOperations* RecordOperations()
{
    // Each T gets a table of its own with static lifetime, so the returned pointer stays good. A
    // null entry means the operation is not offered, and code going through the table has to allow
    // for that.
    static constexpr MetaClassOperations sOperations{&NewRecord<T>, &DeleteRecord<T>, &ConstructRecord<T>, nullptr,
                                                     &DestroyRecord<T>, nullptr};
    return &sOperations;
}

} // namespace

// ---- Chore ----

int Chore::MetaOperation_SetHandleObjectInfo(void* object, MetaClassDescription*, MetaMemberDescription*,
                                             void* userData)
{
    if (object == nullptr)
        return eMetaOp_Fail;
    // Only the object is tested: a null userData is not refused, and stands for a chore without an
    // entry. MetaOperation_LoadDependentResources allows for that case and then takes no lock.
    static_cast<Chore*>(object)->mhOwnEntry = static_cast<HandleObjectInfo*>(userData);
    return eMetaOp_Succeed;
}

// Answers with the stored mLength; nothing is worked out from the resources. userData must point
// to a float, which is left untouched when the operation fails.
int Chore::MetaOperation_GetLength(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    *static_cast<float*>(userData) = static_cast<Chore*>(object)->mLength;
    return eMetaOp_Succeed;
}

// Goes through the enabled resources, loads the objects that still need it, and has each object
// load its own dependents. For a nested chore that last step comes back into this function. If A
// plays B and B plays A, the walk opens A, then B, and the second visit to A returns at once
// because its flag is still set. A resource that cannot be loaded is passed over and does not make
// the operation fail.
int Chore::MetaOperation_LoadDependentResources(void* object, MetaClassDescription*, MetaMemberDescription*, void*)
{
    auto* chore = static_cast<Chore*>(object);
    if (chore == nullptr)
        return eMetaOp_Fail;
    // A chore its own resources lead back to is walked once.
    if (chore->mbLoadingDependents)
        return eMetaOp_Succeed;
    // The flag on the chore stops cycles; this test stops long chains of different chores, which
    // would otherwise use up the stack. The counter is per thread, so walks on other threads do
    // not add to it.
    if (tLoadDependentsDepth >= kMaxLoadDependentsDepth) {
        ConsoleLine(0, nullptr) << "Chore \"" << chore->mName << "\": chores nest too deeply; their resources are not loaded.";
        // Success, although nothing was loaded: the chore itself remains usable, and only its
        // resources are left out of this walk.
        return eMetaOp_Succeed;
    }
    // From here to the end there is no early return, and the loop leaves a resource only by
    // continue. An added return would have to undo the count, the flag and the lock, or later
    // walks would skip this chore or reach the depth limit too soon.
    ++tLoadDependentsDepth;
    chore->mbLoadingDependents = true;
    // The own entry stays loaded (and this object alive) while its resources load.
    HandleObjectInfo* own = chore->mhOwnEntry.GetHandleObjectInfo();
    // A chore without an entry, such as one embedded in another, has nothing to lock; its lifetime
    // is then up to whoever holds it.
    if (own != nullptr)
        own->ModifyLockCount(1);
    for (int i = 0; i < chore->mPtrResources.GetSize(); ++i) {
        ChoreResource* resource = chore->mPtrResources[i].Get();
        // A disabled resource is left out completely: neither its object nor anything that object
        // depends on is loaded by this walk.
        if (resource == nullptr || !resource->mbEnabled)
            continue;
        HandleObjectInfo* entry = resource->mhObject.GetHandleObjectInfo();
        if (entry == nullptr)
            continue;
        void* resolved = resource->mhObject.GetHandleObjectPointer();
        // Load is called only for an entry the cache holds that has no object yet and has not been
        // tried. An entry marked eLoadFailed is not tried again, so a missing file is not asked
        // for on every walk. An object that is already there skips the load, but its dependents
        // are still visited below.
        if (resolved == nullptr && entry->HasFlag(HandleObjectInfo::eHeldByCache) &&
            !entry->HasFlag(HandleObjectInfo::eLoaded) && !entry->HasFlag(HandleObjectInfo::eLoadFailed))
            entry->Load();
        // Read from the entry after the possible load, since the pointer fetched above may have
        // been null before it. The entry also supplies the type, because the resource holds its
        // object through an untyped handle.
        void* loaded = entry->GetObject();
        MetaClassDescription* type = entry->GetClassDescription();
        if (loaded == nullptr || type == nullptr)
            continue;
        // A type that has not installed this operation is taken to have no dependents and is
        // skipped. The result is dropped, so one object's failure does not keep the remaining
        // resources from loading.
        if (MetaOperation load = type->GetOperationSpecialization(eMetaOp_LoadDependentResources))
            load(loaded, type, nullptr, nullptr);
    }
    // The last access to the chore. It has to come before the lock is given back, since from then
    // on the entry is no longer kept loaded by this walk.
    chore->mbLoadingDependents = false;
    if (own != nullptr)
        own->ModifyLockCount(-1);
    --tLoadDependentsDepth;
    return eMetaOp_Succeed;
}

// The resource and agent arrays are not among the described members, so the default handling
// cannot reach the records through the description. They are visited here one by one with the same
// userData.
int Chore::MetaOperation_ObjectState(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                     void* userData)
{
    auto* chore = static_cast<Chore*>(object);
    if (chore == nullptr)
        return eMetaOp_Fail;
    int result = Meta::MetaOperation_ObjectStateDefault(object, type, member, userData);
    // A failure is remembered but does not end the loop: the remaining resources and the agents
    // are still visited, and the caller gets eMetaOp_Fail at the end. Null pointers in the array
    // are skipped and do not count as failures.
    for (const Ptr<ChoreResource>& resource : chore->mPtrResources) {
        if (resource != nullptr && Meta::PerformOperation(resource.Get(), GetMetaClassDescription<ChoreResource>(),
                                                          nullptr, eMetaOp_ObjectState, userData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    for (const Ptr<ChoreAgent>& agent : chore->mPtrAgents) {
        if (agent != nullptr && Meta::PerformOperation(agent.Get(), GetMetaClassDescription<ChoreAgent>(), nullptr,
                                                       eMetaOp_ObjectState, userData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return result;
}

// userData must be a String, which is assigned to mName, so the caller's string need not outlive
// the call. The same name shows up in the message about chores nested too deeply.
int Chore::MetaOperation_SetObjectName(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (object == nullptr || userData == nullptr)
        return eMetaOp_Fail;
    static_cast<Chore*>(object)->mName = *static_cast<const String*>(userData);
    return eMetaOp_Succeed;
}

// Works like MetaOperation_ObjectState: the default covers the chore's described members, then the
// resource and agent records are visited by hand. A new array of records in the chore would need a
// loop in both functions.
int Chore::MetaOperation_CollectTyped(void* object, MetaClassDescription* type, MetaMemberDescription* member,
                                      void* userData)
{
    auto* chore = static_cast<Chore*>(object);
    if (chore == nullptr)
        return eMetaOp_Fail;
    // The default's result is the starting value. The loops can only turn it into a failure, so a
    // failure here survives even when every record succeeds.
    int result = Meta::CollectTypedDefault(object, type, member, userData);
    for (const Ptr<ChoreResource>& resource : chore->mPtrResources) {
        if (resource != nullptr && Meta::PerformOperation(resource.Get(), GetMetaClassDescription<ChoreResource>(),
                                                          nullptr, eMetaOp_CollectTyped, userData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    for (const Ptr<ChoreAgent>& agent : chore->mPtrAgents) {
        if (agent != nullptr && Meta::PerformOperation(agent.Get(), GetMetaClassDescription<ChoreAgent>(), nullptr,
                                                       eMetaOp_CollectTyped, userData) == eMetaOp_Fail)
            result = eMetaOp_Fail;
    }
    return result;
}

// The null entry between construction and destruction leaves a chore without a copy operation, as
// with its records. Generic code therefore cannot duplicate a chore through its type.
const MetaClassOperations* MetaType<Chore>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&MetaDetail::NewObject<Chore>, &MetaDetail::DeleteObject<Chore>,
                                                     &MetaDetail::ConstructObject<Chore>, nullptr,
                                                     &MetaDetail::DestroyObject<Chore>, nullptr};
    return &sOperations;
}

// The tables are static, so their entries outlive the call. The array size and the indices are
// kept by hand: twelve members use 0 to 11, and another one needs a larger array and its own index
// before LinkMembers runs.
void MetaType<Chore>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "chore";
    using Meta::OffsetInStorage;
    using C = Chore;
    // In stored order: the scene file comes before the end pause.
    static MetaMemberDescription sMembers[12];
    Meta::InitMember(sMembers[0], "mName", OffsetInStorage(&C::mName), 0, Getter<String>());
    Meta::InitMember(sMembers[1], "mbResetNavCamsOnExit", OffsetInStorage(&C::mbResetNavCamsOnExit), 0, Getter<bool>());
    Meta::InitMember(sMembers[2], "mLength", OffsetInStorage(&C::mLength), 0, Getter<float>());
    // Only the counts of resources and agents are described, not the arrays of records. This is
    // why reading and writing, object state and typed collection each have an operation of their
    // own below.
    Meta::InitMember(sMembers[3], "mNumResources", OffsetInStorage(&C::mNumResources), 0, Getter<int>());
    Meta::InitMember(sMembers[4], "mNumAgents", OffsetInStorage(&C::mNumAgents), 0, Getter<int>());
    Meta::InitMember(sMembers[5], "mEditorProps", OffsetInStorage(&C::mEditorProps), 0, Getter<PropertySet>());
    Meta::InitMember(sMembers[6], "mbChoreBackgroundFade", OffsetInStorage(&C::mbChoreBackgroundFade), 0,
                     Getter<bool>());
    Meta::InitMember(sMembers[7], "mbChoreBackgroundLoop", OffsetInStorage(&C::mbChoreBackgroundLoop), 0,
                     Getter<bool>());
    Meta::InitMember(sMembers[8], "mChoreSceneFile", OffsetInStorage(&C::mChoreSceneFile), 0, Getter<String>());
    Meta::InitMember(sMembers[9], "mbEndPause", OffsetInStorage(&C::mbEndPause), 0, Getter<bool>());
    Meta::InitMember(sMembers[10], "mRenderDelay", OffsetInStorage(&C::mRenderDelay), 0, Getter<int>());
    Meta::InitMember(sMembers[11], "mSynchronizedToLocalization", OffsetInStorage(&C::mSynchronizedToLocalization), 0,
                     Getter<Symbol>());
    Meta::LinkMembers(d, sMembers);
    // These replace or add to the generic handling for this type. The load walk finds its entry
    // through GetOperationSpecialization when a chore is the object of another chore's resource.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_SetHandleObjectInfo, &Chore::MetaOperation_SetHandleObjectInfo, nullptr},
        {eMetaOp_AddToChoreInst, &Chore::MetaOperation_AddToChoreInst, nullptr},
        {eMetaOp_GetLength, &Chore::MetaOperation_GetLength, nullptr},
        {eMetaOp_LoadDependentResources, &Chore::MetaOperation_LoadDependentResources, nullptr},
        {eMetaOp_ObjectState, &Chore::MetaOperation_ObjectState, nullptr},
        {eMetaOp_Serialize, &Chore::MetaOperation_Serialize, nullptr},
        {eMetaOp_SetObjectName, &Chore::MetaOperation_SetObjectName, nullptr},
        {eMetaOp_CollectTyped, &Chore::MetaOperation_CollectTyped, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

// ---- ChoreResource ----

const MetaClassOperations* MetaType<ChoreResource>::GetObjectOperations()
{
    return RecordOperations<ChoreResource>();
}

// The members are listed by hand, like those of the chore. Blocks are held by value in an array,
// so their element type has a description of its own further down.
void MetaType<ChoreResource>::InitMetaDescription(MetaClassDescription& d)
{
    using Meta::OffsetInStorage;
    using R = ChoreResource;
    static MetaMemberDescription sMembers[21];
    // The chore is described as a pointer to PtrBase and not to Chore, so generic code working
    // from this entry sees no chore type through it.
    Meta::InitMember(sMembers[0], "mpChore", OffsetInStorage(&R::mpChore), 0, Getter<Ptr<PtrBase>>());
    Meta::InitMember(sMembers[1], "mVersion", OffsetInStorage(&R::mVersion), 0, Getter<int>());
    Meta::InitMember(sMembers[2], "mResName", OffsetInStorage(&R::mResName), 0, Getter<String>());
    Meta::InitMember(sMembers[3], "mResLength", OffsetInStorage(&R::mResLength), 0, Getter<float>());
    Meta::InitMember(sMembers[4], "mPriority", OffsetInStorage(&R::mPriority), 0, Getter<int>());
    Meta::InitMember(sMembers[5], "mFlags", OffsetInStorage(&R::mFlags), 0, Getter<Flags>());
    Meta::InitMember(sMembers[6], "mResourceGroup", OffsetInStorage(&R::mResourceGroup), 0, Getter<String>());
    // Described by the untyped base, as a resource may refer to objects of different types. The
    // actual type comes from the handle's entry, which is where the load walk asks for it.
    Meta::InitMember(sMembers[7], "mhObject", OffsetInStorage(&R::mhObject), 0, Getter<HandleBase>());
    Meta::InitMember(sMembers[8], "mControlAnimation", OffsetInStorage(&R::mControlAnimation), 0, Getter<Animation>());
    Meta::InitMember(sMembers[9], "mBlocks", OffsetInStorage(&R::mBlocks), 0, Getter<DCArray<ChoreResource::Block>>());
    Meta::InitMember(sMembers[10], "mbNoPose", OffsetInStorage(&R::mbNoPose), 0, Getter<bool>());
    Meta::InitMember(sMembers[11], "mbEmbedded", OffsetInStorage(&R::mbEmbedded), 0, Getter<bool>());
    Meta::InitMember(sMembers[12], "mbEnabled", OffsetInStorage(&R::mbEnabled), 0, Getter<bool>());
    Meta::InitMember(sMembers[13], "mbIsAgentResource", OffsetInStorage(&R::mbIsAgentResource), 0, Getter<bool>());
    Meta::InitMember(sMembers[14], "mbViewGraphs", OffsetInStorage(&R::mbViewGraphs), 0, Getter<bool>());
    Meta::InitMember(sMembers[15], "mbViewEmptyGraphs", OffsetInStorage(&R::mbViewEmptyGraphs), 0, Getter<bool>());
    Meta::InitMember(sMembers[16], "mbViewProperties", OffsetInStorage(&R::mbViewProperties), 0, Getter<bool>());
    Meta::InitMember(sMembers[17], "mbViewResourceGroups", OffsetInStorage(&R::mbViewResourceGroups), 0,
                     Getter<bool>());
    Meta::InitMember(sMembers[18], "mResourceProperties", OffsetInStorage(&R::mResourceProperties), 0,
                     Getter<PropertySet>());
    // The comparison is part of the map's type: leaving out std::less<String> or naming another
    // would ask for the description of a type other than the one written here.
    Meta::InitMember(sMembers[19], "mResourceGroupInclude", OffsetInStorage(&R::mResourceGroupInclude), 0,
                     Getter<Map<String, float, std::less<String>>>());
    // An enumeration without value names.
    Meta::InitMember(sMembers[20], "mAAStatus", OffsetInStorage(&R::mAAStatus), MemberFlag_EnumInt, Getter<int>());
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &ChoreResource::MetaOperation_Serialize, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

// The name is put together from the keyword, the outer type and the type itself. All three are
// plain text, so renaming either type, or turning the struct into a class, means changing them
// here by hand.
const char* MetaType<ChoreResource::Block>::TypeInfoName()
{
    return Meta::NestedTypeName("struct", "ChoreResource", "Block");
}

void MetaType<ChoreResource::Block>::InitMetaDescription(MetaClassDescription& d)
{
    using Meta::OffsetIn;
    using B = ChoreResource::Block;
    static MetaMemberDescription sMembers[5];
    Meta::InitMember(sMembers[0], "mStartTime", OffsetIn(&B::mStartTime), 0, Getter<float>());
    Meta::InitMember(sMembers[1], "mEndTime", OffsetIn(&B::mEndTime), 0, Getter<float>());
    Meta::InitMember(sMembers[2], "mbLoopingBlock", OffsetIn(&B::mbLoopingBlock), 0, Getter<bool>());
    Meta::InitMember(sMembers[3], "mScale", OffsetIn(&B::mScale), 0, Getter<float>());
    // Described, so generic code can still find it, but flagged to stay out of the stored data.
    // The other four fields make up a block as it is stored.
    Meta::InitMember(sMembers[4], "mbSelected", OffsetIn(&B::mbSelected), MemberFlag_NotSerialized, Getter<bool>());
    Meta::LinkMembers(d, sMembers);
}

// ---- ChoreAgent ----

void MetaType<ActorAgentBinding>::InitMetaDescription(MetaClassDescription& d)
{
    using Meta::OffsetIn;
    // Both names are held as Symbol, whereas the chore agent's own mAgentName is a String; the two
    // members share a name but not a type.
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mActorName", OffsetIn(&ActorAgentBinding::mActorName), 0, Getter<Symbol>());
    Meta::InitMember(sMembers[1], "mAgentName", OffsetIn(&ActorAgentBinding::mAgentName), 0, Getter<Symbol>());
    Meta::LinkMembers(d, sMembers);
}

const char* MetaType<ChoreAgent::Attachment>::TypeInfoName()
{
    return Meta::NestedTypeName("struct", "ChoreAgent", "Attachment");
}

// An attachment is part of its chore agent by value, so it has a description but no operations of
// its own here. The target is given by name, as agent and node strings, and not by pointer.
void MetaType<ChoreAgent::Attachment>::InitMetaDescription(MetaClassDescription& d)
{
    using Meta::OffsetIn;
    using A = ChoreAgent::Attachment;
    static MetaMemberDescription sMembers[7];
    Meta::InitMember(sMembers[0], "mbDoAttach", OffsetIn(&A::mbDoAttach), 0, Getter<bool>());
    Meta::InitMember(sMembers[1], "mAttachTo", OffsetIn(&A::mAttachTo), kMemberEditorHint, Getter<String>());
    Meta::InitMember(sMembers[2], "mAttachToNode", OffsetIn(&A::mAttachToNode), 0, Getter<String>());
    Meta::InitMember(sMembers[3], "mAttachPos", OffsetIn(&A::mAttachPos), 0, Getter<Vector3>());
    Meta::InitMember(sMembers[4], "mAttachQuat", OffsetIn(&A::mAttachQuat), 0, Getter<Quaternion>());
    Meta::InitMember(sMembers[5], "mbAttachPreserveWorldPos", OffsetIn(&A::mbAttachPreserveWorldPos), 0,
                     Getter<bool>());
    Meta::InitMember(sMembers[6], "mbLeaveAttachedWhenComplete", OffsetIn(&A::mbLeaveAttachedWhenComplete), 0,
                     Getter<bool>());
    Meta::LinkMembers(d, sMembers);
}

// Uses the same template as the chore's resources, so agent records are also made with a null
// result when memory runs out, and offer no copy operation.
const MetaClassOperations* MetaType<ChoreAgent>::GetObjectOperations()
{
    return RecordOperations<ChoreAgent>();
}

void MetaType<ChoreAgent>::InitMetaDescription(MetaClassDescription& d)
{
    using Meta::OffsetInStorage;
    using A = ChoreAgent;
    // The binding is declared second but stored last.
    static MetaMemberDescription sMembers[6];
    Meta::InitMember(sMembers[0], "mpChore", OffsetInStorage(&A::mpChore), 0, Getter<Ptr<PtrBase>>());
    Meta::InitMember(sMembers[1], "mAgentName", OffsetInStorage(&A::mAgentName), 0, Getter<String>());
    Meta::InitMember(sMembers[2], "mFlags", OffsetInStorage(&A::mFlags), 0, Getter<Flags>());
    Meta::InitMember(sMembers[3], "mResources", OffsetInStorage(&A::mResources), 0, Getter<DCArray<int>>());
    Meta::InitMember(sMembers[4], "mAttachment", OffsetInStorage(&A::mAttachment), 0, Getter<ChoreAgent::Attachment>());
    Meta::InitMember(sMembers[5], "mAABinding", OffsetInStorage(&A::mAABinding), 0, Getter<ActorAgentBinding>());
    Meta::LinkMembers(d, sMembers);
    // Installed on the agent record's type. The chore's load walk looks this operation up on the
    // type of each resource's loaded object, so it does not go through the chore's agent array.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_LoadDependentResources, &ChoreAgent::MetaOperation_LoadDependentResources, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

namespace {

// "chore" names are found by their extension once the start-up pass has run.
void RegisterChoreTypes()
{
    // The returned descriptions are not needed; the calls are made so that each type is known
    // before anything looks for it. A new record or part type of the chore belongs in this list
    // too.
    GetMetaClassDescription<Chore>();
    GetMetaClassDescription<Handle<Chore>>();
    GetMetaClassDescription<ChoreResource>();
    GetMetaClassDescription<ChoreResource::Block>();
    GetMetaClassDescription<DCArray<ChoreResource::Block>>();
    GetMetaClassDescription<ChoreAgent>();
    GetMetaClassDescription<ChoreAgent::Attachment>();
    GetMetaClassDescription<ActorAgentBinding>();
}

// Arrays of chore handles are a value type of their own.
void RegisterChoreArrays()
{
    GetMetaClassDescription<DCArray<Handle<Chore>>>();
}

// Nothing calls the two functions directly. These static objects hand them over during static
// initialization, each under its group, and the array type is kept apart from the resource types
// because it belongs to a different group.
MetaTypeRegistration sChoreArrays(MetaTypeGroup::Arrays, &RegisterChoreArrays);
MetaTypeRegistration sChoreTypes(MetaTypeGroup::Resources, &RegisterChoreTypes);

} // namespace
