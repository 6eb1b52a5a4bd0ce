#pragma once
// Stand-ins for agents while the input code sees agents only as opaque pointers: a named object
// that weak references can follow, given to the engine through the window seams and script links.

#include "app/EngineSeams.h"
#include "foundation/WeakPointerID.h"
#include "script/ScriptLinks.h"

#include <string>

struct TestAgent : WeakPointerID {
    explicit TestAgent(std::string name) : mName(std::move(name)) {}
    Agent* AsAgent() { return reinterpret_cast<Agent*>(this); }
    static TestAgent* From(void* agent) { return static_cast<TestAgent*>(agent); }

    std::string mName;
};

// Lets events and the roll-over hold test agents, and scripts read their names.
inline void InstallTestAgentLinks()
{
    WindowSeams::Get().GetAgentWeakPointer = [](Agent* agent) -> WeakPointerID* {
        return TestAgent::From(agent);
    };
    GetScriptLinks().GetAgentName = [](void* agent) { return TestAgent::From(agent)->mName.c_str(); };
}
