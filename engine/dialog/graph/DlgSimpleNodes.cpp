/*
 * Gives nine dialog node classes their copy, inherit, text dump and type description code. Copying
 * runs the base's CopyFrom first and then, in classes with own fields, a private CopyOwnFields
 * that inheriting uses as well. Each InitMetaDescription lists the node base as the first member
 * and the class's own fields after it, and hooks up the operations its type answers. Start and
 * text nodes answer operation 32 with a dump sent piece by piece to a DlgTextWriter. A static
 * registration object hands RegisterSimpleNodeTypes to the type system, and the function can also
 * be called directly.
 */
#include "dialog/graph/DlgSimpleNodes.h"

#include "dialog/graph/DlgGraphMeta.h"
#include "dialog/graph/DlgTextWriter.h"
#include "language/graph/LanguageDialogMeta.h"
#include "meta/MetaEnum.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"

namespace {

// Constructed during static initialisation, so the function is handed over before main runs and
// needs no call from elsewhere.
MetaTypeRegistration sSimpleNodeTypes(MetaTypeGroup::Dialog, &RegisterSimpleNodeTypes);

// Fills the member entry for the DlgNode part of a node class. The same entry is returned so that
// classes with nothing but the base can pass it straight to AddMember.
template <class Node>
MetaMemberDescription& InitNodeBase(MetaMemberDescription& member)
{
    DlgMeta::InitBase<Node, DlgNode>(member, "Baseclass_DlgNode", 0);
    return member;
}

} // namespace

// ---- Node classes with own fields ----
// CopyFrom copies the base and then the own fields; InheritFrom takes the owners' data from both
// nodes and the own fields from the second one.

#define ZARN_DLG_COPY_AND_INHERIT(Type)                                                            \
    void Type::CopyFrom(DlgNode* source)                                                          \
    {                                                                                             \
        DlgNode::CopyFrom(source);                                                                \
        if (source != nullptr && source != this)                                                  \
            CopyOwnFields(*static_cast<Type*>(source));                                           \
    }                                                                                             \
    void Type::InheritFrom(DlgNode* first, DlgNode* second)                                       \
    {                                                                                             \
        InheritOwnersFrom(first, second);                                                         \
        if (second != nullptr && second != this)                                                  \
            CopyOwnFields(*static_cast<Type*>(second));                                           \
    }

// The casts are unchecked, so source and second must be of the same class as this node. A null or
// identical node still reaches the base call, and only the own fields are skipped. Inheriting does
// not merge own fields: with mPriority 50 in first and 100 in second the result is 100, even
// though 100 is also the default.
ZARN_DLG_COPY_AND_INHERIT(DlgNodeChore)
ZARN_DLG_COPY_AND_INHERIT(DlgNodeIdle)
ZARN_DLG_COPY_AND_INHERIT(DlgNodeJump)
ZARN_DLG_COPY_AND_INHERIT(DlgNodeLogic)
ZARN_DLG_COPY_AND_INHERIT(DlgNodeNotes)
ZARN_DLG_COPY_AND_INHERIT(DlgNodeScript)

#undef ZARN_DLG_COPY_AND_INHERIT

void DlgNodeChore::CopyOwnFields(const DlgNodeChore& from)
{
    // A new field of this class must be added here and in the member table of InitMetaDescription;
    // otherwise copies or stored nodes lose it.
    mChore = from.mChore;
    mPriority = from.mPriority;
    mLooping = from.mLooping;
}

void DlgNodeIdle::CopyOwnFields(const DlgNodeIdle& from)
{
    // Options and override values are copied independently, so an override value survives the copy
    // even while its option says eUseDefaults.
    mhIdle = from.mhIdle;
    mTransitionTimeOverride = from.mTransitionTimeOverride;
    mTransitionStyleOverride = from.mTransitionStyleOverride;
    mIdleSlot = from.mIdleSlot;
    mOverrideOptionTime = from.mOverrideOptionTime;
    mOverrideOptionStyle = from.mOverrideOptionStyle;
}

void DlgNodeJump::CopyOwnFields(const DlgNodeJump& from)
{
    // The link is copied by its id and required type, not assigned as a whole; whatever else the
    // link holds stays with this node.
    mJumpToLink.mDlgObjID = from.mJumpToLink.mDlgObjID;
    mJumpToLink.mRequiredCCType = from.mJumpToLink.mRequiredCCType;
    mJumpToName = from.mJumpToName;
    // Assigned directly and not through SetJumpTargetClass, which for eToParent would wipe the
    // name and id just copied.
    mJumpTargetClass = from.mJumpTargetClass;
}

void DlgNodeJump::SetJumpTargetClass(int32_t targetClass)
{
    // Any value is stored without a range check. Clearing works one way: after eToParent (2), a
    // change back to eToName (1) finds an empty name and a null id, so the target must be set
    // again. The link's required type is left as it was.
    mJumpTargetClass = targetClass;
    if (targetClass == eToParent) {
        mJumpToName = Symbol("");
        mJumpToLink.mDlgObjID = DlgObjID::GetNull();
    }
}

void DlgNodeLogic::CopyOwnFields(const DlgNodeLogic& from)
{
    // The node holds its rule by value, so this leans on Rule's own assignment.
    mRule = from.mRule;
}

void DlgNodeNotes::CopyOwnFields(const DlgNodeNotes& from)
{
    // Shared by CopyFrom and InheritFrom, so an inheriting node replaces its note with that of the
    // second node and does not join the two texts.
    mNoteText = from.mNoteText;
}

void DlgNodeScript::CopyOwnFields(const DlgNodeScript& from)
{
    // As with notes, the whole script is replaced, also when the source's text is empty.
    mScriptText = from.mScriptText;
}

// ---- Text ----

void DlgNodeText::CopyFrom(DlgNode* source)
{
    DlgNode::CopyFrom(source);
    // No null check is needed here, because CopyLangResFrom makes its own. InheritFrom, by
    // contrast, takes only the owners' data and leaves this node's record id unchanged.
    CopyLangResFrom(source);
}

void DlgNodeText::CopyLangResFrom(DlgNode* source)
{
    // Only the record id is taken over, so afterwards both nodes refer to the same language
    // record. The cast is unchecked: source must be a text node.
    if (source != nullptr && source != this)
        mLangResProxy.SetID(static_cast<DlgNodeText*>(source)->mLangResProxy.GetID());
}

int DlgNodeText::CollectLanguageResources(Set<LanguageResProxy*, std::less<LanguageResProxy*>>& proxies)
{
    // The set receives a pointer into this node, so it must not be used after the node is gone.
    // The result is 1 even if the proxy was already in the set or its id is 0.
    proxies.insert(&mLangResProxy);
    return 1;
}

// ---- Dumps ----

int DlgNodeStart::MetaOperation_Dump(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // Without a writer there is nothing to do, and that counts as success. The object itself is
    // not read, since the header holds no data of the node.
    if (auto* writer = static_cast<DlgTextWriter*>(userData))
        WriteDumpHeader(*writer, String("Start:"), "\n\n");
    return eMetaOp_Succeed;
}

// For id 42 with the text Hello, the header line is followed by the id in angle quotes, directly
// by Hello, and then by an empty line. A missing writer, a zero id and a missing record all still
// return success, so one incomplete node does not report a failed dump.
int DlgNodeText::MetaOperation_Dump(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* writer = static_cast<DlgTextWriter*>(userData);
    if (writer == nullptr)
        return eMetaOp_Succeed;
    const auto& node = *static_cast<const DlgNodeText*>(object);
    WriteDumpHeader(*writer, String("Text:"), "\n");
    PropertySet style;
    const uint32_t id = node.mLangResProxy.GetID();
    // Id 0 means that no record is assigned. The header has already ended its line, so one more
    // line break gives the same empty line as after a start node.
    if (id == 0) {
        writer->Write(String("\n"), style);
        return eMetaOp_Succeed;
    }
    const String idText = String::ConstructFromUnsigned(id);
    const String* prefix = nullptr;
    const String* text = nullptr;
    // The call fills in both pointers, though only the text is written. They start as null and may
    // be followed only when it returns true.
    if (node.mLangResProxy.GetPrefixAndText(&prefix, &text)) {
        WriteAngleQuoted(writer, String("id:") + idText);
        writer->Write(*text, style);
        writer->Write(String("\n\n"), style);
    } else {
        // An id whose record cannot be found is named in the output, which tells it apart from a
        // node with no id at all.
        writer->Write(String("\nUnable to find record for id \"") + idText + String("\"\n"), style);
    }
    return eMetaOp_Succeed;
}

// ---- Type descriptions ----

MetaClassDescription* DlgNodeChore::GetMetaDescription() { return GetMetaClassDescription<DlgNodeChore>(); }
// Being virtual, these overrides give the description of the actual node class even when called
// through a DlgNode pointer.
MetaClassDescription* DlgNodeExit::GetMetaDescription() { return GetMetaClassDescription<DlgNodeExit>(); }
MetaClassDescription* DlgNodeIdle::GetMetaDescription() { return GetMetaClassDescription<DlgNodeIdle>(); }
MetaClassDescription* DlgNodeJump::GetMetaDescription() { return GetMetaClassDescription<DlgNodeJump>(); }
MetaClassDescription* DlgNodeLogic::GetMetaDescription() { return GetMetaClassDescription<DlgNodeLogic>(); }
MetaClassDescription* DlgNodeNotes::GetMetaDescription() { return GetMetaClassDescription<DlgNodeNotes>(); }
MetaClassDescription* DlgNodeScript::GetMetaDescription() { return GetMetaClassDescription<DlgNodeScript>(); }
MetaClassDescription* DlgNodeStart::GetMetaDescription() { return GetMetaClassDescription<DlgNodeStart>(); }
MetaClassDescription* DlgNodeText::GetMetaDescription() { return GetMetaClassDescription<DlgNodeText>(); }

// MetaType is explicitly specialised for each node class in the header, so these member
// definitions take no "template <>" line.
#define ZARN_DLG_POLYMORPHIC(Type)                                                                 \
    const MetaClassOperations* MetaType<Type>::GetObjectOperations() { return DlgMeta::PolymorphicOperations<Type>(); }

ZARN_DLG_POLYMORPHIC(DlgNodeChore)
ZARN_DLG_POLYMORPHIC(DlgNodeExit)
ZARN_DLG_POLYMORPHIC(DlgNodeIdle)
ZARN_DLG_POLYMORPHIC(DlgNodeJump)
ZARN_DLG_POLYMORPHIC(DlgNodeLogic)
ZARN_DLG_POLYMORPHIC(DlgNodeNotes)
ZARN_DLG_POLYMORPHIC(DlgNodeScript)
ZARN_DLG_POLYMORPHIC(DlgNodeStart)
ZARN_DLG_POLYMORPHIC(DlgNodeText)

#undef ZARN_DLG_POLYMORPHIC

void RegisterSimpleNodeTypes()
{
    // The returned descriptions are dropped; the calls are made only so that each type gets asked
    // for. A new node class needs its own line here.
    GetMetaClassDescription<DlgNodeChore>();
    GetMetaClassDescription<DlgNodeExit>();
    GetMetaClassDescription<DlgNodeIdle>();
    GetMetaClassDescription<DlgNodeJump>();
    GetMetaClassDescription<DlgNodeLogic>();
    GetMetaClassDescription<DlgNodeNotes>();
    GetMetaClassDescription<DlgNodeScript>();
    GetMetaClassDescription<DlgNodeStart>();
    GetMetaClassDescription<DlgNodeText>();
}

void MetaType<DlgNodeChore>::InitMetaDescription(MetaClassDescription& d)
{
    using N = DlgNodeChore;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    // Static because the description is given the addresses of these entries and goes on being
    // used after this function returns. The size is the base plus three own fields.
    static MetaMemberDescription sMembers[4];
    InitNodeBase<N>(sMembers[0]);
    // The description getter is passed as a function and not called here, so the field's type need
    // not have been described before this one.
    Meta::InitMember(sMembers[1], "mChore", Meta::OffsetInStorage(&N::mChore), 0,
                     &GetMetaClassDescription<Handle<Chore>>);
    Meta::InitMember(sMembers[2], "mPriority", Meta::OffsetInStorage(&N::mPriority), 0, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[3], "mLooping", Meta::OffsetInStorage(&N::mLooping), 0, &GetMetaClassDescription<bool>);
    Meta::LinkMembers(d, sMembers);
}

void MetaType<DlgNodeExit>::InitMetaDescription(MetaClassDescription& d)
{
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sBase;
    // With a single member there is no array to link, so the base entry is added directly.
    d.AddMember(&InitNodeBase<DlgNodeExit>(sBase));
}

void MetaType<DlgNodeIdle>::InitMetaDescription(MetaClassDescription& d)
{
    using N = DlgNodeIdle;
    constexpr uint32_t k20 = DlgMeta::kMemberFlag20;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    // One entry for the base and six for own fields. Their order here is the stored order and
    // differs from the declaration order in the class.
    static MetaMemberDescription sMembers[7];
    static MetaEnumDescription sTimeNames[2];
    static MetaEnumDescription sStyleNames[2];
    // The numbers repeat DlgNodeIdle::eOverride and eUseDefaults by hand and must change together
    // with that enum.
    static constexpr MetaEnumValue kOptions[] = {{"eOverride", 2}, {"eUseDefaults", 1}};
    InitNodeBase<N>(sMembers[0]);
    Meta::InitMember(sMembers[1], "mhIdle", Meta::OffsetInStorage(&N::mhIdle), 0,
                     &GetMetaClassDescription<Handle<Chore>>);
    // The two options are stored before the values they govern.
    Meta::InitMember(sMembers[2], "mOverrideOptionTime", Meta::OffsetInStorage(&N::mOverrideOptionTime), 0,
                     &GetMetaClassDescription<int>);
    // Each option field has its own array of name entries, filled from the one table of values.
    DlgMeta::LinkEnumValuesInOrder(sMembers[2], sTimeNames, kOptions);
    Meta::InitMember(sMembers[3], "mOverrideOptionStyle", Meta::OffsetInStorage(&N::mOverrideOptionStyle), 0,
                     &GetMetaClassDescription<int>);
    DlgMeta::LinkEnumValuesInOrder(sMembers[3], sStyleNames, kOptions);
    Meta::InitMember(sMembers[4], "mTransitionTimeOverride", Meta::OffsetInStorage(&N::mTransitionTimeOverride), 0,
                     &GetMetaClassDescription<float>);
    Meta::InitMember(sMembers[5], "mTransitionStyleOverride", Meta::OffsetInStorage(&N::mTransitionStyleOverride),
                     k20, &GetMetaClassDescription<int>);
    Meta::InitMember(sMembers[6], "mIdleSlot", Meta::OffsetInStorage(&N::mIdleSlot), k20,
                     &GetMetaClassDescription<int>);
    Meta::LinkMembers(d, sMembers);
    // Operation 4 gets a handler here, unlike in chore, exit and logic nodes, which install no
    // operations of their own.
    static MetaOperationDescription sOperations[] = {
        {DlgMeta::kOperation4, &Meta::MetaOperation_Return1, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<DlgNodeJump>::InitMetaDescription(MetaClassDescription& d)
{
    using N = DlgNodeJump;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sMembers[4];
    static MetaEnumDescription sTargetNames[2];
    // These values must agree with DlgNodeJump::eToParent and eToName, since stored jumps carry
    // the number that SetJumpTargetClass tests.
    static constexpr MetaEnumValue kTargets[] = {{"eToParent", 2}, {"eToName", 1}};
    InitNodeBase<N>(sMembers[0]);
    Meta::InitMember(sMembers[1], "mJumpToLink", Meta::OffsetInStorage(&N::mJumpToLink), DlgMeta::kMemberFlag20,
                     &GetMetaClassDescription<DlgNodeLink>);
    Meta::InitMember(sMembers[2], "mJumpToName", Meta::OffsetInStorage(&N::mJumpToName), 0,
                     &GetMetaClassDescription<Symbol>);
    Meta::InitMember(sMembers[3], "mJumpTargetClass", Meta::OffsetInStorage(&N::mJumpTargetClass), 0,
                     &GetMetaClassDescription<int>);
    DlgMeta::LinkEnumValuesInOrder(sMembers[3], sTargetNames, kTargets);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {DlgMeta::kOperation4, &Meta::MetaOperation_Return1, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<DlgNodeLogic>::InitMetaDescription(MetaClassDescription& d)
{
    using N = DlgNodeLogic;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sMembers[2];
    InitNodeBase<N>(sMembers[0]);
    // The rule is an ordinary described member here, so it needs no serialize operation of this
    // class.
    Meta::InitMember(sMembers[1], "mRule", Meta::OffsetInStorage(&N::mRule), 0, &GetMetaClassDescription<Rule>);
    Meta::LinkMembers(d, sMembers);
}

// Notes and script nodes: one text after the node.
template <class N>
void InitTextNodeDescription(MetaClassDescription& d, const char* name, String N::*field)
{
    // The static arrays below exist once per N, because each instantiation of a template has its
    // own. Notes and script nodes therefore never share entries, though both run this code.
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sMembers[2];
    InitNodeBase<N>(sMembers[0]);
    // The name and the member pointer come from the caller and must belong together; nothing here
    // checks that they do.
    Meta::InitMember(sMembers[1], name, Meta::OffsetInStorage(field), DlgMeta::kMemberFlag20,
                     &GetMetaClassDescription<String>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {DlgMeta::kOperation4, &Meta::MetaOperation_Return1, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<DlgNodeNotes>::InitMetaDescription(MetaClassDescription& d)
{
    InitTextNodeDescription<DlgNodeNotes>(d, "mNoteText", &DlgNodeNotes::mNoteText);
}

void MetaType<DlgNodeScript>::InitMetaDescription(MetaClassDescription& d)
{
    InitTextNodeDescription<DlgNodeScript>(d, "mScriptText", &DlgNodeScript::mScriptText);
}

void MetaType<DlgNodeStart>::InitMetaDescription(MetaClassDescription& d)
{
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sBase;
    d.AddMember(&InitNodeBase<DlgNodeStart>(sBase));
    // Only the dump is installed, under the operation number that text nodes use too, so a caller
    // can dump either kind the same way.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Op32, &DlgNodeStart::MetaOperation_Dump, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<DlgNodeText>::InitMetaDescription(MetaClassDescription& d)
{
    using N = DlgNodeText;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sMembers[2];
    InitNodeBase<N>(sMembers[0]);
    // The proxy is described as a member of its own type, so how the record reference is stored is
    // decided by LanguageResProxy and not here.
    Meta::InitMember(sMembers[1], "mLangResProxy", Meta::OffsetInStorage(&N::mLangResProxy), DlgMeta::kMemberFlag20,
                     &GetMetaClassDescription<LanguageResProxy>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Op32, &DlgNodeText::MetaOperation_Dump, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
