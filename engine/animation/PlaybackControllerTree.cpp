// What links controllers to each other and to their users: parents and children with time sync,
// the chain of contributions, the active state that flows from the root, the priority and the
// resource locks. Every setter first compares, so a publication stops where nothing changed.

#include "animation/PlaybackController.h"

#include "animation/AnimationMixerValueInfo.h"
#include "foundation/FunctionBase.h"
#include "foundation/Method1.h"
#include "foundation/Set.h"
#include "resources/HandleObjectInfo.h"

namespace {

using ParentHook = Method1<PlaybackController, PlaybackController, Ptr<PlaybackController>>;

} // namespace

// ---- Tree and time ----

const PlaybackController* PlaybackController::GetRoot() const
{
    // A controller without a parent is its own root. The parent chain must not contain a cycle, or
    // this walk never ends.
    const PlaybackController* root = this;
    while (root->mpParent)
        root = root->mpParent.Get();
    return root;
}

Ptr<PlaybackController> PlaybackController::GetTopController()
{
    return const_cast<PlaybackController*>(GetRoot());
}

float PlaybackController::GetParentContribution() const
{
    // A root gets the neutral factor 1, so its effective contribution is its own.
    return mpParent ? mpParent->mEffectiveContribution : 1.0f;
}

void PlaybackController::SetParent(Ptr<PlaybackController> parent)
{
    // Leaving the old parent first takes this controller out of its child list and removes the
    // hook there; the sibling link is then free for the new list.
    if (PlaybackController* old = mpParent.Get())
        OnParentCompleted(old);
    mpParent = parent;
    if (!parent)
        return;
    if (FunctionBase* hook = new ParentHook(this, &PlaybackController::ParentCompletedCallback))
        parent->mCompletedCallbacks.PushBack(hook);
    // New children go to the head, so attaching A and then B gives the order B, A. The old head
    // must be saved here before the next line overwrites it.
    mpNextSibling = parent->mpFirstChild;
    parent->mpFirstChild = this;
    if (HasAny(eTimeSynced))
        SetSyncTime(parent->mSyncTime);
    // An own contribution of 0.5 under a parent at 0.8 gives 0.4. The mixers are not told yet,
    // because the activation below publishes the final value.
    if (!HasAny(eContributionForcedZero))
        SetEffectiveContribution(mContribution * parent->mEffectiveContribution, false);
    // Forced, since the contribution may have changed quietly while the active bit already
    // matches; without it the mixers would keep the old value.
    SetActiveState(parent->IsActive(), true);
}

void PlaybackController::ParentCompletedCallback(const PlaybackController& parent)
{
    // The completed list hands its own controller over as a constant argument.
    OnParentCompleted(const_cast<PlaybackController*>(&parent));
}

void PlaybackController::OnParentCompleted(PlaybackController* parent)
{
    if (parent == nullptr)
        return;
    {
        const ParentHook probe(this, &PlaybackController::ParentCompletedCallback);
        FunctionBase::RemoveFromList(parent->mCompletedCallbacks, probe);
    }
    // A hook left on a parent the controller has since left only goes.
    if (mpParent.Get() != parent)
        return;
    // Replacing the link drops the list's reference to this controller, possibly the last one. A
    // count of 0 only queues it for a purge, so its members stay usable below.
    if (parent->mpFirstChild.Get() == this) {
        parent->mpFirstChild = mpNextSibling;
    } else {
        for (PlaybackController* child = parent->mpFirstChild.Get(); child != nullptr; child = child->mpNextSibling.Get()) {
            if (child->mpNextSibling.Get() == this) {
                child->mpNextSibling = mpNextSibling;
                break;
            }
        }
    }
    mpParent = nullptr;
    mpNextSibling = nullptr;
    // A root is active exactly while its play is requested: nothing is left withdrawn.
    mFlags.Clear(eWithdrawn);
    // Without a parent to follow, its own clock becomes the sync time for it and its synced
    // children.
    if (HasAny(eTimeSynced))
        SetSyncTime(mTime);
    if (!HasAny(eContributionForcedZero))
        SetEffectiveContribution(mContribution, false);
    // A child that was active only through its root goes inactive here, and its own children with
    // it; one with a play request of its own carries on.
    SetActiveState(HasAny(ePlayRequested), true);
}

void PlaybackController::SyncTimeToParent()
{
    // The flag stays set without a parent too, so a later SetParent picks up that parent's sync
    // time.
    mFlags.Set(eTimeSynced);
    if (mpParent)
        SetSyncTime(mpParent->mSyncTime);
}

void PlaybackController::PushSyncTime(float t)
{
    for (PlaybackController* child = mpFirstChild.Get(); child != nullptr; child = child->mpNextSibling.Get()) {
        // A child that does not follow also shields its descendants: the new time goes no deeper
        // on that branch.
        if (child->HasAny(eTimeSynced))
            child->SetSyncTime(t);
    }
}

void PlaybackController::GetChildren(ChildSet& children) const
{
    // Searches all live controllers instead of the sibling links, so the cost grows with their
    // number. Only direct children are added, and what the set already held stays.
    for (PlaybackController* controller = sList.GetHead(); controller != nullptr; controller = List::Next(controller)) {
        if (controller->mpParent.Get() == this)
            children.insert(Ptr<PlaybackController>(controller));
    }
}

// ---- Contributions and activity ----

void PlaybackController::SetContribution(float contribution)
{
    // Stored even while forced to zero, so that lifting the force brings back the latest value.
    mContribution = contribution;
    if (!HasAny(eContributionForcedZero))
        SetEffectiveContribution(contribution * GetParentContribution(), true);
}

void PlaybackController::SetEffectiveContribution(float contribution, bool tellMixers)
{
    if (contribution == mEffectiveContribution)
        return;
    mEffectiveContribution = contribution;
    // Children first: they hear of it before this controller's own mixers do.
    for (PlaybackController* child = mpFirstChild.Get(); child != nullptr; child = child->mpNextSibling.Get()) {
        // A child forced to zero keeps 0 whatever its parent does, and so its descendants need no
        // visit either.
        if (!child->HasAny(eContributionForcedZero))
            child->SetEffectiveContribution(contribution * child->mContribution, tellMixers);
    }
    // An inactive controller shows its mixers 0; SetActiveState publishes the stored value once it
    // becomes active.
    if (tellMixers && IsActive())
        SetMixerContribution(contribution);
}

void PlaybackController::SetContributionForcedZero(bool forced)
{
    // With an own contribution of 0.5 and a parent at 0.8, forcing gives 0 and lifting it gives
    // 0.4 again, as mContribution is left untouched.
    if (forced == HasAny(eContributionForcedZero))
        return;
    if (forced) {
        mFlags.Set(eContributionForcedZero);
        SetEffectiveContribution(0.0f, true);
    } else {
        mFlags.Clear(eContributionForcedZero);
        SetEffectiveContribution(mContribution * GetParentContribution(), true);
    }
}

void PlaybackController::SetMixerContribution(float contribution)
{
    if (contribution == mMixerContribution)
        return;
    const float old = mMixerContribution;
    // Stored before the entries are told, so one that reads the controller during the call sees
    // the new value; the old one is passed along.
    mMixerContribution = contribution;
    // Moving an entry between its mixer's lists leaves this list alone.
    for (AnimationMixerValueInfo* entry = mMixerEntries.GetHead(); entry != nullptr; entry = MixerEntryList::Next(entry))
        entry->OnControllerContributionChanged(old, contribution);
}

void PlaybackController::SetActive(bool active)
{
    if (active) {
        mFlags.Set(ePlayRequested);
        mFlags.Clear(eWithdrawn);
    } else {
        mFlags.Clear(ePlayRequested);
    }
    // A child only records its request, since its active bit follows the root. The callbacks below
    // run for it all the same, even when nothing changed.
    if (!mpParent)
        SetActiveState(active, false);
    RunCallbacks(mActiveChangedCallbacks);
}

void PlaybackController::SetActiveState(bool active, bool force)
{
    // Without force, a matching bit ends the walk for the whole subtree.
    if (!force && active == IsActive())
        return;
    if (active)
        mFlags.Set(eActive);
    else
        mFlags.Clear(eActive);
    for (PlaybackController* child = mpFirstChild.Get(); child != nullptr; child = child->mpNextSibling.Get())
        child->SetActiveState(active, force);
    // Deactivation publishes 0 but keeps mEffectiveContribution, so activation can restore it
    // without recomputing.
    SetMixerContribution(active ? mEffectiveContribution : 0.0f);
}

void PlaybackController::SetPriority(int32_t priority)
{
    if (priority == mPriority)
        return;
    const int32_t old = mPriority;
    // Children do not inherit the priority; only this controller's own entries hear of it.
    mPriority = priority;
    for (AnimationMixerValueInfo* entry = mMixerEntries.GetHead(); entry != nullptr; entry = MixerEntryList::Next(entry))
        entry->OnControllerPriorityChanged(old, priority);
}

// ---- Mixer entries ----

void PlaybackController::AddMixerEntry(AnimationMixerValueInfo* entry)
{
    // The entry is not told the current contribution or priority here; it hears only of later
    // changes.
    mMixerEntries.PushBack(entry);
}

void PlaybackController::RemoveMixerEntry(AnimationMixerValueInfo* entry)
{
    mMixerEntries.Remove(entry);
}

// ---- Resource locks ----

void PlaybackController::LockObject(HandleObjectInfo* entry)
{
    if (entry == nullptr)
        return;
    // Grows by ten at first, then doubles.
    const int32_t capacity = mObjectLocks.mCapacity;
    // Room is made before any count is raised, so a failed growth leaves the entry unlocked. The
    // capacity goes 0, 10, 20, 40.
    if (mObjectLocks.GetSize() == capacity && !mObjectLocks.Reserve(capacity + (capacity > 10 ? capacity : 10)))
        return;
    entry->ModifyRefCount(1);
    entry->ModifyLockCount(1);
    mObjectLocks.Add(entry);
}

void PlaybackController::UnlockObjects()
{
    // An entry locked twice is stored twice and released twice. The lock goes before the
    // reference, the reverse of LockObject, so the entry is still referenced while its lock count
    // drops.
    for (HandleObjectInfo* entry : mObjectLocks) {
        entry->ModifyLockCount(-1);
        entry->ModifyRefCount(-1);
    }
    mObjectLocks.Clear();
}
