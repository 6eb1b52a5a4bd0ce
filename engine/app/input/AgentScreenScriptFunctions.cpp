// The agent script functions that relate agents to the screen, the cursor and each other's
// selection boxes. Screen positions cross as fractions of the render rectangle from its top-left
// corner; the camera is the active one of the agent's scene and the box is the agent's selectable's,
// in the agent's own frame. Nothing is cached between calls, and no function prints: a missing
// agent, camera, box or window gives the answer each function names.
#include "app/input/AgentScreenToWorld.h"
#include "app/window/GameWindow.h"

#include "foundation/BoundingBox.h"
#include "foundation/Transform.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/SceneScriptArguments.h"
#include "scene/Selectable.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

#include <algorithm>
#include <cmath>
#include <cstdint>

bool AgentScreenToWorld(Agent* agent, int32_t pixelX, int32_t pixelY, float depth, Vector3& out)
{
    GameWindow* window = GameWindow::GetCurrent();
    if (agent == nullptr || window == nullptr || !window->HasSystemWindow())
        return false;
    Ptr<Camera> camera = agent->GetSceneCamera();
    if (!camera)
        return false;
    float x = float(pixelX), y = float(pixelY);
    if (!RenderDevice::IsViewportInUse()) {
        const platform::Rect client = window->GetSystemWindow().GetClientRect();
        x = std::clamp(x, 0.0f, float(std::max(client.Width(), 0)));
        y = std::clamp(y, 0.0f, float(std::max(client.Height(), 0)));
    }
    out = camera->ScreenToWorld(x, y, depth, false);
    return true;
}

namespace {

GameWindow* Window()
{
    GameWindow* window = GameWindow::GetCurrent();
    return window != nullptr && window->HasSystemWindow() ? window : nullptr;
}

// The agent's selection box, when its node owns a selectable.
const BoundingBox* BoxOf(const Ptr<Agent>& agent)
{
    if (!agent || !agent->mpNode)
        return nullptr;
    const Selectable* selectable = agent->mpNode->GetObject<Selectable>(Symbol(), false);
    return selectable != nullptr ? &selectable->mBoundingBox : nullptr;
}

// The agent's place in the world (the identity for an agent without a node).
const Transform& PlaceOf(const Ptr<Agent>& agent)
{
    return agent->GetWorldTransform();
}

Vector3 CentreInWorld(const Ptr<Agent>& agent, const BoundingBox& box)
{
    const Transform& world = PlaceOf(agent);
    return world.mTrans + world.mRot * box.GetCenter();
}

Vector2 ScreenArg(lua_State* L, int index)
{
    Vector2 fraction(0.0f, 0.0f);
    ScriptManager::ToVector2(L, index, fraction);
    return fraction;
}

int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value);
    return 1;
}

// Where a world point is drawn through the agent's scene camera: (0, 0, 0) without one.
int PushScreenPos(lua_State* L, const Ptr<Agent>& agent, const Vector3& world)
{
    Ptr<Camera> camera = agent->GetSceneCamera();
    return ScriptManager::PushVector3(L, camera ? camera->WorldToScreen(world) : Vector3(0.0f, 0.0f, 0.0f));
}

// AgentGetScreenPos(agent) → the screen position of the agent's origin: x, y as fractions of the
// picture from its top left, z its depth before the camera in world units; (0, 0, 0) without a
// camera; nothing when the agent is not found.
int LuaAgentGetScreenPos(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    return PushScreenPos(L, agent, PlaceOf(agent).mTrans);
}

// AgentGetSelectionScreenPos(agent) → the screen position (as AgentGetScreenPos) of the centre of
// the agent's selection box (module_selectable.prop), of its origin without one; nothing when the
// agent is not found.
int LuaAgentGetSelectionScreenPos(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    const BoundingBox* box = BoxOf(agent);
    return PushScreenPos(L, agent, box != nullptr ? CentreInWorld(agent, *box) : PlaceOf(agent).mTrans);
}

// The depth of the two screen-to-world functions: the third argument when there are more than
// two, else the camera's near clip distance (0 without agent or camera).
float DepthArg(lua_State* L, const Ptr<Agent>& agent)
{
    if (lua_gettop(L) > 2)
        return float(lua_tonumber(L, 3));
    Ptr<Camera> camera = agent ? agent->GetSceneCamera() : nullptr;
    return camera ? camera->GetNearClip() : 0.0f;
}

// The agent's world translation set as "AgentSetWorldPos" sets it: through the inverse of its
// parent's world transform when it is attached, so it stays attached.
void PlaceInWorld(Agent& agent, const Vector3& position)
{
    Node* node = agent.mpNode.Get();
    if (node == nullptr)
        return;
    if (node->mpParent == nullptr) {
        node->SetLocalPosition(position);
        return;
    }
    const Transform& parent = node->mpParent->GetWorldTransform();
    node->SetLocalPosition(parent.mRot.Conjugate() * (position - parent.mTrans));
}

// The world point under a screen position; false when there is none.
bool PointUnderScreenPos(lua_State* L, Ptr<Agent>& agent, Vector3& point)
{
    agent = LuaGetAgent(L, 1);
    const Vector2 fraction = ScreenArg(L, 2);
    const float depth = DepthArg(L, agent);
    lua_settop(L, 0);
    GameWindow* window = Window();
    int32_t x = 0, y = 0;
    if (!agent || window == nullptr || !window->ScreenFractionToPixels(fraction.x, fraction.y, x, y))
        return false;
    return AgentScreenToWorld(agent.Get(), x, y, depth, point);
}

// AgentSetWorldPosFromScreenPos(agent, screen position [, depth]) → nothing; moves the agent to the
// point on the camera's ray through the screen position (fractions of the picture from its top
// left) whose depth before the camera equals that of the world point (0, 0, depth): a world z, not
// a distance from the camera (the camera's near clip, 0.01, by default).
int LuaAgentSetWorldPosFromScreenPos(lua_State* L)
{
    Ptr<Agent> agent;
    Vector3 point;
    if (PointUnderScreenPos(L, agent, point))
        PlaceInWorld(*agent, point);
    return 0;
}

// AgentGetWorldPosFromScreenPos(agent, screen position [, depth]) → the world point
// AgentSetWorldPosFromScreenPos would move the agent to (the depth a world z, as there); nothing
// when there is none.
int LuaAgentGetWorldPosFromScreenPos(lua_State* L)
{
    Ptr<Agent> agent;
    Vector3 point;
    if (!PointUnderScreenPos(L, agent, point))
        return 0;
    return ScriptManager::PushVector3(L, point);
}

// The world point under the cursor at the camera depth of the world point (0, 0, the agent's
// current world z). A missing agent has none.
bool PointUnderCursor(lua_State* L, Ptr<Agent>& agent, Vector3& point)
{
    agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    GameWindow* window = Window();
    if (!agent || window == nullptr)
        return false;
    const platform::Point cursor = window->GetMouseClientPos();
    return AgentScreenToWorld(agent.Get(), cursor.x, cursor.y, PlaceOf(agent).mTrans.z, point);
}

// AgentSetWorldPosFromCursorPos(agent) → nothing; moves the agent to the world point under the
// cursor whose depth before the camera is that of the world point (0, 0, the agent's world z).
int LuaAgentSetWorldPosFromCursorPos(lua_State* L)
{
    Ptr<Agent> agent;
    Vector3 point;
    if (PointUnderCursor(L, agent, point))
        PlaceInWorld(*agent, point);
    return 0;
}

// AgentGetWorldPosFromCursorPos(agent) → the world point AgentSetWorldPosFromCursorPos would move
// the agent to; nothing when there is none.
int LuaAgentGetWorldPosFromCursorPos(lua_State* L)
{
    Ptr<Agent> agent;
    Vector3 point;
    if (!PointUnderCursor(L, agent, point))
        return 0;
    return ScriptManager::PushVector3(L, point);
}

// AgentAtCursorPos() → the agent under the cursor among those whose class has
// module_selectable.prop among its parents and whose "Game Selectable" is true; nil when there is
// none.
int LuaAgentAtCursorPos(lua_State* L)
{
    lua_settop(L, 0);
    GameWindow* window = Window();
    return LuaPushAgent(L, window != nullptr ? window->GetAgentAtCursor(true) : nullptr);
}

// AgentAtScreenPos(screen position) → the agent at that position (fractions of the picture from its
// top left) among those whose class has module_selectable.prop among its parents and whose "Game
// Selectable" is true; nil when there is none.
int LuaAgentAtScreenPos(lua_State* L)
{
    const Vector2 fraction = ScreenArg(L, 1);
    lua_settop(L, 0);
    GameWindow* window = Window();
    int32_t x = 0, y = 0;
    if (window == nullptr || !window->ScreenFractionToPixels(fraction.x, fraction.y, x, y))
        return LuaPushAgent(L, nullptr);
    // The pick works in client pixels: a viewport's offset within the window is added.
    const platform::Rect rect = window->GetRenderRect();
    x = int32_t(std::clamp<int64_t>(int64_t(x) + rect.left, INT32_MIN, INT32_MAX));
    y = int32_t(std::clamp<int64_t>(int64_t(y) + rect.top, INT32_MIN, INT32_MAX));
    return LuaPushAgent(L, window->GetAgentAtScreenPos(x, y, true));
}

// AgentIsUnderCursor(agent) → true when the agent's selection box (module_selectable.prop) is under
// the cursor, whether or not it is "Game Selectable".
int LuaAgentIsUnderCursor(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    GameWindow* window = Window();
    return PushBool(L, agent && window != nullptr && window->IsAgentUnderCursor(agent.Get()));
}

// AgentIsOnScreen(agent) → true when the agent's selection box is in its camera's view; false
// without a camera, or for an agent without the selectable module (module_selectable.prop).
int LuaAgentIsOnScreen(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    const BoundingBox* box = BoxOf(agent);
    Ptr<Camera> camera = agent ? agent->GetSceneCamera() : nullptr;
    if (box == nullptr || !camera)
        return PushBool(L, false);
    return PushBool(L, camera->IsBoxVisible(*box, PlaceOf(agent), Vector3(1.0f, 1.0f, 1.0f)));
}

// AgentGetPixelScale(agent) → the size in pixels of one world unit at the agent's position; 1
// without a camera.
int LuaAgentGetPixelScale(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    Ptr<Camera> camera = agent ? agent->GetSceneCamera() : nullptr;
    lua_pushnumber(L, camera ? camera->GetPixelScale(PlaceOf(agent).mTrans) : 1.0f);
    return 1;
}

// AgentGetCamera(agent) → the agent of the camera that draws the agent's scene; nil when there is
// none.
int LuaAgentGetCamera(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    Ptr<Camera> camera = agent ? agent->GetSceneCamera() : nullptr;
    return LuaPushAgent(L, camera ? camera->GetAgent() : nullptr);
}

// AgentGetSelectionCenter(agent [, world]) → the centre of the agent's selection box, in its own
// space or (true) in the world; nothing without a box.
// The world flag counts only when exactly two arguments are passed.
int LuaAgentGetSelectionCenter(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const bool world = lua_gettop(L) == 2 && lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    const BoundingBox* box = BoxOf(agent);
    if (box == nullptr)
        return 0;
    return ScriptManager::PushVector3(L, world ? CentreInWorld(agent, *box) : box->GetCenter());
}

// The corner index as a whole number truncated toward zero, of which only the low three bits
// count (as two's complement: -1 is the minimum corner). Any number, huge or not finite, is safe.
int CornerIndex(lua_Number value)
{
    const double whole = std::trunc(double(value));
    if (!std::isfinite(whole))
        return 0;
    double low = std::fmod(whole, 8.0);
    if (low < 0.0)
        low += 8.0;
    return int(low) & 7;
}

// AgentGetCorner(agent, corner index 0–7) → the corner of the agent's bounding box, in its own
// space; (0, 0, 0) without a box; nothing when the agent is not found.
int LuaAgentGetCorner(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const int corner = CornerIndex(lua_tonumber(L, 2));
    lua_settop(L, 0);
    if (!agent)
        return 0;
    const BoundingBox* box = BoxOf(agent);
    return ScriptManager::PushVector3(L, box != nullptr ? box->GetCorner(corner) : Vector3(0.0f, 0.0f, 0.0f));
}

// The box tests of two agents: (agent, other) → true or false, from both bounding boxes placed where
// the agents stand in the world; false when either agent or either box is missing.
template <bool (*Test)(const BoundingBox&, const Transform&, const BoundingBox&, const Transform&)>
int LuaBoxPair(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Ptr<Agent> other = LuaGetAgent(L, 2);
    lua_settop(L, 0);
    const BoundingBox* box = BoxOf(agent);
    const BoundingBox* otherBox = BoxOf(other);
    return PushBool(L, box != nullptr && otherBox != nullptr && Test(*box, PlaceOf(agent), *otherBox, PlaceOf(other)));
}

ScriptFunctionGroup& sAgentScreenGroup = GetAgentScriptGroup();
ScriptRegistration sScreenPos(sAgentScreenGroup, LuaAgentGetScreenPos, "AgentGetScreenPos");
ScriptRegistration sSelectionScreenPos(sAgentScreenGroup, LuaAgentGetSelectionScreenPos, "AgentGetSelectionScreenPos");
ScriptRegistration sSetFromScreen(sAgentScreenGroup, LuaAgentSetWorldPosFromScreenPos, "AgentSetWorldPosFromScreenPos");
ScriptRegistration sGetFromScreen(sAgentScreenGroup, LuaAgentGetWorldPosFromScreenPos, "AgentGetWorldPosFromScreenPos");
ScriptRegistration sSetFromCursor(sAgentScreenGroup, LuaAgentSetWorldPosFromCursorPos, "AgentSetWorldPosFromCursorPos");
ScriptRegistration sGetFromCursor(sAgentScreenGroup, LuaAgentGetWorldPosFromCursorPos, "AgentGetWorldPosFromCursorPos");
ScriptRegistration sAtCursor(sAgentScreenGroup, LuaAgentAtCursorPos, "AgentAtCursorPos");
ScriptRegistration sAtScreen(sAgentScreenGroup, LuaAgentAtScreenPos, "AgentAtScreenPos");
ScriptRegistration sUnderCursor(sAgentScreenGroup, LuaAgentIsUnderCursor, "AgentIsUnderCursor");
ScriptRegistration sOnScreen(sAgentScreenGroup, LuaAgentIsOnScreen, "AgentIsOnScreen");
ScriptRegistration sPixelScale(sAgentScreenGroup, LuaAgentGetPixelScale, "AgentGetPixelScale");
ScriptRegistration sCamera(sAgentScreenGroup, LuaAgentGetCamera, "AgentGetCamera");
ScriptRegistration sSelectionCenter(sAgentScreenGroup, LuaAgentGetSelectionCenter, "AgentGetSelectionCenter");
ScriptRegistration sCorner(sAgentScreenGroup, LuaAgentGetCorner, "AgentGetCorner");
// AgentCollide(agent, other) → true when the two agents' bounding boxes, turned as the agents are,
// overlap; false otherwise or when either agent or box is missing.
ScriptRegistration sCollide(sAgentScreenGroup, LuaBoxPair<BoundingBox::IntersectsOriented>, "AgentCollide");
// AgentContaining(agent, other) → true when the other's bounding box lies wholly inside the agent's
// (touching its sides counts), both turned as the agents are; false otherwise or when either agent
// or box is missing.
ScriptRegistration sContaining(sAgentScreenGroup, LuaBoxPair<BoundingBox::ContainsOriented>, "AgentContaining");

} // namespace
