/*
 * Keeps requests in a list sorted by falling priority; list nodes stay put, so a pointer from Add
 * or Front holds until that request is popped or cleared.
 */
#include "dialog/graph_runtime/DlgRequestQueue.h"

DlgRequest* DlgRequestQueue::Add(int32_t kind, int32_t priority)
{
    auto place = mRequests.begin();
    // Passing equal priorities too keeps arrival order: a 3 added to 5, 3, 1 lands just before the
    // 1.
    while (place != mRequests.end() && place->mPriority >= priority)
        ++place;
    return &*mRequests.emplace(place, kind, priority);
}

DlgRequest* DlgRequestQueue::Front()
{
    return mRequests.empty() ? nullptr : &mRequests.front();
}

bool DlgRequestQueue::PopFront()
{
    if (mRequests.empty())
        return false;
    mRequests.pop_front();
    return true;
}

void DlgRequestQueue::CopyFrom(const DlgRequestQueue& other)
{
    if (&other == this)
        return;
    Clear();
    for (const DlgRequest& request : other.mRequests)
        mRequests.emplace_back(request.mKind, request.mPriority);
}
