#pragma once
// Mesh render objects drawn on OpenGL (llvmpipe) into a small hidden window, on both paths: at once
// with the fixed programs, and queued through the built-in effects (which the build compiles into
// the demo's data) and drawn by the render list. A room with a camera 5 in front of the origin, a
// white light between them and two quads of a banded texture.
#include "CameraFixture.h"
#include "EffectPictures.h"
#include "PictureDriver.h"
#include "QuadMesh.h"

#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectBuiltInFolder.h"
#include "render/lists/RenderList.h"
#include "render/mesh/MeshBuilder.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"
#include "resources/HandleMeta.h"
#include "render/objects/RenderObject_Mesh.h"

#include <SDL.h>

#include <cstring>
#include <string>

namespace scenetest {

constexpr int kMeshPictureWidth = 64;
constexpr int kMeshPictureHeight = 48;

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
        if (effects)
            UseBuiltInEffects();
        ASSERT_TRUE(RenderDevice::CreateDevice(mWindow));
        ASSERT_EQ(RenderDevice::UseNewRenderingSystem(), effects);
        // The pictures are of level 6 (model 2, full quality), not of the cheapest level that the
        // automatic choice gives a software rasterizer.
        if (effects) {
            ASSERT_TRUE(ZarnEffect::SetShaderQuality(2, 0));
        }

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
        EndEffectPictures(mWindow);
    }

    // A quad of two triangles (-1 to 1 across and up, facing the camera) with the bands texture, in
    // one triangle set of that alpha mode, cached under the name.
    void MakeQuadMesh(const char* name, int32_t alphaMode, Handle<D3DMesh>& out)
    {
        D3DMesh* mesh = quadmesh::Build(name);
        ASSERT_NE(mesh, nullptr);
        D3DMesh::TriangleSet& set = mesh->mTriangleSets[0];
        set.mhDiffuseMap = Handle<ZarnTexture>(String("bands.d3dtx"));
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

    explicit MeshPictures(int width = kMeshPictureWidth, int height = kMeshPictureHeight) : mWidth(width), mHeight(height) {}

    int mWidth;
    int mHeight;
    SDL_Window* mWindow = nullptr;
    Scene* mRoom = nullptr;
    Camera* mpCamera = nullptr;
    Handle<D3DMesh> mMesh;
    Handle<PropertySet> mClass;
    RenderObject_Mesh* mOpaque = nullptr;
    RenderObject_Mesh* mFaded = nullptr;
};

} // namespace scenetest
