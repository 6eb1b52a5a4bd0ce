/*
 * Holds what the kinds of dialog children have in common: heap allocation, copying, inheriting
 * from other children, the text dump, and the registry that finds a child class by its type id.
 * Subclasses call CopyFrom and InheritOwnersFrom first and then handle their own fields. The
 * registry is one process-wide array of counted pointers, filled with RegisterChildClass and
 * searched in order. The description at the end exposes the bases and the name, and installs the
 * operations that report the id and write the dump.
 */
#include "dialog/graph/DlgChild.h"

#include "dialog/graph/DlgGraphMeta.h"
#include "dialog/graph/DlgObjectPropsMap.h"
#include "dialog/graph/DlgTextWriter.h"
#include "foundation/DCArray.h"
#include "foundation/Heap.h"
#include "language/graph/LanguageResProxy.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleBase.h"
#include "resources/PropertySet.h"

namespace {

// A function-local static is constructed on first use, so the registry works even when it is
// called during the static initialization of another source file.
DCArray<Ptr<DlgChildClassInfo>>& ChildRegistry()
{
    static DCArray<Ptr<DlgChildClassInfo>> sRegistry;
    return sRegistry;
}

int DlgChildWriteID(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // A null userData is accepted and still counts as success; otherwise it must point to a
    // DlgObjID, which is overwritten.
    if (userData != nullptr)
        *static_cast<DlgObjID*>(userData) = static_cast<DlgChild*>(object)->mDlgObjID;
    return eMetaOp_Succeed;
}

// The value of a key the set holds itself (parents not searched), or null.
PropertySet::KeyInfo* OwnKey(PropertySet& set, const char* key)
{
    PropertySet::KeyInfo* info = set.GetKeyInfo(Symbol(key), false, false);
    return info != nullptr && info->GetValue() != nullptr ? info : nullptr;
}

void RegisterChildTypes()
{
    GetMetaClassDescription<DlgChild>();
}

MetaTypeRegistration sChildTypes(MetaTypeGroup::Dialog, &RegisterChildTypes);

} // namespace

// Because this is noexcept, a null result from the heap makes the new expression yield null
// without running the constructor, so callers can test for it.
void* DlgChild::operator new(std::size_t size) noexcept
{
    return GetHeap().Alloc(uint32_t(size));
}

void DlgChild::operator delete(void* block)
{
    GetHeap().Free(block);
}

MetaClassDescription* DlgChild::GetMetaDescription()
{
    return GetMetaClassDescription<DlgChild>();
}

// Derived versions run this before copying their own fields. The id is copied too, so source and
// copy share it until a new one is generated, and a null or identical source changes nothing.
void DlgChild::CopyFrom(DlgChild* source)
{
    if (source == nullptr || source == this)
        return;
    mDlgObjID = source->mDlgObjID;
    mLink.mDlgObjID = source->mLink.mDlgObjID;
    mLink.mRequiredCCType = source->mLink.mRequiredCCType;
    CopyPropsFrom(*source);
    CopyVisibilityFrom(*source);
    mName = source->mName;
}

void DlgChild::OnCreate(bool generateID)
{
    // The id is settled before the properties are prepared; without the request the current id is
    // kept, but the properties are prepared all the same.
    if (generateID)
        DlgObjID::Generate(mDlgObjID);
    PrepareProps();
}

// Children of the kinds the runtime plays make their own instances; the others have none.
DlgChildInstance* DlgChild::CreateInstance(DlgContext*, DlgNode*)
{
    return nullptr;
}

void DlgChild::CollectParentProps(int kind, Set<Handle<PropertySet>>& parents)
{
    CollectChildGroupParents(*this, kind, parents);
}

// Order matters: the second child is applied after the first. Either may be null and is then
// skipped. Id, link and name are left as they are.
void DlgChild::InheritOwnersFrom(DlgChild* first, DlgChild* second)
{
    for (DlgChild* from : {first, second}) {
        if (from == nullptr)
            continue;
        InheritPropsFrom(*from);
        InheritVisibilityFrom(*from);
    }
}

void DlgChild::ClearState(PropertySet& state)
{
    // The state is found by this child's current id, so the id must still be the one the state was
    // kept under.
    ClearStateIn(state, mDlgObjID);
}

// A child with a display line of id 42 and text "Hello" gives, after its header,
// "Display:<<id:42>> Hello" and a newline. An icon line follows if there is one, then the closing
// empty line, which is written even without user properties.
int DlgChild::MetaOperation_Dump(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* writer = static_cast<DlgTextWriter*>(userData);
    if (writer == nullptr)
        return eMetaOp_Fail;
    auto& child = *static_cast<DlgChild*>(object);
    PropertySet style;
    auto write = [&](const String& text) { writer->Write(text, style); };
    WriteDumpHeader(*writer, child.GetDumpLabel(), "\n");
    // GetProps is dereferenced directly below, so the presence of the user set has to be checked
    // first.
    if (child.mDlgObjectProps.HasProps(DlgObjectProps::eUserProps)) {
        PropertySet& user = *child.mDlgObjectProps.GetProps(DlgObjectProps::eUserProps);
        PropertySet::KeyInfo* display = OwnKey(user, kDisplayTextKey);
        // The type test guards the cast that follows: the stored value is untyped, and a key
        // holding another type is left out of the dump.
        if (display != nullptr && DlgMeta::IsLineProxyType(display->GetValueType())) {
            // The record's text as the open localizations give it; empty when no database
            // holds the record.
            const auto& line = *static_cast<const LanguageResProxy*>(display->GetValue());
            const uint32_t id = line.GetID();
            const String text = line.GetText();
            write(String("Display:"));
            write(String("<<"));
            write(String("id:") + String::ConstructFromUnsigned(id));
            write(String(">>"));
            write(String(" "));
            write(text);
            write(String("\n"));
        }
        PropertySet::KeyInfo* icon = OwnKey(user, kIconKey);
        // Any handle type is accepted, since only the HandleBase part is used, for the object's
        // name. The null test comes first because the flags are read through the type pointer.
        if (icon != nullptr && icon->GetValueType() != nullptr && (icon->GetValueType()->mFlags & MetaFlag_Handle)) {
            write(String("Icon:"));
            write(String(" "));
            write(static_cast<const HandleBase*>(icon->GetValue())->GetObjectName());
            write(String("\n"));
        }
    }
    write(String("\n"));
    return eMetaOp_Succeed;
}

// Null records are ignored, but duplicates are not filtered: registering a record twice adds two
// entries and raises the count by two.
void RegisterChildClass(DlgChildClassInfo* info)
{
    if (info != nullptr)
        ChildRegistry().AppendElement(info);
}

Ptr<DlgChildClassInfo> FindChildClassInfo(int childTypeID)
{
    // A linear search in registration order, so with two records of the same id the earlier one
    // wins. The result is null when no record matches.
    for (const Ptr<DlgChildClassInfo>& info : ChildRegistry()) {
        if (info != nullptr && info->mChildTypeID == childTypeID)
            return info;
    }
    return nullptr;
}

void ClearChildClassRegistry()
{
    ChildRegistry().ClearElements();
}

int GetChildClassCount()
{
    return ChildRegistry().GetSize();
}

int GetChildClassCapacity()
{
    return ChildRegistry().mCapacity;
}

void ReleaseChildClassRegistryForTests()
{
    // The elements are released before the capacity is set to zero, so no live record remains in
    // the slots being given back.
    ClearChildClassRegistry();
    ChildRegistry().SetCapacity(0);
}

Ptr<DlgChildClassInfo> GetChildClassInfoAt(int index)
{
    auto& registry = ChildRegistry();
    // With three records, indexes 0 to 2 return one, while -1 and 3 both give an empty pointer.
    return index >= 0 && index < registry.GetSize() ? registry[index] : Ptr<DlgChildClassInfo>();
}

void MetaType<DlgChild>::InitMetaDescription(MetaClassDescription& d)
{
    using C = DlgChild;
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    // The array order is the order of the members in the description: the chain head, the name,
    // then the visibility and property bases. DlgStatePropKeyOwner is not listed, so the state
    // keys are not part of the description.
    static MetaMemberDescription sMembers[4];
    DlgMeta::InitBase<C, DlgChainHead>(sMembers[0], "Baseclass_DlgChainHead", DlgMeta::kMemberFlag20);
    Meta::InitMember(sMembers[1], "mName", Meta::OffsetInStorage(&C::mName), 0, &GetMetaClassDescription<Symbol>);
    DlgMeta::InitBase<C, DlgVisibilityConditionsOwner>(sMembers[2], "Baseclass_DlgVisibilityConditionsOwner", 0);
    DlgMeta::InitBase<C, DlgObjectPropsOwner>(sMembers[3], "Baseclass_DlgObjectPropsOwner", 0);
    Meta::LinkMembers(d, sMembers);
    // These belong to the DlgChild description itself; the case and element descriptions install
    // none and reach them through their base member.
    static MetaOperationDescription sOperations[] = {
        {DlgMeta::kOperationWriteID, &DlgChildWriteID, nullptr},
        {eMetaOp_Op32, &C::MetaOperation_Dump, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
