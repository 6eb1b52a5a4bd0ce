#pragma once
// Reading agents from script arguments, by name or by the agent's script object, and pushing
// them back.

#include "foundation/Ptr.h"
#include "foundation/String.h"

struct lua_State;
struct ScriptFunctionGroup;
class Agent;

// The one group of every "Agent" script function.
ScriptFunctionGroup& GetAgentScriptGroup();

// The agent the argument names: a name (any case), the agent's script object, or the script
// object of a resource entry holding an agent (another resource is reported as the wrong type).
// None for nil and for anything else; a value that is no script object is reported.
Ptr<Agent> LuaGetAgent(lua_State* L, int index);
// Whether the argument is a string or a number, and its text (empty when it is neither).
bool LuaIsText(lua_State* L, int index);
String LuaGetText(lua_State* L, int index);
// The agent's script object, or nil; one value.
int LuaPushAgent(lua_State* L, Agent* agent);
// The agent name an argument stands for: a name as it is, an agent's script object, or the
// entry of a resource holding an agent. False (a wrong resource reported) otherwise.
bool LuaGetAgentName(lua_State* L, int index, String& name);
