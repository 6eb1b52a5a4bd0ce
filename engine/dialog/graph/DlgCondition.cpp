/*
 * Implements the dialog condition classes, the set that owns them and the descriptions through
 * which both are stored. A set copies its conditions with the virtual Clone and writes a count
 * followed by a class tag and body for each; on loading, ReadCondition turns every tag back into
 * an object and AddCondition takes it over. Conditions are allocated from the engine heap by an
 * operator new that may return null, which is why the results of new are tested throughout.
 */
#include "dialog/graph/DlgCondition.h"

#include "dialog/graph/DlgGraphMeta.h"
#include "dialog/graph_runtime/DlgConditionInstance.h"
#include "foundation/ByteOrder.h"
#include "foundation/Heap.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaEnum.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"

#include <new>

namespace {

// The least a stored condition takes: its class tag.
constexpr int kConditionMinRecordBytes = 8;

MetaTypeRegistration sConditionTypes(MetaTypeGroup::Dialog, &RegisterConditionTypes);

MetaClassDescription* ConditionType()
{
    return GetMetaClassDescription<DlgCondition>();
}

ConsoleLine& ConditionStreamPrefix(ConsoleLine&& line, const MetaStream& stream)
{
    return line << "(\"" << stream.GetFileName() << "\") ";
}

// Reads one class-tagged condition; null (with a console line) when the record names no class,
// a class that is no condition, or does not read.
DlgCondition* ReadCondition(MetaStream& stream)
{
    Symbol tag;
    if (Meta::PerformOperation(&tag, GetMetaClassDescription<Symbol>(), nullptr, eMetaOp_Serialize, &stream) ==
        eMetaOp_Fail) {
        ConditionStreamPrefix(ConsoleLine(0, nullptr), stream) << "Condition set is cut short in a class tag";
        return nullptr;
    }
    MetaClassDescription* type = MetaClassDescription::FindByHash(tag);
    if (type == nullptr) {
        ConditionStreamPrefix(ConsoleLine(0, nullptr), stream) << "Condition set names a class that has no description";
        return nullptr;
    }
    // DlgCondition itself is refused as well as unrelated classes: a record has to name a class
    // derived from it. The test comes before New, so nothing has to be undone.
    if (type == ConditionType() || !type->IsDerivedFrom(ConditionType())) {
        ConditionStreamPrefix(ConsoleLine(0, nullptr), stream) << "Condition set holds a " << type->GetTypeName().c_str()
                                                      << ", which is not a dialog condition";
        return nullptr;
    }
    void* object = type->New();
    // The set keeps a pointer to the DlgCondition part, which may differ from the address New
    // returned. Delete and the read below therefore keep using object together with its own
    // description.
    auto* condition =
        object != nullptr ? static_cast<DlgCondition*>(type->CastToBase(object, ConditionType())) : nullptr;
    if (condition == nullptr) {
        if (object != nullptr)
            type->Delete(object);
        ConditionStreamPrefix(ConsoleLine(0, nullptr), stream) << "Condition set cannot make a "
                                                      << type->GetTypeName().c_str();
        return nullptr;
    }
    if (Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &stream) == eMetaOp_Fail) {
        // The half-read object belongs to no set yet, so it is freed here before null is returned.
        type->Delete(object);
        ConditionStreamPrefix(ConsoleLine(0, nullptr), stream) << "Condition set: a " << type->GetTypeName().c_str()
                                                      << " does not read";
        return nullptr;
    }
    return condition;
}

} // namespace

// ---- Conditions ----

MetaClassDescription* DlgConditionRule::GetMetaDescription()
{
    return GetMetaClassDescription<DlgConditionRule>();
}

DlgConditionInstance* DlgCondition::CreateInstance()
{
    return DlgConditionInstance::CreateFor(*this);
}

// Copies the rule but not the source's id, and the Clone methods below likewise pass on only their
// own settings. Code that needs the clone to carry the same id has to set it. A new field in a
// condition class must be added to its Clone, or copied sets lose it.
DlgCondition* DlgConditionRule::Clone() const
{
    // Null when the heap has no room, because the class's operator new reports failure that way
    // instead of throwing.
    auto* copy = new DlgConditionRule();
    if (copy != nullptr)
        copy->mRule = mRule;
    return copy;
}

MetaClassDescription* DlgConditionTime::GetMetaDescription()
{
    return GetMetaClassDescription<DlgConditionTime>();
}

DlgCondition* DlgConditionTime::Clone() const
{
    auto* copy = new DlgConditionTime();
    if (copy != nullptr) {
        copy->mSeconds = mSeconds;
        copy->mDurationClass = mDurationClass;
    }
    return copy;
}

MetaClassDescription* DlgConditionInput::GetMetaDescription()
{
    return GetMetaClassDescription<DlgConditionInput>();
}

DlgCondition* DlgConditionInput::Clone() const
{
    // There is no setting to carry over, so a newly constructed object serves as the copy; it is
    // null when the allocation fails.
    return new DlgConditionInput();
}

// ---- DlgConditionSet ----

DlgConditionSet::DlgConditionSet(const DlgConditionSet& source)
{
    CopyFrom(&source);
}

DlgConditionSet& DlgConditionSet::operator=(const DlgConditionSet& source)
{
    // Assigning a set to itself is harmless, as CopyFrom returns before clearing anything.
    CopyFrom(&source);
    return *this;
}

DlgConditionSet::~DlgConditionSet()
{
    Clear();
}

// Because it is noexcept, a new expression checks the result and skips the constructor when it is
// null. Without noexcept the compiler could assume a valid block and drop the null tests that
// callers rely on.
void* DlgCondition::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

// Must stay paired with operator new above: a block taken from this heap has to go back to it.
void DlgCondition::operator delete(void* block)
{
    GetHeap().Free(block);
}

MetaClassDescription* DlgConditionSet::GetMetaDescription()
{
    return GetMetaClassDescription<DlgConditionSet>();
}

// The set is the owner, so it deletes each condition itself and nulls the entry before emptying
// the array. Clearing an empty set does nothing.
void DlgConditionSet::Clear()
{
    for (Ptr<DlgCondition>& condition : mConditions) {
        delete condition.Get();
        condition = nullptr;
    }
    mConditions.ClearElements();
}

void DlgConditionSet::CopyFrom(const DlgConditionSet* source)
{
    // A null source leaves the present conditions as they are rather than emptying the set.
    // Copying from itself must stop here too, since Clear would delete what is to be cloned.
    if (source == nullptr || source == this)
        return;
    Clear();
    for (const Ptr<DlgCondition>& condition : source->mConditions) {
        // A clone that could not be allocated arrives at AddCondition as null and is turned away,
        // so the copy goes on with the next condition and may end up shorter than the source.
        if (condition.Get() != nullptr)
            AddCondition(condition->Clone());
    }
}

// Owns the condition from the moment of the call. When the append fails, seen by the unchanged
// size, the condition is deleted, so after a false result the caller must not use or free the
// pointer.
bool DlgConditionSet::AddCondition(DlgCondition* condition)
{
    if (condition == nullptr)
        return false;
    const int before = mConditions.GetSize();
    mConditions.AppendElement(condition);
    if (mConditions.GetSize() == before) {
        delete condition;
        return false;
    }
    return true;
}

DlgConditionInput* DlgConditionSet::AddInputCondition(bool generateID)
{
    auto* input = new DlgConditionInput();
    if (input == nullptr)
        return nullptr;
    // Without this request the input condition keeps the id its constructor gave it.
    if (generateID)
        DlgObjID::Generate(input->mDlgObjID);
    // The returned pointer is only borrowed, as the set owns the condition. After a failed append
    // the object is already deleted, so null is returned instead.
    return AddCondition(input) ? input : nullptr;
}

int DlgConditionSet::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                             void* userData)
{
    auto& set = *static_cast<DlgConditionSet*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    uint8_t countBytes[4];
    if (stream.GetMode() == MetaStream::eMode_Write) {
        // Stored lowest byte first on every platform: a count of 3 becomes the bytes 3, 0, 0, 0.
        StoreU32LE(countBytes, uint32_t(set.mConditions.GetSize()));
        if (stream.WriteData(countBytes, 4) != 4)
            return eMetaOp_Fail;
        for (const Ptr<DlgCondition>& condition : set.mConditions) {
            // Entries are used without a null test, which holds because AddCondition refuses null.
            MetaClassDescription* type = condition->GetMetaDescription();
            Symbol tag = type->GetNameSymbol();
            if (Meta::PerformOperation(&tag, GetMetaClassDescription<Symbol>(), nullptr, eMetaOp_Serialize,
                                       &stream) == eMetaOp_Fail ||
                Meta::PerformOperation(condition->GetCompleteObject(), type, nullptr, eMetaOp_Serialize, &stream) ==
                    eMetaOp_Fail)
                return eMetaOp_Fail;
        }
        return eMetaOp_Succeed;
    }
    if (stream.ReadData(countBytes, 4) != 4) {
        ConditionStreamPrefix(ConsoleLine(0, nullptr), stream) << "Condition set is cut short before its count";
        return eMetaOp_Fail;
    }
    const int32_t count = LoadI32LE(countBytes);
    // Each record takes at least 8 bytes, so with 20 bytes left 20 / 8 gives 2 and a count of 3 is
    // refused. This stops a damaged count before it starts a long run of reads.
    if (count < 0 || count > stream.GetRemainingBytes() / kConditionMinRecordBytes) {
        ConditionStreamPrefix(ConsoleLine(0, nullptr), stream) << "Condition set count " << int(count)
                                                      << " does not fit in what remains of the stream";
        return eMetaOp_Fail;
    }
    // Loading replaces the old conditions. It happens only after the count has been accepted, so a
    // missing or impossible count leaves the set as it was.
    set.Clear();
    // A failed read leaves the set empty rather than half-read.
    for (int32_t i = 0; i < count; ++i) {
        DlgCondition* condition = ReadCondition(stream);
        // AddCondition is reached only with a condition that did read, and it deletes that
        // condition itself on failure. Clear then has just the earlier ones to free.
        if (condition == nullptr || !set.AddCondition(condition)) {
            set.Clear();
            return eMetaOp_Fail;
        }
    }
    return eMetaOp_Succeed;
}

int DlgConditionSet::MetaOperation_RenewIDs(void* object, MetaClassDescription*, MetaMemberDescription*,
                                            void* userData)
{
    auto& set = *static_cast<DlgConditionSet*>(object);
    bool ok = true;
    // Goes through all conditions even after one fails, and reports the failure at the end. Each
    // gets the operation through its own class description.
    for (const Ptr<DlgCondition>& condition : set.mConditions) {
        MetaClassDescription* type = condition->GetMetaDescription();
        if (Meta::PerformOperation(condition->GetCompleteObject(), type, nullptr, eMetaOp_Op31, userData) ==
            eMetaOp_Fail)
            ok = false;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

// ---- Descriptions ----

void RegisterConditionTypes()
{
    GetMetaClassDescription<DlgCondition>();
    GetMetaClassDescription<DlgConditionRule>();
    GetMetaClassDescription<DlgConditionTime>();
    GetMetaClassDescription<DlgConditionInput>();
    GetMetaClassDescription<DlgConditionSet>();
}

void MetaType<DlgCondition>::InitMetaDescription(MetaClassDescription& d)
{
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    // Static, because the description is given its address and the member has to outlive this
    // call.
    static MetaMemberDescription sBase;
    DlgMeta::InitBase<DlgCondition, DlgObjIDOwner>(sBase, "Baseclass_DlgObjIDOwner", DlgMeta::kMemberFlag20);
    d.AddMember(&sBase);
}

namespace {

// Describes the DlgCondition part of a concrete condition class, and returns the member it was
// given so that the call can be used directly as an argument.
template <class C>
MetaMemberDescription& InitConditionBase(MetaMemberDescription& member)
{
    DlgMeta::InitBase<C, DlgCondition>(member, "Baseclass_DlgCondition", 0);
    return member;
}

} // namespace

const MetaClassOperations* MetaType<DlgConditionRule>::GetObjectOperations()
{
    return DlgMeta::PolymorphicOperations<DlgConditionRule>();
}
const MetaClassOperations* MetaType<DlgConditionTime>::GetObjectOperations()
{
    return DlgMeta::PolymorphicOperations<DlgConditionTime>();
}
const MetaClassOperations* MetaType<DlgConditionInput>::GetObjectOperations()
{
    return DlgMeta::PolymorphicOperations<DlgConditionInput>();
}

void MetaType<DlgConditionRule>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sMembers[2];
    InitConditionBase<DlgConditionRule>(sMembers[0]);
    // The description of Rule is passed as a function and not called here, so describing this
    // class does not itself require that of Rule.
    Meta::InitMember(sMembers[1], "mRule", Meta::OffsetInStorage(&DlgConditionRule::mRule), 0,
                     &GetMetaClassDescription<Rule>);
    Meta::LinkMembers(d, sMembers);
}

void MetaType<DlgConditionTime>::InitMetaDescription(MetaClassDescription& d)
{
    using C = DlgConditionTime;
    static MetaMemberDescription sMembers[3];
    static MetaEnumDescription sDurationNames[2];
    // The names attach to a member described as a plain int. The table is linked in the order
    // written, 2 before 1, so sorting it by value would change that order. sDurationNames needs
    // one entry for each row.
    static constexpr MetaEnumValue kDurations[] = {{"eIndefinitely", 2}, {"eTimed", 1}};
    InitConditionBase<C>(sMembers[0]);
    Meta::InitMember(sMembers[1], "mDurationClass", Meta::OffsetInStorage(&C::mDurationClass), 0,
                     &GetMetaClassDescription<int>);
    DlgMeta::LinkEnumValuesInOrder(sMembers[1], sDurationNames, kDurations);
    Meta::InitMember(sMembers[2], "mSeconds", Meta::OffsetInStorage(&C::mSeconds), 0, &GetMetaClassDescription<float>);
    Meta::LinkMembers(d, sMembers);
}

void MetaType<DlgConditionInput>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sBase;
    d.AddMember(&InitConditionBase<DlgConditionInput>(sBase));
}

void MetaType<DlgConditionSet>::InitMetaDescription(MetaClassDescription& d)
{
    // The description lists no member for mConditions, so storing and renewing ids reach the
    // conditions through the set's own functions.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &DlgConditionSet::MetaOperation_Serialize, nullptr},
        {eMetaOp_Op31, &DlgConditionSet::MetaOperation_RenewIDs, nullptr},
        {DlgMeta::kOperation4, &Meta::MetaOperation_Return1, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
