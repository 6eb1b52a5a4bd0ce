// The cursor script functions: showing, enabling, sizing and texturing the engine's cursor,
// choosing its property set, moving and confining it, and turning its position into a ray or a
// point on an agent. Positions cross as fractions of the render rectangle (the letter-boxed
// picture when the window letter-boxes). Every function clears its arguments before it pushes its
// result; arguments of the wrong kind give the neutral result, never a script error.
#include "app/window/GameWindow.h"
#include "foundation/BoundingBox.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Transform.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "meta/MetaFoundationTypes.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleMeta.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "render/cursor/Cursor.h"
#include "scene/Node.h"
#include "render/cursor/Rollover.h"
#include "scene/Scene.h"
#include "scene/SceneScriptArguments.h"
#include "scene/Selectable.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

#include <algorithm>

extern "C" {
#include <lua.h>
}

namespace {

ScriptFunctionGroup sCursorGroup;

// Whether the arguments from 1 to count are all numbers; a setter given anything else changes
// nothing.
bool AllNumbers(lua_State* L, int count)
{
    for (int i = 1; i <= count; ++i) {
        if (lua_type(L, i) != LUA_TNUMBER)
            return false;
    }
    return true;
}

float ArgFloat(lua_State* L, int index)
{
    return float(lua_tonumber(L, index));
}

// CursorHide(hide) → nothing; true hides the cursor, false shows the game's own (its texture), and
// only while it shows do roll-overs (RolloverSetRolledOnCallback) happen.
int LuaCursorHide(lua_State* L)
{
    const bool hide = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    Cursor::SetShown(!hide);
    return 0;
}

// CursorHidden() → true when the cursor is hidden.
int LuaCursorHidden(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushboolean(L, !Cursor::IsShown());
    return 1;
}

// CursorEnable(enable) → nothing; a disabled cursor selects nothing.
int LuaCursorEnable(lua_State* L)
{
    const bool enable = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    GameWindow::SetCursorEnabled(enable);
    return 0;
}

// CursorIsEnabled() → true when the cursor is enabled.
int LuaCursorIsEnabled(lua_State* L)
{
    lua_settop(L, 0);
    lua_pushboolean(L, GameWindow::IsCursorEnabled());
    return 1;
}

// CursorSetSize(size) → nothing; the side in pixels of the square the cursor texture is drawn in,
// whatever the texture's own size (24 to begin with). A non-number changes nothing.
int LuaCursorSetSize(lua_State* L)
{
    const bool given = AllNumbers(L, 1);
    const float size = ArgFloat(L, 1);
    lua_settop(L, 0);
    if (given)
        Cursor::SetSize(size);
    return 0;
}

// CursorSetOffset(x, y) → nothing; moves the drawn cursor (a square of CursorSetSize pixels,
// whatever its texture's size) from where its top-left corner would be, the pointer's point and
// hot spot, by x pixels of the screen to the right and y pixels up ((1, 1) to begin with; (-s/2,
// s/2) centres a square of s pixels on the point). Non-numbers change nothing.
int LuaCursorSetOffset(lua_State* L)
{
    const bool given = AllNumbers(L, 2);
    const float x = ArgFloat(L, 1);
    const float y = ArgFloat(L, 2);
    lua_settop(L, 0);
    if (given)
        Cursor::SetOffset(x, y);
    return 0;
}

// CursorSetColor(r, g, b, a) → nothing; the cursor's tint, 0 to 1 each. Non-numbers change nothing.
int LuaCursorSetColor(lua_State* L)
{
    const bool given = AllNumbers(L, 4);
    const Color colour(ArgFloat(L, 1), ArgFloat(L, 2), ArgFloat(L, 3), ArgFloat(L, 4));
    lua_settop(L, 0);
    if (given)
        Cursor::SetColor(colour);
    return 0;
}

// CursorSetTexture(texture) → nothing; the picture the game's cursor shows once CursorHide(false)
// shows it; a texture that does not load changes nothing.
int LuaCursorSetTexture(lua_State* L)
{
    const Handle<ZarnTexture> texture = ScriptManager::ToHandle<ZarnTexture>(L, 1);
    lua_settop(L, 0);
    // Only a texture that loads: a bad name leaves the cursor as it is.
    if (texture.GetObject() != nullptr)
        Cursor::SetTexture(texture);
    return 0;
}

// CursorGetTexture() → the cursor's texture.
int LuaCursorGetTexture(lua_State* L)
{
    lua_settop(L, 0);
    Handle<ZarnTexture> texture = Cursor::GetTexture();
    ScriptManager::PushTypedValue(L, &texture, GetMetaClassDescription<Handle<ZarnTexture>>());
    return 1;
}

// CursorSet(property set) → nothing; applies the cursor properties of the set.
int LuaCursorSet(lua_State* L)
{
    const Handle<PropertySet> props = ScriptManager::ToHandle<PropertySet>(L, 1);
    lua_settop(L, 0);
    if (props.GetObject() != nullptr)
        RenderDevice::SetCursorProperties(props);
    return 0;
}

// CursorReset() → nothing; applies the cursor properties again.
int LuaCursorReset(lua_State* L)
{
    lua_settop(L, 0);
    RenderDevice::ApplyCursorProperties();
    return 0;
}

// CursorGetPos() → the cursor position as a vector (x, y fractions of the render area, z = 0).
int LuaCursorGetPos(lua_State* L)
{
    lua_settop(L, 0);
    Vector3 pos;
    if (GameWindow* window = GameWindow::GetCurrent())
        window->ClientToRenderFraction(window->GetMouseClientPos(), pos.x, pos.y);
    ScriptManager::PushVector3(L, pos);
    return 1;
}

// CursorSetPos(position) → nothing; moves the cursor to the position (fractions of the picture from
// its top left, clamped to 0–1).
int LuaCursorSetPos(lua_State* L)
{
    Vector2 pos;
    ScriptManager::ToVector2(L, 1, pos);
    lua_settop(L, 0);
    GameWindow* window = GameWindow::GetCurrent();
    int32_t x = 0, y = 0;
    if (window != nullptr &&
        window->ScreenFractionToPixels(std::clamp(pos.x, 0.0f, 1.0f), std::clamp(pos.y, 0.0f, 1.0f), x, y))
        window->SetCursorClientPos(x, y);
    return 0;
}

// CursorSetAtScreenCenter() → nothing; moves the cursor to the middle of the render area.
int LuaCursorSetAtScreenCenter(lua_State* L)
{
    lua_settop(L, 0);
    // The middle of the picture, which with letter-boxing is the middle of the window too.
    if (GameWindow* window = GameWindow::GetCurrent()) {
        const platform::Rect r = window->GetRenderRect();
        window->SetCursorClientPos(r.Width() / 2, r.Height() / 2);
    }
    return 0;
}

// A fraction of the render rectangle as a screen pixel, the way "CursorSetPos" places the cursor.
platform::Point FractionToScreen(GameWindow& window, const Vector2& fraction)
{
    int32_t x = 0, y = 0;
    window.ScreenFractionToPixels(std::clamp(fraction.x, 0.0f, 1.0f), std::clamp(fraction.y, 0.0f, 1.0f), x, y);
    const platform::Rect r = window.GetRenderRect();
    return window.GetSystemWindow().ClientToScreen({x + r.left, y + r.top});
}

// CursorConfine([confine] or [top-left, bottom-right]) → nothing; no argument or true confines the
// cursor to the window, false frees it, two positions (fractions) confine it to that rectangle.
// More than two arguments are a console line.
int LuaCursorConfine(lua_State* L)
{
    const int count = lua_gettop(L);
    GameWindow* window = GameWindow::GetCurrent();
    if (window == nullptr) {
        lua_settop(L, 0);
        return 0;
    }
    if (count > 2) {
        lua_settop(L, 0);
        ConsoleLine(0, nullptr) << "Too many arguments:  " << count << "\n";
        return 0;
    }
    if (count == 0) {
        window->ConfineCursor(true);
    } else if (count == 1) {
        if (lua_type(L, 1) == LUA_TBOOLEAN)
            window->ConfineCursor(lua_toboolean(L, 1) != 0);
    } else if (lua_istable(L, 1) && lua_istable(L, 2)) {
        Vector2 first, second;
        ScriptManager::ToVector2(L, 1, first);
        ScriptManager::ToVector2(L, 2, second);
        const platform::Point topLeft = FractionToScreen(*window, first);
        const platform::Point bottomRight = FractionToScreen(*window, second);
        window->ConfineCursorToRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    lua_settop(L, 0);
    return 0;
}

// The camera the 3D cursor functions look through: the scene argument's, when it is the only
// argument, else the bottom scene's. Null without a scene or an active camera.
Ptr<Camera> CursorCamera(lua_State* L)
{
    Ptr<Scene> scene;
    if (lua_gettop(L) == 1)
        scene = ScriptManager::ToScene(L, 1);
    else
        scene = Scene::GetBottomScene();
    lua_settop(L, 0);
    return scene ? scene->GetActiveCamera() : Ptr<Camera>();
}

platform::Point CursorClientPos()
{
    GameWindow* window = GameWindow::GetCurrent();
    return window != nullptr ? window->GetMouseClientPos() : platform::Point{};
}

// CursorGet3DOrigin() → the world position of the camera the cursor looks through; nil without a
// camera.
int LuaCursorGet3DOrigin(lua_State* L)
{
    Ptr<Camera> camera = CursorCamera(L);
    Agent* eye = camera ? camera->GetAgent() : nullptr;
    if (eye == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ScriptManager::PushVector3(L, eye->GetWorldPosition());
    return 1;
}

// CursorGet3DDirection() → the world direction of the ray under the cursor; nil without a camera.
int LuaCursorGet3DDirection(lua_State* L)
{
    Ptr<Camera> camera = CursorCamera(L);
    if (!camera) {
        lua_pushnil(L);
        return 1;
    }
    const platform::Point p = CursorClientPos();
    ScriptManager::PushVector3(L, camera->ScreenToWorldRay(float(p.x), float(p.y)));
    return 1;
}

// CursorGetAgent() → the selectable agent under the cursor; nil when there is none.
int LuaCursorGetAgent(lua_State* L)
{
    lua_settop(L, 0);
    GameWindow* window = GameWindow::GetCurrent();
    return LuaPushAgent(L, window != nullptr ? window->GetAgentAtCursor(true) : nullptr);
}

float Axis(const Vector3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Where the segment from start to end first meets the box, both in the box's space; false for a
// miss. A start inside the box, or an end inside it, gives the start.
bool FirstPointOnBox(const BoundingBox& box, const Vector3& start, const Vector3& end, Vector3& point)
{
    const int startCode = box.Outcode(start);
    const int endCode = box.Outcode(end);
    if (startCode == 0 || endCode == 0) {
        point = start;
        return true;
    }
    if ((startCode & endCode) != 0)
        return false;
    // Per axis, the outcode bits of the minimum face and of the maximum face.
    static const int kFaces[3][2] = {{4, 8}, {2, 1}, {16, 32}};
    const Vector3 d = end - start;
    float best = 2.0f;
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            if (((startCode ^ endCode) & kFaces[axis][side]) == 0)
                continue;
            const float face = Axis(side == 0 ? box.mMin : box.mMax, axis);
            const float t = (face - Axis(start, axis)) / Axis(d, axis);
            const Vector3 crossing = start + d * t;
            bool within = true;
            for (int other = 0; other < 3 && within; ++other) {
                if (other != axis)
                    within = Axis(crossing, other) >= Axis(box.mMin, other) && Axis(crossing, other) <= Axis(box.mMax, other);
            }
            if (within && t < best) {
                best = t;
                point = crossing;
            }
        }
    }
    return best < 2.0f;
}

// CursorGetPointOnAgent(agent) → the world point where the ray under the cursor meets the agent's
// selection box; (0, 0, 0) when it misses or the agent is not selectable.
int LuaCursorGetPointOnAgent(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    Vector3 result;
    Selectable* selectable = agent && agent->mpNode ? agent->mpNode->GetObject<Selectable>(Symbol(), false) : nullptr;
    Ptr<Camera> camera = selectable != nullptr && selectable->mbGameSelectable ? agent->GetSceneCamera() : Ptr<Camera>();
    Agent* eye = camera ? camera->GetAgent() : nullptr;
    if (eye != nullptr) {
        const Vector3 start = eye->GetWorldPosition();
        const platform::Point p = CursorClientPos();
        const Vector3 end = start + camera->ScreenToWorldRay(float(p.x), float(p.y)) * 10000.0f;
        const Transform& place = agent->GetWorldTransform();
        const Quaternion back = place.mRot.Conjugate();
        Vector3 localStart, localEnd;
        Quaternion::RotateVector(localStart, start - place.mTrans, back);
        Quaternion::RotateVector(localEnd, end - place.mTrans, back);
        Vector3 local;
        if (FirstPointOnBox(selectable->mBoundingBox, localStart, localEnd, local)) {
            Quaternion::RotateVector(result, local, place.mRot);
            result = result + place.mTrans;
        }
    }
    ScriptManager::PushTypedValue(L, &result, GetMetaClassDescription<Vector3>());
    return 1;
}

ScriptRegistration sHide(sCursorGroup, LuaCursorHide, "CursorHide");
ScriptRegistration sHidden(sCursorGroup, LuaCursorHidden, "CursorHidden");
ScriptRegistration sEnable(sCursorGroup, LuaCursorEnable, "CursorEnable");
ScriptRegistration sIsEnabled(sCursorGroup, LuaCursorIsEnabled, "CursorIsEnabled");
ScriptRegistration sSetSize(sCursorGroup, LuaCursorSetSize, "CursorSetSize");
ScriptRegistration sSetOffset(sCursorGroup, LuaCursorSetOffset, "CursorSetOffset");
ScriptRegistration sSetColor(sCursorGroup, LuaCursorSetColor, "CursorSetColor");
ScriptRegistration sSetTexture(sCursorGroup, LuaCursorSetTexture, "CursorSetTexture");
ScriptRegistration sGetTexture(sCursorGroup, LuaCursorGetTexture, "CursorGetTexture");
ScriptRegistration sSet(sCursorGroup, LuaCursorSet, "CursorSet");
ScriptRegistration sReset(sCursorGroup, LuaCursorReset, "CursorReset");
ScriptRegistration sGetPos(sCursorGroup, LuaCursorGetPos, "CursorGetPos");
ScriptRegistration sSetPos(sCursorGroup, LuaCursorSetPos, "CursorSetPos");
ScriptRegistration sSetAtScreenCenter(sCursorGroup, LuaCursorSetAtScreenCenter, "CursorSetAtScreenCenter");
ScriptRegistration sConfine(sCursorGroup, LuaCursorConfine, "CursorConfine");
ScriptRegistration sGet3DOrigin(sCursorGroup, LuaCursorGet3DOrigin, "CursorGet3DOrigin");
ScriptRegistration sGet3DDirection(sCursorGroup, LuaCursorGet3DDirection, "CursorGet3DDirection");
ScriptRegistration sGetAgent(sCursorGroup, LuaCursorGetAgent, "CursorGetAgent");
ScriptRegistration sGetPointOnAgent(sCursorGroup, LuaCursorGetPointOnAgent, "CursorGetPointOnAgent");

} // namespace
