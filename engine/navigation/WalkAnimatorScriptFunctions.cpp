// The walk-animator script functions: the priorities its controllers keep, where an agent is taken
// to have come from, its idle controller and the forward speed of its walk. An agent without a walk
// animator gets nothing done and nil or 0 back; no function raises a script error.
#include "navigation/WalkAnimator.h"

#include "animation/PlaybackController.h"
#include "animation/PlaybackControllerMeta.h"
#include "foundation/Vector3.h"
#include "scene/Agent.h"
#include "scene/SceneScriptArguments.h"
#include "script/ScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptRegistration.h"

#include <cmath>

extern "C" {
#include <lua.h>
}

namespace {

// WalkAnimatorUseCurrentPriorities() → nothing; the walk animator keeps the priorities its
// controllers have now.
int luaWalkAnimatorUseCurrentPriorities(lua_State* L)
{
    lua_settop(L, 0);
    WalkAnimator::UseCurrentPriorities();
    return 0;
}

// AgentSetWalkAnimatorPrevPos(agent, position) → nothing; the position the walk animator takes the
// agent to have come from.
int luaAgentSetWalkAnimatorPrevPos(lua_State* L)
{
    const Ptr<Agent> agent = LuaGetAgent(L, 1);
    if (!agent)
        return ScriptReturnNothing(L);
    Vector3 position;
    ScriptManager::ToVector3(L, 2, position);
    lua_settop(L, 0);
    if (WalkAnimator* walker = WalkAnimator::GetForAgent(*agent))
        walker->mPrevPos = position;
    return 0;
}

// AgentGetWalkAnimatorIdleController(agent) → the controller of the agent's idle animation; nil
// when there is none.
int luaAgentGetWalkAnimatorIdleController(lua_State* L)
{
    const Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    WalkAnimator* walker = agent ? WalkAnimator::GetForAgent(*agent) : nullptr;
    PlaybackController* controller = walker != nullptr ? walker->mpIdleController.Get() : nullptr;
    if (controller == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptObject::GetForObject(controller, GetMetaClassDescription<PlaybackController>())->Push(L);
    return 1;
}

// AgentGetForwardAnimVelocity(agent) → the forward speed of the agent's walk animation; 0 when it
// has none.
int luaAgentGetForwardAnimVelocity(lua_State* L)
{
    const Ptr<Agent> agent = LuaGetAgent(L, 1);
    const float velocity = agent ? WalkAnimator::GetForwardAnimVelocity(*agent) : 0.0f;
    return ScriptReturnNumber(L, std::isfinite(velocity) ? velocity : 0.0f);
}

ScriptFunctionGroup sWalkAnimatorGroup;
ScriptRegistration sUseCurrentPriorities(sWalkAnimatorGroup, luaWalkAnimatorUseCurrentPriorities,
                                         "WalkAnimatorUseCurrentPriorities");
ScriptRegistration sSetPrevPos(sWalkAnimatorGroup, luaAgentSetWalkAnimatorPrevPos, "AgentSetWalkAnimatorPrevPos");
ScriptRegistration sGetIdleController(sWalkAnimatorGroup, luaAgentGetWalkAnimatorIdleController,
                                      "AgentGetWalkAnimatorIdleController");
ScriptRegistration sGetForwardAnimVelocity(sWalkAnimatorGroup, luaAgentGetForwardAnimVelocity,
                                           "AgentGetForwardAnimVelocity");

}  // namespace
