#pragma once
// The raw events in the input queue as plain values that tables of expected events can hold.

#include "InputTestAgents.h"
#include "app/input/InputMapper.h"

#include <ostream>
#include <string>
#include <vector>

struct Queued {
    int code;
    int type;
    float x;
    float y;
    std::string agent;  // empty: none

    bool operator==(const Queued&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Queued& q)
{
    return out << "{" << q.code << ", " << q.type << ", " << q.x << ", " << q.y << ", "
               << (q.agent.empty() ? "no agent" : q.agent) << "}";
}

inline Queued Describe(const InputMapper::RawEvent& e)
{
    Agent* agent = e.mAgent.Get();
    return Queued{e.mKey, e.mType, e.mX, e.mY, TestAgent::NameOf(agent)};
}

inline std::vector<Queued> QueuedEvents()
{
    std::vector<Queued> out;
    for (int i = 0; i < InputMapper::GetQueuedEventCount(); ++i)
        out.push_back(Describe(InputMapper::GetQueuedEvent(i)));
    return out;
}
