// Mesh render objects drawn at once with the fixed programs, in an active scene with a camera,
// on the recording device: which passes draw which sets, and the states of the call.
#include "CameraFixture.h"

#include "render/mesh/MeshBuilder.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"
#include "resources/HandleMeta.h"
#include "scene/RenderObject_Mesh.h"

#include <algorithm>
#include <string>
#include <vector>

namespace scenetest {
namespace {

class RenderObjectMeshDraw : public CameraFixture {
protected:
    ~RenderObjectMeshDraw() override
    {
        D3DMesh::TriangleSet::SetShaderLookup({});
        D3DShader::DestroyAll();
    }
    RenderObjectMeshDraw()
    {
        UseClientArea(320, 240);
        mPrefs.SetUseNewRenderingSystem(false);
        RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
        EXPECT_TRUE(RenderDevice::CreateDevice(nullptr));
        D3DShader::CreateAll();
        D3DMesh::TriangleSet::SetShaderLookup({[](Symbol name) { return D3DShader::FindShader(name); },
                                               [](Symbol name) { return ZarnPixelShader::FindShader(name); }});
        mRoom = ActiveRoom();
        Camera* camera = MakeCamera(mRoom, "Cam", Vector3(0, 0, -5));
        mRoom->PushCamera(camera);
        // A quad of two one-triangle sets, in front of the camera.
        static const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        static const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        auto* mesh = new D3DMesh;
        mesh->mName = "quad";
        EXPECT_TRUE(MeshBuilder::SetIndices(*mesh, indices, 6, false));
        EXPECT_TRUE(MeshBuilder::SetStream(*mesh, D3DMesh::kStreamPositions, positions, 4, 12, false));
        MeshBuilder::AddTriangleSet(*mesh, 0, 1);
        MeshBuilder::AddTriangleSet(*mesh, 3, 1);
        for (D3DMesh::TriangleSet& set : mesh->mTriangleSets) {
            set.mAlphaMode = RenderDevice::kBlendNormal;
            set.mMinVertIndex = 0;
            set.mMaxVertIndex = 3;
            set.SetVertexShaderName(Symbol("Simple"));
        }
        MeshBuilder::ComputeBounds(*mesh);
        mMesh = Handle<D3DMesh>(mCache->AddCachedObject<D3DMesh>(String("quad.d3dmesh"), mesh));
        Handle<PropertySet> renderable = AgentModules::GetModuleProps(AgentModules::eRenderable);
        Handle<PropertySet> boxClass = MakeSet("box_class.prop", {renderable});
        mBox = mRoom->CreateAgent(String("Box"), boxClass, Vector3(), Quaternion(), false);
        mObject = RenderObject_Mesh::GetFromAgent(mBox.Get());
        if (mObject != nullptr) {
            mBox->GetRuntimeProps()->SetKeyValue(Symbol("D3D Mesh"), mMesh);
            PropertySet::ProcessAllModified();
            // Which sets the view holds is the camera's to say, tested with it.
            mObject->mbCulling = false;
        }
    }

    std::vector<std::string> Calls(const char* prefix)
    {
        std::vector<std::string> out;
        for (const std::string& call : static_cast<gfx::RecordingDriver*>(RenderDevice::GetDriver())->GetCalls()) {
            if (call.rfind(prefix, 0) == 0)
                out.push_back(call);
        }
        return out;
    }
    size_t DrawsIn(int32_t pass)
    {
        static_cast<gfx::RecordingDriver*>(RenderDevice::GetDriver())->ClearCalls();
        mObject->Render(pass);
        return Calls("DrawIndexedPrimitive").size();
    }

    Scene* mRoom = nullptr;
    Handle<D3DMesh> mMesh;
    Ptr<Agent> mBox;
    RenderObject_Mesh* mObject = nullptr;
};

TEST_F(RenderObjectMeshDraw, OpaqueSetsDrawInEveryPassButTheAlphaPassAndForcedAlphaOnlyThere)
{
    ASSERT_NE(mObject, nullptr);
    ASSERT_FALSE(RenderDevice::UseNewRenderingSystem());
    ASSERT_NE(mMesh->mTriangleSets[0].mpVertexShader, nullptr);

    const std::vector<size_t> opaque = {DrawsIn(0), DrawsIn(1), DrawsIn(2), DrawsIn(4), DrawsIn(5), DrawsIn(6)};
    EXPECT_EQ(opaque, (std::vector<size_t>{2, 0, 2, 2, 2, 2}));
    SetKey(*mBox, "Render Force As Alpha", true);
    EXPECT_EQ(DrawsIn(0), 0u);
    EXPECT_EQ(DrawsIn(1), 2u);
    SetKey(*mBox, "Render Force As Alpha", false);
    mObject->mTextureInstances.AddDefaultElement();
    mObject->mhD3DMesh->mTriangleSets[1].mDiffuseTextureIndex = 0;
    mObject->mTextureInstances[0].bHide = true;
    EXPECT_EQ(DrawsIn(0), 1u);
}

TEST_F(RenderObjectMeshDraw, TheSharedStatesComeFromTheObjectAndMirroringFromTheScaleSigns)
{
    ASSERT_NE(mObject, nullptr);
    SetKey(*mBox, "Render Color Write", false);
    DrawsIn(0);
    // Set once for the call, before the first set's programs.
    EXPECT_EQ(Calls("SetRenderState(ZFunc"), std::vector<std::string>{"SetRenderState(ZFunc, 4)"});
    const std::vector<std::string> writes = Calls("SetRenderState(ColorWriteEnable");
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front(), "SetRenderState(ColorWriteEnable, 0)");
    // The device layer turns the clockwise mode around while mirrored: one negative axis flips
    // it, two do not.
    std::vector<std::string> culls;
    for (const Vector3& scale : {Vector3(1, 1, 1), Vector3(-1, 1, 1), Vector3(-1, -1, 1)}) {
        mObject->mAxisScale = scale;
        static_cast<gfx::RecordingDriver*>(RenderDevice::GetDriver())->ClearCalls();
        mObject->Render(0);
        const std::vector<std::string> set = Calls("SetRenderState(CullMode");
        culls.push_back(set.empty() ? std::string("none") : set.front());
    }
    EXPECT_NE(culls[0], culls[1]);
    EXPECT_EQ(culls[0], culls[2]);
    EXPECT_NE(culls[0], "none");
}

TEST_F(RenderObjectMeshDraw, NothingIsDrawnWithoutAWindowACameraOrAMesh)
{
    ASSERT_NE(mObject, nullptr);
    mbWindow = false;
    EXPECT_EQ(DrawsIn(0), 0u);
    mbWindow = true;
    mObject->SetMesh(Handle<D3DMesh>());
    EXPECT_EQ(DrawsIn(0), 0u);
}

} // namespace
} // namespace scenetest
