/*
 * Holds back the linking of freshly read property sets until the calling thread's outermost batch
 * ends, so begin and end calls must come in pairs.
 */
#include "resources/PropertySetPostLoadQueue.h"

#include "resources/PropertySet.h"

TlsPtr<PropertySetPostLoadQueue> PropertySetPostLoadQueue::sQueue;

PropertySetPostLoadQueue& PropertySetPostLoadQueue::Get()
{
    return *sQueue.Get();
}

void PropertySetPostLoadQueue::Forget(PropertySet* set)
{
    if (!sQueue.HasObject())
        return;
    for (PropertySet*& waiting : sQueue.Get()->mSets)
        if (waiting == set)
            waiting = nullptr;
    // Gives back the lock MetaOperation_Attach took; the flag is cleared with it, so it cannot be
    // released twice.
    if (set->mPropertyFlags.Test(PropertySet::eHoldsEntryLock) && set->mpOwnEntry != nullptr)
        set->mpOwnEntry->ModifyLockCount(-1);
    set->mPropertyFlags.Clear(PropertySet::eWaitingForLink | PropertySet::eHoldsEntryLock);
}

void PropertySet::BeginPostLoadBatch()
{
    ++PropertySetPostLoadQueue::Get().mBatchDepth;
}

void PropertySet::EndPostLoadBatch()
{
    PropertySetPostLoadQueue& queue = PropertySetPostLoadQueue::Get();
    if (queue.mBatchDepth == 1) {
        // The depth is still 1 during the walk, so a load started by LinkToParents goes to 2 and
        // back and leaves its sets to this loop.
        for (size_t i = 0; i < queue.mSets.size(); ++i) {
            PropertySet* set = queue.mSets[i];
            if (set == nullptr)
                continue;
            queue.mSets[i] = nullptr;
            set->LinkToParents();
            if (set->mPropertyFlags.Test(eHoldsEntryLock) && set->mpOwnEntry != nullptr)
                set->mpOwnEntry->ModifyLockCount(-1);
            set->mPropertyFlags.Clear(eWaitingForLink | eHoldsEntryLock);
        }
        queue.mSets.clear();
    }
    if (queue.mBatchDepth > 0)
        --queue.mBatchDepth;
}
