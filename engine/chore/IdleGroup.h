#pragma once
// A named set of idle slots that the idle nodes of dialog graphs start and share. The idle
// manager owns the groups and retires one once none of its slots is live; callers keep counted
// references, so a group they hold outlives its removal from the manager. The dialog-graph
// runtime derives its groups from this one and installs their factory; until it does, a group
// has no slots.

#include "foundation/Ptr.h"

#include <cstdint>

class IdleGroup {
public:
    IdleGroup() = default;
    IdleGroup(const IdleGroup&) = delete;
    IdleGroup& operator=(const IdleGroup&) = delete;
    virtual ~IdleGroup() = default;

    // Slots with a playing idle or queued work.
    virtual int CountLiveSlots() const { return 0; }

    // Deletes the group when a release brings the count to exactly 0.
    void ModifyRefCount(int delta);

    int32_t mRefCount = 0;
};

inline void PtrModifyRefCount(IdleGroup* group, int delta)
{
    if (group != nullptr)
        group->ModifyRefCount(delta);
}
