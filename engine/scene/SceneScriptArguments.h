#pragma once
// Reading agents from script arguments: by name or by the agent's script object.

#include "foundation/Ptr.h"
#include "foundation/String.h"

struct lua_State;
class Agent;

// The agent the argument names; none for anything else.
Ptr<Agent> LuaGetAgent(lua_State* L, int index);
// The agent name an argument stands for: a name as it is, an agent's script object, or the
// entry of a resource holding an agent. False (a wrong resource reported) otherwise.
bool LuaGetAgentName(lua_State* L, int index, String& name);
