// Type descriptions of the acting data: resources, palettes with their two enumerations, palette
// groups and palette classes. Members are listed in their stored order, which is not the order
// in memory.
#include "chore/ActingOverridablePropOwner.h"
#include "chore/ActingPalette.h"
#include "chore/ActingPaletteClass.h"
#include "chore/ActingPaletteGroup.h"
#include "chore/ActingResource.h"
#include "chore/StyleGuide.h"
#include "chore/StyleGuideMapper.h"
#include "chore/StyleGuideRef.h"
#include "meta/MetaDArray.h"
#include "resources/HandleMeta.h"

#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/UIDMeta.h"

namespace {

// Hands over the getter's address and does not call it, so naming a member's type here does not
// ask for that type's description.
template <class T>
MetaClassDescriptionGetter Getter()
{
    return &GetMetaClassDescription<T>;
}

// Offsets measured on raw storage: making an acting object reads preferences and draws IDs.
template <class Host, class Base>
size_t BaseOffset()
{
    // Only the address of this buffer matters: no Host is constructed in it, and alignas gives it
    // an address a real Host could have.
    alignas(Host) unsigned char storage[sizeof(Host)];
    Host* host = reinterpret_cast<Host*>(storage);
    // The cast to Base moves the pointer to where that base lies in Host, and the distance from
    // the start of the buffer is the offset: a base lying 16 bytes in gives 16. A null pointer
    // could not stand in for the buffer, because casting null to a base leaves it null and would
    // give 0 for any base.
    return size_t(reinterpret_cast<unsigned char*>(static_cast<Base*>(host)) - storage);
}

// Host is deduced from the pointer's type. For a field declared in a base, &Derived::field has the
// base's type, so its offset would count from the base and not from the derived class; such a
// field belongs to the base's own description.
template <class Host, class Part>
size_t MemberOffset(Part Host::*field)
{
    return Meta::OffsetInStorage(field);
}

// A base class is entered like a member: it has a name, an offset and a type, and
// MemberFlag_BaseClass tells it from a real field. The offset has to be that of the base within
// the class being described.
void InitBase(MetaMemberDescription& member, const char* name, size_t offset, MetaClassDescriptionGetter getter)
{
    Meta::InitMember(member, name, offset, MemberFlag_BaseClass, getter);
}

} // namespace

// The base goes in slot 0, ahead of the class's own field, as in the other descriptions here that
// have bases.
void MetaType<ActingResource>::InitMetaDescription(MetaClassDescription& d)
{
    using R = ActingResource;
    // Static, so the entries outlive this call. LinkMembers gets the array without a separate
    // count, so its size has to equal the number of slots filled in below; a spare slot would be
    // linked uninitialized.
    static MetaMemberDescription sMembers[2];
    InitBase(sMembers[0], "Baseclass_ActingOverridablePropOwner", BaseOffset<R, ActingOverridablePropOwner>(),
             Getter<ActingOverridablePropOwner>());
    Meta::InitMember(sMembers[1], "mResource", MemberOffset(&R::mResource), 0, Getter<AnimOrChore>());
    Meta::LinkMembers(d, sMembers);
}

void MetaType<ActingPaletteGroup>::InitMetaDescription(MetaClassDescription& d)
{
    using G = ActingPaletteGroup;
    // One base and seven fields. The slot number sets a member's place in the stored order, so a
    // field added in the middle shifts the indices after it and changes what is read from existing
    // data.
    static MetaMemberDescription sMembers[8];
    InitBase(sMembers[0], "Baseclass_UID::Owner", BaseOffset<G, UID::Owner>(), Getter<UID::Owner>());
    Meta::InitMember(sMembers[1], "mName", MemberOffset(&G::mName), 0, Getter<String>());
    Meta::InitMember(sMembers[2], "mIdle", MemberOffset(&G::mIdle), 0, Getter<AnimOrChore>());
    Meta::InitMember(sMembers[3], "mTalkingIdle", MemberOffset(&G::mTalkingIdle), 0, Getter<AnimOrChore>());
    Meta::InitMember(sMembers[4], "mWeight", MemberOffset(&G::mWeight), 0, Getter<float>());
    Meta::InitMember(sMembers[5], "mTransitionIn", MemberOffset(&G::mTransitionIn), 0, Getter<AnimOrChore>());
    Meta::InitMember(sMembers[6], "mTransitionOut", MemberOffset(&G::mTransitionOut), 0, Getter<AnimOrChore>());
    Meta::InitMember(sMembers[7], "mIdleTransitionTimeOverride", MemberOffset(&G::mIdleTransitionTimeOverride), 0,
                     Getter<float>());
    Meta::LinkMembers(d, sMembers);
}

void MetaType<ActingPalette>::InitMetaDescription(MetaClassDescription& d)
{
    using P = ActingPalette;
    // Two bases and ten fields. Each base's offset is measured separately, since a class with
    // several bases cannot count on all of them starting at 0.
    static MetaMemberDescription sMembers[12];
    InitBase(sMembers[0], "Baseclass_ActingOverridablePropOwner", BaseOffset<P, ActingOverridablePropOwner>(),
             Getter<ActingOverridablePropOwner>());
    InitBase(sMembers[1], "Baseclass_UID::Owner", BaseOffset<P, UID::Owner>(), Getter<UID::Owner>());
    Meta::InitMember(sMembers[2], "mName", MemberOffset(&P::mName), 0, Getter<String>());
    // The enumeration has a description of its own, reached through its getter like a class;
    // RegisterActingTypes asks for both palette enumerations ahead of the palette itself.
    Meta::InitMember(sMembers[3], "mActiveDuring", MemberOffset(&P::mActiveDuring), 0,
                     Getter<ActingPalette::EnumActiveDuring>());
    Meta::InitMember(sMembers[4], "mTimeBetweenActions", MemberOffset(&P::mTimeBetweenActions), 0,
                     Getter<TRange<float>>());
    Meta::InitMember(sMembers[5], "mFirstActionDelayRange", MemberOffset(&P::mFirstActionDelayRange), 0,
                     Getter<TRange<float>>());
    Meta::InitMember(sMembers[6], "mSpilloutBufPreRange", MemberOffset(&P::mSpilloutBufPreRange), 0,
                     Getter<TRange<float>>());
    Meta::InitMember(sMembers[7], "mSpilloutBufPostRange", MemberOffset(&P::mSpilloutBufPostRange), 0,
                     Getter<TRange<float>>());
    // The flag keeps this array of pointers from being stored as an ordinary member. Whatever the
    // stream holds about the resources themselves is the business of MetaOperation_Serialize,
    // installed below.
    Meta::InitMember(sMembers[8], "mResourcePtrs", MemberOffset(&P::mResourcePtrs), MemberFlag_NotSerialized,
                     Getter<DCArray<Ptr<ActingResource>>>());
    Meta::InitMember(sMembers[9], "mGroupMembershipUID", MemberOffset(&P::mGroupMembershipUID), 0, Getter<int>());
    Meta::InitMember(sMembers[10], "mFlags", MemberOffset(&P::mFlags), 0, Getter<Flags>());
    Meta::InitMember(sMembers[11], "mFirstActionEndRel", MemberOffset(&P::mFirstActionEndRel), 0,
                     Getter<ActingPalette::EnumEndRelativeTo>());
    Meta::LinkMembers(d, sMembers);
    // Functions of the class that take over these two operations. They are called through a plain
    // function pointer with the object as void*, so they have to be static and cast it back
    // themselves.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_LoadDependentResources, &ActingPalette::MetaOperation_LoadDependentResources, nullptr},
        {eMetaOp_Serialize, &ActingPalette::MetaOperation_Serialize, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<ActingPaletteClass>::InitMetaDescription(MetaClassDescription& d)
{
    using C = ActingPaletteClass;
    // Three bases and six fields; both pointer arrays, of palettes and of palette groups, are
    // flagged as not serialized.
    static MetaMemberDescription sMembers[9];
    InitBase(sMembers[0], "Baseclass_UID::Generator", BaseOffset<C, UID::Generator>(), Getter<UID::Generator>());
    InitBase(sMembers[1], "Baseclass_UID::Owner", BaseOffset<C, UID::Owner>(), Getter<UID::Owner>());
    InitBase(sMembers[2], "Baseclass_ActingOverridablePropOwner", BaseOffset<C, ActingOverridablePropOwner>(),
             Getter<ActingOverridablePropOwner>());
    Meta::InitMember(sMembers[3], "mName", MemberOffset(&C::mName), 0, Getter<String>());
    Meta::InitMember(sMembers[4], "mPalettePtrs", MemberOffset(&C::mPalettePtrs), MemberFlag_NotSerialized,
                     Getter<DCArray<Ptr<ActingPalette>>>());
    Meta::InitMember(sMembers[5], "mPaletteGroupPtrs", MemberOffset(&C::mPaletteGroupPtrs), MemberFlag_NotSerialized,
                     Getter<DCArray<Ptr<ActingPaletteGroup>>>());
    Meta::InitMember(sMembers[6], "mAlternateNames", MemberOffset(&C::mAlternateNames), 0, Getter<DCArray<String>>());
    Meta::InitMember(sMembers[7], "mDefaultPaletteGroupID", MemberOffset(&C::mDefaultPaletteGroupID), 0,
                     Getter<int>());
    Meta::InitMember(sMembers[8], "mFlags", MemberOffset(&C::mFlags), 0, Getter<Flags>());
    Meta::LinkMembers(d, sMembers);
    // Both pointer arrays above are left out of the ordinary member storage, so removing the
    // Serialize entry would leave nothing here to deal with the objects they point to.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_LoadDependentResources, &ActingPaletteClass::MetaOperation_LoadDependentResources, nullptr},
        {eMetaOp_Serialize, &ActingPaletteClass::MetaOperation_Serialize, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

// The table is constant and static, so each call returns the same address. Its slots are filled by
// position, and the two null ones are operations StyleGuide does not supply: code that goes
// through the table must not call them without a test.
const MetaClassOperations* MetaType<StyleGuide>::GetObjectOperations()
{
    using S = StyleGuide;
    static constexpr MetaClassOperations sOperations{&MetaDetail::NewObject<S>, &MetaDetail::DeleteObject<S>,
                                                     &MetaDetail::ConstructObject<S>, nullptr,
                                                     &MetaDetail::DestroyObject<S>, nullptr};
    return &sOperations;
}

void MetaType<StyleGuide>::InitMetaDescription(MetaClassDescription& d)
{
    // Sets the file extension of the type. Only StyleGuide and StyleGuideMapper get one in these
    // descriptions; the other types here do not.
    d.mpExt = "style";
    using S = StyleGuide;
    // The legacy members are stored too: written empty and -1, read from older files.
    constexpr uint32_t kLegacyMember = 0x20;
    // Two bases and six fields, with the two legacy fields in the last slots, behind the current
    // ones.
    static MetaMemberDescription sMembers[8];
    InitBase(sMembers[0], "Baseclass_UID::Generator", BaseOffset<S, UID::Generator>(), Getter<UID::Generator>());
    InitBase(sMembers[1], "Baseclass_ActingOverridablePropOwner", BaseOffset<S, ActingOverridablePropOwner>(),
             Getter<ActingOverridablePropOwner>());
    Meta::InitMember(sMembers[2], "mDefPaletteClassID", MemberOffset(&S::mDefPaletteClassID), 0, Getter<int>());
    Meta::InitMember(sMembers[3], "mbGeneratesLookAts", MemberOffset(&S::mbGeneratesLookAts), 0, Getter<bool>());
    // Holds pointers to the palette classes, where the legacy slot 6 holds the classes by value.
    // The two are different types with separate descriptions, and RegisterActingArrays asks for
    // both.
    Meta::InitMember(sMembers[4], "mPaletteClassPtrs", MemberOffset(&S::mPaletteClassPtrs), MemberFlag_NotSerialized,
                     Getter<DCArray<Ptr<ActingPaletteClass>>>());
    Meta::InitMember(sMembers[5], "mFlags", MemberOffset(&S::mFlags), 0, Getter<Flags>());
    Meta::InitMember(sMembers[6], "mPaletteClasses", MemberOffset(&S::mPaletteClasses), kLegacyMember,
                     Getter<DCArray<ActingPaletteClass>>());
    Meta::InitMember(sMembers[7], "mDefPaletteClassIndex", MemberOffset(&S::mDefPaletteClassIndex), kLegacyMember,
                     Getter<int>());
    Meta::LinkMembers(d, sMembers);
    // Besides the two operations the palettes take over, a style guide also answers the collecting
    // of resource names.
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_LoadDependentResources, &StyleGuide::MetaOperation_LoadDependentResources, nullptr},
        {eMetaOp_CollectResourceNames, &StyleGuide::MetaOperation_CollectResourceNames, nullptr},
        {eMetaOp_Serialize, &StyleGuide::MetaOperation_Serialize, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

void MetaType<StyleGuideRef>::InitMetaDescription(MetaClassDescription& d)
{
    using R = StyleGuideRef;
    // Flag 0x20 as stored with the older members; they are serialized all the same.
    constexpr uint32_t kLegacyMember = 0x20;
    // No base is listed: the reference is described by its six fields alone, the three current
    // ones first and the three flagged ones after them.
    static MetaMemberDescription sMembers[6];
    Meta::InitMember(sMembers[0], "mhStyleGuide", MemberOffset(&R::mhStyleGuide), 0, Getter<Handle<StyleGuide>>());
    Meta::InitMember(sMembers[1], "mPaletteClassUID", MemberOffset(&R::mPaletteClassUID), 0, Getter<int>());
    Meta::InitMember(sMembers[2], "mPaletteClassGroupUID", MemberOffset(&R::mPaletteClassGroupUID), 0, Getter<int>());
    Meta::InitMember(sMembers[3], "mOverridden", MemberOffset(&R::mOverridden), kLegacyMember, Getter<bool>());
    Meta::InitMember(sMembers[4], "mPaletteClassIndex", MemberOffset(&R::mPaletteClassIndex), kLegacyMember,
                     Getter<int>());
    Meta::InitMember(sMembers[5], "mPalettesUsed", MemberOffset(&R::mPalettesUsed), kLegacyMember,
                     Getter<DArray<bool>>());
    Meta::LinkMembers(d, sMembers);
    // Operation 4 goes to the shared MetaOperation_Return1, the same entry that ResourceGroups
    // installs, while serialization goes to the class's own function.
    static MetaOperationDescription sOperations[] = {
        {4, &Meta::MetaOperation_Return1, nullptr},
        {eMetaOp_Serialize, &StyleGuideRef::MetaOperation_Serialize, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

// One map from style guide handle to style guide handle is all there is to describe. No operations
// are installed, so this type relies on the general handling.
void MetaType<StyleGuideMapper>::InitMetaDescription(MetaClassDescription& d)
{
    d.mpExt = "sgm";
    static MetaMemberDescription sMembers[1];
    Meta::InitMember(sMembers[0], "mStyleGuideMap", MemberOffset(&StyleGuideMapper::mStyleGuideMap), 0,
                     Getter<Map<Handle<StyleGuide>, Handle<StyleGuide>>>());
    Meta::LinkMembers(d, sMembers);
}

namespace {

// The returned descriptions are dropped; the calls are made so that these container types are
// known once their group has run. A new member that is an array of another acting type needs its
// container added here.
void RegisterActingArrays()
{
    GetMetaClassDescription<DCArray<Ptr<ActingResource>>>();
    GetMetaClassDescription<DCArray<Ptr<ActingPalette>>>();
    GetMetaClassDescription<DCArray<Ptr<ActingPaletteGroup>>>();
    GetMetaClassDescription<DCArray<Ptr<ActingPaletteClass>>>();
    GetMetaClassDescription<DCArray<ActingPaletteClass>>();
    GetMetaClassDescription<Map<Handle<StyleGuide>, Handle<StyleGuide>>>();
}

// Parts come before the types built from them: the property owner and the enumerations ahead of
// the palettes, the palettes ahead of the style guide, and the guide ahead of its reference and
// mapper. ResourceGroups and ActingOverridablePropOwner are described in
// ActingOverridablePropOwner.cpp but are asked for here, since that file registers nothing itself.
void RegisterActingTypes()
{
    GetMetaClassDescription<ResourceGroups>();
    GetMetaClassDescription<ActingOverridablePropOwner>();
    GetMetaClassDescription<ActingPalette::EnumActiveDuring>();
    GetMetaClassDescription<ActingPalette::EnumEndRelativeTo>();
    GetMetaClassDescription<ActingResource>();
    GetMetaClassDescription<ActingPaletteGroup>();
    GetMetaClassDescription<ActingPalette>();
    GetMetaClassDescription<ActingPaletteClass>();
    GetMetaClassDescription<StyleGuide>();
    GetMetaClassDescription<StyleGuideRef>();
    GetMetaClassDescription<StyleGuideMapper>();
}

// These two objects exist for their constructors, which run during static initialization. The
// order of that across source files is not fixed, so each passes on a function and the group it
// belongs to and does not ask for the descriptions on the spot.
MetaTypeRegistration sActingArrays(MetaTypeGroup::Arrays, &RegisterActingArrays);
MetaTypeRegistration sActingTypes(MetaTypeGroup::Further, &RegisterActingTypes);

} // namespace
