#pragma once
// A weak reference to an agent from code that sees agents only as opaque pointers: it reads null
// once the agent is destroyed.

#include "foundation/WeakPtr.h"

class Agent;

class AgentRef {
public:
    AgentRef() = default;
    explicit AgentRef(Agent* agent) { Set(agent); }

    // The agent while it lives, else null.
    Agent* Get() const { return mID.Get() != nullptr ? mpAgent : nullptr; }
    void Set(Agent* agent);
    void Reset()
    {
        mID.Reset();
        mpAgent = nullptr;
    }

private:
    WeakPtr<WeakPointerID> mID;
    Agent* mpAgent = nullptr;
};
