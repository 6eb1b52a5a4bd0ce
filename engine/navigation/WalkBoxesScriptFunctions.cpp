// The walk-box script functions: a scene's walk boxes, the floor under the cursor, the nearest
// walkable point, whether a position is walkable, and switching triangles off and on or moving a
// vertex. Walk boxes come as a resource name or handle; anything that does not resolve counts as
// none.
#include "navigation/WalkBoxes.h"

#include "app/window/GameWindow.h"
#include "foundation/BoundingBox.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneScriptArguments.h"
#include "scene/Selectable.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

#include <cmath>
#include <set>
#include <string>

namespace {

WalkBoxes* BoxesAt(lua_State* L, int index) { return ScriptManager::ToHandle<WalkBoxes>(L, index).GetObject(); }

WalkBoxes* SceneBoxes(Scene* scene) { return scene != nullptr ? scene->GetWalkBoxes().GetObject() : nullptr; }

// A position argument read by the converter (which reports anything else); false when it is
// not one, or not one a scene can hold (said here), so that the caller keeps its neutral answer.
bool PositionAt(lua_State* L, int index, Vector3& out)
{
    const bool convertible = lua_isstring(L, index) || lua_istable(L, index);
    ScriptManager::ToVector3(L, index, out);
    if (convertible && !WalkBoxes::IsUsablePosition(out)) {
        const String text = String(": argument ") + String::ConstructFromInt(index) + " (" + out.ToString() +
                            ") is not a position on walk boxes";
        ScriptManager::ReportAt(L, text.c_str());
        return false;
    }
    return convertible;
}

// A script number as an index below count, truncated towards zero; false when outside.
bool IndexAt(lua_State* L, int index, int count, int& out)
{
    const double value = std::trunc(double(lua_tonumber(L, index)));
    if (!(value >= 0.0 && value < double(count)))
        return false;
    out = int(value);
    return true;
}

// Says once per reason why there is no floor point under the cursor: a game that asks at every
// click would otherwise fill the console with the same line.
void ReportNoClickPos(lua_State* L, const String& reason)
{
    static std::set<std::string> sSaid;
    if (!sSaid.insert(std::string(reason.View())).second)
        return;
    const String text = String(": WalkBoxesGetClickPos: ") + reason + "; it gives nil.";
    ScriptManager::ReportAt(L, text.c_str());
}

// WalkBoxesGetClickPos([walk boxes] or [nil, scene]) → the point of the walk boxes (the bottom
// scene's by default) the ray under the cursor points at: where it meets the floor, or, above the
// floor's horizon, the floor's far end in that direction, never a point toward the camera; nil
// without walk boxes, scene, camera or window, said once per reason, and nil, silently, when no
// floor lies ahead.
int luaWalkBoxesGetClickPos(lua_State* L)
{
    const int argc = lua_gettop(L);
    Ptr<Scene> scene(Scene::GetBottomScene());
    WalkBoxes* boxes = nullptr;
    String given;
    if (argc == 1) {
        const Handle<WalkBoxes> handle = ScriptManager::ToHandle<WalkBoxes>(L, 1);
        boxes = handle.GetObject();
        given = handle.GetObjectName();
    } else if (argc == 2) {
        scene = ScriptManager::ToScene(L, 2);
        boxes = SceneBoxes(scene.Get());
    } else {
        boxes = SceneBoxes(scene.Get());
    }
    lua_settop(L, 0);
    Ptr<Camera> camera = scene ? scene->GetActiveCamera() : Ptr<Camera>();
    GameWindow* window = GameWindow::GetCurrent();
    if (boxes == nullptr || !scene || !camera || window == nullptr) {
        if (!scene)
            ReportNoClickPos(L, "there is no open scene");
        else if (boxes == nullptr && argc == 1)
            ReportNoClickPos(L, String("the walk boxes \"") + given + "\" do not load");
        else if (boxes == nullptr)
            ReportNoClickPos(L, String("the scene \"") + scene->GetName() +
                                    "\" has no walk boxes (SceneSetWalkBoxes gives it some)");
        else if (!camera)
            ReportNoClickPos(L, String("the scene \"") + scene->GetName() + "\" has no active camera");
        else
            ReportNoClickPos(L, "there is no game window");
        lua_pushnil(L);
        return 1;
    }
    Agent* cameraAgent = camera->GetAgent();
    const Vector3 eye = cameraAgent != nullptr ? cameraAgent->GetWorldPosition() : Vector3(0.0f, 0.0f, 0.0f);
    const platform::Point cursor = window->GetMouseClientPos();
    const Vector3 ray = camera->ScreenToWorldRay(float(cursor.x), float(cursor.y));
    Vector3 point;
    if (!boxes->GetClickPoint(eye, ray, point)) {
        lua_pushnil(L);
        return 1;
    }
    return ScriptManager::PushVector3(L, point);
}

// WalkBoxesPosOnWalkBoxes(position, radius [, walk boxes [, height band]]) → the nearest point on
// the walk boxes (the bottom scene's with two arguments) at least the radius inside their edge; (0,
// 0, 0) when none.
int luaWalkBoxesPosOnWalkBoxes(lua_State* L)
{
    const int argc = lua_gettop(L);
    Vector3 position(0.0f, 0.0f, 0.0f);
    const bool havePosition = PositionAt(L, 1, position);
    const float radius = float(lua_tonumber(L, 2));
    const float band = argc >= 4 ? float(lua_tonumber(L, 4)) : -1.0f;
    WalkBoxes* boxes = nullptr;
    if (argc >= 3)
        boxes = BoxesAt(L, 3);
    else if (argc == 2)
        boxes = SceneBoxes(Scene::GetBottomScene());
    lua_settop(L, 0);
    Vector3 result(0.0f, 0.0f, 0.0f);
    if (boxes != nullptr && havePosition)
        boxes->GetNearestPoint(position, radius, result, false, band);
    return ScriptManager::PushVector3(L, result);
}

// WalkBoxesEnableAll(walk boxes) → nothing; enables every triangle.
int luaWalkBoxesEnableAll(lua_State* L)
{
    WalkBoxes* boxes = BoxesAt(L, 1);
    lua_settop(L, 0);
    if (boxes != nullptr)
        boxes->EnableAll();
    return 0;
}

// WalkBoxesDisableTri(walk boxes, triangle index [, disable = true]) → nothing; an index out of
// range changes nothing.
int luaWalkBoxesDisableTri(lua_State* L)
{
    WalkBoxes* boxes = BoxesAt(L, 1);
    int tri = -1;
    const bool inRange = boxes != nullptr && IndexAt(L, 2, boxes->mTris.GetSize(), tri);
    const bool disable = lua_isnoneornil(L, 3) || lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);
    if (!inRange)
        return 0;
    if (disable)
        boxes->mTris[tri].mFlags.Set(WalkBoxes::kTriDisabled);
    else
        boxes->mTris[tri].mFlags.Clear(WalkBoxes::kTriDisabled);
    return 0;
}

// The walk boxes and agent of an area call, and the agent's selection box; false when any is
// missing.
bool AreaArguments(lua_State* L, WalkBoxes*& boxes, Ptr<Agent>& agent, BoundingBox& box)
{
    boxes = BoxesAt(L, 1);
    agent = LuaGetAgent(L, 2);
    if (boxes == nullptr || !agent || !agent->mpNode)
        return false;
    const Selectable* selectable = agent->mpNode->GetObject<Selectable>(Symbol(), false);
    if (selectable == nullptr)
        return false;
    box = selectable->mBoundingBox;
    return true;
}

// WalkBoxesDisableAreaAroundAgent(walk boxes, agent [, margin number or vector]) → nothing;
// disables the triangles under the agent's selection box grown by the margin.
int luaWalkBoxesDisableAreaAroundAgent(lua_State* L)
{
    Vector3 margin(0.0f, 0.0f, 0.0f);
    if (lua_gettop(L) >= 3) {
        if (lua_type(L, 3) == LUA_TNUMBER) {
            const float m = float(lua_tonumber(L, 3));
            margin = Vector3(m, m, m);
        } else {
            ScriptManager::ToVector3(L, 3, margin);
        }
    }
    WalkBoxes* boxes = nullptr;
    Ptr<Agent> agent;
    BoundingBox box;
    const bool ready = AreaArguments(L, boxes, agent, box);
    lua_settop(L, 0);
    if (!ready)
        return 0;
    box.Expand(margin);
    boxes->SetAreaEnabled(box, agent->GetWorldRotation(), agent->GetWorldPosition(), false);
    return 0;
}

// WalkBoxesEnableAreaAroundAgent(walk boxes, agent) → nothing; enables the triangles under the
// agent's selection box.
// No margin here: triangles switched off only because of a margin stay off.
int luaWalkBoxesEnableAreaAroundAgent(lua_State* L)
{
    WalkBoxes* boxes = nullptr;
    Ptr<Agent> agent;
    BoundingBox box;
    const bool ready = AreaArguments(L, boxes, agent, box);
    lua_settop(L, 0);
    if (ready)
        boxes->SetAreaEnabled(box, agent->GetWorldRotation(), agent->GetWorldPosition(), true);
    return 0;
}

// WalkBoxesValidatePosition(walk boxes, position) → true when the position lies on an enabled
// triangle.
int luaWalkBoxesValidatePosition(lua_State* L)
{
    WalkBoxes* boxes = BoxesAt(L, 1);
    Vector3 position(0.0f, 0.0f, 0.0f);
    const bool havePosition = PositionAt(L, 2, position);
    lua_settop(L, 0);
    bool valid = false;
    if (boxes != nullptr && havePosition) {
        const int tri = boxes->FindTri(position);
        valid = tri >= 0 && !boxes->mTris[tri].mFlags.Test(WalkBoxes::kTriDisabled);
    }
    lua_pushboolean(L, valid ? 1 : 0);
    return 1;
}

// WalkBoxesSetVertexPos(walk boxes, vertex index, position) → nothing; an index out of range
// changes nothing.
// The derived data are left as they were; scripts that reshape the floor rebuild it themselves.
int luaWalkBoxesSetVertexPos(lua_State* L)
{
    WalkBoxes* boxes = BoxesAt(L, 1);
    int vert = -1;
    const bool inRange = boxes != nullptr && IndexAt(L, 2, boxes->mVerts.GetSize(), vert);
    Vector3 position(0.0f, 0.0f, 0.0f);
    const bool havePosition = PositionAt(L, 3, position);
    lua_settop(L, 0);
    if (inRange && havePosition)
        boxes->mVerts[vert].mPos = position;
    return 0;
}

// SceneSetWalkBoxes(scene, walk boxes) → nothing; the scene agent's walk boxes.
int luaSceneSetWalkBoxes(lua_State* L)
{
    Ptr<Scene> scene = ScriptManager::ToScene(L, 1);
    const Handle<WalkBoxes> walkBoxes = ScriptManager::ToHandle<WalkBoxes>(L, 2);
    lua_settop(L, 0);
    if (!scene || walkBoxes.GetObject() == nullptr)
        return 0;
    // Into the scene agent's runtime set, whose callback hands them to the scene.
    Ptr<Agent> agent = scene->GetSceneAgent();
    if (!agent)
        return 0;
    if (PropertySet* runtime = agent->mhProps.GetObject())
        runtime->SetKeyValue(Symbol("Walk Boxes"), walkBoxes);
    return 0;
}

ScriptFunctionGroup sWalkBoxesGroup;
ScriptRegistration sGetClickPos(sWalkBoxesGroup, luaWalkBoxesGetClickPos, "WalkBoxesGetClickPos");
ScriptRegistration sPosOnWalkBoxes(sWalkBoxesGroup, luaWalkBoxesPosOnWalkBoxes, "WalkBoxesPosOnWalkBoxes");
ScriptRegistration sEnableAll(sWalkBoxesGroup, luaWalkBoxesEnableAll, "WalkBoxesEnableAll");
ScriptRegistration sDisableTri(sWalkBoxesGroup, luaWalkBoxesDisableTri, "WalkBoxesDisableTri");
ScriptRegistration sDisableArea(sWalkBoxesGroup, luaWalkBoxesDisableAreaAroundAgent, "WalkBoxesDisableAreaAroundAgent");
ScriptRegistration sEnableArea(sWalkBoxesGroup, luaWalkBoxesEnableAreaAroundAgent, "WalkBoxesEnableAreaAroundAgent");
ScriptRegistration sValidatePosition(sWalkBoxesGroup, luaWalkBoxesValidatePosition, "WalkBoxesValidatePosition");
ScriptRegistration sSetVertexPos(sWalkBoxesGroup, luaWalkBoxesSetVertexPos, "WalkBoxesSetVertexPos");
ScriptRegistration sSceneWalkBoxes(sWalkBoxesGroup, luaSceneSetWalkBoxes, "SceneSetWalkBoxes");

} // namespace
