/*
 * Runs numbered operations on objects known only by an address and a type description, and
 * supplies the behaviour for types that have no function of their own. PerformOperation picks the
 * type's function or the default for the id and calls it. Several defaults then walk the type's
 * member list and hand the same id to the members' types, so one call on an outer object reaches
 * nested ones by recursion. The userData pointer goes through that walk unchanged, so a checksum
 * or a set of found objects gathers in one record. A failing member marks the whole result as
 * failed, but the walk goes on to the remaining members.
 */
#include "meta/MetaOperations.h"

#include "foundation/ConsoleLine.h"
#include "foundation/ContainerInterface.h"
#include "foundation/Crc.h"
#include "foundation/Heap.h"
#include "foundation/Set.h"
#include "meta/BesideFrame.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaJoints.h"
#include "meta/MetaMemberPlan.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"

#include <cstring>
#include <new>

namespace {


MetaClassDescription* FindByName(const char* name)
{
    return MetaClassDescription::FindByHash(Symbol(name));
}

// Converts source into target through the target type's operation 6 (or the default).
void ConvertInto(void* target, MetaClassDescription* targetType, const void* source, MetaClassDescription* sourceType)
{
    // The object operated on is the target, so the target's type decides how to convert; the
    // source travels with its type inside the record.
    MetaConvertFromInfo info{source, sourceType};
    Meta::PerformOperation(target, targetType, nullptr, eMetaOp_ConvertFrom, &info);
}

// Containers are converted element by element, each key and value through its own type.
int ConvertContainer(ContainerInterface& target, ContainerInterface& source)
{
    // Keys and values are judged separately: where the two containers agree on the type, the
    // source's own pointer is handed on without a temporary. From int keys and int values to int
    // keys and short values, only the values go through a conversion.
    MetaClassDescription* targetKeyType = target.GetContainerKeyClassDescription();
    MetaClassDescription* sourceKeyType = source.GetContainerKeyClassDescription();
    MetaClassDescription* targetValueType = target.GetContainerDataClassDescription();
    MetaClassDescription* sourceValueType = source.GetContainerDataClassDescription();
    const int count = source.GetNumElements();
    for (int i = 0; i < count; ++i) {
        const void* key = source.GetKey(i);
        const void* value = source.GetElement(i);
        void* tempKey = nullptr;
        void* tempValue = nullptr;
        // A target without a key type gets the source's key pointer unchanged, since there is
        // nothing to convert it to.
        if (targetKeyType != sourceKeyType && targetKeyType != nullptr) {
            tempKey = targetKeyType->New();
            if (tempKey != nullptr && key != nullptr)
                ConvertInto(tempKey, targetKeyType, key, sourceKeyType);
            key = tempKey;
        }
        if (targetValueType != sourceValueType && targetValueType != nullptr) {
            tempValue = targetValueType->New();
            if (tempValue != nullptr && value != nullptr)
                ConvertInto(tempValue, targetValueType, value, sourceValueType);
            value = tempValue;
        }
        // Elements are added to what the target already holds; nothing is cleared here. The
        // temporaries are deleted right after this call, so the target must not keep pointers to
        // them.
        target.AddElement(i, key, value, targetValueType);
        if (tempValue != nullptr)
            targetValueType->Delete(tempValue);
        if (tempKey != nullptr)
            targetKeyType->Delete(tempKey);
    }
    return eMetaOp_Succeed;
}

// Turns the bool of the member walk into an operation result. Passing the calling function as self
// makes it the fallback, so a member type without its own function is descended into in the same
// way.
int Propagate(int32_t id, MetaOperation self, void* object, MetaClassDescription* description,
              MetaMemberDescription* member, void* userData)
{
    return Meta::ApplyOperationToMembers(object, description, member, id, self, userData) ? eMetaOp_Succeed
                                                                                          : eMetaOp_Fail;
}

} // namespace

namespace Meta {

int MetaOperation_Return0(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOp_Fail;
}

int MetaOperation_Return1(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

int MetaOperation_Return2(void*, MetaClassDescription*, MetaMemberDescription*, void*)
{
    return eMetaOp_NothingDone;
}

// Reached from PerformOperation only when the type gave no function. The choice of constant
// matters to callers: 2 reads as "nothing to do" and does not count as a failure in a member walk,
// while 0 does.
MetaOperation GetDefaultOperation(int32_t id)
{
    switch (id) {
    case eMetaOp_SetHandleObjectInfo:
    case eMetaOp_LoadDependentResources:
    case eMetaOp_ScriptLock:
    case eMetaOp_ScriptUnlock:
    case eMetaOp_SetObjectName:
    case eMetaOp_Unlock:
    case eMetaOp_Lock:
        return &MetaOperation_Return2;
    // Each of these is asked for a product, so a type that cannot deliver it has to answer with a
    // failure and not with "nothing done".
    case eMetaOp_AddToChoreInst:
    case eMetaOp_CreateAnimMixer:
    case eMetaOp_FromString:
        return &MetaOperation_Return0;
    case eMetaOp_ConvertFrom:
        return &MetaOperation_ConvertFromDefault;
    case eMetaOp_Equivalence:
        return &MetaOperation_EquivalenceDefault;
    case eMetaOp_Interpolate:
        return &MetaOperation_InterpolateDefault;
    case eMetaOp_ObjectState:
        return &MetaOperation_ObjectStateDefault;
    case eMetaOp_Serialize:
        return &MetaOperation_SerializeDefault;
    case eMetaOp_SerializedVersionInfo:
        return &MetaOperation_SerializedVersionInfoDefault;
    case eMetaOp_ToString:
        return &ReportNoToString;
    case eMetaOp_GetObjectName:
        return &DefaultGetObjectName;
    case eMetaOp_Load:
        return &MetaOperation_LoadDefault;
    case eMetaOp_CollectTyped:
        return &CollectTypedDefault;
    case eMetaOp_Op31:
        return &PropagateOperation31;
    case eMetaOp_Op32:
        return &PropagateOperation32;
    case eMetaOp_Op33:
        return &PropagateOperation33;
    // An id without a default gives null, which PerformOperation turns into a failure.
    default:
        return nullptr;
    }
}

int PerformOperation(void* object, MetaClassDescription* description, MetaMemberDescription* member, int32_t id,
                     void* userData)
{
    if (description == nullptr)
        return eMetaOp_Fail;
    // The table answers for its ids without a call.
    MetaOperation function = id >= 0 && id < MetaClassDescription::kOperationTableSize
                                 ? description->mOperationTable[id]
                                 : description->GetOperationSpecialization(id);
    // A null table entry and a null specialization mean the same: the type has nothing of its own
    // for this id.
    if (function == nullptr)
        function = GetDefaultOperation(id);
    return function != nullptr ? function(object, description, member, userData) : eMetaOp_Fail;
}

// Each member is called with its own address, type and member description, so the caller's member
// is not passed on. A null description has no members and counts as success.
bool ApplyOperationToMembers(void* object, MetaClassDescription* description, MetaMemberDescription* /*member*/,
                             int32_t id, MetaOperation fallback, void* userData)
{
    bool result = true;
    if (description == nullptr)
        return result;
    for (MetaMemberDescription* m = description->mpFirstMember; m; m = m->mpNextMember) {
        MetaClassDescription* type = m->GetMemberClassDescription();
        if (type == nullptr)
            continue;
        // mOffset counts bytes from the start of the object, hence the char pointer: an object at
        // 0x1000 with a member at offset 0x18 gives 0x1018.
        void* address = static_cast<char*>(object) + m->mOffset;
        // The generic default for the id is not consulted here, unlike in PerformOperation; a type
        // without its own function gets the caller's fallback.
        MetaOperation function = type->GetOperationSpecialization(id);
        if (function == nullptr)
            function = fallback;
        const int r = function != nullptr ? function(address, type, m, userData) : eMetaOp_NothingDone;
        // Only a failure clears the result. A member that answers "nothing done" leaves it true,
        // and later members are still called after a failure.
        if (r == eMetaOp_Fail)
            result = false;
    }
    return result;
}

int PropagateOperation31(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                         void* userData)
{
    return Propagate(eMetaOp_Op31, &PropagateOperation31, object, description, member, userData);
}

int PropagateOperation32(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                         void* userData)
{
    return Propagate(eMetaOp_Op32, &PropagateOperation32, object, description, member, userData);
}

int PropagateOperation33(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                         void* userData)
{
    return Propagate(eMetaOp_Op33, &PropagateOperation33, object, description, member, userData);
}

// Feeds an object's members into the state record, either along the type's prepared steps or by
// walking the member list. Both ways visit the remaining members after a failure and report it at
// the end.
int MetaOperation_ObjectStateDefault(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                     void* userData)
{
    auto* state = static_cast<MetaObjectState*>(userData);
    if (description == nullptr || state == nullptr)
        return eMetaOp_Fail;
    // An excluded type or member is a success, so leaving it out does not make the enclosing
    // object fail.
    if ((description->mFlags & MetaFlag_NotInObjectState) ||
        (member != nullptr && (member->mFlags & MemberFlag_NotInObjectState)))
        return eMetaOp_Succeed;
    bool ok = true;
    // The printed form names every type it enters, so only the silent checksum follows a plan.
    const std::vector<MetaMemberPlan::StateStep>* steps =
        !state->mbPrint && MetaPlan::PlansUsed() ? MetaPlan::GetStateSteps(description) : nullptr;
    if (steps != nullptr) {
        // A step already carries the function, type and offset to use, so no lookup or flag test
        // is made per member here.
        for (const MetaMemberPlan::StateStep& step : *steps) {
            if (step.mpFunction(static_cast<char*>(object) + step.mOffset, step.mpType, step.mpMember, state) ==
                eMetaOp_Fail)
                ok = false;
        }
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    if (state->mbPrint)
        ConsoleLine(2, nullptr) << "State";
    for (MetaMemberDescription* m = description->mpFirstMember; m; m = m->mpNextMember) {
        MetaClassDescription* type = m->GetMemberClassDescription();
        // The flags are tested before the call as well as on entry, because a type with its own
        // function for this operation would not pass through the test at the top of this default.
        if (type == nullptr || (type->mFlags & MetaFlag_NotInObjectState) || (m->mFlags & MemberFlag_NotInObjectState))
            continue;
        MetaOperation function = type->GetOperationSpecialization(eMetaOp_ObjectState);
        if (function == nullptr)
            function = &MetaOperation_ObjectStateDefault;
        if (function(static_cast<char*>(object) + m->mOffset, type, m, state) == eMetaOp_Fail)
            ok = false;
    }
    // Printed after the members, so the lines of nested types that use this default come before
    // the line of the type holding them. The checksum shown is the running value of the whole
    // record, not that of this type alone.
    if (state->mbPrint) {
        ConsoleLine line(1, nullptr);
        line << "State after - " << description->GetTypeName();
        if (member != nullptr)
            line << ":" << (member->mpName ? member->mpName : "");
        line << " - " << state->mChecksum;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int MetaOperation_EquivalenceDefault(void*, MetaClassDescription* description, MetaMemberDescription*, void*)
{
    // Reported once per type and run, however often the comparison is made.
    static Set<String> sReported;
    String text = "Need to implement MetaOperation_Equivalence for \"";
    text += description ? description->GetTypeName() : String();
    text += "\"";
    // The whole message is the key, and insert gives true in second only when the text was not yet
    // in the set.
    if (sReported.insert(text).second)
        ConsoleLine(2, nullptr) << text;
    return eMetaOp_Fail;
}

// Has no memory of earlier reports, unlike the equivalence default: each call prints a line.
int MetaOperation_InterpolateDefault(void*, MetaClassDescription* description, MetaMemberDescription*, void*)
{
    ConsoleLine(2, nullptr) << "Don't know how to MetaInterpolate \""
                            << (description ? description->GetTypeName() : String()) << "\"";
    return eMetaOp_Fail;
}

int DefaultGetObjectName(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // The placeholder is written although the result is a failure, so a caller can show some text
    // and still tell that the type gave no name.
    if (userData != nullptr)
        *static_cast<String*>(userData) = "Zarn Object";
    return eMetaOp_Fail;
}

int ReportNoToString(void*, MetaClassDescription* description, MetaMemberDescription*, void*)
{
    ConsoleLine(2, nullptr) << "Type is: " << (description && description->mpTypeInfoName ? description->mpTypeInfoName : "");
    return eMetaOp_Fail;
}

// Tries three conversions in turn: container to container, enum wrapper to int, and int to short.
// Whatever fits none of them fails with the target untouched.
int MetaOperation_ConvertFromDefault(void* object, MetaClassDescription* description, MetaMemberDescription*,
                                     void* userData)
{
    auto* info = static_cast<MetaConvertFromInfo*>(userData);
    if (object == nullptr || description == nullptr || info == nullptr || info->mpFromObject == nullptr ||
        info->mpFromObjDescription == nullptr)
        return eMetaOp_Fail;
    void* source = const_cast<void*>(info->mpFromObject);
    MetaClassDescription* sourceType = info->mpFromObjDescription;
    if (MetaClassDescription* containerType = FindByName("ContainerInterface")) {
        void* targetContainer = description->CastToBase(object, containerType);
        void* sourceContainer = sourceType->CastToBase(source, containerType);
        // Both sides must be containers; if only one is, the number cases below are still tried.
        if (targetContainer != nullptr && sourceContainer != nullptr)
            return ConvertContainer(*static_cast<ContainerInterface*>(targetContainer),
                                    *static_cast<ContainerInterface*>(sourceContainer));
    }
    if (description == GetMetaClassDescription<int>()) {
        if (MetaClassDescription* enumType = FindByName("EnumBase")) {
            // A wrapper's int lies at the address of its empty EnumBase.
            if (const void* value = sourceType->CastToBase(source, enumType)) {
                std::memcpy(object, value, sizeof(int32_t));
                return eMetaOp_Succeed;
            }
        }
    }
    if (description == GetMetaClassDescription<short>() && sourceType == GetMetaClassDescription<int>()) {
        int32_t value;
        std::memcpy(&value, source, sizeof(value));
        // Keeps the low 16 bits, going through unsigned types so that the cut is a plain wrap:
        // 70000 (0x11170) becomes 4464 (0x1170), and 40000 becomes -25536.
        const int16_t low = int16_t(uint16_t(uint32_t(value)));
        std::memcpy(object, &low, sizeof(low));
        return eMetaOp_Succeed;
    }
    return eMetaOp_Fail;
}

// Records the addresses of objects of the wanted type found in the object and its nested members.
// The set holds bare addresses, so they are of use only while the objects stay where they are.
int CollectTypedDefault(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                        void* userData)
{
    auto* record = static_cast<MetaCollectTyped*>(userData);
    if (record == nullptr || description == nullptr)
        return eMetaOp_Fail;
    // A match ends the descent, so an object of the wanted type held inside another one is not
    // recorded separately.
    if (description == record->mpWanted) {
        if (record->mpObjects != nullptr)
            record->mpObjects->insert(object);
        return eMetaOp_Succeed;
    }
    return ApplyOperationToMembers(object, description, member, eMetaOp_CollectTyped, &CollectTypedDefault, userData)
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

// Creates an object of the described type and fills it from the named file. On success the object
// passes to the caller through the record; on failure the record holds null and false.
int MetaOperation_LoadDefault(void*, MetaClassDescription* description, MetaMemberDescription*, void* userData)
{
    auto* load = static_cast<MetaLoadInfo*>(userData);
    if (load == nullptr || description == nullptr)
        return eMetaOp_Fail;
    // Cleared before the first step that can fail, so an earlier load's object cannot be taken for
    // this one's.
    load->mpObject = nullptr;
    load->mbLoaded = false;
    MetaStream stream;
    // A file that cannot be opened is a failed load (MetaStream reports why).
    if (!stream.Open(load->mName, MetaStream::eMode_Read))
        return eMetaOp_Fail;
    // Created only once the file is open, so a missing file leaves no object to delete.
    void* object = description->New();
    if (object == nullptr) {
        ConsoleLine(0, nullptr) << "MetaOperation_LoadDefault: \"" << description->GetTypeName()
                                << "\" cannot be created to load \"" << load->mName << "\".";
        return eMetaOp_Fail;
    }
    // A member whose value could not be carried over does not fail the load; unusable content does.
    PerformOperation(object, description, nullptr, eMetaOp_Serialize, &stream);
    stream.Close();
    // The flags are read after Close, and they alone decide; the serializer's own result is not
    // used.
    if (stream.GetErrorFlags() & MetaStream::kErrorUnusable) {
        description->Delete(object);
        return eMetaOp_Fail;
    }
    load->mpObject = object;
    load->mbLoaded = true;
    return eMetaOp_Succeed;
}

void LoadProgressTick()
{
    // Beside the frame there is no load for the game's loading call to show.
    if (BesideFrame::IsActive())
        return;
    MetaJoints::Get().LoadProgressTick();
}

bool MakeAnimMixer(MetaClassDescription* valueType, void* mixerOut)
{
    if (BesideFrame::Refuse("an animation mixer"))
        return false;
    // The null test comes first, so the maker is not called without a place to store the mixer.
    return mixerOut != nullptr && MetaJoints::Get().MakeAnimMixer(valueType, mixerOut);
}

// The object itself plays no part; the type alone selects the mixer. A type has to install this
// function, because the default for the id is a constant failure.
int MetaOperation_CreateAnimMixer(void*, MetaClassDescription* description, MetaMemberDescription*, void* userData)
{
    // No mixer made (no maker for the type, or no memory) is a failure the caller can see.
    if (userData == nullptr)
        return eMetaOp_Fail;
    return MakeAnimMixer(description, userData) ? eMetaOp_Succeed : eMetaOp_Fail;
}

} // namespace Meta

namespace StdSet {

// The record holds a bare pointer to the set, so copies of it share one set and only one of them
// may be given to DeleteVoidPtrSet.
MetaCollectTyped NewVoidPtrSet(MetaClassDescription* wanted)
{
    MetaCollectTyped record;
    using VoidSet = Set<void*, std::less<void*>>;
    // The set is built in place on the engine heap, so its release has to run the destructor and
    // free the memory by hand; a plain delete would not match.
    if (void* memory = GetHeap().Alloc(uint32_t(sizeof(VoidSet))))
        record.mpObjects = new (memory) VoidSet();
    record.mpWanted = wanted;
    return record;
}

void DeleteVoidPtrSet(MetaCollectTyped& record)
{
    using VoidSet = Set<void*, std::less<void*>>;
    if (record.mpObjects != nullptr) {
        // The destructor runs first, while the set's memory is still valid, since it has to give
        // back what the set itself holds.
        record.mpObjects->VoidSet::~VoidSet();
        GetHeap().Free(record.mpObjects);
        // With the pointer cleared, a second release of the same record does nothing.
        record.mpObjects = nullptr;
    }
}

} // namespace StdSet
