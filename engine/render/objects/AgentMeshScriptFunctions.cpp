// The agent script functions that ask about or ready the agent's mesh. An agent without a mesh
// gives the neutral answer without a message.
#include "render/device/RenderDevice.h"
#include "render/mesh/D3DMesh.h"
#include "render/objects/RenderObject_Mesh.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/SceneScriptArguments.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value);
    return 1;
}

RenderObject_Mesh* MeshOf(const Ptr<Agent>& agent)
{
    return agent && agent->mpNode ? agent->mpNode->GetObject<RenderObject_Mesh>(Symbol(), false) : nullptr;
}

// AgentHasAlphaBlendedTexture(agent) → true when the agent's mesh draws alpha-blended; false
// without a mesh.
int LuaAgentHasAlphaBlendedTexture(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    RenderObject_Mesh* object = MeshOf(agent);
    if (object == nullptr)
        return PushBool(L, false);
    // Forced alpha, or a constant-alpha stream, blends whatever the mesh holds.
    if (object->mbForceAsAlpha || object->GetCurrentAlphaBuffer() != nullptr)
        return PushBool(L, true);
    const Handle<D3DMesh> handle = object->GetMeshHandle();
    const D3DMesh* mesh = handle.GetObject();
    if (mesh == nullptr)
        return PushBool(L, false);
    for (const D3DMesh::TriangleSet& set : mesh->mTriangleSets) {
        if (set.mAlphaMode == RenderDevice::kBlendAlpha)
            return PushBool(L, true);
    }
    return PushBool(L, false);
}

// AgentPreLoad(agent) → nothing; readies the agent's mesh for drawing.
int LuaAgentPreLoad(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    lua_settop(L, 0);
    if (RenderObject_Mesh* object = MeshOf(agent))
        object->PrepareToDraw();
    return 0;
}

ScriptFunctionGroup& sAgentMeshGroup = GetAgentScriptGroup();
ScriptRegistration sAlpha(sAgentMeshGroup, LuaAgentHasAlphaBlendedTexture, "AgentHasAlphaBlendedTexture");
ScriptRegistration sPreLoad(sAgentMeshGroup, LuaAgentPreLoad, "AgentPreLoad");

} // namespace
