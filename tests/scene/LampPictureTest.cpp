// Lamps as an author places them before a 6 by 4 white wall made as zarnres makes its quads (a
// vertex every quarter unit), drawn on OpenGL (llvmpipe) by the engine's mesh drawing: through the
// built-in effects at quality levels 1 (light worked out at the vertices, the level the engine
// picks on a software renderer) and 9 (at every pixel), and with the fixed programs. The pictures
// are compared by the mean colours of parts of the wall. Skips where the machine has no OpenGL 3.3.
#include "AuthorShapes.h"
#include "CameraFixture.h"
#include "EffectPictures.h"
#include "PictureDriver.h"

#include "render/effects/ZarnEffect.h"
#include "render/lists/RenderList.h"
#include "render/mesh/MeshBuilder.h"
#include "resources/HandleMeta.h"
#include "scene/LightGroup.h"
#include "scene/LightType.h"
#include "render/objects/RenderObject_Mesh.h"

#include <SDL.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace scenetest {
namespace lamps {

constexpr int kWidth = 96;
constexpr int kHeight = 72;
constexpr float kCameraDistance = 6.0f;

using Rgb = std::array<double, 3>;

// A part of the wall (x and y on it, world units) by its mean colour.
struct Part {
    const char* mpName;
    float mX0, mY0, mX1, mY1;
};
// World +x shows on the left of the picture.
const Part kParts[] = {
    {"left", 1.5f, -0.5f, 2.5f, 0.5f},     {"middle", -0.5f, -0.5f, 0.5f, 0.5f},
    {"right", -2.5f, -0.5f, -1.5f, 0.5f},  {"top left", 2.0f, 1.2f, 2.8f, 1.8f},
    {"top right", -2.8f, 1.2f, -2.0f, 1.8f}, {"bottom", -0.5f, -1.8f, 0.5f, -1.2f},
};

class LampPictures : public CameraFixture {
public:
    virtual bool Effects() const { return true; }

    void SetUp() override
    {
        UseClientArea(kWidth, kHeight);
        mPrefs.SetUseNewRenderingSystem(Effects());
        const std::string why = StartPictureDriver("lamps", kWidth, kHeight, mWindow);
        if (!why.empty())
            GTEST_SKIP() << why;
        mPrefs.Set("Window Size", Vector2(float(kWidth), float(kHeight)));
        UseBuiltInEffects();
        ASSERT_TRUE(RenderDevice::CreateDevice(mWindow));
        ASSERT_EQ(RenderDevice::UseNewRenderingSystem(), Effects());

        auto* white = static_cast<ZarnTexture*>(GetMetaClassDescription<ZarnTexture>()->New());
        ASSERT_TRUE(white->Create(4, 4, true, false));
        uint32_t pitch = 0;
        uint8_t* bits = white->Lock(0, pitch);
        ASSERT_NE(bits, nullptr);
        for (uint32_t y = 0; y < 4; ++y)
            std::memset(bits + y * pitch, 0xFF, 16);
        white->Unlock(0);
        mCache->AddCachedObject<ZarnTexture>(String("wall.d3dtx"), white);

        // The wall zarnres's "quad wall.d3dmesh white.png 6 4" writes.
        auto* mesh = static_cast<D3DMesh*>(GetMetaClassDescription<D3DMesh>()->New());
        ASSERT_TRUE(authorshapes::Quad(6.0f, 4.0f).Build(*mesh, "wall", false));
        mesh->mTriangleSets[0].mhDiffuseMap = Handle<ZarnTexture>(String("wall.d3dtx"));
        mesh->mDiffuseTextureNames.AppendElement(String("wall.d3dtx"));
        mesh->mTriangleSets[0].mDiffuseTextureIndex = 0;
        mesh->ChooseMaterialEffect(mesh->mTriangleSets[0]);
        ASSERT_EQ(mesh->mTriangleSets[0].mbUsesEffect, Effects());
        mhWall = Handle<D3DMesh>(mCache->AddCachedObject<D3DMesh>(String("wall.d3dmesh"), mesh));

        mRoom = ActiveRoom();
        Camera* camera = MakeCamera(mRoom, "Cam", Vector3(0, 0, -kCameraDistance));
        ASSERT_NE(camera, nullptr);
        mRoom->PushCamera(camera);
        mpWall = Object("Wall", Vector3());
        ASSERT_NE(mpWall, nullptr);
        mLightClass = MakeSet("light_class.prop", {AgentModules::GetModuleProps(AgentModules::eLight)});
    }

    void TearDown() override
    {
        mpWall = nullptr;
        EndEffectPictures(mWindow);
    }

    RenderObject_Mesh* Object(const char* name, const Vector3& at)
    {
        Handle<PropertySet> wallClass =
            MakeSet("wall_class.prop", {AgentModules::GetModuleProps(AgentModules::eRenderable)});
        Ptr<Agent> agent = mRoom->CreateAgent(String(name), wallClass, at, Quaternion(), false);
        if (!agent)
            return nullptr;
        agent->GetRuntimeProps()->SetKeyValue(Symbol("D3D Mesh"), mhWall);
        PropertySet::ProcessAllModified();
        return RenderObject_Mesh::GetFromAgent(agent.Get());
    }

    // A lamp (type 1) or a sun (type 0, shining along its agent's +z, at the wall).
    Agent* Light(const char* name, const Vector3& at, const Color& colour, float reach, int type = 1)
    {
        Ptr<Agent> light = mRoom->CreateAgent(String(name), mLightClass, at, Quaternion(), false);
        EXPECT_TRUE(light) << name;
        if (!light)
            return nullptr;
        PropertySet* keys = light->GetRuntimeProps();
        keys->SetKeyValue(Symbol("Light Color"), colour);
        keys->SetKeyValue(Symbol("Light Max Distance"), reach);
        keys->SetKeyValue(Symbol("Light Type"), LightType{type});
        PropertySet::ProcessAllModified();
        Frame();
        return light.Get();
    }

    void Switch(const std::vector<Agent*>& lights, bool on)
    {
        for (Agent* light : lights)
            light->GetRuntimeProps()->SetKeyValue(Symbol("Light Turned On"), on);
        PropertySet::ProcessAllModified();
        Frame();
    }

    // The frame's comparison of the lights, as the frame loop makes it.
    void Frame()
    {
        if (LightGroup* group = mRoom->GetLightGroup(String("default"), false))
            group->PeriodicCall();
    }

    // The picture at a quality level (1 to 9; ignored by the fixed programs), by the mean colour of
    // each part of the wall; false when the machine lacks the level.
    bool DrawAt(int level, std::vector<Rgb>& parts, const std::vector<Part>& of = {std::begin(kParts), std::end(kParts)})
    {
        if (Effects()) {
            const int model = (level - 1) / 3 + 1, quality = 2 - (level - 1) % 3;
            if (!ZarnEffect::IsShaderQualitySupported(model, quality))
                return false;
            EXPECT_TRUE(ZarnEffect::SetShaderQuality(model, quality));
        }
        EXPECT_TRUE(RenderDevice::BeginScene());
        RenderDevice::GetDevice()->Clear(gfx::ClearFlag::kTarget | gfx::ClearFlag::kZBuffer, 0xFF000000u, 1.0f, 0);
        for (int pass : {0, 1}) {
            for (RenderObject_Mesh* object : mObjects)
                object->Render(pass);
            RenderList::Flush(pass);
        }
        RenderDevice::EndScene();
        gfx::Image picture;
        EXPECT_EQ(RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kBackBuffer, picture), gfx::Result::kOk);
        if (picture.mWidth != uint32_t(kWidth) || picture.mHeight != uint32_t(kHeight))
            return false;
        parts.clear();
        for (const Part& part : of)
            parts.push_back(Mean(picture, part));
        return true;
    }

    // The picture of a 60-degree-wide camera kCameraDistance in front of the wall.
    static Rgb Mean(const gfx::Image& picture, const Part& part)
    {
        const double halfWidth = kCameraDistance * std::tan(3.14159265 / 6.0);
        const double halfHeight = halfWidth * kHeight / kWidth;
        const auto column = [&](double x) { return int((0.5 - x / (2.0 * halfWidth)) * kWidth); };
        const auto row = [&](double y) { return int((0.5 - y / (2.0 * halfHeight)) * kHeight); };
        Rgb sum{};
        int count = 0;
        for (int y = row(part.mY1); y < row(part.mY0); ++y)
            for (int x = column(part.mX1); x < column(part.mX0); ++x) {
                const uint8_t* texel = &picture.mPixels[(size_t(y) * picture.mWidth + size_t(x)) * 4];
                for (int c = 0; c < 3; ++c)
                    sum[size_t(c)] += texel[c];
                ++count;
            }
        for (double& s : sum)
            s /= std::max(count, 1);
        return sum;
    }

    static std::string Show(const std::vector<Rgb>& parts)
    {
        std::string text;
        for (size_t i = 0; i < parts.size(); ++i)
            text += std::string(kParts[i].mpName) + " " + std::to_string(int(parts[i][0])) + "," +
                    std::to_string(int(parts[i][1])) + "," + std::to_string(int(parts[i][2])) + "; ";
        return text;
    }

    // Every part and colour of `with` at least as bright as in `without`, less the rounding.
    static void ExpectNoDarker(const std::vector<Rgb>& without, const std::vector<Rgb>& with, const std::string& what)
    {
        for (size_t i = 0; i < with.size(); ++i)
            for (size_t c = 0; c < 3; ++c)
                EXPECT_GE(with[i][c], without[i][c] - 1.0)
                    << what << ": " << kParts[i].mpName << " channel " << c << "\nwithout " << Show(without)
                    << "\nwith    " << Show(with);
    }

    std::vector<int> Levels() const { return Effects() ? std::vector<int>{1, 9} : std::vector<int>{0}; }

    SDL_Window* mWindow = nullptr;
    Scene* mRoom = nullptr;
    Handle<D3DMesh> mhWall;
    Handle<PropertySet> mLightClass;
    RenderObject_Mesh* mpWall = nullptr;
    std::vector<RenderObject_Mesh*> mObjects{};
};

// The red, green and blue lamps of the three parts, three units in front, each reaching six.
class ThreeLamps : public LampPictures {
public:
    void SetUp() override
    {
        LampPictures::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        mObjects = {mpWall};
        mLamps = {Light("Red", Vector3(2, 0, -3), Color(1, 0, 0, 1), 6.0f),
                  Light("Green", Vector3(0, 0, -3), Color(0, 1, 0, 1), 6.0f),
                  Light("Blue", Vector3(-2, 0, -3), Color(0, 0, 1, 1), 6.0f)};
    }

    // Each of the three parts is lit most by its own lamp.
    void ExpectEachLampOnItsPart(const std::vector<Rgb>& parts, const std::string& what)
    {
        for (size_t lamp = 0; lamp < 3; ++lamp) {
            const Rgb& part = parts[lamp];
            // Red, green and blue are channels 0, 1 and 2, as the lamps are in order.
            const size_t channel = lamp;
            EXPECT_GT(part[channel], 20.0) << what << ": " << Show(parts);
            for (size_t other = 0; other < 3; ++other)
                if (other != channel) {
                    EXPECT_GT(part[channel], part[other]) << what << ": " << kParts[lamp].mpName << " " << Show(parts);
                }
        }
    }

    std::vector<Agent*> mLamps;
};

class FixedThreeLamps : public ThreeLamps {
protected:
    bool Effects() const override { return false; }
};

// Small lamps (reaching half a unit) that stand nearer to the middle than the three but reach no
// part of the wall, and at the vertex level one that touches the wall between its vertices: none
// takes a place, so none darkens what the lamps lit.
TEST_F(ThreeLamps, LampsThatReachNoneOfTheWallTakeNoPlace)
{
    std::vector<Agent*> small = {Light("Small1", Vector3(-0.3f, 0, -1), Color(1, 1, 1, 1), 0.5f),
                                 Light("Small2", Vector3(0, 0, -2.5f), Color(1, 1, 1, 1), 0.5f),
                                 Light("Small3", Vector3(0.3f, 0.5f, -1), Color(1, 1, 1, 1), 0.5f)};
    // Between four vertices, a tenth of a unit from a wall it reaches by a tenth and a half.
    Agent* between = Light("Between", Vector3(0.125f, 0.125f, -0.05f), Color(1, 1, 1, 1), 0.15f);
    Switch({between}, false);
    for (int level : Levels()) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::vector<Rgb> alone, with;
        Switch(small, false);
        ASSERT_TRUE(DrawAt(level, alone));
        ExpectEachLampOnItsPart(alone, "the three lamps");
        Switch(small, true);
        ASSERT_TRUE(DrawAt(level, with));
        ExpectNoDarker(alone, with, "with the small lamps");
        ExpectEachLampOnItsPart(with, "with the small lamps");
        if (level == 1) {
            Switch({between}, true);
            ASSERT_TRUE(DrawAt(level, with));
            ExpectNoDarker(alone, with, "with a lamp between the vertices");
            Switch({between}, false);
        }
    }
}

TEST_F(FixedThreeLamps, TheFixedProgramsLightByThreeLampsAndNoneThatReachesNothing)
{
    std::vector<Rgb> alone, with;
    ASSERT_TRUE(DrawAt(0, alone));
    ExpectEachLampOnItsPart(alone, "the three lamps");
    Light("Small1", Vector3(-0.3f, 0, -1), Color(1, 1, 1, 1), 0.5f);
    Light("Small2", Vector3(0, 0, -2.5f), Color(1, 1, 1, 1), 0.5f);
    ASSERT_TRUE(DrawAt(0, with));
    ExpectNoDarker(alone, with, "with the small lamps");
}

// A sun shining straight at the wall with two lamps: a third lamp adds its light and leaves the
// sun's, which has its own place.
TEST_F(ThreeLamps, TheSunKeepsItsPlaceBesideThreeLamps)
{
    Agent* sun = Light("Sun", Vector3(0, 0, -4), Color(0.5f, 0.5f, 1.0f, 1), 1.0f, 0);
    for (int level : Levels()) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::vector<Rgb> two, three, noSun;
        Switch({mLamps[2]}, false);
        ASSERT_TRUE(DrawAt(level, two));
        Switch({mLamps[2]}, true);
        ASSERT_TRUE(DrawAt(level, three));
        ExpectNoDarker(two, three, "the third lamp");
        Switch({sun}, false);
        ASSERT_TRUE(DrawAt(level, noSun));
        Switch({sun}, true);
        // The sun's share is there in every part, in the top corners most of all.
        for (size_t i = 0; i < three.size(); ++i)
            EXPECT_GT(three[i][2], noSun[i][2] + 20.0) << kParts[i].mpName << "\nsun " << Show(three)
                                                       << "\nno sun " << Show(noSun);
    }
}

TEST_F(FixedThreeLamps, TheSunKeepsItsPlaceBesideThreeLamps)
{
    Agent* sun = Light("Sun", Vector3(0, 0, -4), Color(0.5f, 0.5f, 1.0f, 1), 1.0f, 0);
    std::vector<Rgb> two, three, noSun;
    Switch({mLamps[2]}, false);
    ASSERT_TRUE(DrawAt(0, two));
    Switch({mLamps[2]}, true);
    ASSERT_TRUE(DrawAt(0, three));
    ExpectNoDarker(two, three, "the third lamp");
    Switch({sun}, false);
    ASSERT_TRUE(DrawAt(0, noSun));
    for (size_t i = 0; i < three.size(); ++i)
        EXPECT_GT(three[i][2], noSun[i][2] + 10.0) << kParts[i].mpName << "\nsun " << Show(three)
                                                   << "\nno sun " << Show(noSun);
}

// A lamp whose reach covers the middle of the wall but none of its corners lights the middle at
// every distance, at the vertex level as at every pixel, and leaves the far lamp its light.
TEST_F(ThreeLamps, ALampOverTheMiddleLightsItAtTheVertexLevelToo)
{
    Switch({mLamps[1], mLamps[2]}, false);  // the red lamp alone, on the left
    for (int level : Levels()) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::vector<Rgb> redAlone;
        ASSERT_TRUE(DrawAt(level, redAlone));
        Agent* lamp = Light(("Over" + std::to_string(level)).c_str(), Vector3(0, 0, -0.5f), Color(0, 1, 0, 1), 3.0f);
        for (float distance : {0.5f, 1.5f, 2.5f}) {
            SCOPED_TRACE("at " + std::to_string(distance));
            lamp->mpNode->SetLocalPosition(Vector3(0, 0, -distance));
            Frame();
            std::vector<Rgb> parts;
            ASSERT_TRUE(DrawAt(level, parts));
            EXPECT_GT(parts[1][1], redAlone[1][1] + 20.0) << Show(parts);
            // Brightest under the lamp, darker towards the edges it does not reach.
            EXPECT_GT(parts[1][1], parts[3][1] + 10.0) << Show(parts);
            ExpectNoDarker(redAlone, parts, "with the lamp over the middle");
        }
        Switch({lamp}, false);
    }
}

// The wall drawn at twice its size: a lamp lights the spot it stands in front of, as far as it
// reaches, and not the spot twice as far out with twice the reach.
void ExpectTheLampLightsWhereItStands(ThreeLamps& test, int level)
{
    const std::vector<Part> parts = {{"under the lamp", 0.8f, -0.2f, 1.2f, 0.2f},
                                     {"twice as far out", 2.0f, -0.2f, 2.4f, 0.2f}};
    std::vector<Rgb> got;
    ASSERT_TRUE(test.DrawAt(level, got, parts));
    EXPECT_GT(got[0][1], 30.0) << "under the lamp";
    EXPECT_LT(got[1][1], 3.0) << "twice as far out";
}

TEST_F(ThreeLamps, ALampLightsAScaledWallWhereItStands)
{
    Switch(mLamps, false);
    mpWall->mObjectScale = 2.0f;
    // Its pool reaches 0.9 round x 1.
    Light("Lamp", Vector3(1, 0, -0.4f), Color(1, 1, 1, 1), 1.0f);
    for (int level : Levels()) {
        SCOPED_TRACE("level " + std::to_string(level));
        ExpectTheLampLightsWhereItStands(*this, level);
    }
}

TEST_F(FixedThreeLamps, ALampLightsAScaledWallWhereItStands)
{
    Switch(mLamps, false);
    mpWall->mObjectScale = 2.0f;
    Light("Lamp", Vector3(1, 0, -0.4f), Color(1, 1, 1, 1), 1.0f);
    ExpectTheLampLightsWhereItStands(*this, 0);
}

} // namespace lamps
} // namespace scenetest
