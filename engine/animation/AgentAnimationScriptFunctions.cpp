// The agent script function that reaches an agent's mover: switching the agent's root motion on
// and off. (Rebuilding a skeleton's pose data also rebinds the mesh, so it lives with the mesh:
// render/objects/AgentMeshScriptFunctions.cpp.)
#include "animation/Mover.h"

#include "foundation/ConsoleLine.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/SceneScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

// AgentEnableMover(agent, enable) → nothing; an unknown agent is a console line.
// The mover is made when the agent has none, so that switching it off first still holds.
int LuaAgentEnableMover(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const bool enable = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (!agent || !agent->mpNode) {
        ConsoleLine(0, "ScriptError") << "Unable to find agent\n";
        return 0;
    }
    Mover* mover = agent->mpNode->GetObject<Mover>(Symbol(), true);
    if (mover == nullptr)
        return 0;
    mover->SetAgent(agent.Get());
    mover->mbEnabled = enable;
    return 0;
}

ScriptFunctionGroup& sAgentAnimationGroup = GetAgentScriptGroup();
ScriptRegistration sEnableMover(sAgentAnimationGroup, LuaAgentEnableMover, "AgentEnableMover");

} // namespace
