/*
 * Builds the choices node from three child sets and describes its classes to the meta system. Both
 * node constructors enter the member sets by name in the map DlgNode keeps, while GetChildSets
 * lists the same sets in a fixed order. Each child class answers GetClassInfo from one static
 * record, filled on the first call. The dump operations write through the text writer passed as
 * userData. ApplyChoicePresentationPreference stands apart from the node and only relinks property
 * sets.
 */
#include "dialog/graph/DlgNodeChoices.h"

#include "dialog/graph/DlgGraphMeta.h"
#include "dialog/graph/DlgObjectPropsMap.h"
#include "dialog/graph/DlgTextWriter.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"

namespace {

MetaTypeRegistration sChoicesTypes(MetaTypeGroup::Dialog, &RegisterChoicesTypes);

// The registration record of a child class, filled on first use.
template <class Child>
DlgChildClassInfo* ChildInfo(const char* name, int typeID)
{
    // Both statics exist once per Child, since each instantiation of the template has its own, so
    // the three child classes never share a record or prototype.
    static Child sPrototype;
    static DlgChildClassInfo sInfo;
    // A type id of 0 means the record is still unfilled, so a child class needs a nonzero id;
    // those here are 100, 101 and 102.
    if (sInfo.mChildTypeID == 0) {
        sInfo.mpPrototype = static_cast<DlgChild*>(&sPrototype);
        sInfo.mName = Symbol(name);
        sInfo.mChildTypeID = typeID;
        sInfo.mOwnerTypeID = DlgNodeChoices::kTypeID;
    }
    return &sInfo;
}

template <class Set>
void AppendSet(DCArray<Ptr<DlgChildSet>>& sets, Set& set)
{
    sets.AppendElement(static_cast<DlgChildSet*>(&set));
}

// The description is handed the address of member, so callers pass one with static storage; a
// local would leave it pointing at a dead object.
template <class Host, class Base>
void InitOneBase(MetaClassDescription& d, MetaMemberDescription& member, const char* name)
{
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    DlgMeta::InitBase<Host, Base>(member, name, 0);
    d.AddMember(&member);
}

// The child dump on a choice's child part: the choice's complete object does not start with it.
int DumpChoice(void* object, MetaClassDescription* type, MetaMemberDescription* member, void* userData)
{
    if (object == nullptr)
        return eMetaOp_Fail;
    // A cast from void* moves no address, so the pointer must first be read as the DlgChoice it
    // is. Only the conversion to DlgChild then steps past the DlgConditionSet base that comes
    // first.
    DlgChild* child = static_cast<DlgChoice*>(object);
    return DlgChild::MetaOperation_Dump(child, type, member, userData);
}

} // namespace

// ---- Children ----

MetaClassDescription* DlgChoice::GetMetaDescription()
{
    return GetMetaClassDescription<DlgChoice>();
}

void DlgChoice::CopyFrom(DlgChild* source)
{
    if (source == nullptr || source == this)
        return;
    DlgChild::CopyFrom(source);
    // The source may be another kind of child; then only the DlgChild part is copied and this
    // choice's conditions stay as they were.
    if (auto* choice = dynamic_cast<DlgChoice*>(source))
        DlgConditionSet::CopyFrom(choice);
}

void DlgChoice::OnCreate(bool generateID)
{
    DlgChild::OnCreate(generateID);
    AddInputCondition(true);
}

DlgChildClassInfo* DlgChoice::GetClassInfo()
{
    return ChildInfo<DlgChoice>("Choice", kTypeID);
}

// The two sources are not equal: conditions come from second alone, and first counts only in
// InheritOwnersFrom. A null second, or one that is no choice, leaves the conditions untouched, as
// does passing this choice itself.
void DlgChoice::InheritFrom(DlgChild* first, DlgChild* second)
{
    InheritOwnersFrom(first, second);
    if (auto* choice = dynamic_cast<DlgChoice*>(second); choice != nullptr && choice != this)
        DlgConditionSet::CopyFrom(choice);
}

MetaClassDescription* DlgChoicesChildPre::GetMetaDescription()
{
    return GetMetaClassDescription<DlgChoicesChildPre>();
}

DlgChildClassInfo* DlgChoicesChildPre::GetClassInfo()
{
    return ChildInfo<DlgChoicesChildPre>("Pre-Choice", kTypeID);
}

MetaClassDescription* DlgChoicesChildPost::GetMetaDescription()
{
    return GetMetaClassDescription<DlgChoicesChildPost>();
}

DlgChildClassInfo* DlgChoicesChildPost::GetClassInfo()
{
    return ChildInfo<DlgChoicesChildPost>("Post-Choice", kTypeID);
}

MetaClassDescription* DlgChildSetChoice::GetMetaDescription()
{
    return GetMetaClassDescription<DlgChildSetChoice>();
}

MetaClassDescription* DlgChildSetChoicesChildPre::GetMetaDescription()
{
    return GetMetaClassDescription<DlgChildSetChoicesChildPre>();
}

MetaClassDescription* DlgChildSetChoicesChildPost::GetMetaDescription()
{
    return GetMetaClassDescription<DlgChildSetChoicesChildPost>();
}

// ---- The node ----

DlgNodeChoices::DlgNodeChoices()
{
    EnterSets();
}

DlgNodeChoices::DlgNodeChoices(const DlgNodeChoices& source)
    : DlgNodeOf(source), mChoices(source.mChoices), mPreChoice(source.mPreChoice), mPostChoice(source.mPostChoice)
{
    // The base copy starts with an empty set map, so the copied members must be entered here;
    // otherwise look-ups by name on the copy would find no sets.
    EnterSets();
}

// Runs from the constructor bodies, when the member sets already exist. The map refers to those
// members, so the addresses entered hold for the node's lifetime.
void DlgNodeChoices::EnterSets()
{
    AddChildSet(Symbol(kChoicesName), &mChoices);
    AddChildSet(Symbol(kPreChoicesName), &mPreChoice);
    AddChildSet(Symbol(kPostChoicesName), &mPostChoice);
}

MetaClassDescription* DlgNodeChoices::GetMetaDescription()
{
    return GetMetaClassDescription<DlgNodeChoices>();
}

// The order is pre-choice, choices, post-choice, matching the order of play and not the order of
// entry in EnterSets. DlgNode's walk links depend on this order too, so changing it changes how a
// walk passes the children.
int DlgNodeChoices::GetChildSets(DCArray<Ptr<DlgChildSet>>& sets)
{
    AppendSet(sets, mPreChoice);
    AppendSet(sets, mChoices);
    AppendSet(sets, mPostChoice);
    return sets.GetSize();
}

DlgChoicesChildPre* DlgNodeChoices::GetFirstPreChoice()
{
    // The downcast relies on the set holding only DlgChoicesChildPre children; a null from an
    // empty set stays null through it.
    return static_cast<DlgChoicesChildPre*>(mPreChoice.GetChild(0));
}

DlgChoicesChildPost* DlgNodeChoices::GetFirstPostChoice()
{
    return static_cast<DlgChoicesChildPost*>(mPostChoice.GetChild(0));
}

// Without a writer nothing is written, yet the operation still reports success. The style is an
// empty property set kept between calls.
int DlgNodeChoices::MetaOperation_Dump(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (auto* writer = static_cast<DlgTextWriter*>(userData)) {
        static PropertySet sStyle;
        writer->Write(String("\n\n"), sStyle);
        WriteDumpHeader(*writer, String("Choices:"), "\n\n");
    }
    return eMetaOp_Succeed;
}

int DlgNodeChoices::MetaOperation_DumpEnd(void*, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    if (auto* writer = static_cast<DlgTextWriter*>(userData)) {
        static PropertySet sStyle;
        // The pieces go out as four separate writes that together read "\nEND Choices\n\n\n\n".
        for (const char* piece : {"\n", "END Choices", "\n\n", "\n\n"})
            writer->Write(String(piece), sStyle);
    }
    return eMetaOp_Succeed;
}

// ---- Choice presentation ----

bool ApplyChoicePresentationPreference(PropertySet& prefs)
{
    // Every check runs before the module set is touched, so a false return leaves its present
    // parents in place.
    Handle<PropertySet> named;
    if (!prefs.GetKeyValue(Symbol(kChoicePresentationPrefKey), named) || named.GetHandleObjectInfo() == nullptr ||
        named.GetObject() == nullptr)
        return false;
    Handle<PropertySet> module{String(DlgSystemSettings::kChoicePresentationFile)};
    PropertySet* set = module.GetObject();
    // When the preference names the module set itself, going on would make the set its own parent.
    if (set == nullptr || set == named.GetObject())
        return false;
    // Detaching first makes the named set the only parent, so applying a changed preference
    // replaces the earlier parent instead of adding to it.
    set->DetachFromParents();
    set->AddParent(named, false);
    return true;
}

// ---- Descriptions ----

void RegisterChoicesTypes()
{
    // The calls are made for their effect and the results dropped. A type newly described in this
    // file needs a line here to take part in start-up registration.
    GetMetaClassDescription<DlgChoice>();
    GetMetaClassDescription<DlgChoicesChildPre>();
    GetMetaClassDescription<DlgChoicesChildPost>();
    GetMetaClassDescription<DlgChildSetChoice>();
    GetMetaClassDescription<DlgChildSetChoicesChildPre>();
    GetMetaClassDescription<DlgChildSetChoicesChildPost>();
    GetMetaClassDescription<DlgNodeChoices>();
}

void MetaType<DlgChoice>::InitMetaDescription(MetaClassDescription& d)
{
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sMembers[2];
    DlgMeta::InitBase<DlgChoice, DlgChild>(sMembers[0], "Baseclass_DlgChild", 0);
    DlgMeta::InitBase<DlgChoice, DlgConditionSet>(sMembers[1], "Baseclass_DlgConditionSet", 0);
    Meta::LinkMembers(d, sMembers);
    // The operation receives the whole choice, so it goes through DumpChoice and not straight to
    // the DlgChild dump as for the pre and post children.
    static MetaOperationDescription sOperations[] = {{eMetaOp_Op32, &DumpChoice, nullptr}};
    Meta::InstallOperations(d, sOperations);
}

// Each expansion defines its own function and so its own static sBase. #Base turns the argument
// into text, giving "Baseclass_DlgChildSet"; the DlgChildSetOf layer between the two classes does
// not appear in the description.
#define ZARN_DLG_ONE_BASE(Type, Base)                                                              \
    void MetaType<Type>::InitMetaDescription(MetaClassDescription& d)                             \
    {                                                                                             \
        static MetaMemberDescription sBase;                                                       \
        InitOneBase<Type, Base>(d, sBase, "Baseclass_" #Base);                                    \
    }

ZARN_DLG_ONE_BASE(DlgChildSetChoice, DlgChildSet)
ZARN_DLG_ONE_BASE(DlgChildSetChoicesChildPre, DlgChildSet)
ZARN_DLG_ONE_BASE(DlgChildSetChoicesChildPost, DlgChildSet)

#undef ZARN_DLG_ONE_BASE

void MetaType<DlgChoicesChildPre>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sBase;
    InitOneBase<DlgChoicesChildPre, DlgChild>(d, sBase, "Baseclass_DlgChild");
    // DlgChild is the sole base here, so its dump can take the object pointer without an adapter.
    static MetaOperationDescription sOperations[] = {{eMetaOp_Op32, &DlgChild::MetaOperation_Dump, nullptr}};
    Meta::InstallOperations(d, sOperations);
}

void MetaType<DlgChoicesChildPost>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaMemberDescription sBase;
    InitOneBase<DlgChoicesChildPost, DlgChild>(d, sBase, "Baseclass_DlgChild");
    static MetaOperationDescription sOperations[] = {{eMetaOp_Op32, &DlgChild::MetaOperation_Dump, nullptr}};
    Meta::InstallOperations(d, sOperations);
}

void MetaType<DlgNodeChoices>::InitMetaDescription(MetaClassDescription& d)
{
    using N = DlgNodeChoices;
    constexpr uint32_t k20 = DlgMeta::kMemberFlag20;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    // One slot for the base and three for the sets; a further described member needs a larger
    // array. The array is static because the description links to its elements.
    static MetaMemberDescription sMembers[4];
    DlgMeta::InitBase<N, DlgNode>(sMembers[0], "Baseclass_DlgNode", 0);
    Meta::InitMember(sMembers[1], "mChoices", Meta::OffsetInStorage(&N::mChoices), k20,
                     &GetMetaClassDescription<DlgChildSetChoice>);
    Meta::InitMember(sMembers[2], "mPreChoice", Meta::OffsetInStorage(&N::mPreChoice), k20,
                     &GetMetaClassDescription<DlgChildSetChoicesChildPre>);
    Meta::InitMember(sMembers[3], "mPostChoice", Meta::OffsetInStorage(&N::mPostChoice), k20,
                     &GetMetaClassDescription<DlgChildSetChoicesChildPost>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Op32, &DlgNodeChoices::MetaOperation_Dump, nullptr},
        {eMetaOp_Op33, &DlgNodeChoices::MetaOperation_DumpEnd, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
