/*
 * Pairs an agent with its weak-pointer ID, or nulls both if either is missing.
 */
#include "app/AgentRef.h"

#include "app/EngineSeams.h"

void AgentRef::Set(Agent* agent)
{
    WeakPointerID* id = agent != nullptr ? WindowSeams::Get().GetAgentWeakPointer(agent) : nullptr;
    mID = id;
    mpAgent = id != nullptr ? agent : nullptr;
}
