/*
 * Implements the conditional and sequence dialog nodes, their children and child sets, and the
 * descriptions through which the meta system reads, copies and dumps them. Each node holds one
 * child set by value and enters it with AddChildSet in both constructors, so generic node code
 * reaches the children without knowing the class. Text export meets a node through its
 * description: operation 32 writes the opening, operation 33 the closing, and children print
 * through their DlgChild base. At start-up a static registration object hands
 * RegisterBranchNodeTypes to the meta system, which requests the six descriptions.
 */
#include "dialog/graph/DlgBranchNodes.h"

#include "dialog/graph/DlgGraphMeta.h"
#include "dialog/graph/DlgTextWriter.h"
#include "meta/MetaEnum.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"

namespace {

// Constructed during static initialization, this only hands over the function pointer; the
// descriptions are built when the Dialog group is run or when one is first requested.
MetaTypeRegistration sBranchNodeTypes(MetaTypeGroup::Dialog, &RegisterBranchNodeTypes);

// Each Child gets its own instantiation and so its own pair of statics, which makes the returned
// record unique per class and the pointer usable for the rest of the run.
template <class Child>
DlgChildClassInfo* ChildInfo(const char* name, int typeID, int ownerTypeID)
{
    static Child sPrototype;
    static DlgChildClassInfo sInfo;
    // A zero child type id marks a record not filled yet, so a child class must have a non-zero
    // kTypeID, as 103 and 104 are. Later calls skip the block and ignore their arguments.
    if (sInfo.mChildTypeID == 0) {
        sInfo.mpPrototype = static_cast<DlgChild*>(&sPrototype);
        sInfo.mName = Symbol(name);
        sInfo.mChildTypeID = typeID;
        sInfo.mOwnerTypeID = ownerTypeID;
    }
    return &sInfo;
}

// The opening text of a branching node: a blank line, the label, the id tag and the name.
void WriteOpening(void* userData, const char* label)
{
    // A null userData writes nothing, and the operations built on this still report success,
    // unlike the child dump, which fails without a writer.
    if (auto* writer = static_cast<DlgTextWriter*>(userData)) {
        static PropertySet sStyle;
        writer->Write(String("\n\n"), sStyle);
        WriteDumpHeader(*writer, String(label), "\n\n");
    }
}

// The end line gets one newline before it and four after it: for the conditional node the text is
// a newline, "END Conditional", then two pairs of newlines.
void WriteClosing(void* userData, const char* end)
{
    if (auto* writer = static_cast<DlgTextWriter*>(userData)) {
        static PropertySet sStyle;
        // Each piece is a separate Write call with the same empty style, so the writer receives
        // four runs and not one joined string.
        for (const char* piece : {"\n", end, "\n\n", "\n\n"})
            writer->Write(String(piece), sStyle);
    }
}

// A string literal cannot be a template argument, so the label comes in as a reference to a
// namespace-scope constant. Each label thereby yields a plain function whose address fits the
// operation table.
template <const char* const& Label>
int DumpOpening(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    WriteOpening(userData, Label);
    return eMetaOp_Succeed;
}

// The counterpart of DumpOpening, instantiated per end text in the same way; it too ignores the
// object and both descriptions.
template <const char* const& End>
int DumpClosing(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    WriteClosing(userData, End);
    return eMetaOp_Succeed;
}

// These must stay named constants with static storage, because DumpOpening and DumpClosing are
// instantiated on references to them. The labels end in a space since the id tag and name follow
// on the same line.
constexpr const char* kConditionalLabel = "Conditional: ";
constexpr const char* kConditionalEnd = "END Conditional";
constexpr const char* kSequenceLabel = "Sequence: ";
constexpr const char* kSequenceEnd = "END Sequence";

// Fills the base member but leaves linking to the caller: the case adds its single member with
// AddMember, while the element links this one as the first of an array of three.
template <class Host>
void InitChildBase(MetaClassDescription& d, MetaMemberDescription& member)
{
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    DlgMeta::InitBase<Host, DlgChild>(member, "Baseclass_DlgChild", 0);
}

// Unlike InitChildBase, this also adds the member and leaves the description's flags alone, so
// callers must not link it again. The member is passed in by reference because d keeps its
// address, which has to outlive the call.
template <class Host>
void InitSetDescription(MetaClassDescription& d, MetaMemberDescription& member)
{
    DlgMeta::InitBase<Host, DlgChildSet>(member, "Baseclass_DlgChildSet", 0);
    d.AddMember(&member);
}

} // namespace

// ---- Conditional ----

MetaClassDescription* DlgConditionalCase::GetMetaDescription()
{
    return GetMetaClassDescription<DlgConditionalCase>();
}

// The owner id ties the case to the conditional node, and the name "Case" is what the class
// registry shows for it.
DlgChildClassInfo* DlgConditionalCase::GetClassInfo()
{
    return ChildInfo<DlgConditionalCase>("Case", kTypeID, DlgNodeConditional::kTypeID);
}

MetaClassDescription* DlgChildSetConditionalCase::GetMetaDescription()
{
    return GetMetaClassDescription<DlgChildSetConditionalCase>();
}

// AddChildSet receives the address of mCases, a member of this very object, so the entry has to be
// made per instance and cannot be taken over from another node.
DlgNodeConditional::DlgNodeConditional()
{
    AddChildSet(Symbol(kCasesName), &mCases);
}

// The initializer list copies the cases before the body runs, so the set that is entered already
// holds its children.
DlgNodeConditional::DlgNodeConditional(const DlgNodeConditional& source) : DlgNodeOf(source), mCases(source.mCases)
{
    AddChildSet(Symbol(kCasesName), &mCases);
}

MetaClassDescription* DlgNodeConditional::GetMetaDescription()
{
    return GetMetaClassDescription<DlgNodeConditional>();
}

// Appends to whatever the caller's array already holds and returns the total size, not the number
// added: an array with two entries comes back with three and the result is 3.
int DlgNodeConditional::GetChildSets(DCArray<Ptr<DlgChildSet>>& sets)
{
    sets.AppendElement(static_cast<DlgChildSet*>(&mCases));
    return sets.GetSize();
}

// ---- Sequence ----

MetaClassDescription* DlgNodeSequence::Element::GetMetaDescription()
{
    return GetMetaClassDescription<DlgNodeSequence::Element>();
}

// The base part is copied first, and it is copied even when the source is another kind of child;
// the cast then fails and this element keeps its own repeat and play position.
void DlgNodeSequence::Element::CopyFrom(DlgChild* source)
{
    if (source == nullptr || source == this)
        return;
    DlgChild::CopyFrom(source);
    if (auto* element = dynamic_cast<Element*>(source)) {
        mRepeat = element->mRepeat;
        mPlayPosition = element->mPlayPosition;
    }
}

DlgChildClassInfo* DlgNodeSequence::Element::GetClassInfo()
{
    return ChildInfo<Element>("Element", kTypeID, DlgNodeSequence::kTypeID);
}

// Properties and visibility are inherited from both children, but repeat and play position come
// from the second alone. With mRepeat 3 in the first and 5 in the second, the result is 5; a null
// second leaves the current values, as the cast of null gives null.
void DlgNodeSequence::Element::InheritFrom(DlgChild* first, DlgChild* second)
{
    InheritOwnersFrom(first, second);
    if (auto* element = dynamic_cast<Element*>(second)) {
        mRepeat = element->mRepeat;
        mPlayPosition = element->mPlayPosition;
    }
}

MetaClassDescription* DlgNodeSequence::DlgChildSetElement::GetMetaDescription()
{
    return GetMetaClassDescription<DlgNodeSequence::DlgChildSetElement>();
}

// The members' default initializers give a new node sequential playback and a looping lifetime;
// the constructor only has to enter the element set.
DlgNodeSequence::DlgNodeSequence()
{
    AddChildSet(Symbol(kElementsName), &mElements);
}

// The list follows the declaration order of the members, which is the order they are initialized
// in whatever is written here. A new field must be added to this list as well as to CopyFrom.
DlgNodeSequence::DlgNodeSequence(const DlgNodeSequence& source)
    : DlgNodeOf(source),
      mPlaybackMode(source.mPlaybackMode),
      mLifetimeMode(source.mLifetimeMode),
      mElements(source.mElements),
      mElemUseCriteria(source.mElemUseCriteria)
{
    AddChildSet(Symbol(kElementsName), &mElements);
}

MetaClassDescription* DlgNodeSequence::GetMetaDescription()
{
    return GetMetaClassDescription<DlgNodeSequence>();
}

// The base copy runs before the checks and handles what DlgNode itself holds. Only a different
// sequence node then supplies both modes and the element criteria; mElements is not assigned in
// this body.
void DlgNodeSequence::CopyFrom(DlgNode* source)
{
    DlgNode::CopyFrom(source);
    auto* sequence = dynamic_cast<DlgNodeSequence*>(source);
    if (sequence == nullptr || sequence == this)
        return;
    mPlaybackMode = sequence->mPlaybackMode;
    mLifetimeMode = sequence->mLifetimeMode;
    mElemUseCriteria = sequence->mElemUseCriteria;
}

void DlgNodeSequence::InheritFrom(DlgNode* first, DlgNode* second)
{
    InheritOwnersFrom(first, second);
    // The cast doubles as the null test for the second node. A second node of another class still
    // contributes its properties and visibility through the call above, while the modes stay as
    // they were.
    if (auto* sequence = dynamic_cast<DlgNodeSequence*>(second); sequence != nullptr && sequence != this) {
        mPlaybackMode = sequence->mPlaybackMode;
        mLifetimeMode = sequence->mLifetimeMode;
    }
}

// Follows the same contract as the conditional node: one set appended, the array's whole size
// returned.
int DlgNodeSequence::GetChildSets(DCArray<Ptr<DlgChildSet>>& sets)
{
    sets.AppendElement(static_cast<DlgChildSet*>(&mElements));
    return sets.GetSize();
}

// ---- Descriptions ----

void RegisterBranchNodeTypes()
{
    // The results are dropped on purpose, as the request itself is what makes the description
    // available. A new type in this group needs a line here.
    GetMetaClassDescription<DlgConditionalCase>();
    GetMetaClassDescription<DlgChildSetConditionalCase>();
    GetMetaClassDescription<DlgNodeConditional>();
    GetMetaClassDescription<DlgNodeSequence::Element>();
    GetMetaClassDescription<DlgNodeSequence::DlgChildSetElement>();
    GetMetaClassDescription<DlgNodeSequence>();
}

const MetaClassOperations* MetaType<DlgConditionalCase>::GetObjectOperations()
{
    return DlgMeta::PolymorphicOperations<DlgConditionalCase>();
}
// The two set types name DlgChildSet as a second template argument, which the node and child types
// leave at its default.
const MetaClassOperations* MetaType<DlgChildSetConditionalCase>::GetObjectOperations()
{
    return DlgMeta::PolymorphicOperations<DlgChildSetConditionalCase, DlgChildSet>();
}
const MetaClassOperations* MetaType<DlgNodeConditional>::GetObjectOperations()
{
    return DlgMeta::PolymorphicOperations<DlgNodeConditional>();
}
const MetaClassOperations* MetaType<DlgNodeSequence::Element>::GetObjectOperations()
{
    return DlgMeta::PolymorphicOperations<DlgNodeSequence::Element>();
}
const MetaClassOperations* MetaType<DlgNodeSequence::DlgChildSetElement>::GetObjectOperations()
{
    return DlgMeta::PolymorphicOperations<DlgNodeSequence::DlgChildSetElement, DlgChildSet>();
}
const MetaClassOperations* MetaType<DlgNodeSequence>::GetObjectOperations()
{
    return DlgMeta::PolymorphicOperations<DlgNodeSequence>();
}

// The case and the element dump through their child base: the text export walks into it.
void MetaType<DlgConditionalCase>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sBase;
    InitChildBase<DlgConditionalCase>(d, sBase);
    d.AddMember(&sBase);
}

void MetaType<DlgChildSetConditionalCase>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sBase;
    InitSetDescription<DlgChildSetConditionalCase>(d, sBase);
}

// The base is linked before mCases, and the static arrays outlive the call because the description
// keeps linking to them.
void MetaType<DlgNodeConditional>::InitMetaDescription(MetaClassDescription& d)
{
    using N = DlgNodeConditional;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sMembers[2];
    DlgMeta::InitBase<N, DlgNode>(sMembers[0], "Baseclass_DlgNode", 0);
    Meta::InitMember(sMembers[1], "mCases", Meta::OffsetInStorage(&N::mCases), DlgMeta::kMemberFlag20,
                     &GetMetaClassDescription<DlgChildSetConditionalCase>);
    Meta::LinkMembers(d, sMembers);
    // Both entries are template instances that differ from the sequence node's only in their text,
    // so changing the layout in WriteOpening or WriteClosing changes both nodes.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Op32, &DumpOpening<kConditionalLabel>, nullptr},
        {eMetaOp_Op33, &DumpClosing<kConditionalEnd>, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<DlgNodeSequence::Element>::InitMetaDescription(MetaClassDescription& d)
{
    using E = DlgNodeSequence::Element;
    static MetaMemberDescription sMembers[3];
    // The array lengths must match the value tables below: eight repeat names and three positions,
    // one description for each value.
    static MetaEnumDescription sRepeatNames[8];
    static MetaEnumDescription sPositionNames[3];
    // The values repeat the enum in the class and must be changed together with it. They are
    // listed by name order, not by number, so eIndefinitely with value 1 comes seventh. A counted
    // repeat is stored as its count plus one: eThree is 4.
    static constexpr MetaEnumValue kRepeats[] = {{"eOne", 2},  {"eTwo", 3},          {"eThree", 4},
                                                 {"eFour", 5}, {"eFive", 6},         {"eSix", 7},
                                                 {"eIndefinitely", 1}, {"eMaxPlusOne", 8}};
    // The bound of the counted repeats carries a flag of its own; nothing reads it.
    static constexpr uint32_t kRepeatFlags[] = {0, 0, 0, 0, 0, 0, 0, 0x20};
    static constexpr MetaEnumValue kPositions[] = {{"eUnspecified", 1}, {"eFirst", 2}, {"eLast", 3}};
    InitChildBase<E>(d, sMembers[0]);
    Meta::InitMember(sMembers[1], "mRepeat", Meta::OffsetInStorage(&E::mRepeat), 0, &GetMetaClassDescription<int>);
    // The flag table runs parallel to kRepeats by index, so its last entry, 0x20, goes to
    // eMaxPlusOne; inserting a value in one table means inserting in the other at the same place.
    DlgMeta::LinkEnumValuesInOrder(sMembers[1], sRepeatNames, kRepeats, kRepeatFlags);
    Meta::InitMember(sMembers[2], "mPlayPosition", Meta::OffsetInStorage(&E::mPlayPosition), 0,
                     &GetMetaClassDescription<int>);
    DlgMeta::LinkEnumValuesInOrder(sMembers[2], sPositionNames, kPositions);
    Meta::LinkMembers(d, sMembers);
}

void MetaType<DlgNodeSequence::DlgChildSetElement>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sBase;
    InitSetDescription<DlgNodeSequence::DlgChildSetElement>(d, sBase);
}

void MetaType<DlgNodeSequence>::InitMetaDescription(MetaClassDescription& d)
{
    using N = DlgNodeSequence;
    constexpr uint32_t k20 = DlgMeta::kMemberFlag20;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sMembers[5];
    static MetaEnumDescription sPlaybackNames[2];
    static MetaEnumDescription sLifetimeNames[2];
    static constexpr MetaEnumValue kPlayback[] = {{"eSequential", 1}, {"eShuffle", 2}};
    static constexpr MetaEnumValue kLifetime[] = {{"eLooping", 1}, {"eSingleSequence", 2}};
    DlgMeta::InitBase<N, DlgNode>(sMembers[0], "Baseclass_DlgNode", 0);
    Meta::InitMember(sMembers[1], "mElements", Meta::OffsetInStorage(&N::mElements), k20,
                     &GetMetaClassDescription<N::DlgChildSetElement>);
    // The modes are int32_t fields and are described as plain int; the names come solely from the
    // enum values linked to the member, so a stored 2 shows as eShuffle here and as
    // eSingleSequence for the lifetime.
    Meta::InitMember(sMembers[2], "mPlaybackMode", Meta::OffsetInStorage(&N::mPlaybackMode), 0,
                     &GetMetaClassDescription<int>);
    DlgMeta::LinkEnumValuesInOrder(sMembers[2], sPlaybackNames, kPlayback);
    Meta::InitMember(sMembers[3], "mLifetimeMode", Meta::OffsetInStorage(&N::mLifetimeMode), 0,
                     &GetMetaClassDescription<int>);
    DlgMeta::LinkEnumValuesInOrder(sMembers[3], sLifetimeNames, kLifetime);
    Meta::InitMember(sMembers[4], "mElemUseCriteria", Meta::OffsetInStorage(&N::mElemUseCriteria), k20,
                     &GetMetaClassDescription<DlgNodeCriteria>);
    // Linking comes after all five members are set up, and their order in the array is the base,
    // the elements, the two modes and the criteria.
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Op32, &DumpOpening<kSequenceLabel>, nullptr},
        {eMetaOp_Op33, &DumpClosing<kSequenceEnd>, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
