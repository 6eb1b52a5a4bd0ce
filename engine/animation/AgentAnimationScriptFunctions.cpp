// The agent script functions that reach an agent's skeleton instance and mover: rebuilding the
// pose data for a skeleton, and switching the agent's root motion on and off.
#include "animation/AnimationJoints.h"
#include "animation/Mover.h"
#include "animation/SkeletonInstance.h"

#include "foundation/ConsoleLine.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/SceneScriptArguments.h"
#include "scene/Skeleton.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

// AgentResetSkeletonHomogenousInfo(agent, skeleton) → nothing.
// The skeleton instance rebuilds its bones' pose data, and the mesh render object is unbound from
// its mesh and bound again, so that what it derived from the mesh and skeleton is made afresh.
int LuaAgentResetSkeletonHomogenousInfo(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Handle<Skeleton> skeleton = ScriptManager::ToHandle<Skeleton>(L, 2);
    lua_settop(L, 0);
    if (!agent || !agent->mpNode || skeleton.GetObject() == nullptr)
        return 0;
    Node& node = *agent->mpNode;
    if (SkeletonInstance* instance = node.GetObject<SkeletonInstance>(Symbol(), false))
        instance->ResetHomogenousInfo(skeleton);
    AnimationJoints::Get().RebindMesh(*agent);
    return 0;
}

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
ScriptRegistration sResetSkeleton(sAgentAnimationGroup, LuaAgentResetSkeletonHomogenousInfo, "AgentResetSkeletonHomogenousInfo");
ScriptRegistration sEnableMover(sAgentAnimationGroup, LuaAgentEnableMover, "AgentEnableMover");

} // namespace
