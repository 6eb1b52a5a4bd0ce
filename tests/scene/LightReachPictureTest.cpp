// A room's lights as a game author places them, drawn at every quality level on OpenGL (llvmpipe)
// through the built-in effects: a white wall lit by a lamp 4 units in front of it, and then
// weaker lights put nearer to the wall. A light added to the room never darkens a pixel that the
// lamp lit, whatever its reach and however near it stands. Skips where the machine has no OpenGL
// 3.3.
#include "CameraFixture.h"
#include "EffectPictures.h"
#include "PictureDriver.h"
#include "QuadMesh.h"
#include "render/ExpectPicture.h"

#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectBuiltInFolder.h"
#include "render/lists/RenderList.h"
#include "render/mesh/MeshBuilder.h"
#include "render/shaders/D3DShader.h"
#include "resources/HandleMeta.h"
#include "scene/LightGroup.h"
#include "render/objects/RenderObject_Mesh.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace scenetest {
namespace lightreach {

// Builds one room with a lit white wall and compares pictures of it with and without extra lights.
// The fixture makes the device, the wall and the lamp once; the test then adds the lights of each
// case to that same room. At each supported quality level it draws the wall twice, with the case's
// lights on and then off, and looks for pixels that the extra lights made darker. A change to a
// light only counts after the property changes are processed and Frame has run, so each change is
// followed by both before the next draw.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Candle {
    Vector3 mPosition;
    float mMaxDistance;
};

class LightReachPictures : public CameraFixture {
protected:
    void SetUp() override
    {
        UseClientArea(kWidth, kHeight);
        mPrefs.SetUseNewRenderingSystem(true);
        const std::string why = StartPictureDriver("lights", kWidth, kHeight, mWindow);
        // GoogleTest still runs TearDown after a skip, so mpWall and possibly mWindow are null
        // there.
        if (!why.empty())
            GTEST_SKIP() << why;
        mPrefs.Set("Window Size", Vector2(float(kWidth), float(kHeight)));
        UseBuiltInEffects();
        ASSERT_TRUE(RenderDevice::CreateDevice(mWindow));
        // Confirms that the device took the preference set above, since the quality levels are
        // tested through the effects.
        ASSERT_TRUE(RenderDevice::UseNewRenderingSystem());

        auto* white = static_cast<ZarnTexture*>(GetMetaClassDescription<ZarnTexture>()->New());
        ASSERT_TRUE(white->Create(4, 4, true, false));
        uint32_t pitch = 0;
        uint8_t* bits = white->Lock(0, pitch);
        ASSERT_NE(bits, nullptr);
        // Rows are stepped by the pitch, which may be larger than the 16 bytes (4 pixels of 4
        // bytes) that a row fills.
        for (uint32_t y = 0; y < 4; ++y)
            std::memset(bits + y * pitch, 0xFF, 16);
        white->Unlock(0);
        mCache->AddCachedObject<ZarnTexture>(String("wall.d3dtx"), white);

        D3DMesh* mesh = quadmesh::Build("wall");
        ASSERT_NE(mesh, nullptr);
        mesh->mTriangleSets[0].mhDiffuseMap = Handle<ZarnTexture>(String("wall.d3dtx"));
        MeshBuilder::ComputeBounds(*mesh);
        mesh->ChooseMaterialEffect(mesh->mTriangleSets[0]);
        Handle<D3DMesh> wall(mCache->AddCachedObject<D3DMesh>(String("wall.d3dmesh"), mesh));

        mRoom = ActiveRoom();
        Camera* camera = MakeCamera(mRoom, "Cam", Vector3(0, 0, -3.5f));
        ASSERT_NE(camera, nullptr);
        mRoom->PushCamera(camera);
        Handle<PropertySet> wallClass =
            MakeSet("wall_class.prop", {AgentModules::GetModuleProps(AgentModules::eRenderable)});
        Ptr<Agent> agent = mRoom->CreateAgent(String("Wall"), wallClass, Vector3(), Quaternion(), false);
        ASSERT_TRUE(agent);
        agent->GetRuntimeProps()->SetKeyValue(Symbol("D3D Mesh"), wall);
        PropertySet::ProcessAllModified();
        mpWall = RenderObject_Mesh::GetFromAgent(agent.Get());
        ASSERT_NE(mpWall, nullptr);
        // Without an effect on the set, the wall would not be drawn by the shaders whose levels
        // are compared.
        ASSERT_TRUE(mesh->mTriangleSets[0].mbUsesEffect);

        mLightClass = MakeSet("light_class.prop", {AgentModules::GetModuleProps(AgentModules::eLight)});
        // Must be the first light made: LampAlone keeps index 0 and turns off the rest. The reach
        // of 10 covers the 4 units to the wall.
        Light("Lamp", Vector3(0, 0, -4), 1.0f, 10.0f);
    }

    void TearDown() override
    {
        mpWall = nullptr;
        EndEffectPictures(mWindow);
    }

    // Adds a light that is on from the next draw. Intensity and reach go to the agent's own
    // runtime properties, so lights sharing mLightClass keep separate values.
    void Light(const char* name, const Vector3& at, float intensity, float maxDistance)
    {
        Ptr<Agent> light = mRoom->CreateAgent(String(name), mLightClass, at, Quaternion(), false);
        ASSERT_TRUE(light);
        light->GetRuntimeProps()->SetKeyValue(Symbol("Light Intensity"), intensity);
        light->GetRuntimeProps()->SetKeyValue(Symbol("Light Max Distance"), maxDistance);
        PropertySet::ProcessAllModified();
        mLights.push_back(light);
        Frame();
    }

    // Turns off every light but the lamp.
    void LampAlone()
    {
        for (size_t i = 1; i < mLights.size(); ++i)
            mLights[i]->GetRuntimeProps()->SetKeyValue(Symbol("Light Turned On"), false);
        PropertySet::ProcessAllModified();
        Frame();
    }

    // The frame's comparison of the lights, as the frame loop makes it.
    void Frame()
    {
        if (LightGroup* group = mRoom->GetLightGroup(String("default"), false))
            group->PeriodicCall();
    }

    // The picture at a quality level (1 to 9); false when the machine lacks the level.
    bool DrawAt(int level, gfx::Image& picture)
    {
        // Three levels per model, with 0 as the fullest quality: level 1 is model 1 quality 2,
        // level 6 is model 2 quality 0, level 9 is model 3 quality 0.
        const int model = (level - 1) / 3 + 1, quality = 2 - (level - 1) % 3;
        if (!ZarnEffect::IsShaderQualitySupported(model, quality))
            return false;
        EXPECT_TRUE(ZarnEffect::SetShaderQuality(model, quality));
        EXPECT_TRUE(RenderDevice::BeginScene());
        RenderDevice::GetDevice()->Clear(gfx::ClearFlag::kTarget | gfx::ClearFlag::kZBuffer, 0xFF000000u, 1.0f, 0);
        for (int pass : {0, 1}) {
            mpWall->Render(pass);
            RenderList::Flush(pass);
        }
        RenderDevice::EndScene();
        EXPECT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, picture), gfx::Result::kOk);
        // A picture of another size also gives false, which keeps the pixel loops within its
        // bounds.
        return picture.mWidth == uint32_t(kWidth) && picture.mHeight == uint32_t(kHeight);
    }

    static int Green(const gfx::Image& picture, int x, int y)
    {
        // Four bytes per pixel, green second: pixel (2, 1) of a 64 wide picture is at (64 + 2) * 4
        // + 1 = 265.
        return picture.mPixels[(size_t(y) * picture.mWidth + size_t(x)) * 4 + 1];
    }

    // Over the middle of the picture, which the wall fills.
    static int Mean(const gfx::Image& picture)
    {
        long sum = 0;
        for (int y = kHeight / 4; y < kHeight * 3 / 4; ++y)
            for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x)
                sum += Green(picture, x, y);
        // The loops cover x 16 to 47 and y 12 to 35, which is 32 * 24 = 768 pixels, the same as 64
        // * 48 / 4.
        return int(sum / (kWidth * kHeight / 4));
    }

    // How much darker the darkest pixel of `with` is than the same pixel of `alone`.
    static int Darkened(const gfx::Image& alone, const gfx::Image& with)
    {
        // Starting at 0 ignores pixels that got brighter: 120 alone and 117 with gives 3, 117
        // alone and 120 with gives 0.
        int worst = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                worst = std::max(worst, Green(alone, x, y) - Green(with, x, y));
        return worst;
    }

    SDL_Window* mWindow = nullptr;
    Scene* mRoom = nullptr;
    Handle<PropertySet> mLightClass;
    // In order of creation: the lamp first, the current case's candles last.
    std::vector<Ptr<Agent>> mLights;
    RenderObject_Mesh* mpWall = nullptr;
};

TEST_F(LightReachPictures, ALightAddedNearerNeverDarkensTheWallAtAnyLevel)
{
    // The picture kept for a case is its room at level 1, the level the engine picks where the CPU
    // draws.
    const struct {
        const char* mpName;
        std::vector<Candle> mCandles;
        // Null when the case has no reference picture.
        const char* mpPicture;
    } cases[] = {
        {"a weaker light 1 unit in front whose reach ends short of the wall", {{Vector3(0, 0, -1), 0.5f}}, nullptr},
        {"a weaker light 1 unit in front that reaches the wall's middle", {{Vector3(0, 0, -1), 1.5f}},
         "light_reach_level1"},
        {"three lights nearer than the lamp that reach nothing of the wall",
         {{Vector3(2.6f, 0, -1), 0.5f}, {Vector3(-2.6f, 0, -1), 0.5f}, {Vector3(0, 2.6f, -1), 0.5f}}, nullptr},
    };
    // Counts on across the cases, so that agents in the shared room get distinct names.
    int candles = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpName);
        for (const Candle& candle : c.mCandles)
            Light(("Candle" + std::to_string(++candles)).c_str(), candle.mPosition, 0.3f, candle.mMaxDistance);
        int levels = 0;
        for (int level = 1; level <= 9; ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            gfx::Image with, alone;
            if (!DrawAt(level, with))
                continue;
            ++levels;
            // Has to come before the lamp-only draw, which overwrites the back buffer.
            if (level == 1 && c.mpPicture)
                ExpectBackBufferPicture(c.mpPicture, kWidth, kHeight);
            // Only this case's candles, at the end of the list: in the second case the list holds
            // 3 lights and the loop starts at 2.
            for (size_t i = mLights.size() - c.mCandles.size(); i < mLights.size(); ++i)
                mLights[i]->GetRuntimeProps()->SetKeyValue(Symbol("Light Turned On"), false);
            PropertySet::ProcessAllModified();
            Frame();
            ASSERT_TRUE(DrawAt(level, alone));
            // Guards the next check, which two black pictures would also pass.
            EXPECT_GT(Mean(alone), 60) << "the lamp alone does not light the wall";
            EXPECT_LE(Darkened(alone, with), 1) << "mean " << Mean(alone) << " alone, " << Mean(with) << " with";
            // Back on for the next level, whose first picture needs them lit.
            for (size_t i = mLights.size() - c.mCandles.size(); i < mLights.size(); ++i)
                mLights[i]->GetRuntimeProps()->SetKeyValue(Symbol("Light Turned On"), true);
            PropertySet::ProcessAllModified();
            Frame();
        }
        EXPECT_GE(levels, 3) << "levels 1 to 3 are always there";
        // Earlier candles stay in the room, so they are switched off to leave the next case with
        // the lamp and its own.
        LampAlone();
    }
}

} // namespace lightreach
} // namespace scenetest
