/*
 * Points the weak reference at an agent; the upcast needs Agent's full type.
 */
#include "app/input/AgentRef.h"

#include "scene/Agent.h"

void AgentRef::Set(Agent* agent)
{
    mID = static_cast<WeakPointerID*>(agent);
    mpAgent = agent;
}
