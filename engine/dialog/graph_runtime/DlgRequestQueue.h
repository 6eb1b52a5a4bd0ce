#pragma once
// The requests that the nodes of a run post for the run to obey at its next chance: a jump to
// another node (with the nodes to play after its chain) or the end of the run. The queue runs
// from the highest priority to the lowest; equal priorities keep their order of arrival.

#include "resources/PropertySet.h"

#include <cstdint>
#include <list>

class DlgRequest {
public:
    enum { eJump = 1, eEnd = 2 };

    DlgRequest(int32_t kind, int32_t priority) : mKind(kind), mPriority(priority) {}
    DlgRequest(const DlgRequest&) = delete;
    DlgRequest& operator=(const DlgRequest&) = delete;

    int32_t mKind;
    int32_t mPriority;
    PropertySet mArgs;  // empty when posted, for the poster to fill
};

class DlgRequestQueue {
public:
    // Keys of a jump's arguments.
    static constexpr const char* kJumpTargetKey = "jump to node id";
    static constexpr const char* kPendingNodesKey = "pending nodes post jump";

    DlgRequestQueue() = default;
    DlgRequestQueue(const DlgRequestQueue&) = delete;
    DlgRequestQueue& operator=(const DlgRequestQueue&) = delete;

    // Placed before the first request of lower priority, else at the tail.
    DlgRequest* Add(int32_t kind, int32_t priority);
    DlgRequest* Front();
    // False when the queue was empty.
    bool PopFront();
    void Clear() { mRequests.clear(); }
    // The other queue's kinds and priorities, in order; the arguments are not copied.
    void CopyFrom(const DlgRequestQueue& other);

    int GetCount() const { return int(mRequests.size()); }
    const std::list<DlgRequest>& GetRequests() const { return mRequests; }

private:
    std::list<DlgRequest> mRequests;
};
