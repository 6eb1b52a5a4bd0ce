// The agent script functions that ask about or ready the agent's mesh, and the one that rebuilds
// a skeleton's pose data and binds the mesh afresh. An agent without a mesh
// gives the neutral answer without a message.
#include "animation/SkeletonInstance.h"
#include "render/device/RenderDevice.h"
#include "render/mesh/D3DMesh.h"
#include "render/objects/RenderObject_Mesh.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/SceneScriptArguments.h"
#include "scene/Skeleton.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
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

// AgentResetSkeletonHomogenousInfo(agent, skeleton) → nothing.
// The skeleton instance rebuilds its bones' pose data, and the mesh render object is unbound from
// its mesh and bound again, so that what it derived from the mesh and skeleton is made afresh.
int LuaAgentResetSkeletonHomogenousInfo(lua_State* L)
{
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    const Handle<Skeleton> skeleton = ScriptManager::ToHandle<Skeleton>(L, 2);
    lua_settop(L, 0);
    if (!agent || !agent->mpNode || skeleton.GetObject() == nullptr)
        return 0;
    Node& node = *agent->mpNode;
    if (SkeletonInstance* instance = node.GetObject<SkeletonInstance>(Symbol(), false))
        instance->ResetHomogenousInfo(skeleton);
    RenderObject_Mesh::RebindAgentMesh(*agent);
    return 0;
}

ScriptFunctionGroup& sAgentMeshGroup = GetAgentScriptGroup();
ScriptRegistration sAlpha(sAgentMeshGroup, LuaAgentHasAlphaBlendedTexture, "AgentHasAlphaBlendedTexture");
ScriptRegistration sPreLoad(sAgentMeshGroup, LuaAgentPreLoad, "AgentPreLoad");
ScriptRegistration sResetSkeleton(sAgentMeshGroup, LuaAgentResetSkeletonHomogenousInfo,
                                  "AgentResetSkeletonHomogenousInfo");

} // namespace
