/*
 * Keeps the entries that link controllers to one mixer, whatever its value type. Adding a value
 * fills an entry, files it under the active or inactive list by its weight, and then hands it to
 * the controller, so each entry sits in two lists at once. Removal walks the controller's list,
 * and both it and destruction go through one release step that undoes both links. The entry's
 * active flag must agree with the list holding it, because release relies on it.
 */
#include "animation/AnimationMixerBase.h"

#include "animation/AnimationMixerValueInfo.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaClassDescription.h"

AnimationMixerBase::AnimationMixerBase(const AnimationMixerBase& other)
    : AnimationValueInterfaceBase(other), mCurrentContribution(other.mCurrentContribution)
{
}

AnimationMixerBase::~AnimationMixerBase()
{
    // ReleaseEntry unlinks the head, so reading the head again reaches the next entry and ends on
    // an empty list. The typed mixer is already destroyed by now, so nothing called from here may
    // need its overrides.
    while (AnimationMixerValueInfo* entry = mActiveValues.GetHead())
        ReleaseEntry(entry);
    while (AnimationMixerValueInfo* entry = mInactiveValues.GetHead())
        ReleaseEntry(entry);
}

void AnimationMixerBase::AddValue(PlaybackController* controller, const Ptr<AnimationValueInterfaceBase>& value,
                                  float contribution, const Ptr<AnimationValueInterfaceBase>&, float, float)
{
    AddValue(controller, value.Get(), contribution);
}

// A null value passes the type check and still gets an entry, which the compute skips as giving
// nothing.
void AnimationMixerBase::AddValue(PlaybackController* controller, AnimationValueInterfaceBase* value,
                                  float contribution)
{
    if (controller == nullptr)
        return;
    // Computes read a value through its address as the mixer's type: one of another type (two
    // animations giving one target different types) would be read as something it is not.
    if (value != nullptr && value->GetValueClassDescription() != GetValueClassDescription()) {
        ReportWrongType(value);
        return;
    }
    AnimationMixerValueInfo* entry = AnimationMixerValueInfo::Create();
    if (entry == nullptr)
        return;
    entry->mpMixer = this;
    entry->mpController = controller;
    entry->mpValue = value;
    entry->mEntryContribution = contribution;
    // The fields are filled before this point because the weight is asked of the entry itself and
    // InsertActive reads the priority through mpController.
    if (AnimationMixerValueInfo::IsActiveWeight(entry->GetWeight()))
        InsertActive(entry);
    else
        AppendInactive(entry);
    controller->AddMixerEntry(entry);
}

void AnimationMixerBase::ReportWrongType(AnimationValueInterfaceBase* value)
{
    MetaClassDescription* given = value->GetValueClassDescription();
    MetaClassDescription* mixed = GetValueClassDescription();
    ConsoleLine(0, nullptr) << "Warning: a value of type " << (given ? given->GetTypeName().CStr() : "(none)")
                            << " cannot join a mixer of " << (mixed ? mixed->GetTypeName().CStr() : "(none)")
                            << "; it is not mixed";
}

void AnimationMixerBase::RemoveValue(PlaybackController* controller)
{
    if (controller == nullptr)
        return;
    // Every entry, not only the first: one controller may feed several values into one target,
    // and an entry left behind would keep its controller counted and its value referenced.
    AnimationMixerValueInfo* entry = controller->mMixerEntries.GetHead();
    while (entry != nullptr) {
        // The successor is taken first, since ReleaseEntry removes the entry from this same list
        // and destroys it.
        AnimationMixerValueInfo* next = PlaybackController::MixerEntryList::Next(entry);
        if (entry->mpMixer == this)
            ReleaseEntry(entry);
        entry = next;
    }
}

void AnimationMixerBase::InsertActive(AnimationMixerValueInfo* entry)
{
    const int32_t priority = entry->mpController->mPriority;
    AnimationMixerValueInfo* at = mActiveValues.GetHead();
    // Stopping at an equal priority puts the newcomer ahead of its peers: adding 3 to 5, 3, 1
    // gives 5, new 3, 3, 1. The compute starts a new level wherever the priority changes, so a
    // misplaced entry would split a level.
    while (at != nullptr && at->mpController->mPriority > priority)
        at = ValueList::Next(at);
    mActiveValues.Insert(at, entry);
    entry->mbActive = true;
}

void AnimationMixerBase::AppendInactive(AnimationMixerValueInfo* entry)
{
    mInactiveValues.PushBack(entry);
    entry->mbActive = false;
}

void AnimationMixerBase::ReleaseEntry(AnimationMixerValueInfo* entry)
{
    (entry->mbActive ? mActiveValues : mInactiveValues).Remove(entry);
    // The controller's link goes while mpController still names it; clearing the two pointers
    // afterwards drops the entry's references before it is destroyed.
    entry->mpController->RemoveMixerEntry(entry);
    entry->mpValue = nullptr;
    entry->mpController = nullptr;
    AnimationMixerValueInfo::Destroy(entry);
}
