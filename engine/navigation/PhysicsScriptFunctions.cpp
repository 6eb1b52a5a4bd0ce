// The movement script functions: throwing or sliding agents to or through points, moving them with
// a free velocity and acceleration, stopping them, reading where a movement is and registering
// the callbacks told when one ends. A missing agent makes a function do nothing.
#include "navigation/Physics.h"

#include "foundation/String.h"
#include "scene/Agent.h"
#include "scene/SceneScriptArguments.h"
#include "script/LUAFunction.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

float NumberAt(lua_State* L, int index) { return float(lua_tonumber(L, index)); }
bool BoolAt(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

Vector3 VectorAt(lua_State* L, int index)
{
    Vector3 value(0.0f, 0.0f, 0.0f);
    ScriptManager::ToVector3(L, index, value);
    return value;
}

// "time" (any case) ends at the duration; everything else once the agent stops.
int32_t EndModeAt(lua_State* L, int index)
{
    const char* text = lua_isstring(L, index) ? lua_tostring(L, index) : "";
    return String(text).EqualsNoCase("time") ? Physics::eEndTime : Physics::eEndStopped;
}

// PhysicsSetDoneMovingCallback(function name) → nothing; the function is called when a moved agent
// stops.
int LuaPhysicsSetDoneMovingCallback(lua_State* L)
{
    const String name(lua_isstring(L, 1) ? lua_tostring(L, 1) : "");
    lua_settop(L, 0);
    Physics::AddDoneCallback(LUAFunction::ConstructFromName(name));
    return 0;
}

// The to and through forms share their first five arguments: agent, target, time or speed, move
// node and gravity.
struct TowardsArgs {
    Ptr<Agent> mAgent;
    Vector3 mTarget;
    float mAmount = 0.0f;
    bool mbMoveNode = false;
    bool mbGravity = false;
    int32_t mEndMode = Physics::eEndStopped;
    bool mbBounce = false;
    float mRestitution = Physics::kDefaultRestitution;
};

TowardsArgs ReadTowards(lua_State* L, bool through)
{
    const int argc = lua_gettop(L);
    TowardsArgs args;
    args.mAgent = LuaGetAgent(L, 1);
    args.mTarget = VectorAt(L, 2);
    args.mAmount = NumberAt(L, 3);
    args.mbMoveNode = BoolAt(L, 4);
    args.mbGravity = BoolAt(L, 5);
    if (through) {
        args.mEndMode = EndModeAt(L, 6);
        // The seventh argument is a number the movement does not use.
        if (argc >= 8)
            args.mbBounce = BoolAt(L, 8);
        if (argc > 8)
            args.mRestitution = NumberAt(L, 9);
    }
    lua_settop(L, 0);
    return args;
}

// The moves to a point: (agent, target, time or speed, move node, gravity) → nothing. With move
// node false only PhysicsGetMovingAgentPos follows the flight; gravity makes it an arc. Nothing
// for a missing agent.
template <void (*Move)(const Ptr<Agent>&, const Vector3&, float, bool, bool)>
int LuaMoveAgentTo(lua_State* L)
{
    const TowardsArgs a = ReadTowards(L, false);
    if (a.mAgent)
        Move(a.mAgent, a.mTarget, a.mAmount, a.mbMoveNode, a.mbGravity);
    return 0;
}

// The moves through a point: (agent, target, time or speed, move node, gravity, end mode, unused
// number [, bounce [, restitution = 0.5]]) → nothing; as the moves to a point, but the flight goes
// on past the target until the end mode says. Nothing for a missing agent.
template <void (*Move)(const Ptr<Agent>&, const Vector3&, float, bool, bool, int32_t, bool, float)>
int LuaMoveAgentThrough(lua_State* L)
{
    const TowardsArgs a = ReadTowards(L, true);
    if (a.mAgent)
        Move(a.mAgent, a.mTarget, a.mAmount, a.mbMoveNode, a.mbGravity, a.mEndMode, a.mbBounce, a.mRestitution);
    return 0;
}

// PhysicsMoveAgent(agent, velocity, acceleration, move node, end mode, duration [, bounce [,
// restitution = 0.5]]) → nothing; moves the agent ballistically. End mode "time" ends at the
// duration; anything else when the agent stops.
int LuaPhysicsMoveAgent(lua_State* L)
{
    const int argc = lua_gettop(L);
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Vector3 velocity = VectorAt(L, 2);
    const Vector3 acceleration = VectorAt(L, 3);
    const bool moveNode = BoolAt(L, 4);
    const int32_t endMode = EndModeAt(L, 5);
    const float duration = NumberAt(L, 6);
    const bool bounce = argc > 6 && BoolAt(L, 7);
    const float restitution = argc > 7 ? NumberAt(L, 8) : Physics::kDefaultRestitution;
    lua_settop(L, 0);
    if (agent)
        Physics::MoveAgent(agent, velocity, acceleration, moveNode, endMode, duration, bounce, restitution);
    return 0;
}

// PhysicsStopMovingAgent(agent [, call done callback]) → nothing.
int LuaPhysicsStopMovingAgent(lua_State* L)
{
    const int argc = lua_gettop(L);
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const bool callDone = argc > 1 && BoolAt(L, 2);
    lua_settop(L, 0);
    if (agent)
        Physics::StopMovingAgent(agent, callDone);
    return 0;
}

// PhysicsStopAllMovingAgents([call done callback]) → nothing.
int LuaPhysicsStopAllMovingAgents(lua_State* L)
{
    const bool callDone = lua_gettop(L) >= 1 && BoolAt(L, 1);
    lua_settop(L, 0);
    Physics::StopAllMovingAgents(callDone);
    return 0;
}

// PhysicsGetMovingAgentPos(agent) → the position of the moving agent; (0, 0, 0) for an unknown
// agent.
int LuaPhysicsGetMovingAgentPos(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    return ScriptManager::PushVector3(L, agent ? Physics::GetMovingAgentPos(agent) : Vector3(0.0f, 0.0f, 0.0f));
}

ScriptFunctionGroup sPhysicsGroup;
ScriptRegistration sSetDoneMovingCallback(sPhysicsGroup, LuaPhysicsSetDoneMovingCallback, "PhysicsSetDoneMovingCallback");
// PhysicsMoveAgentToByTime(agent, target, seconds, move node, gravity) → nothing; the agent flies
// from where it stands (on an arc under gravity, else straight) and ends on the target after the
// seconds, when the done callbacks run. With move node false only PhysicsGetMovingAgentPos follows
// the flight. Nothing for a missing agent or one at the target already (a flight under way is
// stopped); a time of 0 is refused with a console line.
ScriptRegistration sMoveAgentToByTime(sPhysicsGroup, LuaMoveAgentTo<&Physics::MoveAgentToByTime>,
                                      "PhysicsMoveAgentToByTime");
// PhysicsMoveAgentToBySpeed(agent, target, speed, move node, gravity) → nothing; as
// PhysicsMoveAgentToByTime with the time the straight distance over the speed. Nothing for a
// missing agent or one at the target already; a speed of 0 is refused with a console line.
ScriptRegistration sMoveAgentToBySpeed(sPhysicsGroup, LuaMoveAgentTo<&Physics::MoveAgentToBySpeed>,
                                       "PhysicsMoveAgentToBySpeed");
// PhysicsMoveAgentThroughByTime(agent, target, seconds, move node, gravity, end mode, unused number
// [, bounce [, restitution = 0.5]]) → nothing; as PhysicsMoveAgentToByTime, but the flight passes
// the target after the seconds and goes on: end mode "time" (any case) ends it there, anything
// else once the agent stops moving. With bounce the agent bounces off the ground keeping the
// restitution's share of its vertical speed; a bounce without gravity, or a time of 0, is refused
// with a console line. Nothing for a missing agent or one at the target already.
ScriptRegistration sMoveAgentThroughByTime(sPhysicsGroup, LuaMoveAgentThrough<&Physics::MoveAgentThroughByTime>,
                                           "PhysicsMoveAgentThroughByTime");
// PhysicsMoveAgentThroughBySpeed(agent, target, speed, move node, gravity, end mode, unused number
// [, bounce [, restitution = 0.5]]) → nothing; as PhysicsMoveAgentThroughByTime with the time the
// straight distance over the speed. Nothing for a missing agent or one at the target already; a
// speed of 0 is refused with a console line.
ScriptRegistration sMoveAgentThroughBySpeed(sPhysicsGroup, LuaMoveAgentThrough<&Physics::MoveAgentThroughBySpeed>,
                                            "PhysicsMoveAgentThroughBySpeed");
ScriptRegistration sMoveAgent(sPhysicsGroup, LuaPhysicsMoveAgent, "PhysicsMoveAgent");
ScriptRegistration sStopMovingAgent(sPhysicsGroup, LuaPhysicsStopMovingAgent, "PhysicsStopMovingAgent");
ScriptRegistration sStopAllMovingAgents(sPhysicsGroup, LuaPhysicsStopAllMovingAgents, "PhysicsStopAllMovingAgents");
ScriptRegistration sGetMovingAgentPos(sPhysicsGroup, LuaPhysicsGetMovingAgentPos, "PhysicsGetMovingAgentPos");

} // namespace
