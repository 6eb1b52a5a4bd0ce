// Mesh render objects drawn at once with the fixed programs, in an active scene with a camera,
// on the recording device: which passes draw which sets, and the states of the call.
#include "CameraFixture.h"

#include "animation/SkeletonInstance.h"
#include "foundation/ConsoleCapture.h"
#include "render/effects/ZarnEffectSkinningInterface.h"
#include "render/mesh/MeshBuilder.h"
#include "render/movie/MovieTextures.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"
#include "resources/HandleMeta.h"
#include "render/objects/RenderObject_Mesh.h"
#include "scene/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace scenetest {
namespace {

class RenderObjectMeshDraw : public CameraFixture {
protected:
    ~RenderObjectMeshDraw() override
    {
        ZarnEffectSkinningInterface::DestroyPalettes();
        D3DShader::DestroyAll();
    }
    RenderObjectMeshDraw()
    {
        UseClientArea(320, 240);
        mPrefs.SetUseNewRenderingSystem(false);
        RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>());
        EXPECT_TRUE(RenderDevice::CreateDevice(nullptr));
        D3DShader::CreateAll();
        mRoom = ActiveRoom();
        Camera* camera = MakeCamera(mRoom, "Cam", Vector3(0, 0, -5));
        mRoom->PushCamera(camera);
        // A quad of two one-triangle sets, in front of the camera.
        static const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        static const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        auto* mesh = static_cast<D3DMesh*>(GetMetaClassDescription<D3DMesh>()->New());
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

    // Gives the box a two-joint skeleton and makes its mesh deformable, the first set drawing with
    // the palette of the bones named.
    SkeletonInstance* PoseBox(std::initializer_list<const char*> bones)
    {
        auto* skeleton = static_cast<Skeleton*>(GetMetaClassDescription<Skeleton>()->New());
        const struct {
            const char* mpName;
            int32_t mParent;
            Vector3 mLocal;
            Quaternion mLocalRot;
            Transform mRest;
        } joints[] = {
            {"root", -1, Vector3(0, 1, 0), Quaternion(), Transform(Quaternion(), Vector3(0, 1, 0))},
            {"arm", 0, Vector3(2, 0, 0), Quaternion(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)),
             Transform(Quaternion(0.6f, 0.0f, 0.0f, 0.8f), Vector3(1, 1, 0))},
        };
        for (const auto& joint : joints) {
            Skeleton::Entry entry;
            entry.mJointName = Symbol(joint.mpName);
            entry.mParentIndex = joint.mParent;
            entry.mLocalPos = joint.mLocal;
            entry.mLocalQuat = joint.mLocalRot;
            entry.mRestXform = joint.mRest;
            skeleton->mEntries.AppendElement(entry);
        }
        mCache->AddCachedObject<Skeleton>(String("box.skl"), skeleton);
        D3DMesh* mesh = mMesh.GetObject();
        DCArray<D3DMesh::PaletteEntry> palette;
        for (const char* bone : bones) {
            D3DMesh::PaletteEntry entry;
            entry.mBoneName = Symbol(bone);
            palette.AppendElement(entry);
        }
        mesh->mBonePalettes.AppendElement(palette);
        mesh->mbDeformable = true;
        mesh->mTriangleSets[0].mBonePaletteIndex = 0;
        mBox->mpNode->SetLocalPosition(Vector3(0.5f, 0, 0));
        mBox->mpNode->SetLocalRotation(Quaternion(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
        return SkeletonInstance::Create(*skeleton, mBox.Get(), mBox->mpNode, Handle<Skeleton>(String("box.skl")));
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

// A class set that names a mesh the game does not have (a misspelt name): the loader's line names
// only the file, so a line names the agent and its class set too; the agent is not drawn.
TEST_F(RenderObjectMeshDraw, AMissingMeshNamesItsAgentAndClassSet)
{
    Handle<PropertySet> renderable = AgentModules::GetModuleProps(AgentModules::eRenderable);
    Handle<PropertySet> tower = MakeSet("tower.prop", {renderable});
    tower.GetObject()->SetKeyValue(Symbol("D3D Mesh"), Handle<D3DMesh>(String("towr.d3dmesh")));
    mCapture.Clear();
    Ptr<Agent> agent = mRoom->CreateAgent(String("Tower"), tower, Vector3(), Quaternion(), false);
    PropertySet::ProcessAllModified();
    ASSERT_NE(RenderObject_Mesh::GetFromAgent(agent.Get()), nullptr);
    EXPECT_EQ(mCapture.Count("The mesh \"towr.d3dmesh\" does not load: agent \"Tower\", class set \"tower.prop\"; "
                             "the agent is not drawn."),
              1u);
}

TEST_F(RenderObjectMeshDraw, NothingIsDrawnWithoutAWindowACameraOrAMesh)
{
    ASSERT_NE(mObject, nullptr);
    UseNoWindow();
    EXPECT_EQ(DrawsIn(0), 0u);
    UseClientArea(mClientWidth, mClientHeight);
    mObject->SetMesh(Handle<D3DMesh>());
    EXPECT_EQ(DrawsIn(0), 0u);
}

TEST_F(RenderObjectMeshDraw, AnOpenMovieBindsItsFramesAroundTheDrawsOfItsSets)
{
    ASSERT_NE(mObject, nullptr);
    mObject->mTextureInstances.AddDefaultElement();
    for (D3DMesh::TriangleSet& set : mMesh->mTriangleSets)
        set.mDiffuseTextureIndex = 0;
    RenderObject_Mesh::TextureInstance& texture = mObject->mTextureInstances[0];
    texture.mScaleU = 3.0f;
    // The frames a movie player shows on the texture: a luma and two chroma planes in each set,
    // the second set holding the frame on screen.
    MovieFrameBuffers frames;
    frames.mInfo.planes[0] = {8, 8};
    frames.mInfo.planes[1] = {4, 4};
    frames.mInfo.planes[2] = {4, 4};
    ASSERT_TRUE(CreateMovieTextures(RenderDevice::GetDevice(), frames));
    ASSERT_TRUE(MovieTextures::EnsureShaders());
    frames.mInfo.currentSet = 1;
    texture.mpMovieFrames = &frames;
    const std::string frameProgram = "SetPixelShader(pixel shader " + std::to_string(GetMovieShader(false)->GetId());
    const std::string shownLuma = "SetTexture(0, texture " + std::to_string(frames.mpPlaneTextures[1][0]->GetId()) + ")";
    // The calls that bind and let go of the frame, around the draws.
    const auto movieCalls = [&] {
        std::vector<std::string> out;
        for (const std::string& call : static_cast<gfx::RecordingDriver*>(RenderDevice::GetDriver())->GetCalls()) {
            if (call.rfind(frameProgram, 0) == 0)
                out.push_back("frame program");
            else if (call == shownLuma)
                out.push_back("shown luma");
            else if (call.rfind("SetPixelShader(null)", 0) == 0)
                out.push_back("no program");
            else if (call.rfind("DrawIndexedPrimitive", 0) == 0)
                out.push_back("draw");
        }
        return out;
    };

    // A texture whose movie is not open draws as it is.
    EXPECT_EQ(DrawsIn(0), 2u);
    for (const std::string& call : movieCalls())
        EXPECT_TRUE(call == "draw" || call == "no program") << call;
    frames.mbOpen = true;
    EXPECT_EQ(DrawsIn(0), 2u);
    EXPECT_EQ(movieCalls(), (std::vector<std::string>{"shown luma", "frame program", "draw", "no program",
                                                      "shown luma", "frame program", "draw", "no program"}));
    // The frame is drawn untransformed.
    float transform[16] = {};
    ASSERT_EQ(RenderDevice::GetDevice()->GetVertexShaderConstantF(4, transform, 4), gfx::Result::kOk);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(transform[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    texture.mpMovieFrames = nullptr;
    ReleaseMovieTextures(frames);
    ReleaseMovieShaders();
}

TEST_F(RenderObjectMeshDraw, TheImmediatePaletteIsPosedByTheAgentsSkeleton)
{
    ASSERT_NE(mObject, nullptr);
    SkeletonInstance* skeleton = PoseBox({"arm", "missing", "root"});
    ASSERT_NE(skeleton, nullptr);
    Matrix4* palette = D3DMesh::GetSkinningPalette();
    for (int k = 0; k < D3DMesh::kSkinningPaletteSize; ++k)
        palette[k] = Matrix4();
    EXPECT_EQ(DrawsIn(0), 2u);
    // The effect path's binder poses the same bones the same way.
    const Vector3 one(1, 1, 1);
    const ZarnEffectSkinningInterface::BonePalette* expected =
        ZarnEffectSkinningInterface::GetPalette(skeleton, mMesh, 0, one);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(expected->mCount, 3);
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(palette[k].m[i], expected->mpMatrices[k].m[i], 1e-5f) << k << " " << i;
    }
    EXPECT_NE(palette[0], Matrix4());
    // A bone the skeleton lacks, and the entries past the palette, carry the scale alone.
    EXPECT_EQ(palette[1], Matrix4());
    EXPECT_EQ(palette[3], Matrix4());
    // Not a toon program: the matrices go to the registers from c24 on, transposed.
    float registers[16] = {};
    ASSERT_EQ(RenderDevice::GetDevice()->GetVertexShaderConstantF(24, registers, 4), gfx::Result::kOk);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(registers[r * 4 + c], palette[0](c, r), 1e-6f);
}

TEST_F(RenderObjectMeshDraw, APaletteOfMoreThanEighteenBonesIsCutWithOneWarning)
{
    ASSERT_NE(mObject, nullptr);
    std::initializer_list<const char*> bones = {"root", "root", "root", "root", "root", "root", "root",
                                                "root", "root", "root", "root", "root", "root", "root",
                                                "root", "root", "root", "root", "root", "arm"};
    ASSERT_NE(PoseBox(bones), nullptr);
    ConsoleCapture capture;
    EXPECT_EQ(DrawsIn(0), 2u);
    EXPECT_EQ(DrawsIn(0), 2u);
    EXPECT_EQ(capture.Count("bone palette of 20"), 1u);
}

} // namespace
} // namespace scenetest
