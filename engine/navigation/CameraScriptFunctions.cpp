// The camera script functions: switching, stacking and querying an agent's camera, and steering
// its navigation camera through the agent's "NavCam - " keys. The key setters write the agent's
// own keys whether or not a navigation camera listens; the callbacks carry them over at the
// frame's next drain of key changes.
#include "navigation/NavCam.h"

#include "app/window/RenderControl.h"
#include "chore/Chore.h"
#include "foundation/ConsoleLine.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

#include <string>

namespace {

Camera* CameraOf(Agent* agent)
{
    return agent != nullptr && agent->mpNode ? agent->mpNode->GetObject<Camera>(Symbol(), false) : nullptr;
}

NavCam* NavCamOf(Agent* agent)
{
    return agent != nullptr && agent->mpNode ? agent->mpNode->GetObject<NavCam>(Symbol(), false) : nullptr;
}

// The agent's camera, or the console line that it has none.
Camera* RequireCamera(Agent& agent)
{
    Camera* camera = CameraOf(&agent);
    if (camera == nullptr)
        ConsoleLine(0, "ScriptError") << "Agent \"" << agent.mName << "\" is not a camera.\n";
    return camera;
}

template <class T>
void SetAgentKey(Agent& agent, const char* key, const T& value)
{
    if (PropertySet* props = agent.GetRuntimeProps())
        props->SetKeyValue(Symbol(key), value);
}

float NumberAt(lua_State* L, int index) { return float(lua_tonumber(L, index)); }

// CameraActivate(camera agent) → nothing; the agent's camera becomes the only camera of its scene's
// camera stack, and the next frame is not drawn.
int luaCameraActivate(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    Camera* camera = RequireCamera(*agent);
    if (camera == nullptr)
        return 0;
    if (Scene* scene = agent->mpScene.Get())
        scene->SetCamera(camera);
    RequestFrameSkip(1);
    return 0;
}

// CameraGetScreenPosFromWorldPos(camera agent, world position) → the screen position (x, y
// fractions; z depth) through that camera; nil when the agent has no camera, nothing for an unknown
// agent.
int luaCameraGetScreenPosFromWorldPos(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Vector3 position;
    ScriptManager::ToVector3(L, 2, position);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    Camera* camera = RequireCamera(*agent);
    if (camera == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    return ScriptManager::PushVector3(L, camera->WorldToScreen(position));
}

// CameraPush(camera agent) → nothing; pushes the camera onto its scene's camera stack.
int luaCameraPush(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    if (Camera* camera = RequireCamera(*agent); camera != nullptr && agent->mpScene)
        agent->mpScene->PushCamera(camera);
    return 0;
}

// CameraPop(camera agent) → nothing; takes the camera off its scene's camera stack.
int luaCameraPop(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    if (Camera* camera = RequireCamera(*agent); camera != nullptr && agent->mpScene)
        agent->mpScene->PopCamera(camera);
    return 0;
}

// CameraSettle(camera agent [, reset = true]) → nothing; true makes the navigation camera reset and
// update at once, false clears a pending reset.
int luaCameraSettle(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const bool reset = lua_gettop(L) < 2 || lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (NavCam* navCam = NavCamOf(agent.Get()))
        navCam->Settle(reset);
    return 0;
}

// CameraGetFOV(camera agent) → the camera's field of view in degrees: the horizontal angle of a
// 4:3 picture (the vertical angle is it divided by 4/3, and a wider picture shows more at the
// sides); 0 without a camera.
int luaCameraGetFOV(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    float fov = 0.0f;
    if (agent) {
        if (Camera* camera = RequireCamera(*agent))
            fov = camera->GetHFOV();
    }
    lua_pushnumber(L, fov);
    return 1;
}

// CameraSetFOV(camera agent, field of view) → nothing; the angle is the horizontal one of a 4:3
// picture, as CameraGetFOV gives it.
int luaCameraSetFOV(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const float fov = NumberAt(L, 2);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    if (Camera* camera = RequireCamera(*agent))
        camera->SetFOV(fov);
    return 0;
}

// CameraSetNavTarget(camera agent, target agent) → nothing; the agent the navigation camera
// follows.
int luaCameraSetNavTarget(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Ptr<Agent> target = LuaGetAgent(L, 2);
    lua_settop(L, 0);
    if (agent && target)
        SetAgentKey(*agent, "NavCam - Target Agent", target->mName);
    return 0;
}

int SetVectorKey(lua_State* L, const char* key)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Vector3 value(NumberAt(L, 2), NumberAt(L, 3), NumberAt(L, 4));
    lua_settop(L, 0);
    if (agent)
        SetAgentKey(*agent, key, value);
    return 0;
}

// CameraSetNavTargetOffset(camera agent, x, y, z) → nothing; the offset from the target the camera
// aims at.
int luaCameraSetNavTargetOffset(lua_State* L) { return SetVectorKey(L, "NavCam - Target Offset"); }
// CameraSetNavHome(camera agent, x, y, z) → nothing; the navigation camera's home position.
int luaCameraSetNavHome(lua_State* L) { return SetVectorKey(L, "NavCam - Home Position"); }

// The modes a script may choose; the scene-pose and conversation modes come from property sets.
constexpr MetaEnumValue kScriptModes[] = {
    {"eNone", NavCam::eNone},
    {"eLookAt", NavCam::eLookAt},
    {"eOrbit", NavCam::eOrbit},
    {"eAnimation_Track", NavCam::eAnimation_Track},
    {"eAnimation_Time", NavCam::eAnimation_Time},
    {"eAnimation_Pos_ProceduralLookAt", NavCam::eAnimation_Pos_ProceduralLookAt},
};

// CameraSetNavMode(camera agent, mode name) → nothing; "eNone", "eLookAt", "eOrbit",
// "eAnimation_Track", "eAnimation_Time" or "eAnimation_Pos_ProceduralLookAt"; other names change
// nothing.
int luaCameraSetNavMode(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const bool isString = lua_type(L, 2) == LUA_TSTRING;
    size_t length = 0;
    const char* text = isString ? lua_tolstring(L, 2, &length) : nullptr;
    // Copied before the stack is emptied; the whole string must match, embedded zeros and all.
    const std::string name = text != nullptr ? std::string(text, length) : std::string();
    lua_settop(L, 0);
    if (!agent || !isString)
        return 0;
    for (const MetaEnumValue& mode : kScriptModes) {
        if (name == mode.mpName) {
            NavCam::EnumMode value;
            value.mVal = mode.mValue;
            SetAgentKey(*agent, "NavCam - Mode", value);
            break;
        }
    }
    return 0;
}

// CameraSetNavResetOnActivate(camera agent, reset) → nothing; whether the navigation camera resets
// when activated.
int luaCameraSetNavResetOnActivate(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const bool reset = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (agent)
        SetAgentKey(*agent, "NavCam - Reset on Activate", reset);
    return 0;
}

// CameraSetNavChore(camera agent, chore) → nothing; the chore the navigation camera's animation
// modes follow.
int luaCameraSetNavChore(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Handle<Chore> chore = ScriptManager::ToHandle<Chore>(L, 2);
    lua_settop(L, 0);
    if (!agent)
        return 0;
    AnimOrChore value;
    value.SetChore(chore.GetHandleObjectInfo());
    SetAgentKey(*agent, "NavCam - Animation", value);
    return 0;
}

// CameraGetSettled(camera agent) → true when the navigation camera is not moving (or there is
// none).
int luaCameraGetSettled(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    const NavCam* navCam = NavCamOf(agent.Get());
    lua_pushboolean(L, navCam == nullptr || !navCam->mbMoving);
    return 1;
}

ScriptFunctionGroup sCameraGroup;
ScriptRegistration sActivate(sCameraGroup, luaCameraActivate, "CameraActivate");
ScriptRegistration sScreenPos(sCameraGroup, luaCameraGetScreenPosFromWorldPos, "CameraGetScreenPosFromWorldPos");
ScriptRegistration sPush(sCameraGroup, luaCameraPush, "CameraPush");
ScriptRegistration sPop(sCameraGroup, luaCameraPop, "CameraPop");
ScriptRegistration sSettle(sCameraGroup, luaCameraSettle, "CameraSettle");
ScriptRegistration sGetFOV(sCameraGroup, luaCameraGetFOV, "CameraGetFOV");
ScriptRegistration sSetFOV(sCameraGroup, luaCameraSetFOV, "CameraSetFOV");
ScriptRegistration sSetNavTarget(sCameraGroup, luaCameraSetNavTarget, "CameraSetNavTarget");
ScriptRegistration sSetNavTargetOffset(sCameraGroup, luaCameraSetNavTargetOffset, "CameraSetNavTargetOffset");
ScriptRegistration sSetNavHome(sCameraGroup, luaCameraSetNavHome, "CameraSetNavHome");
ScriptRegistration sSetNavMode(sCameraGroup, luaCameraSetNavMode, "CameraSetNavMode");
ScriptRegistration sSetNavResetOnActivate(sCameraGroup, luaCameraSetNavResetOnActivate, "CameraSetNavResetOnActivate");
ScriptRegistration sSetNavChore(sCameraGroup, luaCameraSetNavChore, "CameraSetNavChore");
ScriptRegistration sGetSettled(sCameraGroup, luaCameraGetSettled, "CameraGetSettled");

} // namespace
