#include "chore/IdleManager.h"

#include "chore/ChoreJoints.h"

namespace {

// The manager exists before start-up, so that it is in the periodic list from the first frame.
[[maybe_unused]] IdleManager& gLoadTimeManager = IdleManager::Get();

} // namespace

IdleManager& IdleManager::Get()
{
    static IdleManager sManager;
    return sManager;
}

IdleManager::~IdleManager()
{
    RemoveAllGroups();
}

Ptr<IdleGroup> IdleManager::GetGroup(Symbol name) const
{
    const auto found = mGroups.find(name);
    return found != mGroups.end() ? found->second : Ptr<IdleGroup>();
}

Ptr<IdleGroup> IdleManager::CreateGroup(Symbol name)
{
    if (mGroups.find(name) != mGroups.end())
        return nullptr;
    Ptr<IdleGroup> group(ChoreJoints::Get().MakeIdleGroup());
    if (group != nullptr)
        mGroups[name] = group;
    return group;
}

Ptr<IdleGroup> IdleManager::FindOrCreateGroup(Symbol name, bool create)
{
    Ptr<IdleGroup> group = GetGroup(name);
    if (group == nullptr && create)
        group = CreateGroup(name);
    return group;
}

bool IdleManager::RemoveGroup(Symbol name)
{
    const auto found = mGroups.find(name);
    if (found == mGroups.end())
        return false;
    // The manager's reference goes; a caller that kept one keeps the group alive.
    mGroups.erase(found);
    return true;
}

void IdleManager::RemoveAllGroups()
{
    // Taken out first: a group's destructor may ask the manager about other groups.
    Map<Symbol, Ptr<IdleGroup>, std::less<Symbol>> groups;
    groups.swap(mGroups);
    groups.clear();
}

void IdleManager::PeriodicCall()
{
    if (mGroups.empty())
        return;
    // Nothing is removed during the walk, so every group is examined exactly once.
    mRetiring.clear();
    for (const auto& [name, group] : mGroups) {
        if (group == nullptr || group->CountLiveSlots() == 0)
            mRetiring.push_back(name);
    }
    for (const Symbol& name : mRetiring)
        RemoveGroup(name);
}
