#pragma once
// The one idle manager: it keeps the idle groups by name, hands them out, examines them once a
// frame and retires every group none of whose slots is live any more. Made before start-up (as a
// periodic object) and emptied at shutdown.
//
// Main thread only.

#include "chore/IdleGroup.h"
#include "foundation/Map.h"
#include "foundation/Periodic.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"

#include <functional>
#include <vector>

class IdleManager : public Periodic {
public:
    IdleManager() = default;
    ~IdleManager() override;

    static IdleManager& Get();

    // Empty when there is no group of the name.
    Ptr<IdleGroup> GetGroup(Symbol name) const;
    // A new empty group; nothing, and the existing group untouched, when the name is taken.
    Ptr<IdleGroup> CreateGroup(Symbol name);
    // The existing group, else a new one when create is set.
    Ptr<IdleGroup> FindOrCreateGroup(Symbol name, bool create);
    // False when there was no group of the name.
    bool RemoveGroup(Symbol name);
    void RemoveAllGroups();
    int GetGroupCount() const { return int(mGroups.size()); }

    // Every group is examined once; those without a live slot are removed after the walk.
    void PeriodicCall() override;

private:
    Map<Symbol, Ptr<IdleGroup>, std::less<Symbol>> mGroups;
    // The frame's retiring names; kept between frames so that a frame allocates nothing.
    std::vector<Symbol> mRetiring;
};
