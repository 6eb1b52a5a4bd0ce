// The effect quality levels on OpenGL (llvmpipe): a lit, specular, normal-mapped quad beside one
// drawn with the screen-space UV effect, which has nothing a cheaper level could drop. Drawn
// through the built-in effects the build compiles into the demo's data, at level 6 (shader model
// 2, full quality) and at level 1 (model 1, slow): the material quad loses its normal map and its
// specular light and is lit per vertex, the other quad draws the same. Skips where the machine
// has no OpenGL 3.3.
#include "CameraFixture.h"
#include "EffectPictures.h"
#include "PictureDriver.h"
#include "QuadMesh.h"

#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectBuiltInFolder.h"
#include "render/lists/RenderList.h"
#include "render/mesh/MeshBuilder.h"
#include "render/shaders/D3DShader.h"
#include "resources/HandleMeta.h"
#include "render/objects/RenderObject_Mesh.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace scenetest {
namespace {

constexpr int kWidth = 96;
constexpr int kHeight = 48;
// The columns inside the material quad, which fills the left half's middle.
constexpr int kLitFrom = 28, kLitTo = 46;

class EffectLevelPictures : public CameraFixture {
protected:
    void SetUp() override
    {
        UseClientArea(kWidth, kHeight);
        mPrefs.SetUseNewRenderingSystem(true);
        const std::string why = StartPictureDriver("levels", kWidth, kHeight, mWindow);
        if (!why.empty())
            GTEST_SKIP() << why;
        mPrefs.Set("Window Size", Vector2(float(kWidth), float(kHeight)));
        UseBuiltInEffects();
        ASSERT_TRUE(RenderDevice::CreateDevice(mWindow));
        ASSERT_TRUE(RenderDevice::UseNewRenderingSystem());

        // White to show the light; bands for the screen-space quad; a bump map of a low and a high
        // step, so that its normals lean one way at one edge and the other way at the other, and
        // per-pixel light shows stripes.
        Texture("white.d3dtx", [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
        Texture("bands.d3dtx", [](uint32_t x, uint32_t y) {
            const uint32_t bands[4] = {0xFFFFFFFFu, 0xFF4080FFu, 0xFFFF4040u, 0xFF40FF40u};
            return bands[(x + y) % 4];
        });
        Texture("steps.d3dtx", [](uint32_t x, uint32_t) { return x < 2 ? 0xFF000000u : 0xFFFFFFFFu; });
        if (HasFatalFailure())
            return;

        Handle<D3DMesh> lit, screen;
        MakeQuadMesh("lit", lit, [](D3DMesh::TriangleSet& set) {
            set.mhDiffuseMap = Handle<ZarnTexture>(String("white.d3dtx"));
            set.mhBumpMap = Handle<ZarnTexture>(String("steps.d3dtx"));
            set.mfBumpHeight = 1.0f;
            set.mfEccentricity = 0.3f;
            set.mSpecularColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
            set.mfReflectivity = 1.0f;
        });
        MakeQuadMesh("screen", screen, [](D3DMesh::TriangleSet& set) {
            set.mhDiffuseMap = Handle<ZarnTexture>(String("bands.d3dtx"));
            set.mUVGenMode = 1;
        });
        if (HasFatalFailure())
            return;

        mRoom = ActiveRoom();
        Camera* camera = MakeCamera(mRoom, "Cam", Vector3(0, 0, -5));
        ASSERT_NE(camera, nullptr);
        mRoom->PushCamera(camera);
        // A white light between the camera and the quads, in front of the material quad and up.
        Handle<PropertySet> light = MakeSet("light_class.prop", {AgentModules::GetModuleProps(AgentModules::eLight)});
        light->SetKeyValue(Symbol("Light Max Distance"), 10.0f);
        ASSERT_TRUE(mRoom->CreateAgent(String("Lamp"), light, Vector3(0.8f, 0.5f, -1.5f), Quaternion(), false));
        PropertySet::ProcessAllModified();
        mClass = MakeSet("quad_class.prop", {AgentModules::GetModuleProps(AgentModules::eRenderable)});
        mpLit = Quad("Lit", Vector3(1.0f, 0.0f, 0.0f), lit);
        mpScreen = Quad("Screen", Vector3(-1.0f, 0.0f, 0.0f), screen);
        ASSERT_NE(mpLit, nullptr);
        ASSERT_NE(mpScreen, nullptr);
        ASSERT_TRUE(lit.GetObject()->mTriangleSets[0].mbUsesEffect);
        ASSERT_TRUE(screen.GetObject()->mTriangleSets[0].mbUsesEffect);
    }

    void TearDown() override
    {
        mpLit = mpScreen = nullptr;
        EndEffectPictures(mWindow);
    }

    void Texture(const char* name, const std::function<uint32_t(uint32_t, uint32_t)>& texel)
    {
        auto* texture = static_cast<ZarnTexture*>(GetMetaClassDescription<ZarnTexture>()->New());
        ASSERT_TRUE(texture->Create(4, 4, true, false));
        uint32_t pitch = 0;
        uint8_t* bits = texture->Lock(0, pitch);
        ASSERT_NE(bits, nullptr);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                const uint32_t value = texel(x, y);
                std::memcpy(bits + y * pitch + x * 4, &value, 4);
            }
        texture->Unlock(0);
        mCache->AddCachedObject<ZarnTexture>(String(name), texture);
    }

    // A quad of two triangles (-1 to 1 across and up, facing the camera) with tangents along x.
    void MakeQuadMesh(const char* name, Handle<D3DMesh>& out, const std::function<void(D3DMesh::TriangleSet&)>& material)
    {
        D3DMesh* mesh = quadmesh::Build(name, true);
        ASSERT_NE(mesh, nullptr);
        D3DMesh::TriangleSet& set = mesh->mTriangleSets[0];
        material(set);
        MeshBuilder::ComputeBounds(*mesh);
        mesh->ChooseMaterialEffect(set);
        out = Handle<D3DMesh>(mCache->AddCachedObject<D3DMesh>(String((std::string(name) + ".d3dmesh").c_str()), mesh));
    }

    RenderObject_Mesh* Quad(const char* name, const Vector3& position, const Handle<D3DMesh>& mesh)
    {
        Ptr<Agent> agent = mRoom->CreateAgent(String(name), mClass, position, Quaternion(), false);
        if (!agent)
            return nullptr;
        agent->GetRuntimeProps()->SetKeyValue(Symbol("D3D Mesh"), mesh);
        agent->GetRuntimeProps()->SetKeyValue(Symbol("Render Global Scale"), 0.9f);
        PropertySet::ProcessAllModified();
        return RenderObject_Mesh::GetFromAgent(agent.Get());
    }

    // The picture at a shader model and quality, as the quality levels name them.
    gfx::Image DrawAt(int model, int quality)
    {
        gfx::Image picture;
        EXPECT_TRUE(ZarnEffect::SetShaderQuality(model, quality));
        int gotModel = 0, gotQuality = 0;
        ZarnEffect::GetShaderQuality(gotModel, gotQuality);
        EXPECT_EQ(gotModel * 10 + gotQuality, model * 10 + quality);
        EXPECT_TRUE(RenderDevice::BeginScene());
        RenderDevice::GetDevice()->Clear(gfx::ClearFlag::kTarget | gfx::ClearFlag::kZBuffer, 0xFF202020u, 1.0f, 0);
        for (int pass : {0, 1}) {
            mpLit->Render(pass);
            mpScreen->Render(pass);
            RenderList::Flush(pass);
        }
        RenderDevice::EndScene();
        EXPECT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, picture), gfx::Result::kOk);
        return picture;
    }

    static int At(const gfx::Image& picture, int x, int y, int channel)
    {
        return picture.mPixels[(size_t(y) * picture.mWidth + size_t(x)) * 4 + size_t(channel)];
    }

    // How often green turns from rising to falling or back along the middle row of the columns
    // (changes of two levels or less are taken as flat): light from one point on a flat surface
    // turns once at most, the normal map's stripes many times.
    static int Turns(const gfx::Image& picture, int from, int to)
    {
        int turns = 0, direction = 0, last = At(picture, from, kHeight / 2, 1);
        for (int x = from + 1; x < to; ++x) {
            const int value = At(picture, x, kHeight / 2, 1);
            if (std::abs(value - last) <= 2)
                continue;
            const int now = value > last ? 1 : -1;
            turns += direction != 0 && now != direction ? 1 : 0;
            direction = now;
            last = value;
        }
        return turns;
    }

    static int LargestDifference(const gfx::Image& a, const gfx::Image& b, int from, int to)
    {
        int largest = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = from; x < to; ++x)
                for (int c = 0; c < 3; ++c)
                    largest = std::max(largest, std::abs(At(a, x, y, c) - At(b, x, y, c)));
        return largest;
    }

    SDL_Window* mWindow = nullptr;
    Scene* mRoom = nullptr;
    Handle<PropertySet> mClass;
    RenderObject_Mesh* mpLit = nullptr;
    RenderObject_Mesh* mpScreen = nullptr;
};

TEST_F(EffectLevelPictures, LevelOneDropsTheNormalMapAndSpecularWhereLevelSixDrawsThem)
{
    const gfx::Image six = DrawAt(2, 0);
    const gfx::Image one = DrawAt(1, 2);
    ASSERT_EQ(six.mWidth, uint32_t(kWidth));
    ASSERT_EQ(one.mWidth, uint32_t(kWidth));
    int brightest = 0;
    for (int x = kLitFrom; x < kLitTo; ++x)
        brightest = std::max(brightest, At(six, x, kHeight / 2, 1));
    EXPECT_GT(brightest, 0x80) << "the lit quad is not drawn";
    EXPECT_GT(LargestDifference(six, one, 0, kWidth / 2), 24);
    // The normal map's stripes: steps across the columns at level 6, a smooth ramp at level 1.
    EXPECT_GE(Turns(six, kLitFrom, kLitTo), 3);
    EXPECT_LE(Turns(one, kLitFrom, kLitTo), 1);
    // The screen-space quad has nothing to drop: the same pixels at both levels.
    EXPECT_EQ(LargestDifference(six, one, kWidth / 2, kWidth), 0);
    // And back at level 6 the picture is as it was.
    const gfx::Image again = DrawAt(2, 0);
    EXPECT_EQ(LargestDifference(six, again, 0, kWidth), 0);
}

// The middle levels: level 4 (model 2, slow) keeps per-pixel light but drops the normal map and
// the specular light; level 5 (medium) drops the normal map only.
TEST_F(EffectLevelPictures, EachLevelDrawsWhatItKeeps)
{
    const gfx::Image six = DrawAt(2, 0);
    const gfx::Image five = DrawAt(2, 1);
    const gfx::Image four = DrawAt(2, 2);
    EXPECT_GE(Turns(six, kLitFrom, kLitTo), 3);
    EXPECT_LE(Turns(five, kLitFrom, kLitTo), 1);
    EXPECT_LE(Turns(four, kLitFrom, kLitTo), 1);
    // The specular highlight adds light: without it the quad is darker somewhere, never lighter.
    int darker = 0, lighter = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = kLitFrom; x < kLitTo; ++x) {
            darker = std::max(darker, At(five, x, y, 1) - At(four, x, y, 1));
            lighter = std::max(lighter, At(four, x, y, 1) - At(five, x, y, 1));
        }
    EXPECT_GT(darker, 8);
    EXPECT_LE(lighter, 1);
    EXPECT_EQ(LargestDifference(six, four, kWidth / 2, kWidth), 0);
}

} // namespace
} // namespace scenetest
