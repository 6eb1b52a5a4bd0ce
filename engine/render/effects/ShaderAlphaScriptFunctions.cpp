// The shader script functions over a mesh render object's per-vertex alpha: a constant alpha for
// the whole agent, its average, and alpha painted around a point.

#include "render/effects/ShaderScriptArguments.h"

#include "foundation/Symbol.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/PropertySet.h"
#include "render/objects/RenderObject_Mesh.h"
#include "scene/SceneScriptArguments.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

using namespace ShaderScript;

const Symbol kConstantAlpha("Render Constant Alpha");

// The buffers exist before they are read or painted.
void EnsureAlphaBuffers(RenderObject_Mesh& object)
{
    if (object.GetCurrentAlphaBuffer() == nullptr)
        object.CreateAlphaBuffers();
}

ScriptFunctionGroup sShaderAlphaGroup;

// ShaderSetAlphaBuffer(agent, alpha) → nothing; sets the agent mesh's constant alpha.
int luaShaderSetAlphaBuffer(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const float alpha = float(lua_tonumber(L, 2));
    lua_settop(L, 0);
    if (MeshObjectOf(agent) == nullptr)
        return 0;
    if (PropertySet* props = agent->GetRuntimeProps())
        props->SetKeyValue(kConstantAlpha, alpha);
    return 0;
}

// ShaderGetAverageAlphaBuffer(agent) → the average of the mesh's per-vertex alpha; 0.9 for an agent
// without a mesh.
int luaShaderGetAverageAlphaBuffer(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    RenderObject_Mesh* object = MeshObjectOf(agent);
    if (object == nullptr) {
        lua_pushnumber(L, lua_Number(0.9f));
        return 1;
    }
    EnsureAlphaBuffers(*object);
    lua_pushnumber(L, lua_Number(object->GetAverageAlpha()));
    return 1;
}

// ShaderAdjustAlphaBuffer(agent, world position, radius, amount) → nothing; changes the mesh's
// per-vertex alpha within the radius of the position.
int luaShaderAdjustAlphaBuffer(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Vector3 position;
    ScriptManager::ToVector3(L, 2, position);
    const float radius = float(lua_tonumber(L, 3));
    const float amount = float(lua_tonumber(L, 4));
    lua_settop(L, 0);
    RenderObject_Mesh* object = MeshObjectOf(agent);
    if (object == nullptr)
        return 0;
    EnsureAlphaBuffers(*object);
    const Transform& world = agent->GetWorldTransform();
    const Vector3 local = world.mRot.Conjugate() * (position - world.mTrans);
    object->AdjustAlphaAroundPoint(local, radius, amount);
    return 0;
}

ScriptRegistration sShaderSetAlphaBuffer(sShaderAlphaGroup, luaShaderSetAlphaBuffer, "ShaderSetAlphaBuffer");
ScriptRegistration sShaderGetAverageAlphaBuffer(sShaderAlphaGroup, luaShaderGetAverageAlphaBuffer, "ShaderGetAverageAlphaBuffer");
ScriptRegistration sShaderAdjustAlphaBuffer(sShaderAlphaGroup, luaShaderAdjustAlphaBuffer, "ShaderAdjustAlphaBuffer");

}  // namespace
