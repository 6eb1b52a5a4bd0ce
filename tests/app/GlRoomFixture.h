#pragma once
// The engine started as the game starts it, drawing on OpenGL (llvmpipe) into a small window whose
// presented frames the test reads back, with a script state and the engine's built-in effects: an
// active scene "Room" with a camera "Eye" at the origin looking along +z (+x shows on the left)
// and a white lamp "Lamp" between it and where the tests put their quads. Frames run one by one
// on a clock the test moves.

#include "app/host/EngineRestart.h"
#include "app/FrameClock.h"
#include "CachedStage.h"
#include "EngineFixture.h"
#include "scene/QuadMesh.h"

#include "app/window/RenderControl.h"
#include "app/window/RenderDeviceConnection.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "render/aftereffects/FullScreenEffect.h"
#include "render/effects/ZarnEffectBuiltInFolder.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleMeta.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "script/ScriptManager.h"

#include <cstring>
#include <initializer_list>
#include <string>

class GlRoomFixture : public EngineFixture {
public:
    // The window's client size: larger than the after effects' first blur level, as every real
    // screen is.
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 192;

protected:
    // extraPrefs: lines of the stored preference file beyond the window's.
    void StartEngine(const std::string& extraPrefs = std::string())
    {
        RenderDevice::SetDriver(nullptr);
        recordingDriver = nullptr;
        if (!RenderDevice::StartDriver())
            GTEST_SKIP() << "no OpenGL 3.3: " << RenderDevice::GetDriverError();
        ZarnEffectBuiltInFolder::Set(ZARN_ENGINE_DATA "/Effects");
        GameClock::SetTickSourceForTest(&Ticks);
        GameEngine::ResetFrameClock();
        ResetRenderControl();
        RenderDeviceConnection::SetPresentWithoutDisplay(true);
        sNow = 5000;
        WriteStoredPrefs(UserFolder() + "/prefs.prop",
                         "zarn-prefs 1\nbool \"Windowed\" true\nvector2 \"Window Size\" " + std::to_string(kWidth) +
                             " " + std::to_string(kHeight) + "\ncolor \"Background Color\" 0.25 0.25 0.25 1\n" +
                             extraPrefs);
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(ScriptManager::CreateState());
        GameEngine::GetGameWindow()->Show(true);
        FrameClock::InitFrameClock();
        Frames(4);  // past the third frame, which makes the device again in the preferred mode
        ASSERT_TRUE(AgentModules::WriteAllModuleDefaults());
        AgentModules::InitModuleProps();

        room = MakeScene("Room", 0, "Eye", "Lamp");
        ASSERT_NE(room, nullptr);
        camera = room->GetActiveCamera().Get();
    }
    // An active scene of that render priority with its camera and lamp, under those agent names.
    Scene* MakeScene(const char* name, int32_t priority, const char* eye, const char* lamp)
    {
        Scene* scene = MakeActiveScene(name);
        scene->SetRenderPriority(priority);
        Ptr<Agent> agent = Place(scene, eye, ClassOf("eye.prop", {AgentModules::eCamera}), Vector3());
        Camera* view = agent ? agent->mpNode->GetObject<Camera>(Symbol(), false) : nullptr;
        EXPECT_NE(view, nullptr);
        if (view == nullptr)
            return nullptr;
        scene->PushCamera(view);
        Handle<PropertySet> light = ClassOf("lamp.prop", {AgentModules::eLight});
        light.GetObject()->SetKeyValue(Symbol("Light Max Distance"), 20.0f);
        EXPECT_TRUE(Place(scene, lamp, light, Vector3(0, 0.5f, 2)));
        PropertySet::ProcessAllModified();
        return scene;
    }
    void TearDown() override
    {
        // The dimming outlives the engine's run, as a game's restart keeps it.
        SetSelectDimAmount(0.0f);
        room = nullptr;
        camera = nullptr;
        Scene::RemoveAll();
        if (GameEngine::Get()) {
            EngineRestart::CancelRestart();
            GameEngine::Shutdown();
        }
        ZarnEffectBuiltInFolder::Set(std::string());
        GameClock::SetTickSourceForTest(nullptr);
        GameEngine::ResetFrameClock();
        ResetRenderControl();
        RenderDeviceConnection::SetPresentWithoutDisplay(false);
        EngineFixture::TearDown();
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            sNow += 16;
            EXPECT_TRUE(GameEngine::Loop());
        }
    }
    // The last presented frame.
    gfx::Image Presented() const
    {
        gfx::Image picture;
        EXPECT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kPresented, picture), gfx::Result::kOk);
        return picture;
    }
    // The red, green and blue levels of a pixel from the top left.
    static int Level(const gfx::Image& picture, int x, int y, int channel)
    {
        if (x < 0 || y < 0 || uint32_t(x) >= picture.mWidth || uint32_t(y) >= picture.mHeight)
            return -1;
        return picture.mPixels[(size_t(y) * picture.mWidth + size_t(x)) * 4 + size_t(channel)];
    }


    // A class property set with the defaults of those modules (the one cached under that name).
    static Handle<PropertySet> ClassOf(const char* name, std::initializer_list<int> modules)
    {
        Ptr<HandleObjectInfo> cached = ObjCacheMgr::Get()->FindCachedObject(String(name));
        if (cached && cached->GetObject() != nullptr)
            return Handle<PropertySet>(String(name));
        return MakeModuleClassSet(name, modules);
    }
    static Ptr<Agent> Place(Scene* scene, const char* name, const Handle<PropertySet>& props, const Vector3& at)
    {
        return scene->CreateAgent(String(name), props, at, Quaternion(), false);
    }

    // A 4 x 4 texture of one colour (0xAARRGGBB), cached under the name.
    static void MakeTexture(const char* name, uint32_t colour)
    {
        auto* texture = static_cast<ZarnTexture*>(GetMetaClassDescription<ZarnTexture>()->New());
        ASSERT_TRUE(texture->Create(4, 4, true, false));
        uint32_t pitch = 0;
        uint8_t* bits = texture->Lock(0, pitch);
        ASSERT_NE(bits, nullptr);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                std::memcpy(bits + y * pitch + x * 4, &colour, 4);
        texture->Unlock(0);
        ObjCacheMgr::Get()->AddCachedObject<ZarnTexture>(String(name), texture);
    }
    // The picture tests' quad with that texture, cached under the name and readied for drawing as
    // the mesh loader readies what it reads.
    static Handle<D3DMesh> MakeQuadMesh(const char* name, const char* texture)
    {
        D3DMesh* mesh = quadmesh::Build(name);
        if (mesh == nullptr)
            return Handle<D3DMesh>();
        D3DMesh::TriangleSet& set = mesh->mTriangleSets[0];
        set.mhDiffuseMap = Handle<ZarnTexture>(String(texture));
        set.SetVertexShaderName(Symbol("Simple"));
        mesh->mDiffuseTextureNames.AppendElement(String(texture));
        MeshBuilder::ComputeBounds(*mesh);
        mesh->ChooseMaterialEffect(set);
        return Handle<D3DMesh>(ObjCacheMgr::Get()->AddCachedObject<D3DMesh>(String(name), mesh));
    }
    // An agent of the class showing the mesh at half its size.
    static Ptr<Agent> PlaceQuad(Scene* scene, const char* name, const Handle<PropertySet>& props,
                                const Handle<D3DMesh>& mesh, const Vector3& at)
    {
        Ptr<Agent> agent = Place(scene, name, props, at);
        if (agent) {
            agent->GetRuntimeProps()->SetKeyValue(Symbol("D3D Mesh"), mesh);
            agent->GetRuntimeProps()->SetKeyValue(Symbol("Render Global Scale"), 0.5f);
            PropertySet::ProcessAllModified();
        }
        return agent;
    }

    Scene* room = nullptr;
    Camera* camera = nullptr;

private:
    static uint32_t Ticks() { return sNow; }
    static inline uint32_t sNow = 0;
};
