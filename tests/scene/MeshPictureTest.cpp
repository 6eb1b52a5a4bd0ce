// Mesh render objects drawn on OpenGL (llvmpipe) into a small hidden window, on both paths: at once
// with the fixed programs, and queued through the built-in effects (which the build compiles into
// the demo's data) and drawn by the render list. Each is compared with expected pictures in
// tests/fixtures/render within one level per channel: an opaque textured quad drawn in pass 0 with
// a faded one over it in pass 1, and the same with the faded quad mirrored. ZARN_WRITE_REFERENCES=1
// writes the pictures instead (only on purpose, with the reason in the commit). Skips where the
// machine has no OpenGL 3.3.
#include "CameraFixture.h"
#include "PictureDriver.h"
#include "render/ExpectPicture.h"

#include "render/aftereffects/FullScreenEffect.h"
#include "render/effects/ZarnEffect.h"
#include "render/lists/RenderList.h"
#include "render/mesh/MeshBuilder.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"
#include "resources/DirectoryWin32.h"
#include "resources/HandleMeta.h"
#include "scene/RenderObject_Mesh.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace scenetest {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The parameter: whether the device draws through the effects.
class MeshPictures : public CameraFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        const bool effects = GetParam();
        UseClientArea(mWidth, mHeight);
        mPrefs.SetUseNewRenderingSystem(effects);
        const std::string why = StartPictureDriver("meshes", mWidth, mHeight, mWindow);
        if (!why.empty())
            GTEST_SKIP() << why;
        mPrefs.Set("Window Size", Vector2(float(mWidth), float(mHeight)));
        if (effects) {
            mpEffects = new DirectoryWin32(String("c:\\effects\\"),
                                           String(ZARN_SOURCE_DIR "/samples/demo/Pack/default/Effects"));
            mFolder.FileSys().AddDirectory(mpEffects, false);
            ZarnEffect::ConnectDeviceHost(RenderDeviceHost::Get());
            RenderItemPool::Init(64);
        } else {
            D3DMesh::TriangleSet::SetShaderLookup({[](Symbol name) { return D3DShader::FindShader(name); },
                                                   [](Symbol name) { return ZarnPixelShader::FindShader(name); }});
        }
        ASSERT_TRUE(RenderDevice::CreateDevice(mWindow));
        ASSERT_EQ(RenderDevice::UseNewRenderingSystem(), effects);
        // The pictures are of level 6 (model 2, full quality), not of the cheapest level that the
        // automatic choice gives a software rasterizer.
        if (effects)
            ASSERT_TRUE(ZarnEffect::SetShaderQuality(2, 0));

        // Four bands of colour across a 4 x 4 texture.
        auto* texture = static_cast<ZarnTexture*>(GetMetaClassDescription<ZarnTexture>()->New());
        ASSERT_TRUE(texture->Create(4, 4, true, false));
        uint32_t pitch = 0;
        uint8_t* bits = texture->Lock(0, pitch);
        ASSERT_NE(bits, nullptr);
        const uint32_t bands[4] = {0xFFFFFFFFu, 0xFF4080FFu, 0xFFFF4040u, 0xFF40FF40u};
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                std::memcpy(bits + y * pitch + x * 4, &bands[(x + y) % 4], 4);
        texture->Unlock(0);
        mCache->AddCachedObject<ZarnTexture>(String("bands.d3dtx"), texture);

        MakeQuadMesh("bands", 0, mMesh);
        if (HasFatalFailure())
            return;

        mRoom = ActiveRoom();
        mpCamera = MakeCamera(mRoom, "Cam", Vector3(0, 0, -5));
        ASSERT_NE(mpCamera, nullptr);
        mRoom->PushCamera(mpCamera);
        // A white light of the default group, between the camera and the quads, reaching both.
        Handle<PropertySet> light = MakeSet("light_class.prop", {AgentModules::GetModuleProps(AgentModules::eLight)});
        light->SetKeyValue(Symbol("Light Max Distance"), 10.0f);
        ASSERT_TRUE(mRoom->CreateAgent(String("Lamp"), light, Vector3(0, 0.5f, -2), Quaternion(), false));
        PropertySet::ProcessAllModified();
        Handle<PropertySet> renderable = AgentModules::GetModuleProps(AgentModules::eRenderable);
        mClass = MakeSet("quad_class.prop", {renderable});
        mOpaque = Quad("Opaque", Vector3(-0.6f, 0.0f, 0.0f));
        mFaded = Quad("Faded", Vector3(0.6f, 0.2f, -0.5f));
        ASSERT_NE(mOpaque, nullptr);
        ASSERT_NE(mFaded, nullptr);
        mFaded->mbCulling = false;
        mFaded->SetConstantAlpha(0.5f);
    }
    void TearDown() override
    {
        mOpaque = mFaded = nullptr;
        Scene::RemoveAll();
        RenderItemPool::FreeAll();
        D3DMesh::TriangleSet::SetShaderLookup({});
        D3DMesh::SetEffectLookup({});
        // The draws bound layouts the process keeps; they go with the device.
        D3DShader::ReleaseVertexDeclarations();
        RenderDevice::ReleaseDevice();
        ZarnEffect::DestroyAll();
        ZarnEffect::Shutdown();
        if (mpEffects != nullptr) {
            mFolder.FileSys().RemoveDirectoryA(mpEffects);
            delete mpEffects;
        }
        if (mWindow)
            SDL_DestroyWindow(mWindow);
    }

    // A quad of two triangles (-1 to 1 across and up, facing the camera) with the bands texture, in
    // one triangle set of that alpha mode, cached under the name.
    void MakeQuadMesh(const char* name, int32_t alphaMode, Handle<D3DMesh>& out)
    {
        static const float positions[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        static const float normals[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
        static const float uvs[8] = {0, 1, 1, 1, 1, 0, 0, 0};
        static const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
        auto* mesh = static_cast<D3DMesh*>(GetMetaClassDescription<D3DMesh>()->New());
        mesh->mName = name;
        ASSERT_TRUE(MeshBuilder::SetIndices(*mesh, indices, 6, false));
        ASSERT_TRUE(MeshBuilder::SetStream(*mesh, D3DMesh::kStreamPositions, positions, 4, 12, false));
        ASSERT_TRUE(MeshBuilder::SetStream(*mesh, D3DMesh::kStreamNormals, normals, 4, 12, false));
        ASSERT_TRUE(MeshBuilder::SetStream(*mesh, D3DMesh::kStreamTexCoords0, uvs, 4, 8, false));
        D3DMesh::TriangleSet& set = MeshBuilder::AddTriangleSet(*mesh, 0, 2);
        set.mhDiffuseMap = Handle<ZarnTexture>(String("bands.d3dtx"));
        set.mDiffuseTextureIndex = 0;
        set.mbDoubleSided = false;
        set.mAlphaMode = alphaMode;
        set.SetVertexShaderName(Symbol("Simple"));
        mesh->mDiffuseTextureNames.AppendElement(String("bands.d3dtx"));
        MeshBuilder::ComputeBounds(*mesh);
        // As the loader does, with the device made: the set takes its effect when there is one.
        mesh->ChooseMaterialEffect(set);
        ASSERT_EQ(set.mbUsesEffect, GetParam());
        out = Handle<D3DMesh>(mCache->AddCachedObject<D3DMesh>(String((std::string(name) + ".d3dmesh").c_str()), mesh));
    }

    RenderObject_Mesh* Quad(const char* name, const Vector3& position, const Handle<D3DMesh>* mesh = nullptr,
                            float scale = 0.5f)
    {
        Ptr<Agent> agent = mRoom->CreateAgent(String(name), mClass, position, Quaternion(), false);
        if (!agent)
            return nullptr;
        agent->GetRuntimeProps()->SetKeyValue(Symbol("D3D Mesh"), mesh != nullptr ? *mesh : mMesh);
        agent->GetRuntimeProps()->SetKeyValue(Symbol("Render Global Scale"), scale);
        PropertySet::ProcessAllModified();
        return RenderObject_Mesh::GetFromAgent(agent.Get());
    }

    void Draw()
    {
        ASSERT_TRUE(RenderDevice::BeginScene());
        RenderDevice::GetDevice()->Clear(gfx::ClearFlag::kTarget | gfx::ClearFlag::kZBuffer, 0xFF202020u, 1.0f, 0);
        for (int pass : {0, 1}) {
            mOpaque->Render(pass);
            mFaded->Render(pass);
            RenderList::Flush(pass);
        }
        RenderDevice::EndScene();
    }

    explicit MeshPictures(int width = kWidth, int height = kHeight) : mWidth(width), mHeight(height) {}

    int mWidth;
    int mHeight;
    SDL_Window* mWindow = nullptr;
    DirectoryWin32* mpEffects = nullptr;
    Scene* mRoom = nullptr;
    Camera* mpCamera = nullptr;
    Handle<D3DMesh> mMesh;
    Handle<PropertySet> mClass;
    RenderObject_Mesh* mOpaque = nullptr;
    RenderObject_Mesh* mFaded = nullptr;
};

TEST_P(MeshPictures, AnOpaqueQuadInPassZeroAndAFadedOneOverItInPassOne)
{
    const std::string path = GetParam() ? "_effects" : "";
    Draw();
    ExpectBackBufferPicture("mesh_passes" + path, kWidth, kHeight);
    // Mirrored on x: the texture runs the other way and the culling turns with it, so the quad
    // still shows.
    mFaded->mAxisScale = Vector3(-1.0f, 1.0f, 1.0f);
    Draw();
    ExpectBackBufferPicture("mesh_passes" + path + "_mirrored", kWidth, kHeight);
}

INSTANTIATE_TEST_SUITE_P(Paths, MeshPictures, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Effects" : "Immediate");
                         });

// Depth of field on the effect path, the frame driven as the frame renderer drives it: the scene
// drawn into the scene picture with its focus marked, then the depth of field tree into the back
// buffer. The camera (5 in front of the quads at z 0) is sharp from 2 to 6, with ramps of 1 and 2.
class MeshDepthOfField : public MeshPictures {
protected:
    // Wider than the first blur level, which a single pass then covers whole.
    MeshDepthOfField() : MeshPictures(256, 192) {}

    void SetUp() override
    {
        MeshPictures::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterAfterEffects();
        ASSERT_NE(FullScreenEffect::Find(String("FX_DepthOfField")), nullptr);
        ASSERT_TRUE(TestAfterEffectFlag(kAfterEffectDepthOfField));
        mpCamera->SetDOFNear(2.0f);
        mpCamera->SetDOFFar(6.0f);
        mpCamera->SetDOFNearRamp(1.0f);
        mpCamera->SetDOFFarRamp(2.0f);
        mpCamera->SetDOFEnabled(true);
        // The grey of DrawObjects' clears (the packing truncates: half a level up).
        const float grey = 32.5f / 255.0f;
        RenderDevice::OnBackgroundColorChanged(Color(grey, grey, grey, 1.0f));
        // The base's faded quad made its mesh blend for every agent: these two have one of their own.
        MakeQuadMesh("solid", RenderDevice::kBlendNormal, mSolid);
        mpNear = Quad("Near", Vector3(-0.6f, 0.0f, 0.0f), &mSolid);
        // Twice as far and twice as large: as large on the screen, beside it.
        mpFar = Quad("Far", Vector3(1.6f, 0.0f, 5.0f), &mSolid, 1.0f);
        ASSERT_NE(mpNear, nullptr);
        ASSERT_NE(mpFar, nullptr);
        MakeQuadMesh("glass", RenderDevice::kBlendAlpha, mGlass);
        // In focus, half over the opaque quad and half over the background.
        mpGlass = Quad("Glass", Vector3(-0.2f, 0.2f, -0.5f), &mGlass);
        ASSERT_NE(mpGlass, nullptr);
        mpGlass->SetConstantAlpha(0.5f);
    }

    void TearDown() override
    {
        mpNear = mpFar = mpGlass = nullptr;
        RenderDevice::OnBackgroundColorChanged(Color(0.0f, 0.0f, 0.0f, 1.0f));
        ClearAfterEffectQueue();
        DestroyAfterEffects();
        MeshPictures::TearDown();
    }

    // Into a target cleared to the background grey: the scene picture comes cleared by the frame's
    // start, which leaves nothing drawn in focus.
    void DrawObjects(std::initializer_list<RenderObject_Mesh*> objects, bool clearTarget)
    {
        const uint32_t target = clearTarget ? gfx::ClearFlag::kTarget : 0u;
        RenderDevice::GetDevice()->Clear(target | gfx::ClearFlag::kZBuffer, 0xFF202020u, 1.0f, 0);
        for (int pass : {0, 1}) {
            for (RenderObject_Mesh* object : objects)
                object->Render(pass);
            RenderList::Flush(pass);
        }
    }

    // The objects straight into the back buffer, no after effects.
    void DrawPlain(std::initializer_list<RenderObject_Mesh*> objects)
    {
        ASSERT_TRUE(RenderDevice::BeginScene());
        DrawObjects(objects, true);
        RenderDevice::EndScene();
        ASSERT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, mPicture), gfx::Result::kOk);
    }

    // The objects into the scene picture, then through the depth of field tree, whether or not the
    // camera asks for it.
    void DrawThroughDepthOfField(std::initializer_list<RenderObject_Mesh*> objects)
    {
        QueueAfterEffect(String("FX_DepthOfField"));
        ASSERT_TRUE(BeginAfterEffectFrame(true, false));
        ASSERT_TRUE(BuildAfterEffectTrees());
        ASSERT_TRUE(RenderDevice::BeginScene());
        MarkSceneFocus(mRoom);
        DrawObjects(objects, false);
        MarkSceneFocus(nullptr);
        RenderDevice::EndScene();
        EndSceneTarget(true, false);
        ASSERT_TRUE(RenderDevice::BeginScene());
        ASSERT_TRUE(RenderAfterEffectTree(0, true));
        AfterEffectTreeDone();
        RenderDevice::EndScene();
        EndAfterEffectFrame();
        ASSERT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, mPicture), gfx::Result::kOk);
    }

    int At(int x, int y, int channel) const
    {
        return mPicture.mPixels[(size_t(y) * mPicture.mWidth + x) * 4 + channel];
    }

    // The largest change between neighbouring pixels of a row: a hard edge takes one step, a
    // blurred one spreads over several.
    int SteepestStep(int y, int from, int to) const
    {
        int steepest = 0;
        for (int x = from; x < to; ++x)
            for (int c = 0; c < 3; ++c)
                steepest = std::max(steepest, std::abs(At(x + 1, y, c) - At(x, y, c)));
        return steepest;
    }

    // The colour values of two pictures that differ by more than a level.
    static int Differences(const gfx::Image& a, const gfx::Image& b)
    {
        int count = 0;
        for (size_t i = 0; i < a.mPixels.size() && i < b.mPixels.size(); ++i)
            if (i % 4 != 3 && std::abs(int(a.mPixels[i]) - int(b.mPixels[i])) > 1)
                ++count;
        return count;
    }

    RenderObject_Mesh* mpNear = nullptr;
    RenderObject_Mesh* mpFar = nullptr;
    RenderObject_Mesh* mpGlass = nullptr;
    Handle<D3DMesh> mSolid;
    Handle<D3DMesh> mGlass;
    gfx::Image mPicture;
};

// The quad beyond the far ramp comes out blurred: the hard steps between its bands run together.
// The one in focus and the empty background beside it (cleared by the frame's start) keep every
// pixel as drawn without after effects.
TEST_P(MeshDepthOfField, WhatLiesBeyondTheFarRampIsBlurredAndWhatIsInFocusStaysSharp)
{
    DrawPlain({mpNear, mpFar});
    const gfx::Image plain = mPicture;
    const int y = mHeight / 2;
    // Where each quad lies on the middle row: the camera looks along z, so the in-focus quad (at
    // x below 0) shows right of the middle and the far one left of it.
    const auto span = [&](int from, int to) {
        std::pair<int, int> found{-1, -1};
        for (int x = from; x < to; ++x)
            if (At(x, y, 0) != 0x20 || At(x, y, 1) != 0x20 || At(x, y, 2) != 0x20)
                found = {found.first < 0 ? x : found.first, x};
        return found;
    };
    const int mid = mWidth / 2;
    const auto [farFrom, farTo] = span(0, mid);
    const auto [sharpFrom, sharpTo] = span(mid, mWidth);
    ASSERT_GT(sharpTo - sharpFrom, 20);
    ASSERT_GT(farTo - farFrom, 20);
    // The bands meet in hard steps inside each quad (the far one is lit less).
    ASSERT_GT(SteepestStep(y, sharpFrom + 2, sharpTo - 2), 100);
    const int farStep = SteepestStep(y, farFrom + 2, farTo - 2);
    ASSERT_GT(farStep, 40);

    DrawThroughDepthOfField({mpNear, mpFar});
    if (HasFatalFailure())
        return;
    EXPECT_LT(SteepestStep(y, farFrom + 2, farTo - 2), farStep / 4);
    for (int x = mid; x < mWidth; ++x)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(At(x, y, c), plain.mPixels[(size_t(y) * plain.mWidth + x) * 4 + c], 1) << x;
}

// A camera without depth of field records nothing: even drawn through the depth of field tree, the
// far quad stays as sharp as without after effects.
TEST_P(MeshDepthOfField, WithoutDepthOfFieldNothingIsBlurred)
{
    mpCamera->SetDOFEnabled(false);
    DrawPlain({mpNear, mpFar});
    const gfx::Image plain = mPicture;
    DrawThroughDepthOfField({mpNear, mpFar});
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Differences(plain, mPicture), 0);
}

// A half-transparent quad in focus, over the in-focus quad and the background, blends without
// marking either out of focus: the picture is the one drawn without after effects.
TEST_P(MeshDepthOfField, TranslucentSurfacesLeaveTheFocusBehindThem)
{
    DrawPlain({mpNear, mpGlass});
    const gfx::Image plain = mPicture;
    DrawThroughDepthOfField({mpNear, mpGlass});
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Differences(plain, mPicture), 0);
}

INSTANTIATE_TEST_SUITE_P(Effects, MeshDepthOfField, ::testing::Values(true));

} // namespace
} // namespace scenetest
