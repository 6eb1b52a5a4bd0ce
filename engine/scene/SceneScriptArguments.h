#pragma once
// Reading scenes and agents from script arguments, by name or by their script objects, and
// pushing agents back.

#include "foundation/Ptr.h"
#include "foundation/String.h"

struct lua_State;
struct ScriptFunctionGroup;
class Agent;
class Scene;

// The scene the argument names, for ScriptManager::ToScene: a scene name (its resource loaded
// when needed), the script object of a scene or of its cache entry, or an agent's (the agent's
// scene). Null for nil; another resource is reported as the wrong type.
Scene* LuaGetScene(lua_State* L, int index);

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
