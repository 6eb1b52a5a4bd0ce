/*
 * Creates, copies, stores and releases the property sets of a dialog object, and ties them to the
 * parent sets that apply to it. A bit in the flags stands for an existing set, and every method
 * here keeps bit and pointer in step, which lets reading, merging and collecting test the bit
 * alone. Storing writes the flags first and then the sets they announce. After a read the owner
 * asks the object for its parents again, because reading has replaced the sets they were attached
 * to.
 */
#include "dialog/graph/DlgObjectProps.h"

#include "dialog/graph/DlgGraphMeta.h"
#include "foundation/Symbol.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"

namespace {

MetaClassDescription* PropertySetType()
{
    return GetMetaClassDescription<PropertySet>();
}

// Sets are made and released through the type's description, so New here and Delete below belong
// together.
PropertySet* NewPropertySet()
{
    return static_cast<PropertySet*>(PropertySetType()->New());
}

void DeletePropertySet(PropertySet* set)
{
    if (set != nullptr)
        PropertySetType()->Delete(set);
}

void RegisterPropsTypes()
{
    GetMetaClassDescription<DlgObjectProps>();
    GetMetaClassDescription<DlgObjectPropsOwner>();
}

MetaTypeRegistration sPropsTypes(MetaTypeGroup::Dialog, &RegisterPropsTypes);

} // namespace

DlgObjectProps::DlgObjectProps(const DlgObjectProps& source)
{
    // The cast is needed because merging calls GetProps, which can create a set. The source is
    // still not changed: only kinds whose bit is set are asked for, and those sets exist.
    MergeFrom(const_cast<DlgObjectProps&>(source), true);
}

DlgObjectProps& DlgObjectProps::operator=(const DlgObjectProps& source)
{
    if (this != &source)
        MergeFrom(const_cast<DlgObjectProps&>(source), true);
    return *this;
}

DlgObjectProps::~DlgObjectProps()
{
    DeleteAllProps();
}

PropertySet*& DlgObjectProps::Slot(int kind)
{
    // Every kind other than 1 and 2 ends at the third pointer, even 3 or 0, so callers check the
    // kind before they come here.
    return kind == eUserProps ? mpUserProps : kind == eProductionProps ? mpProductionProps : mpProps4;
}

bool DlgObjectProps::HasProps(int kind) const
{
    // The kind is checked before the bit because a number such as 3 covers two bits and names no
    // set.
    return (kind == eUserProps || kind == eProductionProps || kind == eProps4) && mFlags.Test(kind);
}

PropertySet* DlgObjectProps::GetProps(int kind)
{
    if (kind != eUserProps && kind != eProductionProps && kind != eProps4)
        return nullptr;
    PropertySet*& slot = Slot(kind);
    if (slot == nullptr)
        slot = NewPropertySet();
    // The bit follows the pointer: if no set could be made, the bit stays as it was and the caller
    // gets null.
    if (slot != nullptr)
        mFlags.Set(kind);
    return slot;
}

void DlgObjectProps::DeleteAllProps()
{
    for (int kind : kKinds) {
        // A reference, so that the member itself is nulled and a later GetProps makes a fresh set
        // instead of returning a deleted one.
        PropertySet*& slot = Slot(kind);
        DeletePropertySet(slot);
        slot = nullptr;
        mFlags.Clear(kind);
    }
}

void DlgObjectProps::MergeFrom(DlgObjectProps& source, bool clearFirst)
{
    // With clearFirst, merging an object into itself would delete the keys before they could be
    // read.
    if (&source == this)
        return;
    if (clearFirst)
        DeleteAllProps();
    for (int kind : kKinds) {
        // A kind the source lacks is passed over, so merging does not create an empty set for it
        // here.
        if (!source.HasProps(kind))
            continue;
        PropertySet* from = source.GetProps(kind);
        PropertySet* to = GetProps(kind);
        if (from != nullptr && to != nullptr)
            to->ImportKeysFrom(*from, false, false, Handle<PropertySet>());
    }
}

void DlgObjectProps::CollectLanguageResources(Set<LanguageResProxy*, std::less<LanguageResProxy*>>& proxies)
{
    for (int kind : kKinds) {
        if (!HasProps(kind))
            continue;
        PropertySet* set = GetProps(kind);
        Set<Symbol> keys;
        set->GetKeys(keys, true);
        for (Symbol key : keys) {
            if (!DlgMeta::IsLineProxyType(set->GetKeyType(key)))
                continue;
            // What is collected is the address of the value held for the key, not a copy, so the
            // result must not be used after the sets have changed or gone.
            if (void* value = set->GetKeyValuePtr(key, true))
                proxies.insert(static_cast<LanguageResProxy*>(value));
        }
    }
}

int DlgObjectProps::MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                            MetaMemberDescription* member, void* userData)
{
    auto& props = *static_cast<DlgObjectProps*>(object);
    auto& stream = *static_cast<MetaStream*>(userData);
    const bool writing = stream.GetMode() == MetaStream::eMode_Write;
    // Writing hides sets without own keys for a moment, and these copies bring them back. With
    // kinds 1 and 4 present and kind 4 empty, the flags go from 5 to 1, one set is written, and 5
    // is restored.
    const Flags savedFlags = props.mFlags;
    PropertySet* saved[3] = {props.mpUserProps, props.mpProductionProps, props.mpProps4};
    if (writing) {
        for (int kind : kKinds) {
            if (props.HasProps(kind) && props.Slot(kind)->GetOwnKeyCount() == 0) {
                // Nothing is leaked by nulling the pointer: the saved array still holds it.
                props.Slot(kind) = nullptr;
                props.mFlags.Clear(kind);
            }
        }
    } else {
        // What is read replaces what was here, so each bit keeps meaning "this set exists".
        props.DeleteAllProps();
    }
    // The flags are the only described member, so this step moves just them; the sets follow
    // below, one by one.
    bool ok = Meta::MetaOperation_SerializeDefault(object, description, member, userData) != eMetaOp_Fail;
    if (!writing) {
        // The bits are set again as the sets are made, so a failed read leaves no bit without a set.
        const int32_t stored = props.mFlags.mFlags;
        // The flags just read announce sets that do not exist yet, since the old ones were deleted
        // above. The bits are cleared after being noted in stored, and GetProps sets each again.
        props.mFlags.Clear(eUserProps | eProductionProps | eProps4);
        for (int kind : kKinds) {
            // After a failure no further set is read, as the position in the stream can no longer
            // be relied on.
            if (!ok || (stored & kind) == 0)
                continue;
            PropertySet* set = props.GetProps(kind);
            ok = set != nullptr &&
                 Meta::PerformOperation(set, PropertySetType(), nullptr, eMetaOp_Serialize, &stream) != eMetaOp_Fail;
        }
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    for (int kind : kKinds) {
        if (ok && props.HasProps(kind))
            ok = Meta::PerformOperation(props.Slot(kind), PropertySetType(), nullptr, eMetaOp_Serialize, &stream) !=
                 eMetaOp_Fail;
    }
    // Reached after a failed write too, so the object leaves a write with the sets it had before.
    props.mpUserProps = saved[0];
    props.mpProductionProps = saved[1];
    props.mpProps4 = saved[2];
    props.mFlags = savedFlags;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void DlgObjectPropsOwner::AttachParentProps(int kind)
{
    // Shared by all calls, which therefore never nest.
    static Set<Handle<PropertySet>> sParents;
    sParents.clear();
    CollectParentProps(kind, sParents);
    // Old parents go first, even when no group applies any more; otherwise a parent from an
    // earlier call would stay attached.
    if (mDlgObjectProps.HasProps(kind))
        mDlgObjectProps.GetProps(kind)->DetachFromParents();
    // GetProps creates a missing set, so it is called only when there is a parent to attach.
    if (!sParents.empty()) {
        if (PropertySet* set = mDlgObjectProps.GetProps(kind)) {
            for (const Handle<PropertySet>& parent : sParents)
                set->AddParent(parent, false);
        }
    }
    // Emptied again so that the static set does not keep handles between calls.
    sParents.clear();
}

void DlgObjectPropsOwner::PrepareProps()
{
    AttachParentProps(DlgObjectProps::eUserProps);
    AttachParentProps(DlgObjectProps::eProductionProps);
}

int DlgObjectPropsOwner::MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                                 MetaMemberDescription* member, void* userData)
{
    const int result = Meta::MetaOperation_SerializeDefault(object, description, member, userData);
    // Parents are attached after a failed read as well, for whatever sets were made before the
    // failure.
    if (static_cast<MetaStream*>(userData)->GetMode() == MetaStream::eMode_Read)
        static_cast<DlgObjectPropsOwner*>(object)->PrepareProps();
    return result == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}

void MetaType<DlgObjectProps>::InitMetaDescription(MetaClassDescription& d)
{
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sFlags;
    Meta::InitMember(sFlags, "mFlags", Meta::OffsetIn(&DlgObjectProps::mFlags), DlgMeta::kMemberFlag20,
                     &GetMetaClassDescription<Flags>);
    d.AddMember(&sFlags);
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &DlgObjectProps::MetaOperation_Serialize, nullptr},
        {DlgMeta::kOperation4, &Meta::MetaOperation_Return1, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<DlgObjectPropsOwner>::InitMetaDescription(MetaClassDescription& d)
{
    d.mFlags |= DlgMeta::kDescriptionFlag8;
    static MetaMemberDescription sProps;
    Meta::InitMember(sProps, "mDlgObjectProps", Meta::OffsetInStorage(&DlgObjectPropsOwner::mDlgObjectProps),
                     0, &GetMetaClassDescription<DlgObjectProps>);
    d.AddMember(&sProps);
    static MetaOperationDescription sSerialize{eMetaOp_Serialize, &DlgObjectPropsOwner::MetaOperation_Serialize,
                                              nullptr};
    d.InstallSpecializedMetaOperation(&sSerialize);
}
