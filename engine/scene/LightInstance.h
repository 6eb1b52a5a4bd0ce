#pragma once
// The light module of an agent, as far as its scene needs it: the agent that carries it and the
// names of the light groups it belongs to. It stands in its scene's list of lights.

#include "foundation/ListNode.h"
#include "foundation/Set.h"
#include "foundation/String.h"

class Agent;

class LightInstance : public ListNode<LightInstance, 0> {
public:
    Agent* mpAgent = nullptr;
    Set<String> mGroups;
};
