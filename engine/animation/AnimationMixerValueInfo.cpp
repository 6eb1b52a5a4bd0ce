#include "animation/AnimationMixerValueInfo.h"

#include "animation/AnimationMixerBase.h"
#include "foundation/GPool.h"

#include <new>

namespace {

using EntryPool = GPool<AnimationMixerValueInfo, 20480, 4096, -3>;

} // namespace

GPoolBase& AnimationMixerValueInfo::GetPool()
{
    // Never destroyed: mixers held by statics may let go of their entries during exit.
    alignas(EntryPool) static unsigned char sBytes[sizeof(EntryPool)];
    static EntryPool* const sPool = ::new (static_cast<void*>(sBytes)) EntryPool;
    return *sPool;
}

AnimationMixerValueInfo* AnimationMixerValueInfo::Create()
{
    GetPool();
    return EntryPool::Alloc(true);
}

void AnimationMixerValueInfo::Destroy(AnimationMixerValueInfo* entry)
{
    entry->~AnimationMixerValueInfo();
    EntryPool::Free(entry);
}

void AnimationMixerValueInfo::OnControllerContributionChanged(float /*oldContribution*/, float newContribution)
{
    // The entry's own note of its list stands for the old weight, so a contribution written
    // around the notifications cannot make it leave a list it is not in.
    if (IsActiveWeight(newContribution * mEntryContribution) == mbActive)
        return;
    if (mbActive) {
        mpMixer->mActiveValues.Remove(this);
        mpMixer->AppendInactive(this);
    } else {
        mpMixer->mInactiveValues.Remove(this);
        mpMixer->InsertActive(this);
    }
}

void AnimationMixerValueInfo::OnControllerPriorityChanged(int32_t, int32_t)
{
    // An inactive entry finds its place when it next becomes active.
    if (!mbActive)
        return;
    mpMixer->mActiveValues.Remove(this);
    mpMixer->InsertActive(this);
}
