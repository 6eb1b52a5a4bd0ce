// A vertex-alpha program, as the render list sets it up for an agent's mesh, draws with that
// agent's alpha buffer through the hook start-up fills; and the shader script functions paint
// and read each agent's own alpha buffer.

#include "EngineScriptFixture.h"

#include "render/buffers/ZarnVertexBuffer.h"
#include "render/mesh/D3DMesh.h"
#include "render/mesh/MeshBuilder.h"
#include "render/mesh/ShaderParams.h"
#include "render/shaders/D3DShader.h"
#include "resources/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "render/objects/RenderObject_Mesh.h"

namespace {

TEST_F(EngineFixture, AVertexAlphaProgramDrawsWithTheAgentsAlphaBuffer)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameEngine::GetGameWindow()->Show(true);
    ASSERT_NE(RenderDevice::GetDevice(), nullptr);
    D3DShader* shader = D3DShader::FindShader(Symbol("VyxEvidence"));
    ASSERT_NE(shader, nullptr);

    auto* mesh = static_cast<D3DMesh*>(GetMetaClassDescription<D3DMesh>()->New());
    auto* positions = new ZarnVertexBuffer();
    ASSERT_TRUE(positions->Create(3, 12, 0, 0));
    mesh->mBuffers.mpVertexBuffers[D3DMesh::kStreamPositions] = positions;
    Handle<D3DMesh> handle(ObjCacheMgr::Get()->AddCachedObject<D3DMesh>(String("evidence.d3dmesh"), mesh));

    Ptr<Agent> agent = Agent::Create(String("Evidence"), nullptr);
    ASSERT_NE(agent->mpNode, nullptr);
    auto* render = new RenderObject_Mesh(nullptr, agent.Get());
    render->mhD3DMesh = handle;
    agent->mpNode->AddObject<RenderObject_Mesh>(render, Symbol());
    ASSERT_EQ(render->GetCurrentAlphaBuffer(), nullptr);

    ShaderParams material;
    shader->SetConstants(agent, material, 0, 0);
    // The buffer is made at first use, with one alpha per vertex.
    ZarnVertexBuffer* alpha = render->GetCurrentAlphaBuffer();
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->mNumVerts, 3);
    gfx::VertexBuffer* bound = nullptr;
    uint32_t offset = 0, stride = 0;
    ASSERT_EQ(RenderDevice::GetDevice()->GetStreamSource(6, bound, offset, stride), gfx::Result::kOk);
    EXPECT_NE(bound, nullptr);
    EXPECT_EQ(bound, alpha->GetD3DVertexBuffer());

    agent->DetachAllNodes();
    Agent::Destroy(agent);
}

// Two agents show one quad. Alpha painted on one goes into that agent's own buffer, made at the
// first call, at the point in that agent's own space: the other agent, and the quad itself, keep
// theirs.
TEST_F(EngineScriptFixture, AlphaPaintedOnOneAgentLeavesTheOthersOfItsMeshAlone)
{
    static const float corners[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    auto* mesh = static_cast<D3DMesh*>(GetMetaClassDescription<D3DMesh>()->New());
    ASSERT_TRUE(MeshBuilder::SetStream(*mesh, D3DMesh::kStreamPositions, corners, 4, 12, false));
    Handle<D3DMesh> handle(ObjCacheMgr::Get()->AddCachedObject<D3DMesh>(String("pane.d3dmesh"), mesh));
    std::vector<Ptr<Agent>> agents;
    for (const char* name : {"Left", "Right"}) {
        Ptr<Agent> agent = Agent::Create(String(name), nullptr);
        ASSERT_NE(agent->mpNode, nullptr);
        auto* render = new RenderObject_Mesh(nullptr, agent.Get());
        render->mhD3DMesh = handle;
        agent->mpNode->AddObject<RenderObject_Mesh>(render, Symbol());
        agents.push_back(agent);
    }
    // Left stands turned a quarter about y and moved along x: its corner (-1, -1, 0) lies at
    // (10, -1, 1) in the world.
    Node& left = *agents[0]->mpNode;
    left.mLocalTransform = Transform(Quaternion::FromAxisAngle(Vector3(0, 1, 0), 3.14159265f / 2), Vector3(10, 0, 0));
    left.InvalidateWorldTransform();
    const char* both = "return ShaderGetAverageAlphaBuffer('Left'), ShaderGetAverageAlphaBuffer('Right')";
    EXPECT_EQ(Run(both), "1,1");
    // The first corner goes clear; the others lie beyond the radius.
    Run("ShaderAdjustAlphaBuffer('Left', Vector(10, -1, 1), 1, -1)");
    EXPECT_EQ(Run(both), "0.75,1");
    EXPECT_EQ(mesh->GetVertexBuffer(D3DMesh::kStreamVertexAlpha), nullptr);

    for (Ptr<Agent>& agent : agents) {
        agent->DetachAllNodes();
        Agent::Destroy(agent);
    }
}

}  // namespace
