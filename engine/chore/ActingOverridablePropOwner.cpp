/*
 * Gives an acting object its own property set for values such as priority, delays and ranges,
 * which can be linked under parent sets. The owner creates the set in its constructors and deletes
 * it in its destructor, so two owners do not share one. Levels are chained by handle:
 * GetOverridablePropsHandle names a set, and the level below takes that handle as its parent.
 * Reading from a stream drops the unnamed parents, so the chain has to be linked again after a
 * load, through AddOverridableParent or ReparentOverridableProps. Loading an object's dependent
 * resources, with a console line on failure, is here as well.
 */
#include "chore/ActingOverridablePropOwner.h"

#include "animation/AnimOrChore.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaContainerTypes.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaMember.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "resources/PropertySet.h"

#include <vector>

// The text identifies the key, spaces and hyphens included; with a changed spelling, values saved
// under the old one would no longer be found.
const Symbol ActingOverridablePropOwner::kPriorityKey("Priority");
const Symbol ActingOverridablePropOwner::kFadeTimeKey("Fade Time");
const Symbol ActingOverridablePropOwner::kPreDelayKey("Pre-Delay");
const Symbol ActingOverridablePropOwner::kPostDelayKey("Post-Delay");
const Symbol ActingOverridablePropOwner::kScaleRangeKey("Scale Range");
const Symbol ActingOverridablePropOwner::kContributionRangeKey("Contribution Range");
const Symbol ActingOverridablePropOwner::kResourceGroupsKey("Resource Groups");

namespace {

// Returns the pointer held by the key, not a copy, so a write through it changes the stored range.
// Callers have to expect null.
TRange<float>* InheritedRange(PropertySet& set, Symbol key)
{
    MetaClassDescription* type = GetMetaClassDescription<TRange<float>>();
    // Asking for a range can therefore change the set: a key that is not found is added with the
    // range type first.
    if (!set.ExistKey(key, true))
        set.AddKey(key, type);
    PropertySet::KeyInfo* info = set.GetKeyInfo(key, false, true);
    // The value comes back as an untyped pointer, so its type is checked before the cast. A key
    // that holds a single float, for example, gives null instead of being read as the two ends of
    // a range.
    if (info == nullptr || info->GetValueType() != type)
        return nullptr;
    return static_cast<TRange<float>*>(info->GetValue());
}

} // namespace

ActingOverridablePropOwner::ActingOverridablePropOwner() : mOverridableProps(new PropertySet()) {}

ActingOverridablePropOwner::ActingOverridablePropOwner(const Handle<PropertySet>& parent)
    : mOverridableProps(new PropertySet())
{
    AddOverridableParent(parent);
}

// The copy gets a set of its own and imports the keys into it. Copying the pointer would leave
// both destructors deleting the same set.
ActingOverridablePropOwner::ActingOverridablePropOwner(const ActingOverridablePropOwner& other)
    : mOverridableProps(new PropertySet())
{
    mOverridableProps->ImportKeysFrom(*other.mOverridableProps, false, true, Handle<PropertySet>());
}

ActingOverridablePropOwner& ActingOverridablePropOwner::operator=(const ActingOverridablePropOwner& other)
{
    // Without this test, assigning an object to itself would clear the very keys it is about to
    // import.
    if (this != &other) {
        // The set is emptied and refilled, not replaced, so its address stays the same for whoever
        // refers to it.
        mOverridableProps->DetachFromParents();
        mOverridableProps->ClearKeys(true);
        mOverridableProps->ImportKeysFrom(*other.mOverridableProps, false, true, Handle<PropertySet>());
    }
    return *this;
}

ActingOverridablePropOwner::~ActingOverridablePropOwner()
{
    delete mOverridableProps;
}

MetaClassDescription* ActingOverridablePropOwner::GetMetaClassDescription() const
{
    // The leading :: is needed: inside the class, the member function of the same name hides the
    // global template.
    return ::GetMetaClassDescription<ActingOverridablePropOwner>();
}

// Fixes the type of each key. These have to agree with the setters and with InheritedRange, which
// returns null for a range key of another type.
void ActingOverridablePropOwner::CreateOverridableKeys()
{
    mOverridableProps->AddKey(kPriorityKey, ::GetMetaClassDescription<int>());
    mOverridableProps->AddKey(kFadeTimeKey, ::GetMetaClassDescription<float>());
    mOverridableProps->AddKey(kPreDelayKey, ::GetMetaClassDescription<float>());
    mOverridableProps->AddKey(kPostDelayKey, ::GetMetaClassDescription<float>());
    mOverridableProps->AddKey(kScaleRangeKey, ::GetMetaClassDescription<TRange<float>>());
    mOverridableProps->AddKey(kContributionRangeKey, ::GetMetaClassDescription<TRange<float>>());
    mOverridableProps->AddKey(kResourceGroupsKey, ::GetMetaClassDescription<ResourceGroups>());
}

bool ActingOverridablePropOwner::SetPriority(int value)
{
    return mOverridableProps->SetKeyValue(kPriorityKey, value, true);
}

bool ActingOverridablePropOwner::SetFadeTime(float value)
{
    return mOverridableProps->SetKeyValue(kFadeTimeKey, value, true);
}

bool ActingOverridablePropOwner::SetPreDelay(float value)
{
    return mOverridableProps->SetKeyValue(kPreDelayKey, value, true);
}

bool ActingOverridablePropOwner::SetPostDelay(float value)
{
    return mOverridableProps->SetKeyValue(kPostDelayKey, value, true);
}

TRange<float>* ActingOverridablePropOwner::GetScaleRange()
{
    return InheritedRange(*mOverridableProps, kScaleRangeKey);
}

TRange<float>* ActingOverridablePropOwner::GetContributionRange()
{
    return InheritedRange(*mOverridableProps, kContributionRangeKey);
}

void ActingOverridablePropOwner::AddOverridableParent(const Handle<PropertySet>& parent)
{
    // An empty handle, or one that yields no object, is ignored without notice. The emptiness test
    // comes first, so GetObject is not called on an empty handle.
    if (parent.IsEmpty() || parent.GetObject() == nullptr)
        return;
    // Linking the same parent again changes nothing, so callers may repeat the call.
    if (mOverridableProps->HasParent(parent, true))
        return;
    mOverridableProps->AddParent(parent, false);
}

void ActingOverridablePropOwner::CopyOverridableProps(ActingOverridablePropOwner& destination,
                                                      const Handle<PropertySet>& parent)
{
    PropertySet& to = *destination.mOverridableProps;
    // Copied before any detaching, because detaching empties the list that is needed again at the
    // end.
    const std::vector<Handle<PropertySet>> former(to.mParentList.begin(), to.mParentList.end());
    // With the owner itself as destination the keys stay as they are and only the parents are
    // dealt with.
    if (&destination != this) {
        // Keys, callbacks and parents go; the set's children (the level below) stay linked.
        to.DetachFromParents();
        to.ClearKeys(true);
        to.ImportKeysFrom(*mOverridableProps, false, false, Handle<PropertySet>());
    }
    // Drops any parents the import brought along, so that only the choice below counts. Say the
    // source has parent A and the destination has B: given parent C, the destination ends with C
    // alone; given an empty handle, it ends with B again. A does not come over in either case.
    to.DetachFromParents();
    if (!parent.IsEmpty() && parent.GetObject() != nullptr) {
        destination.AddOverridableParent(parent);
        return;
    }
    for (const Handle<PropertySet>& h : former)
        destination.AddOverridableParent(h);
}

// The old parents go first, whatever the new handle holds. An empty handle thus leaves the set
// without parents, unlike CopyOverridableProps, which puts the former ones back.
void ActingOverridablePropOwner::ReparentOverridableProps(const Handle<PropertySet>& parent)
{
    mOverridableProps->DetachFromParents();
    AddOverridableParent(parent);
}

Handle<PropertySet> ActingOverridablePropOwner::GetOverridablePropsHandle() const
{
    return mOverridableProps->GetHandleToSelf();
}

// The set stands for the whole owner in the stream; nothing else of the owner is written. The
// object pointer has to be the address of the owner part itself, which in a class with several
// bases may differ from the start of the object.
int ActingOverridablePropOwner::MetaOperation_Serialize(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                        void* userData)
{
    auto* owner = static_cast<ActingOverridablePropOwner*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (owner == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    PropertySet& set = *owner->mOverridableProps;
    MetaClassDescription* setType = ::GetMetaClassDescription<PropertySet>();
    // Uses the property set's own serialization where its type has one, else the default member by
    // member way.
    MetaOperation serialize = setType->GetOperationSpecialization(eMetaOp_Serialize);
    if (serialize == nullptr)
        serialize = &Meta::MetaOperation_SerializeDefault;
    const int result = serialize(&set, setType, nullptr, stream);
    if (stream->GetMode() == MetaStream::eMode_Read) {
        // The level above is a run-time set without a name, stored as an empty parent name; kept,
        // such parents would pile up with every save, and the level above links itself anew.
        set.mParentList.remove_if([](const Handle<PropertySet>& h) { return h.IsEmpty(); });
    }
    return result;
}

int LoadObjectDependentResources(void* object, MetaClassDescription* type)
{
    if (object == nullptr || type == nullptr)
        return eMetaOp_Fail;
    const int result = Meta::PerformOperation(object, type, nullptr, eMetaOp_LoadDependentResources, nullptr);
    // A failure is only reported on the console; the result still goes back unchanged, for the
    // caller to act on.
    if (result == eMetaOp_Fail) {
        String name;
        Meta::PerformOperation(object, type, nullptr, eMetaOp_GetObjectName, &name);
        // The type may leave the name empty, and the message then uses this fixed text.
        if (name.Empty())
            name = "Zarn Object";
        ConsoleLine(0, nullptr) << "\"" << name << "\": Failed to load all dependant resources.\n";
    }
    return result;
}

int LoadObjectDependentResources(ActingOverridablePropOwner& owner)
{
    // Address and description have to belong together. The owner may be a base lying some way into
    // the object, and the offsets in the full type's description count from the object's start, so
    // &owner would not do.
    return LoadObjectDependentResources(owner.GetCompleteObject(), owner.GetMetaClassDescription());
}

int LoadObjectDependentResources(AnimOrChore& resource)
{
    return LoadObjectDependentResources(&resource, GetMetaClassDescription<AnimOrChore>());
}

void MetaType<ResourceGroups>::InitMetaDescription(MetaClassDescription& d)
{
    // Static because the description is given its address.
    static MetaMemberDescription sGroups;
    Meta::InitMember(sGroups, "mGroups", Meta::OffsetIn(&ResourceGroups::mGroups), 0,
                     &GetMetaClassDescription<Map<String, float, std::less<String>>>);
    d.AddMember(&sGroups);
    static MetaOperationDescription sOperations[] = {
        {4, &Meta::MetaOperation_Return1, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}

// No members are listed, so the contents of the property set reach a stream only through this
// Serialize entry.
void MetaType<ActingOverridablePropOwner>::InitMetaDescription(MetaClassDescription& d)
{
    static MetaOperationDescription sOperations[] = {
        {eMetaOp_Serialize, &ActingOverridablePropOwner::MetaOperation_Serialize, nullptr},
    };
    Meta::InstallOperations(d, sOperations);
}
