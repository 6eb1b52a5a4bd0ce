/*
 * Builds, copies, stores and loads a palette together with the resources it owns. The property set
 * inherited from the base ties them together: resources are created or reparented under it, so a
 * key they lack is looked up in the palette and then further up. New resources enter the list
 * through AppendResource, which settles who owns them when the list cannot grow. Copy construction
 * and assignment keep the source's ID, while CopyTo draws a fresh one from the destination's
 * class. In a stream the palette's own members come first, then a resource count, then the
 * resources.
 */
#include "chore/ActingPalette.h"

#include "chore/ActingPaletteClass.h"
#include "chore/ActingPrefs.h"
#include "chore/ActingStreamCounts.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"

ActingPalette::ActingPalette(int32_t groupMembershipUID) : mGroupMembershipUID(groupMembershipUID)
{
    SetDefaults();
}

ActingPalette::ActingPalette(const ActingPalette& other)
    : ActingOverridablePropOwner(other), UID::Owner(other), mGroupMembershipUID(other.mGroupMembershipUID),
      mFlags(other.mFlags)
{
    CopySettingsFrom(other);
    CopyResourcesFrom(other);
}

ActingPalette& ActingPalette::operator=(const ActingPalette& other)
{
    // Self-assignment must stop here, since ClearResources below would delete the very resources
    // that are about to be copied.
    if (this == &other)
        return *this;
    ActingOverridablePropOwner::operator=(other);
    UID::Owner::operator=(other);
    CopySettingsFrom(other);
    mGroupMembershipUID = other.mGroupMembershipUID;
    mFlags = other.mFlags;
    ClearResources();
    CopyResourcesFrom(other);
    return *this;
}

ActingPalette::~ActingPalette()
{
    // The resources' sets leave this palette's set before it goes.
    ClearResources();
}

MetaClassDescription* ActingPalette::GetMetaClassDescription() const
{
    return ::GetMetaClassDescription<ActingPalette>();
}

void ActingPalette::SetDefaults()
{
    mName = "please enter palette name";
    mTimeBetweenActions = TRange<float>(2.0f, 10.0f);
    float low = 0.0f;
    float high = 0.0f;
    // Both ends are needed. If the first read gives 1.5 and the second fails, low goes back to 0
    // as well, so the range becomes 0 to 0 and not 1.5 to 0.
    if (!ActingPrefs::GetFloat("Default min delay for first talking gesture", low) ||
        !ActingPrefs::GetFloat("Default max delay for first talking gesture", high)) {
        low = 0.0f;
        high = 0.0f;
    }
    mFirstActionDelayRange = TRange<float>(low, high);
    mSpilloutBufPreRange = TRange<float>();
    mSpilloutBufPostRange = TRange<float>();
    mFirstActionEndRel.mVal = eEndRelBeginning;
    mActiveDuring.mVal = eActiveTalking;
}

// Leaves out ID, group, flags, keys and resources, because the callers treat these differently:
// assignment takes the source's ID, CopyTo a new one.
void ActingPalette::CopySettingsFrom(const ActingPalette& other)
{
    mName = other.mName;
    mTimeBetweenActions = other.mTimeBetweenActions;
    mFirstActionDelayRange = other.mFirstActionDelayRange;
    mSpilloutBufPreRange = other.mSpilloutBufPreRange;
    mSpilloutBufPostRange = other.mSpilloutBufPostRange;
    mFirstActionEndRel = other.mFirstActionEndRel;
    mActiveDuring = other.mActiveDuring;
}

// Adds to the list without emptying it, so a palette that already has resources must call
// ClearResources first, as assignment does.
void ActingPalette::CopyResourcesFrom(const ActingPalette& other)
{
    const Handle<PropertySet> self = GetOverridablePropsHandle();
    for (const Ptr<ActingResource>& resource : other.mResourcePtrs) {
        auto* copy = new ActingResource(*resource);
        // The copy's keys came with the source palette's set as parent; they belong under this one.
        copy->ReparentOverridableProps(self);
        AppendResource(copy);
    }
}

// Takes ownership whatever the outcome. An unchanged size is the sign that the list did not grow;
// the resource is then deleted, so after false the caller must not touch it.
bool ActingPalette::AppendResource(ActingResource* resource)
{
    if (resource == nullptr)
        return false;
    const int before = mResourcePtrs.GetSize();
    mResourcePtrs.AppendElement(resource);
    if (mResourcePtrs.GetSize() == before) {
        delete resource;
        return false;
    }
    return true;
}

ActingResource* ActingPalette::AddResource(const String& name)
{
    auto* resource = new ActingResource(GetOverridablePropsHandle());
    if (!AppendResource(resource))
        return nullptr;
    // The name waits until the append has succeeded, since a failed one has already deleted the
    // resource.
    resource->SetResourceName(name);
    return resource;
}

void ActingPalette::RemoveResource(const String& name)
{
    // The index stays put after a removal because the next element slides into its place. With
    // Wave, wave, Nod and the name Wave, index 0 is removed twice before Nod is passed over.
    for (int i = 0; i < mResourcePtrs.GetSize();) {
        if (mResourcePtrs[i]->GetName().EqualsNoCase(name.View())) {
            delete mResourcePtrs[i].Get();
            mResourcePtrs[i] = nullptr;
            mResourcePtrs.RemoveElement(i);
        } else {
            ++i;
        }
    }
}

// Names may repeat in the list; the first match in list order wins.
ActingResource* ActingPalette::FindResource(const String& name) const
{
    for (const Ptr<ActingResource>& resource : mResourcePtrs) {
        if (resource->GetName().EqualsNoCase(name.View()))
            return resource.Get();
    }
    return nullptr;
}

void ActingPalette::ClearResources()
{
    for (Ptr<ActingResource>& resource : mResourcePtrs) {
        delete resource.Get();
        resource = nullptr;
    }
    mResourcePtrs.ClearElements();
}

void ActingPalette::CopyTo(ActingPalette& destination, ActingPaletteClass& destinationClass,
                           const Handle<PropertySet>& parent)
{
    // Copying onto itself would clear the list that the loop below reads.
    if (&destination == this)
        return;
    CopyOverridableProps(destination, parent);
    destination.miUniqueID = destinationClass.GetNextUniqueID(true);
    destination.CopySettingsFrom(*this);
    // The membership is carried over as a plain number, so it names a group only if
    // destinationClass has one with the same ID.
    destination.mGroupMembershipUID = mGroupMembershipUID;
    destination.ClearResources();
    const Handle<PropertySet> destinationProps = destination.GetOverridablePropsHandle();
    for (const Ptr<ActingResource>& resource : mResourcePtrs) {
        if (ActingResource* copy = destination.AddResource(resource->GetName()))
            resource->CopyTo(*copy, destinationProps);
    }
}

int ActingPalette::MetaOperation_Serialize(void* object, MetaClassDescription* description,
                                           MetaMemberDescription* member, void* userData)
{
    auto* palette = static_cast<ActingPalette*>(object);
    auto* stream = static_cast<MetaStream*>(userData);
    if (palette == nullptr || stream == nullptr)
        return eMetaOp_Fail;
    const bool reading = stream->GetMode() == MetaStream::eMode_Read;
    if (!reading)
        palette->mFlags.Set(kFlagSerialized);
    if (Meta::MetaOperation_SerializeDefault(object, description, member, userData) == eMetaOp_Fail ||
        stream->IsFailed())
        return eMetaOp_Fail;
    palette->mFlags.Set(kFlagSerialized);

    MetaClassDescription* resourceType = ::GetMetaClassDescription<ActingResource>();
    if (!reading) {
        if (!ActingStreamCounts::Write(*stream, palette->mResourcePtrs.GetSize()))
            return eMetaOp_Fail;
        for (const Ptr<ActingResource>& resource : palette->mResourcePtrs) {
            if (Meta::PerformOperation(resource.Get(), resourceType, nullptr, eMetaOp_Serialize, stream) ==
                eMetaOp_Fail)
                return eMetaOp_Fail;
        }
    } else {
        int32_t count = 0;
        if (!ActingStreamCounts::Read(*stream, count))
            return eMetaOp_Fail;
        // The count comes from the stream, so each pass checks for failure: a count larger than
        // the data stops at the first resource that cannot be read. Resources read before that
        // stay in the palette, and the caller has to discard them.
        for (int32_t i = 0; i < count; ++i) {
            ActingResource* resource = palette->AddResource(String());
            if (resource == nullptr ||
                Meta::PerformOperation(resource, resourceType, nullptr, eMetaOp_Serialize, stream) == eMetaOp_Fail ||
                stream->IsFailed())
                return eMetaOp_Fail;
        }
    }
    // AddOverridableParent ignores a set that is already a parent, so this can run after a write
    // as well as after a read.
    const Handle<PropertySet> self = palette->GetOverridablePropsHandle();
    for (const Ptr<ActingResource>& resource : palette->mResourcePtrs)
        resource->AddOverridableParent(self);
    return eMetaOp_Succeed;
}

int ActingPalette::MetaOperation_LoadDependentResources(void* object, MetaClassDescription*, MetaMemberDescription*,
                                                        void*)
{
    auto* palette = static_cast<ActingPalette*>(object);
    if (palette == nullptr)
        return eMetaOp_Fail;
    // A failure is remembered but does not end the loop, so one missing animation does not keep
    // the others from loading.
    bool all = true;
    for (const Ptr<ActingResource>& resource : palette->mResourcePtrs) {
        if (LoadObjectDependentResources(resource->mResource) != eMetaOp_Succeed)
            all = false;
    }
    return all ? eMetaOp_Succeed : eMetaOp_Fail;
}
