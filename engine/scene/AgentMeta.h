#pragma once
// The type description of Agent: what scripts and the type system see of an agent.

#include "meta/MetaType.h"

class Agent;

template <>
struct MetaType<Agent> {
    static const char* TypeInfoName() { return "class Agent"; }
    // Agents are made by their scene only, never through their description.
    static const MetaClassOperations* GetObjectOperations() { return nullptr; }
    static void InitMetaDescription(MetaClassDescription& d);
};
