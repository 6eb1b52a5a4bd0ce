// The game-logic script functions: scripts give the game-logic set a parent, clear it, point it at
// an agent's properties and read it. Rules already in memory keep the set they took; giving the
// set a parent or clearing it changes what they see, pointing it elsewhere does not.
#include "dialog/graph/DlgManager.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/SceneScriptArguments.h"
#include "script/ScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

// GameLogicSet(property set) → nothing; the game-logic properties take the set as their parent.
int LuaGameLogicSet(lua_State* L)
{
    const Handle<PropertySet> parent = ScriptManager::ToHandle<PropertySet>(L, 1);
    lua_settop(L, 0);
    SetGameLogicParent(parent);
    return 0;
}

// GameLogicSetAgent(agent) → nothing; the game-logic properties are the agent's properties.
int LuaGameLogicSetAgent(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (agent)
        SetGameLogicAgentProps(agent->mhProps);
    return 0;
}

// GameLogicGet() → the game-logic property set.
int LuaGameLogicGet(lua_State* L)
{
    lua_settop(L, 0);
    return ScriptManager::PushHandle(L, GetGameLogicProps());
}

// GameLogicClear() → nothing; clears the game-logic properties.
int LuaGameLogicClear(lua_State* L)
{
    lua_settop(L, 0);
    ClearGameLogicProps();
    return 0;
}

// GameLogicSetChangedCallback(function name) → nothing; the name is read and not kept: no change
// callback exists.
int LuaGameLogicSetChangedCallback(lua_State* L)
{
    const String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    SetGameLogicChangedCallback(name);
    return 0;
}

ScriptFunctionGroup sGameLogicGroup;
ScriptRegistration sSet(sGameLogicGroup, LuaGameLogicSet, "GameLogicSet");
ScriptRegistration sSetAgent(sGameLogicGroup, LuaGameLogicSetAgent, "GameLogicSetAgent");
ScriptRegistration sGet(sGameLogicGroup, LuaGameLogicGet, "GameLogicGet");
ScriptRegistration sClear(sGameLogicGroup, LuaGameLogicClear, "GameLogicClear");
ScriptRegistration sSetChangedCallback(sGameLogicGroup, LuaGameLogicSetChangedCallback, "GameLogicSetChangedCallback");

} // namespace
