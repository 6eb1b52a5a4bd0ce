/*
 * Runs a removal request at once, or queues it while a walk is active until Drain finds none.
 */
#include "foundation/DeferredRemovals.h"

#include <utility>
#include <vector>

namespace {

std::vector<std::function<void()>>& Queue()
{
    static std::vector<std::function<void()>> sQueue;
    return sQueue;
}

} // namespace

bool DeferredRemovals::Request(std::function<void()> request)
{
    if (!request)
        return true;
    if (!IsWalking()) {
        request();
        return true;
    }
    Queue().push_back(std::move(request));
    return false;
}

void DeferredRemovals::Drain()
{
    if (IsWalking() || Queue().empty())
        return;
    // A request that opens a walk may queue another; swapping first keeps that push from
    // invalidating this loop and leaves it for the next drain.
    std::vector<std::function<void()>> due;
    due.swap(Queue());
    for (std::function<void()>& request : due)
        request();
}

void DeferredRemovals::Clear()
{
    // Moved out first: a request's captures may let go of objects whose destruction asks again.
    std::vector<std::function<void()>> dropped;
    dropped.swap(Queue());
}

size_t DeferredRemovals::GetQueuedCount()
{
    return Queue().size();
}
