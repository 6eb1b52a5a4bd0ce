// What start-up plugs between an agent's animations and its mesh: the texture values of an
// animation the agent plays reach its mesh's mixers, are written once a frame while the animation
// plays and go with its controller, and resetting the agent's skeleton binds its mesh afresh.
#include "EngineFramesFixture.h"

#include "CachedAnimations.h"

#include "animation/PlaybackController.h"
#include "animation/SingleValue.h"
#include "render/mesh/MeshBuilder.h"
#include "render/objects/RenderObject_Mesh.h"
#include "render/textures/ZarnTexture.h"
#include "scene/Agent.h"

namespace {

using MeshAnimationWiringTest = EngineFramesFixture;

constexpr int kKindTextureScaleU = 19;

// A triangle whose one texture set draws "pane.d3dtx", cached as if loaded.
Handle<D3DMesh> CachedPaneMesh()
{
    auto* mesh = static_cast<D3DMesh*>(GetMetaClassDescription<D3DMesh>()->New());
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    static const uint16_t indices[3] = {0, 1, 2};
    EXPECT_TRUE(MeshBuilder::SetIndices(*mesh, indices, 3, false));
    EXPECT_TRUE(MeshBuilder::SetStream(*mesh, D3DMesh::kStreamPositions, positions, 3, 12, false));
    EXPECT_TRUE(MeshBuilder::SetStream(*mesh, D3DMesh::kStreamNormals, positions, 3, 12, false));
    MeshBuilder::AddTriangleSet(*mesh, 0, 1);
    mesh->mDiffuseTextureNames.AppendElement(String("pane.d3dtx"));
    ObjCacheMgr::Get()->AddCachedObject<ZarnTexture>(
        String("pane.d3dtx"), static_cast<ZarnTexture*>(GetMetaClassDescription<ZarnTexture>()->New()));
    return Handle<D3DMesh>(ObjCacheMgr::Get()->AddCachedObject<D3DMesh>(String("pane.d3dmesh"), mesh));
}

RenderObject_Mesh* MeshOf(const char* agent)
{
    return RenderObject_Mesh::GetFromAgent(Agent::FindAgent(agent).Get());
}

// The agent's mesh key names the mesh its render object draws.
void GiveMesh(const char* agent, const Handle<D3DMesh>& mesh)
{
    Agent::FindAgent(agent)->GetRuntimeProps()->SetKeyValue(Symbol("D3D Mesh"), mesh);
    PropertySet::ProcessAllModified();
}

TEST_F(MeshAnimationWiringTest, AnAgentsAnimationPaintsItsMeshUntilItsControllerGoes)
{
    WriteScene("room.scene");
    Open("room.scene");
    ClassSet("window.prop", {AgentModules::eRenderable});
    Run("AgentCreate('Window', 'window.prop', Vector(0, 0, 0))");
    RenderObject_Mesh* object = MeshOf("Window");
    ASSERT_NE(object, nullptr);
    GiveMesh("Window", CachedPaneMesh());
    object->PrepareToDraw();
    ASSERT_EQ(object->mTextureInstances.GetSize(), 1);
    RenderObject_Mesh::TextureInstance& pane = object->mTextureInstances[0];

    // The texture's scale at a quarter of the way to 8 each frame the animation plays.
    Animation* stretch = cachedanim::CachedAnimation("stretch.anm");
    stretch->mLength = 100.0f;
    auto* value = new SingleValue<float>();
    value->mName = Symbol("pane.d3dtx");
    value->SetKind(kKindTextureScaleU);
    value->mValue = 8.0f;
    stretch->AddAnimatedValue(value);
    pane.mScaleU = 0.0f;
    Run("stretching = PlayAnimation('Window', 'stretch.anm') ControllerSetContribution(stretching, 0.25)");
    ASSERT_NE(pane.mpMixers, nullptr);
    ASSERT_TRUE(Frame());
    const float stretched = pane.mScaleU;
    EXPECT_GT(stretched, 0.0f);

    // Once its controller is killed (the script still holds it) the scale stays where it was, and
    // the mesh's mixers hold nothing of it.
    Ptr<PlaybackController> controller;
    for (PlaybackController* c = PlaybackController::GetList().GetHead(); c != nullptr;
         c = PlaybackController::List::Next(c)) {
        if (c->mName == Symbol("stretch.anm"))
            controller = Ptr<PlaybackController>(c);
    }
    ASSERT_TRUE(controller);
    ASSERT_NE(controller->mMixerEntries.GetHead(), nullptr);
    Run("ControllerKill(stretching)");
    EXPECT_EQ(controller->mMixerEntries.GetHead(), nullptr);
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(pane.mScaleU, stretched);
}

TEST_F(MeshAnimationWiringTest, ResettingAnAgentsSkeletonBindsItsMeshAfresh)
{
    cachedanim::CachedSkeleton("hero.skl", "hand", Vector3(2, 0, 0));
    WriteScene("room.scene");
    Open("room.scene");
    ClassSet("hero.prop", {AgentModules::eRenderable, AgentModules::eSkeleton})->SetKeyValue(
        Symbol("Skeleton File"), Handle<Skeleton>(String("hero.skl")));
    Run("AgentCreate('Hero', 'hero.prop', Vector(0, 0, 0))");
    RenderObject_Mesh* object = MeshOf("Hero");
    ASSERT_NE(object, nullptr);
    const Handle<D3DMesh> mesh = CachedPaneMesh();
    GiveMesh("Hero", mesh);
    object->PrepareToDraw();
    ASSERT_TRUE(object->mbPreparedToDraw);
    Run("AgentResetSkeletonHomogenousInfo('Hero', 'hero.skl')");
    EXPECT_FALSE(object->mbPreparedToDraw);
    EXPECT_EQ(object->GetMeshHandle(), mesh);
}

} // namespace
