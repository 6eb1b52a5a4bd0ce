// The light registers and named light constants of the vertex programs, from lights placed in a
// scene made in the test.

#include "RenderDeviceFixture.h"

#include "render/mesh/ShaderParams.h"
#include "render/shaders/D3DShader.h"
#include "scene/Agent.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "render/objects/RenderObject_Mesh.h"
#include "scene/Scene.h"

#include "gfx/VertexProgram.h"
#include "joints/ScopedJoints.h"
#include "animation/PlaybackController.h"
#include "scene/SceneJoints.h"

#include <array>
#include <cmath>
#include <memory>

namespace RD = RenderDevice;

namespace {

// A material with the members the light set-up reads.
class Material : public ShaderParams {
public:
    const String* GetLightingGroup() const override { return &mGroup; }
    bool IsSelfIlluminated() const override { return mbSelfIlluminated; }
    void GetAmbientColor(Color& out) const override { out = mAmbient; }
    void GetSpecularColor(Color& out) const override { out = mSpecular; }
    void GetCenter(Vector3& out) const override { out = mCentre; }
    String mGroup = String("Main");
    bool mbSelfIlluminated = false;
    Color mAmbient{0.1f, 0.1f, 0.1f, 0.25f};
    Color mSpecular{0.5f, 0.5f, 0.5f, 1.0f};
    Vector3 mCentre;
};

using Reg = std::array<float, 4>;

class D3DShaderLights : public RenderDeviceFixture {
protected:
    void SetUp() override
    {
        RenderDeviceFixture::SetUp();
        CreateStarted();
        mSceneJoints->PurgeUnreferencedControllers = &PlaybackController::PurgeUnreferenced;
        mScene = std::make_unique<Scene>();
        mScene->mAmbientColor = Color(0.2f, 0.2f, 0.2f, 0.5f);
        mObject = Agent::Create(String("Object"), mScene.get());
        ASSERT_TRUE(mObject);
        mGroup = mScene->GetLightGroup(String("Main"), true);
        // Registers start from a value no path writes, so the untouched ones show.
        for (unsigned reg = 8; reg < 24; ++reg)
            RD::SetVertexShaderConstant(reg, 7.0f, 7.0f, 7.0f, 7.0f);
    }
    void TearDown() override
    {
        mLights.clear();
        mScene.reset();
        RenderDeviceFixture::TearDown();
    }
    LightInstance* AddLight(const char* name, int type, const Vector3& at, bool bump = false)
    {
        Ptr<Agent> agent = Agent::Create(String(name), mScene.get());
        agent->mpNode->SetLocalPosition(at);
        auto light = std::make_unique<LightInstance>(*agent);
        light->mLightType.mLightType = type;
        light->mbBumpLight = bump;
        light->mMaxDistance = 20.0f;
        light->mColor = Color(1.0f, 0.5f, 0.25f, 1.0f);
        mGroup->AddLight(light.get());
        mLights.push_back(std::move(light));
        return mLights.back().get();
    }
    static Reg R(unsigned reg)
    {
        Reg out{};
        RD::GetDevice()->GetVertexShaderConstantF(reg, out.data(), 1);
        return out;
    }

    // A scene that goes frees the controllers nobody holds, as the game wires it.
    ScopedJoints<SceneJoints> mSceneJoints;
    std::unique_ptr<Scene> mScene;
    Ptr<Agent> mObject;
    LightGroup* mGroup = nullptr;
    std::vector<std::unique_ptr<LightInstance>> mLights;
    Material mMaterial;
};

constexpr Reg kUntouched{7, 7, 7, 7};
constexpr Reg kDark{0, 0, 0, 1};

TEST_F(D3DShaderLights, AGroupTheSceneLacksGivesTheNeutralRegisters)
{
    AddLight("Near", 1, Vector3(1, 0, 0));
    mMaterial.mGroup = String("Missing");
    D3DShader::SetupLightConstants(mObject, mMaterial, 0x0F);
    EXPECT_EQ(R(9), (Reg{1, 1, 1, 1}));
    EXPECT_EQ(R(11), kDark);
    EXPECT_EQ(R(13), kDark);
    EXPECT_EQ(R(15), kDark);
    EXPECT_EQ(R(23), (Reg{0, 0, 0, 0}));
    for (unsigned reg : {8u, 10u, 12u, 14u, 21u, 22u})
        EXPECT_EQ(R(reg), kUntouched) << "c" << reg;

    // No agent, and an agent whose place is not a number, take the same path.
    for (unsigned reg = 8; reg < 24; ++reg)
        RD::SetVertexShaderConstant(reg, 7.0f, 7.0f, 7.0f, 7.0f);
    mMaterial.mGroup = String("Main");
    D3DShader::SetupLightConstants(Ptr<Agent>(), mMaterial, 0x07);
    EXPECT_EQ(R(9), (Reg{1, 1, 1, 1}));
    mObject->mpNode->SetLocalPosition(Vector3(NAN, 0, 0));
    RD::SetVertexShaderConstant(9, 7.0f, 7.0f, 7.0f, 7.0f);
    D3DShader::SetupLightConstants(mObject, mMaterial, 0x07);
    EXPECT_EQ(R(9), (Reg{1, 1, 1, 1}));
    EXPECT_EQ(R(10), kUntouched);
}

TEST_F(D3DShaderLights, AmbientAddsTheMaterialsToTheScenes)
{
    D3DShader::SetupLightConstants(mObject, mMaterial, 0x07);
    EXPECT_EQ(R(9), (Reg{0.1f + 0.2f, 0.1f + 0.2f, 0.1f + 0.2f, 0.75f}));
    D3DShader::SetupLightConstants(mObject, mMaterial, 0x06);
    EXPECT_EQ(R(9), kDark);
    // No lights: both point lights absent, the directional one dark.
    EXPECT_EQ(R(10), (Reg{0, 0, 0, 0}));
    EXPECT_EQ(R(11), kDark);
    EXPECT_EQ(R(12), (Reg{0, 0, 0, 0}));
    EXPECT_EQ(R(15), kDark);
    EXPECT_EQ(R(14), kUntouched);
    EXPECT_EQ(R(23), (Reg{0, 0, 0, 0}));
}

TEST_F(D3DShaderLights, PointLightsArePlacedInTheObjectsFrame)
{
    // The object stands at (10, 0, 0) turned a quarter about Y; the light two units above it.
    mObject->mpNode->SetLocalPosition(Vector3(10, 0, 0));
    mObject->mpNode->SetLocalRotation(Quaternion(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    LightInstance* light = AddLight("Lamp", 1, Vector3(10, 2, 1));
    light->mIntensity = 3.0f;
    light->mDimmer = 0.5f;
    AddLight("Far", 1, Vector3(10, 9, 0));
    D3DShader::SetupLightConstants(mObject, mMaterial, 0x07);
    const Reg position = R(10);
    EXPECT_NEAR(position[0], -1.0f, 1e-5f);
    EXPECT_NEAR(position[1], 2.0f, 1e-5f);
    EXPECT_NEAR(position[2], 0.0f, 1e-5f);
    EXPECT_EQ(position[3], 3.0f);
    EXPECT_EQ(R(11), (Reg{0.5f, 0.25f, 0.125f, 20.0f}));
    EXPECT_NEAR(R(12)[1], 9.0f, 1e-5f);
}

// As the effects do, the programs light by the three nearest point lights: a third light that
// comes on adds its light rather than taking the place of one of the two.
TEST_F(D3DShaderLights, ThreePointLightsFillTheirRegistersNearestFirst)
{
    RD::SetVertexShaderConstant(96, 7.0f, 7.0f, 7.0f, 7.0f);
    AddLight("Second", 1, Vector3(0, 2, 0));
    AddLight("Fourth", 1, Vector3(0, 4, 0));
    AddLight("Third", 1, Vector3(0, 3, 0))->mIntensity = 0.5f;
    AddLight("First", 1, Vector3(0, 1, 0));
    D3DShader::SetupLightConstants(mObject, mMaterial, 0x07);
    EXPECT_EQ(R(10), (Reg{0, 1, 0, 1}));
    EXPECT_EQ(R(12), (Reg{0, 2, 0, 1}));
    EXPECT_EQ(R(96), (Reg{0, 3, 0, 0.5f}));
    EXPECT_EQ(R(97), (Reg{1.0f, 0.5f, 0.25f, 20.0f}));
    // Without point lights asked for, the third is dark as the others are.
    D3DShader::SetupLightConstants(mObject, mMaterial, 0x05);
    EXPECT_EQ(R(97), kDark);
}

// The programs draw the mesh in its own frame, which the object's scale stretches: a lamp's place
// and reach are carried through the scale, so that it lights the spot it stands over.
TEST_F(D3DShaderLights, LightsAreCarriedThroughTheObjectsScale)
{
    mObject->mpNode->SetLocalPosition(Vector3(10, 0, 0));
    AddLight("Lamp", 1, Vector3(14, 2, -1), true);  // the bump light, so that it keeps the first slot
    ASSERT_NE(mObject->mpNode, nullptr);
    auto* object = new RenderObject_Mesh(mScene.get(), mObject.Get());
    mObject->mpNode->AddObject<RenderObject_Mesh>(object, Symbol());
    object->mObjectScale = 2.0f;
    D3DShader::SetupLightConstants(mObject, mMaterial, 0x07);
    EXPECT_EQ(R(10), (Reg{2, 1, -0.5f, 1}));
    EXPECT_EQ(R(11)[3], 10.0f);
    object->mAxisScale = Vector3(-1, 1, 1);  // mirrored as well
    D3DShader::SetupLightConstants(mObject, mMaterial, 0x07);
    EXPECT_EQ(R(10), (Reg{-2, 1, -0.5f, 1}));
}

TEST_F(D3DShaderLights, TheFartherBumpLightTakesTheFirstSlot)
{
    AddLight("Near", 1, Vector3(1, 0, 0));
    LightInstance* bump = AddLight("FarBump", 1, Vector3(0, 3, 0), true);
    D3DShader::SetupLightConstants(mObject, mMaterial, 0x0F);
    EXPECT_EQ(R(10), (Reg{0, 3, 0, 1}));
    EXPECT_EQ(R(12), (Reg{1, 0, 0, 1}));
    EXPECT_EQ(R(8), (Reg{0, 0, 0, 1}));
    EXPECT_EQ(R(22), (Reg{0, 3, 0, 0}));
    // Specular 0.5 by a dimmer of 1, and its luminance.
    const Reg c23 = R(23);
    EXPECT_EQ(c23[0], 0.5f);
    EXPECT_FLOAT_EQ(c23[3], float(0.5 * (double(0.3f) + double(0.59f) + double(0.11f))));
    (void)bump;
}

TEST_F(D3DShaderLights, FarBumpLightsLieBeyondTheObject)
{
    // A directional bump light: 30000 along its direction from its place 1000 behind its agent.
    AddLight("Sun", 0, Vector3(0, 0, 0), true);
    D3DShader::SetupLightConstants(mObject, mMaterial, 0x0F);
    EXPECT_EQ(R(8), (Reg{1, 1, 1, 0}));
    EXPECT_EQ(R(22), (Reg{0, 0, 29000, 0}));

    // Flag 0x10 with a point bump light 10 units away: 300000 beyond the object, away from it.
    // The group holds plain pointers: it lets go of the lights before they go.
    mGroup->RemoveAllLights();
    mLights.clear();
    AddLight("Lamp", 1, Vector3(-10, 0, 0), true);
    D3DShader::SetupLightConstants(mObject, mMaterial, 0x10);
    EXPECT_EQ(R(8), (Reg{1, 1, 1, 0}));
    EXPECT_EQ(R(22), (Reg{300000, 0, 0, 0}));
    // Without flag 0x02 the point light registers are dark.
    EXPECT_EQ(R(11), kDark);
}

TEST_F(D3DShaderLights, ASelfIlluminatedMaterialSeesNoLightAndTheEyeAsItsBumpPoint)
{
    AddLight("Near", 1, Vector3(1, 0, 0), true);
    mMaterial.mbSelfIlluminated = true;
    D3DShader::SetupLightConstants(mObject, mMaterial, 0x0F);
    EXPECT_EQ(R(9), (Reg{1, 1, 1, 1}));
    EXPECT_EQ(R(12), (Reg{0, 0, 0, 0}));
    EXPECT_EQ(R(13), kDark);
    EXPECT_EQ(R(11), (Reg{0, 0, 0, 100000}));
    EXPECT_EQ(R(8), (Reg{0, 0, 0, 1}));
    const Vector3& eye = RD::GetCameraPosition();
    EXPECT_EQ(R(22), (Reg{eye.x, eye.y, eye.z, 0}));
    EXPECT_EQ(R(21), (Reg{eye.x, eye.y, eye.z, 0}));
}

TEST_F(D3DShaderLights, ToonLightsGoToTheNamedConstants)
{
    D3DShader::CreateAll();
    D3DShader* toon = D3DShader::FindShader(Symbol("CartoonNoOutline"));
    ASSERT_NE(toon, nullptr);
    gfx::VertexShader* program = toon->GetProgram(0);
    ASSERT_NE(program, nullptr);
    const auto value = [&](const char* name) { return (*program->FindConstant(name))[0]; };

    LightInstance* sun = AddLight("Sun", 0, Vector3(0, 0, 0));
    sun->mIntensity = 2.0f;
    sun->mDimmer = 0.5f;
    // Only light 1 would be present: it moves to the first slot.
    LightInstance* lamp = AddLight("Lamp", 1, Vector3(0, 4, 0));
    lamp->mIntensity = 0.75f;
    toon->SetConstants(mObject, mMaterial, 0, 0);
    EXPECT_EQ(value("lightDirIntensity"), 1.0f);
    EXPECT_EQ(value("light0Intensity"), 0.75f);
    EXPECT_EQ(value("light1Intensity"), 0.0f);
    EXPECT_EQ(value("light2Intensity"), 0.0f);
    EXPECT_EQ((*program->FindConstant("light0Pos"))[1], 4.0f);
    // Two more lights: three shade it, nearest first.
    AddLight("Near", 1, Vector3(0, 1, 0))->mIntensity = 0.25f;
    AddLight("Farther", 1, Vector3(0, 5, 0))->mIntensity = 0.5f;
    toon->SetConstants(mObject, mMaterial, 0, 0);
    EXPECT_EQ(value("light0Intensity"), 0.25f);
    EXPECT_EQ(value("light1Intensity"), 0.75f);
    EXPECT_EQ(value("light2Intensity"), 0.5f);
    EXPECT_EQ((*program->FindConstant("light2Pos"))[1], 5.0f);
    // The scene's ambient alone.
    EXPECT_FLOAT_EQ(value("ambientLightIntensity"), 0.2f * (0.3f + 0.59f + 0.11f));

    mMaterial.mGroup = String("Missing");
    toon->SetConstants(mObject, mMaterial, 0, 0);
    EXPECT_EQ(value("ambientLightIntensity"), 1.0f);
    EXPECT_EQ(value("light0Intensity"), 0.0f);
    EXPECT_EQ(value("lightDirIntensity"), 1.0f) << "left as the last draw set it";
    D3DShader::DestroyAll();
}

} // namespace
