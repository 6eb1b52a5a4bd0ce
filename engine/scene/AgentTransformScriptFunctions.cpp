// The agent script functions of positions, rotations and directions. Angles cross in degrees;
// three angles become a rotation as qz·qy·qx and a rotation is read back as the angles of
// qy·qz·qx, so a reading need not give back the angles written.
#include "scene/Agent.h"
#include "scene/SceneJoints.h"
#include "scene/Node.h"
#include "scene/SceneScriptArguments.h"

#include "foundation/ConsoleLine.h"
#include "foundation/Polar.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

#include <cmath>

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// The agent's node; null without an agent or node.
Node* NodeOf(const Ptr<Agent>& agent)
{
    return agent ? agent->mpNode.Get() : nullptr;
}

// The node the optional bone name at index selects: the agent's own node for an empty name or a
// value that is not a string; else only a bone of the agent's skeleton instance. Null (with the
// message) when that bone is not there.
Node* SelectNode(lua_State* L, int index, const Ptr<Agent>& agent, Ptr<Node>& holder)
{
    Node* node = NodeOf(agent);
    if (node == nullptr || lua_type(L, index) != LUA_TSTRING)
        return node;
    const String name(lua_tostring(L, index));
    if (name.Empty())
        return node;
    holder = SceneJoints::Get().FindBoneNode(*agent, Symbol(name));
    if (!holder)
        ConsoleLine(0, "ScriptError") << "Unable to find node named \"" << name << "\"\n";
    return holder.Get();
}

Vector3 VectorAt(lua_State* L, int index)
{
    Vector3 value(0.0f, 0.0f, 0.0f);
    ScriptManager::ToVector3(L, index, value);
    return value;
}

Quaternion FromDegrees(const Vector3& degrees)
{
    Quaternion rotation;
    rotation.SetEuler(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians, degrees.z * kDegreesToRadians);
    return rotation;
}

int PushDegrees(lua_State* L, const Quaternion& rotation)
{
    Vector3 angles;
    rotation.GetEuler(angles.x, angles.y, angles.z);
    return ScriptManager::PushVector3(L, angles * kRadiansToDegrees);
}

// The rotation by degrees about axis (not normalised first, so its length changes the angle).
Quaternion Turn(const Vector3& axis, float degrees)
{
    const float half = degrees * kDegreesToRadians * 0.5f;
    const float s = std::sin(half);
    Quaternion turn(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    turn.Normalize();
    return turn;
}

// The local or world translation of the agent's node or of the bone the second argument names.
int PushPosition(lua_State* L, bool world)
{
    const int count = lua_gettop(L);
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Ptr<Node> bone;
    Node* node = count >= 2 ? SelectNode(L, 2, agent, bone) : NodeOf(agent);
    lua_settop(L, 0);
    if (node == nullptr)
        return 0;
    return ScriptManager::PushVector3(L, world ? node->GetWorldTransform().mTrans : node->mLocalTransform.mTrans);
}

// AgentGetPos(agent [, bone name]) → the local position of the agent (or of its skeleton's bone) in
// world units, from its parent (the world when it hangs on none); nothing for an unknown agent or
// bone.
int LuaAgentGetPos(lua_State* L)
{
    return PushPosition(L, false);
}

// AgentSetPos(agent, position) → nothing; sets the agent's local position, in world units from its
// parent.
int LuaAgentSetPos(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    if (Node* node = NodeOf(agent))
        node->SetLocalPosition(VectorAt(L, 2));
    lua_settop(L, 0);
    return 0;
}

// AgentGetRot(agent [, bone name]) → the local orientation in degrees (x, y, z); (0, 0, 0) for an
// unknown bone; nothing for an unknown agent.
int LuaAgentGetRot(lua_State* L)
{
    const int count = lua_gettop(L);
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    if (NodeOf(agent) == nullptr) {
        lua_settop(L, 0);
        return 0;
    }
    Ptr<Node> bone;
    Node* node = count >= 2 ? SelectNode(L, 2, agent, bone) : NodeOf(agent);
    lua_settop(L, 0);
    if (node == nullptr)
        return ScriptManager::PushVector3(L, Vector3(0.0f, 0.0f, 0.0f));
    return PushDegrees(L, node->mLocalTransform.mRot);
}

// AgentSetRot(agent, degrees [, bone name]) → nothing; sets the local orientation of the agent (or
// of the bone), three angles in degrees about x, y and z.
int LuaAgentSetRot(lua_State* L)
{
    const int count = lua_gettop(L);
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Quaternion rotation = FromDegrees(VectorAt(L, 2));
    Ptr<Node> bone;
    Node* node = count >= 3 ? SelectNode(L, 3, agent, bone) : NodeOf(agent);
    lua_settop(L, 0);
    if (node != nullptr)
        node->SetLocalRotation(rotation);
    return 0;
}

// AgentGetWorldPos(agent [, bone name]) → the world position of the agent (or of the bone), in
// world units; nothing for an unknown agent or bone.
int LuaAgentGetWorldPos(lua_State* L)
{
    return PushPosition(L, true);
}

// AgentSetWorldPos(agent, position) → nothing; moves the agent to the world position (world units),
// also when it hangs on another.
int LuaAgentSetWorldPos(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Node* node = NodeOf(agent);
    if (node == nullptr) {
        lua_settop(L, 0);
        return 0;
    }
    const Vector3 position = VectorAt(L, 2);
    lua_settop(L, 0);
    if (node->mpParent == nullptr) {
        node->SetLocalPosition(position);
        return 0;
    }
    const Transform& parent = node->mpParent->GetWorldTransform();
    node->SetLocalPosition(parent.mRot.Conjugate() * (position - parent.mTrans));
    return 0;
}

// AgentGetWorldRot(agent) → the world orientation in degrees; nothing for an unknown agent.
int LuaAgentGetWorldRot(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    Node* node = NodeOf(agent);
    if (node == nullptr)
        return 0;
    return PushDegrees(L, node->GetWorldTransform().mRot);
}

// AgentSetWorldRot(agent, degrees) → nothing; sets the world orientation, three angles in degrees.
int LuaAgentSetWorldRot(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Quaternion rotation = FromDegrees(VectorAt(L, 2));
    lua_settop(L, 0);
    Node* node = NodeOf(agent);
    if (node == nullptr)
        return 0;
    if (node->mpParent == nullptr)
        node->SetLocalRotation(rotation);
    else
        node->SetLocalRotation(node->mpParent->GetWorldTransform().mRot.Conjugate() * rotation);
    return 0;
}

// AgentIncYRot(agent, degrees) → nothing; turns the agent about its own y axis.
int LuaAgentIncYRot(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const float degrees = float(lua_tonumber(L, 2));
    lua_settop(L, 0);
    if (Node* node = NodeOf(agent))
        node->SetLocalRotation(node->mLocalTransform.mRot * Turn(Vector3(0.0f, 1.0f, 0.0f), degrees));
    return 0;
}

// AgentIncRot(agent, axis, degrees) → nothing; turns the agent about the axis.
int LuaAgentIncRot(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Vector3 axis = VectorAt(L, 2);
    const float degrees = float(lua_tonumber(L, 3));
    lua_settop(L, 0);
    if (Node* node = NodeOf(agent))
        node->SetLocalRotation(node->mLocalTransform.mRot * Turn(axis, degrees));
    return 0;
}

// The agent's own direction, turned by its local rotation or, with exactly two arguments and a
// true second one, by its world rotation.
int PushTurnedDirection(lua_State* L, const Vector3& direction)
{
    const int count = lua_gettop(L);
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const bool world = count == 2 && lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    Node* node = NodeOf(agent);
    if (node == nullptr)
        return 0;
    const Quaternion& rotation = world ? node->GetWorldTransform().mRot : node->mLocalTransform.mRot;
    return ScriptManager::PushVector3(L, rotation * direction);
}

// AgentGetForwardVec(agent [, world]) → the agent's forward direction (+z turned by its local, or
// with true its world, rotation); nothing for an unknown agent.
int LuaAgentGetForwardVec(lua_State* L)
{
    return PushTurnedDirection(L, Vector3(0.0f, 0.0f, 1.0f));
}

// AgentGetRightVec(agent [, world]) → the agent's right direction (−x turned by its rotation);
// nothing for an unknown agent.
int LuaAgentGetRightVec(lua_State* L)
{
    return PushTurnedDirection(L, Vector3(-1.0f, 0.0f, 0.0f));
}

// AgentFacePos(agent, position) → nothing; turns the agent to face the world position.
int LuaAgentFacePos(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Vector3 position = VectorAt(L, 2);
    lua_settop(L, 0);
    if (Node* node = NodeOf(agent))
        node->FacePosition(position);
    return 0;
}

// The target as the agent sees it: in its own frame, from its world place plus offset.
Vector3 InAgentFrame(Node& node, const Vector3& target, const Vector3& offset)
{
    const Transform& world = node.GetWorldTransform();
    return world.mRot.Conjugate() * (target - (world.mTrans + offset));
}

// AgentTurnTowards(agent, degrees per second, position) → true when this frame's turn about y
// reached the position's direction; false for an unknown agent.
int LuaAgentTurnTowards(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const float rate = float(lua_tonumber(L, 2));
    const Vector3 target = VectorAt(L, 3);
    lua_settop(L, 0);
    Node* node = NodeOf(agent);
    if (node == nullptr) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const float step = rate * kDegreesToRadians * ScriptManager::GetFrameTime();
    const Vector3 seen = InAgentFrame(*node, target, Vector3(0.0f, 0.0f, 0.0f));
    const float yaw = std::atan2(seen.x, seen.z);
    const bool reached = step > std::fabs(yaw);
    const float turn = reached ? yaw : (yaw > 0.0f ? step : -step);
    Quaternion increment;
    increment.SetEuler(0.0f, turn, 0.0f);
    node->SetLocalRotation(node->mLocalTransform.mRot * increment);
    lua_pushboolean(L, reached);
    return 1;
}

// AgentGetAnglesTo(agent, position [, offset]) → two numbers in degrees, the yaw and pitch of the
// position seen from the agent; 0, 0 for an unknown agent.
int LuaAgentGetAnglesTo(lua_State* L)
{
    const int count = lua_gettop(L);
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Vector3 target = VectorAt(L, 2);
    const Vector3 offset = count > 2 ? VectorAt(L, 3) : Vector3(0.0f, 0.0f, 0.0f);
    lua_settop(L, 0);
    Polar polar(0.0f, 0.0f, 0.0f);
    if (Node* node = NodeOf(agent))
        polar.SetFromVector3(InAgentFrame(*node, target, offset));
    lua_pushnumber(L, polar.mTheta * kRadiansToDegrees);
    lua_pushnumber(L, polar.mPhi * kRadiansToDegrees);
    return 2;
}

// The agent's world transform applied to (or taken off) a point or a direction.
enum class Conversion { eLocalToWorld, eWorldToLocal, eRotateToWorld, eRotateToLocal };

int Convert(lua_State* L, Conversion conversion)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Vector3 value = VectorAt(L, 2);
    lua_settop(L, 0);
    Node* node = NodeOf(agent);
    if (node == nullptr)
        return 0;
    const Transform& world = node->GetWorldTransform();
    switch (conversion) {
    case Conversion::eLocalToWorld:
        return ScriptManager::PushVector3(L, world.mTrans + world.mRot * value);
    case Conversion::eWorldToLocal:
        return ScriptManager::PushVector3(L, world.mRot.Conjugate() * (value - world.mTrans));
    case Conversion::eRotateToWorld:
        return ScriptManager::PushVector3(L, world.mRot * value);
    case Conversion::eRotateToLocal:
        break;
    }
    return ScriptManager::PushVector3(L, world.mRot.Conjugate() * value);
}

// AgentLocalToWorld(agent, point) → the agent-space point in world space; nothing for an unknown
// agent.
int LuaAgentLocalToWorld(lua_State* L)
{
    return Convert(L, Conversion::eLocalToWorld);
}
// AgentWorldToLocal(agent, point) → the world point in agent space; nothing for an unknown agent.
int LuaAgentWorldToLocal(lua_State* L)
{
    return Convert(L, Conversion::eWorldToLocal);
}
// AgentRotateToWorld(agent, direction) → the agent-space direction in world space; nothing for an
// unknown agent.
int LuaAgentRotateToWorld(lua_State* L)
{
    return Convert(L, Conversion::eRotateToWorld);
}
// AgentRotateToLocal(agent, direction) → the world direction in agent space; nothing for an unknown
// agent.
int LuaAgentRotateToLocal(lua_State* L)
{
    return Convert(L, Conversion::eRotateToLocal);
}

// AgentDistanceToAgent(agent, other agent) → the distance between their world positions; 0 when one
// is unknown.
int LuaAgentDistanceToAgent(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Ptr<Agent> other = LuaGetAgent(L, 2);
    lua_settop(L, 0);
    float distance = 0.0f;
    if (NodeOf(agent) != nullptr && NodeOf(other) != nullptr) {
        const Vector3 d = agent->GetWorldPosition() - other->GetWorldPosition();
        distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }
    lua_pushnumber(L, distance);
    return 1;
}

ScriptFunctionGroup& sAgentTransformGroup = GetAgentScriptGroup();
ScriptRegistration sGetPos(sAgentTransformGroup, LuaAgentGetPos, "AgentGetPos");
ScriptRegistration sSetPos(sAgentTransformGroup, LuaAgentSetPos, "AgentSetPos");
ScriptRegistration sGetRot(sAgentTransformGroup, LuaAgentGetRot, "AgentGetRot");
ScriptRegistration sSetRot(sAgentTransformGroup, LuaAgentSetRot, "AgentSetRot");
ScriptRegistration sGetWorldPos(sAgentTransformGroup, LuaAgentGetWorldPos, "AgentGetWorldPos");
ScriptRegistration sSetWorldPos(sAgentTransformGroup, LuaAgentSetWorldPos, "AgentSetWorldPos");
ScriptRegistration sGetWorldRot(sAgentTransformGroup, LuaAgentGetWorldRot, "AgentGetWorldRot");
ScriptRegistration sSetWorldRot(sAgentTransformGroup, LuaAgentSetWorldRot, "AgentSetWorldRot");
ScriptRegistration sIncYRot(sAgentTransformGroup, LuaAgentIncYRot, "AgentIncYRot");
ScriptRegistration sIncRot(sAgentTransformGroup, LuaAgentIncRot, "AgentIncRot");
ScriptRegistration sForward(sAgentTransformGroup, LuaAgentGetForwardVec, "AgentGetForwardVec");
ScriptRegistration sRight(sAgentTransformGroup, LuaAgentGetRightVec, "AgentGetRightVec");
ScriptRegistration sFacePos(sAgentTransformGroup, LuaAgentFacePos, "AgentFacePos");
ScriptRegistration sTurnTowards(sAgentTransformGroup, LuaAgentTurnTowards, "AgentTurnTowards");
ScriptRegistration sAnglesTo(sAgentTransformGroup, LuaAgentGetAnglesTo, "AgentGetAnglesTo");
ScriptRegistration sLocalToWorld(sAgentTransformGroup, LuaAgentLocalToWorld, "AgentLocalToWorld");
ScriptRegistration sWorldToLocal(sAgentTransformGroup, LuaAgentWorldToLocal, "AgentWorldToLocal");
ScriptRegistration sRotateToWorld(sAgentTransformGroup, LuaAgentRotateToWorld, "AgentRotateToWorld");
ScriptRegistration sRotateToLocal(sAgentTransformGroup, LuaAgentRotateToLocal, "AgentRotateToLocal");
ScriptRegistration sDistance(sAgentTransformGroup, LuaAgentDistanceToAgent, "AgentDistanceToAgent");

} // namespace
