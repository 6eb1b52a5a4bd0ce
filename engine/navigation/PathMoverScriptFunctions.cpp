// The path script functions: walking agents along the walk boxes and waiting for them, stopping
// them, turning them towards positions, agents and the camera, and asking about their walks. Each
// finds the agent's path mover (made when missing); the path-to module is only looked up.
#include "navigation/PathMover.h"

#include "animation/ControllerScriptArguments.h"
#include "animation/PlaybackController.h"
#include "meta/MetaIntrinsicTypes.h"
#include "navigation/Path.h"
#include "navigation/PathTo.h"
#include "navigation/WalkBoxes.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

#include <cstdio>

extern "C" {
#include "lua.h"
}

namespace {

const Symbol kMoverWalkBoxesKey("Walk Animator - Walk Boxes");
const Symbol kMaxPathLength("Max Path Length");

// False (the reader has said why) when the argument is no position: a walk or turn towards the
// origin would be a guess.
bool PositionAt(lua_State* L, int index, Vector3& position)
{
    position = Vector3(0.0f, 0.0f, 0.0f);
    const bool readable = lua_istable(L, index) || lua_isstring(L, index);
    ScriptManager::ToVector3(L, index, position);
    return readable;
}

PathMover* MoverOf(const Ptr<Agent>& agent)
{
    return agent ? PathMover::GetForAgent(*agent, true) : nullptr;
}

// The mover, bound to its agent.
PathMover* BoundMover(const Ptr<Agent>& agent)
{
    PathMover* mover = MoverOf(agent);
    if (mover != nullptr)
        mover->SetAgent(agent);
    return mover;
}

Handle<WalkBoxes> WalkBoxesOf(Agent& agent)
{
    Handle<WalkBoxes> boxes;
    if (PropertySet* props = agent.GetRuntimeProps())
        props->GetKeyValue(kMoverWalkBoxesKey, boxes);
    if (boxes.GetObject() != nullptr)
        return boxes;
    return agent.mpScene ? agent.mpScene->GetWalkBoxes() : Handle<WalkBoxes>();
}

// Turns the agent about its own vertical axis towards the point.
void FacePoint(Agent& agent, const Vector3& target)
{
    if (!agent.mpNode)
        return;
    const Transform& world = agent.mpNode->GetWorldTransform();
    const Quaternion rotation = world.mRot;
    const Vector3 position = world.mTrans;
    Vector3 local = rotation.Conjugate() * (target - position);
    local.y = 0.0f;
    agent.mpNode->FacePosition(rotation * local + position);
}

String PositionText(const Vector3& p)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g)", double(p.x), double(p.y), double(p.z));
    return String(text);
}

// A walk asked for that does not start, said at the script's place: a walker that silently stays
// put looks stuck. A target where the agent already stands needs no walk and no line.
void ReportNoWalk(lua_State* L, const char* function, const Agent& agent, const PathMover& mover,
                  const Vector3& target)
{
    String why;
    switch (mover.GetNoWalkReason()) {
    case PathMover::NoWalk::eNoWalkBoxes:
        why = "neither it nor its scene has walk boxes (SceneSetWalkBoxes gives a scene some)";
        break;
    case PathMover::NoWalk::ePathingOff:
        why = "its path-to module has pathing switched off";
        break;
    case PathMover::NoWalk::eNoRoute:
        why = String("the walk boxes hold no way from where it stands to ") + PositionText(target);
        break;
    case PathMover::NoWalk::eNoDistance:
        if (!agent.mpNode || (agent.mpNode->GetWorldTransform().mTrans - target).Length() <= 0.01f)
            return;
        why = String("the nearest place on the walk boxes to ") + PositionText(target) + " is where it stands";
        break;
    default:
        return;
    }
    const String text = String(": ") + function + ": \"" + agent.mName + "\" does not walk: " + why + ".";
    ScriptManager::ReportAt(L, text.c_str());
}

// The walk to the target, or null after a line saying why none starts.
Ptr<PlaybackController> StartWalk(lua_State* L, const char* function, const Ptr<Agent>& agent, const Vector3& target)
{
    PathMover* mover = BoundMover(agent);
    if (mover == nullptr)
        return nullptr;
    Ptr<PlaybackController> controller = mover->PathToPos(target);
    if (!controller)
        ReportNoWalk(L, function, *agent, *mover, target);
    return controller;
}

// PathAgentTo(agent, position) → the controller of the walk of an agent whose class has
// module_path_to.prop among its parents, over its scene's walk boxes, to the position (world
// units), or, when no way over the walk boxes leads there, to the place nearest it of all the agent
// can reach (PathAgentDoesPathReachDestination then says false); nil, with a line saying why, when
// the agent cannot walk at all, or when the position is not one; nil and no line when the agent
// stands there already.
int LuaPathAgentTo(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Vector3 target;
    const bool readable = PositionAt(L, 2, target);
    lua_settop(L, 0);
    return LuaPushPlaybackController(L, readable ? StartWalk(L, "PathAgentTo", agent, target) : nullptr);
}

// PathAgentToAndWait(agent, position) → nothing; walks the agent to the position as PathAgentTo
// does (module_path_to.prop, walk boxes) and sleeps the thread until it arrives. A walk that cannot
// start is a line saying why, and no wait.
int LuaPathAgentToAndWait(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Vector3 target;
    const bool readable = PositionAt(L, 2, target);
    lua_settop(L, 0);
    Ptr<PlaybackController> controller = readable ? StartWalk(L, "PathAgentToAndWait", agent, target) : nullptr;
    return controller ? ScriptManager::YieldUntilControllerEnds(L, controller.Get(), "PathAgentToAndWait") : 0;
}

// PathAgentWait(agent) → nothing; sleeps the thread until the agent's current walk ends.
int LuaPathAgentWait(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    PathMover* mover = BoundMover(agent);
    Ptr<PlaybackController> controller = mover != nullptr ? mover->GetController() : nullptr;
    return controller ? ScriptManager::YieldUntilControllerEnds(L, controller.Get(), "PathAgentWait") : 0;
}

// PathAgentFacePos(agent, position) → nothing; turns the agent to face the position.
int LuaPathAgentFacePos(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Vector3 target;
    const bool readable = PositionAt(L, 2, target);
    lua_settop(L, 0);
    if (agent && readable)
        FacePoint(*agent, target);
    return 0;
}

// PathAgentFaceAgent(agent, other agent) → nothing; turns the agent to face the other.
int LuaPathAgentFaceAgent(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Ptr<Agent> other = LuaGetAgent(L, 2);
    lua_settop(L, 0);
    if (agent && other && other->mpNode)
        FacePoint(*agent, other->mpNode->GetWorldTransform().mTrans);
    return 0;
}

// PathAgentMatchAgent(agent, other agent) → nothing; puts the agent at the other's world position
// and orientation.
int LuaPathAgentMatchAgent(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Ptr<Agent> other = LuaGetAgent(L, 2);
    lua_settop(L, 0);
    if (!agent || !other || !agent->mpNode || !other->mpNode)
        return 0;
    const Transform target = other->mpNode->GetWorldTransform();
    Node& node = *agent->mpNode;
    if (node.mpParent != nullptr) {
        const Transform& parent = node.mpParent->GetWorldTransform();
        node.mLocalTransform.mTrans = parent.mRot.Conjugate() * (target.mTrans - parent.mTrans);
        node.mLocalTransform.mRot = parent.mRot.Conjugate() * target.mRot;
    } else {
        node.mLocalTransform.mTrans = target.mTrans;
        node.mLocalTransform.mRot = target.mRot;
    }
    node.InvalidateWorldTransform();
    return 0;
}

// PathAgentFaceCamera(agent) → nothing; turns the agent to face its scene's camera.
int LuaPathAgentFaceCamera(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    // Without an active camera the agent stays as it is.
    Ptr<Camera> camera = agent->GetSceneCamera();
    Agent* carrier = camera ? camera->GetAgent() : nullptr;
    if (carrier != nullptr && carrier->mpNode)
        FacePoint(*agent, carrier->mpNode->GetWorldTransform().mTrans);
    return 0;
}

// PathAgentIsPathing(agent) → true while the agent walks a path.
int LuaPathAgentIsPathing(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    PathMover* mover = MoverOf(agent);
    lua_pushboolean(L, mover != nullptr && mover->IsPathing());
    return 1;
}

// PathAgentStop(agent) → nothing; ends the agent's walk.
int LuaPathAgentStop(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (PathMover* mover = MoverOf(agent))
        mover->SetPath(nullptr);
    return 0;
}

// PathAgentGetSpeedScale(agent) → the agent's walk speed scale; 0 for an agent that cannot walk.
int LuaPathAgentGetSpeedScale(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    PathMover* mover = MoverOf(agent);
    lua_pushnumber(L, mover != nullptr ? mover->mScale : 0.0f);
    return 1;
}

// PathAgentSetSpeedScale(agent, scale) → nothing; 0 changes nothing.
int LuaPathAgentSetSpeedScale(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const float scale = float(lua_tonumber(L, 2));
    lua_settop(L, 0);
    PathMover* mover = MoverOf(agent);
    if (mover != nullptr && scale != 0.0f)
        mover->mScale = scale;
    return 0;
}

// PathAgentGetUsePosition(agent, other agent) → the point in front of the other agent (along its
// use direction, at both agents' radii) where the agent would stand to use it; (0, 0, 0) when one
// is unknown.
int LuaPathAgentGetUsePosition(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Ptr<Agent> other = LuaGetAgent(L, 2);
    lua_settop(L, 0);
    if (!agent || !other || !other->mpNode)
        return ScriptManager::PushVector3(L, Vector3(0.0f, 0.0f, 0.0f));
    const PathTo* own = PathTo::GetForAgent(*agent);
    const PathTo* target = PathTo::GetForAgent(*other);
    float radius = own != nullptr ? own->mRadius : 0.0f;
    const Transform& world = other->mpNode->GetWorldTransform();
    Vector3 direction = world.mRot * Vector3(0.0f, 0.0f, 1.0f);
    if (target != nullptr) {
        radius += target->mRadius;
        direction = world.mRot * target->mUseDir;
    }
    const float length = direction.Length();
    // A use direction of no length has no side to approach from: the agent's own place.
    if (!(length > 0.0f))
        return ScriptManager::PushVector3(L, world.mTrans);
    return ScriptManager::PushVector3(L, world.mTrans + direction * (radius / length));
}

// PathAgentSetMaxPathLength(agent, length) → nothing; the longest path the agent will walk.
int LuaPathAgentSetMaxPathLength(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const float length = float(lua_tonumber(L, 2));
    lua_settop(L, 0);
    if (agent) {
        if (PropertySet* props = agent->GetRuntimeProps())
            props->SetKeyValue(kMaxPathLength, length);
    }
    return 0;
}

// PathAgentGetWalkBoxes(agent) → the agent's walk boxes (its "Walk Animator - Walk Boxes", else its
// scene's); nil for an unknown agent.
int LuaPathAgentGetWalkBoxes(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) {
        lua_pushnil(L);
        return 1;
    }
    return ScriptManager::PushHandle(L, WalkBoxesOf(*agent));
}

// PathAgentDoesPathReachDestination(agent) → true when the agent's current path reaches its
// destination; false for a walk that ends at the reachable place nearest a place it cannot reach.
int LuaPathAgentDoesPathReachDestination(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    PathMover* mover = MoverOf(agent);
    lua_pushboolean(L, mover != nullptr && mover->GetPath() != nullptr && mover->GetPath()->DoesPathReachDestination());
    return 1;
}

// PathAgentIsBlocked(agent) → true when a triangle the agent's current path crosses is now excluded
// (disabled or bad).
int LuaPathAgentIsBlocked(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    PathMover* mover = MoverOf(agent);
    const Path* path = mover != nullptr ? mover->GetPath() : nullptr;
    bool blocked = false;
    if (path != nullptr) {
        const Handle<WalkBoxes> handle = WalkBoxesOf(*agent);
        if (const WalkBoxes* boxes = handle.GetObject()) {
            for (int tri : path->mTriangles) {
                if (tri >= 0 && tri < boxes->mTris.GetSize() &&
                    (boxes->mTris[tri].mFlags.mFlags & WalkBoxes::kTriExcluded) != 0) {
                    blocked = true;
                    break;
                }
            }
        }
    }
    lua_pushboolean(L, blocked);
    return 1;
}

// PathAgentGetPathDistanceRemaining(agent) → the distance left on the agent's path; 0 without one.
int LuaPathAgentGetPathDistanceRemaining(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    PathMover* mover = MoverOf(agent);
    lua_pushnumber(L, mover != nullptr && mover->GetPath() != nullptr ? mover->GetDistanceRemaining() : 0.0f);
    return 1;
}

ScriptFunctionGroup sPathMoverGroup;
ScriptRegistration sTo(sPathMoverGroup, LuaPathAgentTo, "PathAgentTo");
ScriptRegistration sToAndWait(sPathMoverGroup, LuaPathAgentToAndWait, "PathAgentToAndWait");
ScriptRegistration sWait(sPathMoverGroup, LuaPathAgentWait, "PathAgentWait");
ScriptRegistration sFacePos(sPathMoverGroup, LuaPathAgentFacePos, "PathAgentFacePos");
ScriptRegistration sFaceAgent(sPathMoverGroup, LuaPathAgentFaceAgent, "PathAgentFaceAgent");
ScriptRegistration sMatchAgent(sPathMoverGroup, LuaPathAgentMatchAgent, "PathAgentMatchAgent");
ScriptRegistration sFaceCamera(sPathMoverGroup, LuaPathAgentFaceCamera, "PathAgentFaceCamera");
ScriptRegistration sIsPathing(sPathMoverGroup, LuaPathAgentIsPathing, "PathAgentIsPathing");
ScriptRegistration sStop(sPathMoverGroup, LuaPathAgentStop, "PathAgentStop");
ScriptRegistration sGetSpeedScale(sPathMoverGroup, LuaPathAgentGetSpeedScale, "PathAgentGetSpeedScale");
ScriptRegistration sSetSpeedScale(sPathMoverGroup, LuaPathAgentSetSpeedScale, "PathAgentSetSpeedScale");
ScriptRegistration sGetUsePosition(sPathMoverGroup, LuaPathAgentGetUsePosition, "PathAgentGetUsePosition");
ScriptRegistration sSetMaxPathLength(sPathMoverGroup, LuaPathAgentSetMaxPathLength, "PathAgentSetMaxPathLength");
ScriptRegistration sGetWalkBoxes(sPathMoverGroup, LuaPathAgentGetWalkBoxes, "PathAgentGetWalkBoxes");
ScriptRegistration sDoesPathReachDestination(sPathMoverGroup, LuaPathAgentDoesPathReachDestination,
                                             "PathAgentDoesPathReachDestination");
ScriptRegistration sIsBlocked(sPathMoverGroup, LuaPathAgentIsBlocked, "PathAgentIsBlocked");
ScriptRegistration sGetPathDistanceRemaining(sPathMoverGroup, LuaPathAgentGetPathDistanceRemaining,
                                             "PathAgentGetPathDistanceRemaining");

} // namespace
