// The binders that read the scene: lights chosen from a material's light group and uploaded in the
// object's own space, the world and camera matrices, and the material's textures with their
// fall-backs and texture matrix. Scenes, agents and lights are made in the test.
#include "RenderDeviceFixture.h"

#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectSceneBinders.h"
#include "render/effects/ZarnEffectSmallBinders.h"
#include "render/mesh/ShaderParams.h"
#include "render/textures/ZarnTexture.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "joints/ScopedJoints.h"
#include "animation/PlaybackController.h"
#include "scene/SceneJoints.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

namespace {

// Stands in for a mesh's material: each getter hands back a public field that a test sets before
// it binds. The defaults matter to the expected numbers: the group name matches the one SetUp
// fetches, the ambient 0.1 adds to the scene's 0.2, and the infinite radius keeps a light's range
// from ruling it out unless a test sets a finite radius.
class BinderMaterial : public ShaderParams {
public:
    const String* GetLightingGroup() const override { return &mGroup; }
    bool IsSelfIlluminated() const override { return mbSelfIlluminated; }
    void GetAmbientColor(Color& out) const override { out = mAmbient; }
    void GetCenter(Vector3& out) const override { out = mCentre; }
    float GetBoundingRadius() const override { return mRadius; }
    ZarnTexture* GetLightMap() const override { return mpLightMap; }
    ZarnTexture* GetDiffuseMap() const override { return mpDiffuse; }
    int32_t GetAlphaMode() const override { return mAlphaMode; }
    String mGroup = String("Main");
    int32_t mAlphaMode = 0;
    bool mbSelfIlluminated = false;
    Color mAmbient{0.1f, 0.1f, 0.1f, 0.25f};
    Vector3 mCentre;
    float mRadius = std::numeric_limits<float>::infinity();
    ZarnTexture* mpLightMap = nullptr;
    ZarnTexture* mpDiffuse = nullptr;
};

// Keeps what was uploaded, by parameter index.
class CaptureEffect : public ZarnEffect {
public:
    CaptureEffect() : ZarnEffect(String("Capture")) {}
    bool SetFloatParameter(int index, float value) override { return Keep(index, {value}); }
    bool SetVectorParameter(int index, const float* v) override { return Keep(index, {v[0], v[1], v[2], v[3]}); }
    bool SetMatrixParameter(int index, const Matrix4& m) override
    {
        // The matrix itself goes to mMatrices, while the empty list in mValues marks the index as
        // uploaded. Textures do the same, so an empty mValues also means that no single matrix and
        // no texture was sent.
        mMatrices[index] = m;
        return Keep(index, {});
    }
    bool SetMatrixArrayParameter(int, uint32_t, const Matrix4*) override { return true; }
    bool SetTextureParameter(int index, ZarnTexture* texture) override
    {
        mTextures[index] = texture;
        return Keep(index, {});
    }
    bool SetSamplerAddress(int index, bool u, bool v) override
    {
        // Sampler addresses are kept apart and leave no mark in mValues, since they share their
        // index with the texture they belong to.
        mAddress[index] = {u, v};
        return true;
    }
    unsigned GetTechniquePassCount(const String&) override { return 1; }
    unsigned BeginTechnique(const String&) override { return 1; }
    void EndTechnique() override {}
    void BeginEffectPass(unsigned) override {}
    void EndEffectPass() override {}
    void CommitEffectChanges() override {}
    bool ValidateTechnique(const String&) override { return true; }
    void CollectParameterMask(ZarnEffectParameterMask& mask) override { mask = mParameterMask; }
    const void* GetPassVertexShader(const String&, unsigned) override { return nullptr; }

    // A second upload to the same index replaces the first, so the tests see the last value sent.
    // It reports success whatever the index is.
    bool Keep(int index, std::vector<float> values)
    {
        mValues[index] = std::move(values);
        return true;
    }
    // Reading with [] adds an empty entry for an index that was not uploaded. ExpectNear then
    // fails on the size, but a test that wants to prove an upload did not happen has to ask with
    // count().
    std::map<int, std::vector<float>> mValues;
    std::map<int, Matrix4> mMatrices;
    std::map<int, ZarnTexture*> mTextures;
    std::map<int, std::pair<bool, bool>> mAddress;
};

using Floats = std::vector<float>;

void ExpectNear(const Floats& got, const Floats& expected, const char* what)
{
    // The size check must come first, as the loop indexes both lists by the length of the first. A
    // failed ASSERT leaves only this helper, so the calling test goes on with its other checks.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-5f) << what << "[" << i << "]";
}

Vector3 Apply(const Matrix4& m, const Vector3& p) { return MatrixTransformCoord(p, m); }

class SceneBinders : public RenderDeviceFixture {
protected:
    void SetUp() override
    {
        RenderDeviceFixture::SetUp();
        CreateStarted();
        RenderDevice::InitStaticResources();
        mSceneJoints->PurgeUnreferencedControllers = &PlaybackController::PurgeUnreferenced;
        mScene = std::make_unique<Scene>();
        mScene->mAmbientColor = Color(0.2f, 0.2f, 0.2f, 0.5f);
        mObject = Agent::Create(String("Object"), mScene.get());
        ASSERT_TRUE(mObject);
        // The name has to equal BinderMaterial's default group, because the binder finds its
        // lights through the material's group name.
        mGroup = mScene->GetLightGroup(String("Main"), true);
        mContext.mpAgent = mObject;
        mContext.mpMaterial = &mMaterial;
        // A scale of one leaves positions and ranges in world units, so only the tests about scale
        // have to reckon with it.
        for (float& s : mContext.mObjectScale)
            s = 1.0f;
    }
    void TearDown() override
    {
        // The setting is static and outlives the fixture. Putting it back here rather than in the
        // test that turns it on also covers a test that stops early.
        ZarnEffectLightsInterface::SetUseLightsRadiusForDistances(false);
        // The order matters from here on: the context lets go of its agent, the lights go while
        // the agents they were built on still have their scene, and the scene goes after the
        // test's own hold on the object.
        mContext = ZarnEffectRenderContext();
        mLights.clear();
        mObject = nullptr;
        mScene.reset();
        RenderDevice::ReleaseStaticResources();
        RenderDeviceFixture::TearDown();
    }
    // Makes a light on an agent of its own and puts it in the "Main" group. The tests use type 0
    // as a directional light, 1 as a point light and 2 as an ambient one. Range 1 to 20 and colour
    // (1, 0.5, 0.25, 1) are the values a test starts from, and it may change them through the
    // returned pointer before it binds.
    LightInstance* AddLight(const char* name, int type, const Vector3& at)
    {
        Ptr<Agent> agent = Agent::Create(String(name), mScene.get());
        agent->mpNode->SetLocalPosition(at);
        auto light = std::make_unique<LightInstance>(*agent);
        light->mLightType.mLightType = type;
        light->mMaxDistance = 20.0f;
        light->mMinDistance = 1.0f;
        light->mColor = Color(1.0f, 0.5f, 0.25f, 1.0f);
        mGroup->AddLight(light.get());
        // The vector owns the light and the group is given a plain pointer. When the vector grows
        // it moves the owning pointers, not the lights, so pointers returned earlier stay good
        // until TearDown.
        mLights.push_back(std::move(light));
        return mLights.back().get();
    }
    // Binds and uploads the binder with the mask into a fresh capture.
    template <class Binder>
    CaptureEffect& Run(Binder& binder, const ZarnEffectParameterMask& mask)
    {
        // The result of Bind is dropped here, so a test that cares whether binding succeeded calls
        // Bind itself.
        binder.Bind(mContext, mask);
        // The new capture replaces the one from the last call, so a reference returned by an
        // earlier Run must not be used after the next one. Values to compare across runs are
        // copied out first.
        mEffect = std::make_unique<CaptureEffect>();
        binder.Upload(*mEffect, mask);
        return *mEffect;
    }
    static ZarnEffectParameterMask All() { return ZarnEffectParameters::AllParametersMask(); }
    // The range includes both ends, so giving the same index twice asks for exactly one parameter.
    static ZarnEffectParameterMask Only(int index) { return ZarnEffectParameterMask::Range(index, index); }

    // A scene that goes frees the controllers nobody holds, as the game wires it.
    ScopedJoints<SceneJoints> mSceneJoints;
    std::unique_ptr<Scene> mScene;
    Ptr<Agent> mObject;
    LightGroup* mGroup = nullptr;
    std::vector<std::unique_ptr<LightInstance>> mLights;
    BinderMaterial mMaterial;
    ZarnEffectRenderContext mContext;
    std::unique_ptr<CaptureEffect> mEffect;
};

TEST(LightOrder, KeyLightFirstThenGapsClosed)
{
    // The pointers are made-up addresses, spaced by the type's alignment, and serve only as
    // identities. Nothing may read through them, which is why the key test below compares
    // addresses and does not look at a light's flag.
    LightInstance* a = reinterpret_cast<LightInstance*>(alignof(LightInstance) * 1);
    LightInstance* b = reinterpret_cast<LightInstance*>(alignof(LightInstance) * 2);
    LightInstance* c = reinterpret_cast<LightInstance*>(alignof(LightInstance) * 3);
    const auto key = [&](const LightInstance* l) { return l == b || l == c; };
    // Both b and c count as key lights. In {a, nullptr, c} the key light c takes slot 0 and a must
    // end in slot 1, not in the slot c came from. In {b, a, c} a key light already leads, so the
    // second one stays where it is.
    const struct {
        const char* mpName;
        LightInstance* mIn[3];
        LightInstance* mOut[3];
    } cases[] = {
        {"a key second light goes first", {a, b, nullptr}, {b, a, nullptr}},
        {"a key third light goes first", {a, nullptr, c}, {c, a, nullptr}},
        {"a key light first stays", {b, a, c}, {b, a, c}},
        {"an empty first slot is closed", {nullptr, a, nullptr}, {a, nullptr, nullptr}},
        {"a middle gap is closed", {a, nullptr, nullptr}, {a, nullptr, nullptr}},
    };
    for (const auto& t : cases) {
        // ArrangeLights works in place, so each case is copied out of the constant table first.
        LightInstance* lights[3] = {t.mIn[0], t.mIn[1], t.mIn[2]};
        ZarnEffectLightsInterface::ArrangeLights(lights, key);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(lights[i], t.mOut[i]) << t.mpName << " " << i;
    }
}

// Each point light takes six parameters in a row, so light 1's position is at 1 + 6 = 7 and light
// 2's at 13. The directional light's direction is at 19 and the ambient colour at 22.
TEST_F(SceneBinders, LightsAreUploadedInTheObjectsSpaceWithTheKeyLightFirst)
{
    mObject->mpNode->SetLocalPosition(Vector3(10, 0, 0));
    mObject->mpNode->SetLocalRotation(Quaternion(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)));
    LightInstance* near = AddLight("Near", 1, Vector3(10, 2, 0));
    // The key light is four units away and added second, while the other light is only two units
    // away. Neither distance nor order can put it first, so slot 0 shows that the flag did.
    LightInstance* key = AddLight("KeyLight", 1, Vector3(10, 0, 4));
    key->mbKeyLight = true;
    key->mIntensity = 3.0f;
    // The dimmer scales the colour, alpha included: (1, 0.5, 0.25, 1) times 0.5 gives (0.5, 0.25,
    // 0.125, 0.5). The intensity of 3 is not multiplied in but uploaded as its own parameter.
    key->mDimmer = 0.5f;
    near->mMaxDistance = 5.0f;
    // The range is only 0.0005 wide. The expected maximum of 5.001 is the old maximum plus 0.001,
    // where the minimum plus 0.001 would give 5.0005, and the minimum itself is uploaded
    // unchanged.
    near->mMinDistance = 4.9995f;
    near->mbDynamicOnLightMap = true;
    LightInstance* sun = AddLight("Sun", 0, Vector3(0, 0, 0));
    ZarnEffectLightsInterface binder;
    CaptureEffect& e = Run(binder, ZarnEffectParameters::Lights01Mask());
    EXPECT_EQ(binder.mpChosenLights[0], key);
    EXPECT_EQ(binder.mpChosenLights[1], near);
    EXPECT_EQ(binder.mpDirectionalLight, sun);
    // Light 0 is the key light, four units along the world's z: the object's quarter turn about y
    // puts it on the object's -x.
    ExpectNear(e.mValues[1], {-4, 0, 0, 1}, "light 0 position");
    ExpectNear(e.mValues[0], {0.5f, 0.25f, 0.125f, 0.5f}, "light 0 colour");
    ExpectNear(e.mValues[2], {3}, "light 0 intensity");
    ExpectNear(e.mValues[7], {0, 2, 0, 1}, "light 1 position");
    ExpectNear(e.mValues[9], {5.001f}, "a range too narrow is widened");
    ExpectNear(e.mValues[10], {4.9995f}, "light 1 minimum");
    ExpectNear(e.mValues[11], {1}, "light 1 dynamic on light maps");
    // Uses count() because reading with [] would create the very entry whose absence is checked.
    EXPECT_EQ(e.mValues.count(13), 0u); // two lights asked for
    // The sun looks along its +z; the light comes from -z, which is the object's +x.
    ExpectNear(e.mValues[19], {1, 0, 0, 1}, "directional direction");
    // The scene's ambient and the material's are added channel by channel: 0.2 + 0.1 = 0.3, and
    // for alpha 0.5 + 0.25 = 0.75.
    ExpectNear(e.mValues[22], {0.3f, 0.3f, 0.3f, 0.75f}, "ambient");
}

// The effect lights the mesh in its own frame, which the object's scale stretches: a lamp's place,
// way and reach go through the scale, so that it lights the spot it stands over.
TEST_F(SceneBinders, LightsAreCarriedThroughTheObjectsScale)
{
    mObject->mpNode->SetLocalPosition(Vector3(10, 0, 0));
    LightInstance* lamp = AddLight("Lamp", 1, Vector3(14, 2, -1));
    lamp->mMaxDistance = 6.0f;
    // The eighth turn about x sends the sun's +z to (0, -0.707, 0.707), and the uploaded direction
    // is the opposite, pointing towards the light.
    AddLight("Sun", 0, Vector3(0, 0, 0))->mpAgent->mpNode->SetLocalRotation(
        Quaternion::FromAxisAngle(Vector3(1, 0, 0), 3.14159265f / 4));
    // The lamp stands at (4, 2, -1) from the object, and each axis is divided by its scale: at
    // twice the size that is (2, 1, -0.5). Ranges are divided by the largest scale without its
    // sign, so a y scale of 4 turns 6 into 1.5 and a mirrored axis leaves 6. The direction is
    // divided too and then brought back to length one: (0, 0.177, -0.707) becomes (0, 0.243,
    // -0.970).
    const struct {
        const char* mpCase;
        Vector3 mScale;
        std::vector<float> mPosition, mDirection;
        float mMax, mMin;
    } cases[] = {
        {"twice as large", Vector3(2, 2, 2), {2, 1, -0.5f, 1}, {0, 0.70710678f, -0.70710678f, 1}, 3.0f, 0.5f},
        {"mirrored", Vector3(-1, 1, 1), {-4, 2, -1, 1}, {0, 0.70710678f, -0.70710678f, 1}, 6.0f, 1.0f},
        {"stretched along y", Vector3(1, 4, 1), {4, 0.5f, -1, 1}, {0, 0.24253563f, -0.97014250f, 1}, 1.5f, 0.25f},
    };
    for (const auto& c : cases) {
        mContext.mObjectScale[0] = c.mScale.x, mContext.mObjectScale[1] = c.mScale.y;
        mContext.mObjectScale[2] = c.mScale.z;
        ZarnEffectLightsInterface binder;
        CaptureEffect& e = Run(binder, ZarnEffectParameters::Lights01Mask());
        ASSERT_EQ(binder.mpChosenLights[0], lamp) << c.mpCase;
        ExpectNear(e.mValues[1], c.mPosition, c.mpCase);
        ExpectNear(e.mValues[3], {c.mMax}, c.mpCase);
        ExpectNear(e.mValues[4], {c.mMin}, c.mpCase);
        ExpectNear(e.mValues[19], c.mDirection, c.mpCase);
    }
}

// Two things drawn with the same point lights but another directional light each get their own.
TEST_F(SceneBinders, TheDirectionalLightCountsInTheChecksum)
{
    AddLight("Lamp", 1, Vector3(0, 2, 0));
    LightInstance* sun = AddLight("Sun", 0, Vector3(0, 0, 0));
    ZarnEffectLightsInterface binder;
    Run(binder, ZarnEffectParameters::Lights01Mask());
    const uint32_t withSun = binder.GetChecksum();
    sun->mbTurnedOn = false;
    // The binder keeps its choice while the group shows no change, so the group gets its periodic
    // call between the switch and the next bind.
    mGroup->PeriodicCall();
    Run(binder, ZarnEffectParameters::Lights01Mask());
    EXPECT_EQ(binder.mpDirectionalLight, nullptr);
    EXPECT_NE(binder.GetChecksum(), withSun);
}

TEST_F(SceneBinders, AbsentLightsGetNeutralValuesAndTheMaterialDecidesTheAmbient)
{
    AddLight("Lamp", 1, Vector3(0, 1, 0));
    ZarnTexture lightMap;
    // With an ambient light the result is the scene's ambient plus the light's colour times its
    // intensity, and the material's share drops out: 0.2 + 0.1 * 2 = 0.4 for red and 0.5 + 0.1 * 2
    // = 0.7 for alpha. A light map outranks both and gives black, while a self-illuminated
    // material without one gets full white and no lights.
    const struct {
        const char* mpName;
        bool mbSelfIlluminated;
        ZarnTexture* mpLightMap;
        bool mbAmbientLight;
        Floats mAmbient;
        bool mbLit;
    } cases[] = {
        {"self-illuminated without a light map", true, nullptr, false, {1, 1, 1, 1}, false},
        {"a light map", false, &lightMap, false, {0, 0, 0, 1}, true},
        {"self-illuminated with a light map", true, &lightMap, false, {0, 0, 0, 1}, true},
        {"the material's own", false, nullptr, false, {0.3f, 0.3f, 0.3f, 0.75f}, true},
        {"an ambient light", false, nullptr, true, {0.4f, 0.6f, 0.2f, 0.7f}, true},
        {"a light map with an ambient light", false, &lightMap, true, {0, 0, 0, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpName);
        mMaterial.mbSelfIlluminated = c.mbSelfIlluminated;
        mMaterial.mpLightMap = c.mpLightMap;
        // The size check adds the ambient light just once, and it stays in the group afterwards.
        // Cases that expect no ambient light must therefore come before the first one that has it.
        if (c.mbAmbientLight && mLights.size() == 1) {
            LightInstance* ambient = AddLight("Fill", 2, Vector3(0, 0, 0));
            ambient->mColor = Color(0.1f, 0.2f, 0.0f, 0.1f);
            ambient->mIntensity = 2.0f;
        }
        ZarnEffectLightsInterface binder;
        CaptureEffect& e = Run(binder, ZarnEffectParameters::Light2Mask());
        ExpectNear(e.mValues[22], c.mAmbient, "ambient");
        if (c.mbLit) {
            ExpectNear(e.mValues[1], {0, 1, 0, 1}, "light 0");
        } else {
            // The lamp is still in the group in this case, so these neutral values show that the
            // material turned the light away, not that there was none to choose.
            ExpectNear(e.mValues[1], {0, 0, 0, 1}, "light 0 position");
            ExpectNear(e.mValues[0], {0, 0, 0, 1}, "light 0 colour");
            // The neutral maximum is 0.001 and not 0, which keeps it above the neutral minimum of
            // 0.
            ExpectNear(e.mValues[3], {0.001f}, "light 0 maximum");
        }
        // Lights 1 and 2 and the directional light are absent in every case.
        ExpectNear(e.mValues[13], {0, 0, 0, 1}, "light 2 position");
        ExpectNear(e.mValues[14], {0}, "light 2 intensity");
        ExpectNear(e.mValues[15], {0.001f}, "light 2 maximum");
        ExpectNear(e.mValues[16], {0}, "light 2 minimum");
        ExpectNear(e.mValues[19], {1, 0, 0, 1}, "directional direction");
        ExpectNear(e.mValues[18], {0, 0, 0, 1}, "directional colour");
    }
}

TEST_F(SceneBinders, AnEffectWithOnlyTheAmbientColourGetsNoLightUpload)
{
    AddLight("Lamp", 1, Vector3(0, 1, 0));
    ZarnEffectLightsInterface binder;
    // The mask asks for the ambient colour alone. Bind still does its work and leaves a checksum,
    // but Upload must send nothing, not even index 22.
    CaptureEffect& e = Run(binder, Only(22));
    EXPECT_TRUE(e.mValues.empty());
    EXPECT_NE(binder.GetChecksum(), 0u);
}

TEST_F(SceneBinders, TheChoiceIsKeptUntilTheGroupOrThePointChanges)
{
    LightInstance* far = AddLight("Far", 1, Vector3(0, 5, 0));
    ZarnEffectLightsInterface binder;
    const ZarnEffectParameterMask mask = ZarnEffectParameters::Lights01Mask();
    mGroup->PeriodicCall();
    Run(binder, mask);
    const uint32_t first = binder.GetChecksum();
    // Despite its name this light starts farther out, at 8 against 5, so it takes the second slot
    // until it is moved to 1 below.
    LightInstance* near = AddLight("Near", 1, Vector3(0, 8, 0));
    mGroup->PeriodicCall();
    Run(binder, mask);
    EXPECT_EQ(binder.mpChosenLights[0], far);
    EXPECT_EQ(binder.mpChosenLights[1], near);
    EXPECT_NE(binder.GetChecksum(), first);

    // A light that moves counts only once the group has compared positions.
    near->mpAgent->mpNode->SetLocalPosition(Vector3(0, 1, 0));
    Run(binder, mask);
    EXPECT_EQ(binder.mpChosenLights[0], far);
    mGroup->PeriodicCall();
    Run(binder, mask);
    EXPECT_EQ(binder.mpChosenLights[0], near);

    // A point that moves by less than 1e-4 keeps the choice; a real move chooses again.
    far->mpAgent->mpNode->SetLocalPosition(Vector3(0, 0.5f, 0));
    // The other light has just moved to 0.5, in front of the one at 1. Setting the group's version
    // to the one the binder last saw and clearing the changed flag hides that move, so only a
    // change of the object's own position can cause a new choice.
    mGroup->mVersion = binder.mLastGroupStamp;
    mGroup->mbChanged = false;
    mObject->mpNode->SetLocalPosition(Vector3(0, 0, 0.00005f));
    Run(binder, mask);
    EXPECT_EQ(binder.mpChosenLights[0], near);
    mObject->mpNode->SetLocalPosition(Vector3(0, 0, 0.001f));
    Run(binder, mask);
    EXPECT_EQ(binder.mpChosenLights[0], far);

    // A light that leaves the group is never uploaded again, even before the frame notices.
    mGroup->RemoveLight(far);
    Run(binder, mask);
    EXPECT_NE(binder.mpChosenLights[0], far);
    EXPECT_NE(binder.mpChosenLights[1], far);
}

TEST_F(SceneBinders, TheLightsRadiusSettingRanksLightsByTheirRange)
{
    LightInstance* near = AddLight("Near", 1, Vector3(0, 3, 0));
    // The light lies one unit beyond its own reach of 2, while the other at 5 is well within its
    // reach of 20. By plain distance 3 beats 5, and once ranges count the order turns round.
    near->mMaxDistance = 2.0f;
    LightInstance* far = AddLight("Far", 1, Vector3(0, 5, 0));
    ZarnEffectLightsInterface binder;
    Run(binder, ZarnEffectParameters::Lights01Mask());
    EXPECT_EQ(binder.mpChosenLights[0], near);
    ZarnEffectLightsInterface::SetUseLightsRadiusForDistances(true);
    // A new binder has no earlier choice to keep, so the setting is sure to take part in the
    // ranking.
    ZarnEffectLightsInterface ranged;
    Run(ranged, ZarnEffectParameters::Lights01Mask());
    EXPECT_EQ(ranged.mpChosenLights[0], far);
}

TEST_F(SceneBinders, OnlyLightsThatReachTheDrawnThingAreChosen)
{
    mMaterial.mRadius = 1.0f;
    LightInstance* lamp = AddLight("Lamp", 1, Vector3(0, 0, -4));
    LightInstance* candle = AddLight("Candle", 1, Vector3(0, 0, -2.5f));
    candle->mMaxDistance = 1.0f;  // ends half a unit short of the thing
    ZarnEffectLightsInterface binder;
    CaptureEffect& e = Run(binder, ZarnEffectParameters::Light2Mask());
    EXPECT_EQ(binder.mpChosenLights[0], lamp);
    EXPECT_EQ(binder.mpChosenLights[1], nullptr);
    ExpectNear(e.mValues[1], {0, 0, -4, 1}, "light 0 position");
    // Drawn at twice its size the thing reaches the candle, which is nearer: the choice is made
    // again though neither the group nor the point moved.
    for (float& s : mContext.mObjectScale)
        s = 2.0f;
    Run(binder, ZarnEffectParameters::Light2Mask());
    // At scale 2 the radius of 1 becomes 2. The candle's light ends 2.5 - 1 = 1.5 from the centre,
    // now inside the thing, and at 2.5 it is nearer than the lamp at 4. The same binder is used
    // again, so its kept choice has to give way to the new scale.
    EXPECT_EQ(binder.mpChosenLights[0], candle);
    EXPECT_EQ(binder.mpChosenLights[1], lamp);
}

TEST_F(SceneBinders, AGroupTheSceneLacksLeavesTheBinderAsItWas)
{
    mMaterial.mGroup = String("Missing");
    ZarnEffectLightsInterface binder;
    // Called directly and not through Run, because the returned false is part of what is tested.
    EXPECT_FALSE(binder.Bind(mContext, All()));
    EXPECT_EQ(binder.GetChecksum(), 0u);
    EXPECT_EQ(binder.mpLightGroup, nullptr);
}

TEST_F(SceneBinders, MatricesWithoutAnAgentAreTheFallBacks)
{
    mContext.mpAgent = nullptr;
    ZarnEffectMatricesInterface binder;
    CaptureEffect& e = Run(binder, All());
    // Without an agent the checksum is this fixed value, which differs from the 0 that the lights
    // binder holds when its group is not found.
    EXPECT_EQ(binder.GetChecksum(), 0xFFFFFFFFu);
    EXPECT_EQ(e.mMatrices[23], Matrix4());
    EXPECT_EQ(e.mMatrices[25], Matrix4());
    // Both projections are compared exactly, so the binder has to build them from these same
    // bounds and depths.
    EXPECT_EQ(e.mMatrices[27], MatrixOrthoOffCenterLH(0, 1, 0, 1, 0.01f, 100.0f));
    EXPECT_EQ(e.mMatrices[29], MatrixOrthoOffCenterLH(0, 1, 0, 1, 0.01f, 100.0f));
}

TEST_F(SceneBinders, WorldMatricesRigidAndCameraFacing)
{
    mObject->mpNode->SetLocalPosition(Vector3(1, 2, 3));
    mObject->mpNode->SetLocalRotation(Quaternion(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
    for (int i = 0; i < 3; ++i)
        mContext.mObjectScale[i] = 2.0f;
    // In the rigid case (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved by (1, 2,
    // 3) to (1, 4, 3). When facing the camera the object's own turn about z is left out: the half
    // turn about y gives (-2, 0, 0) and the place brings it to (-1, 2, 3).
    const struct {
        const char* mpName;
        bool mbFacing;
        int mType;
        Vector3 mExpect; // where (1, 0, 0) of the object lands
        int32_t mFacingType;
    } cases[] = {
        {"rigid: scale, the quarter turn about z, then the place", false, 0, Vector3(1, 4, 3), -1},
        // Without a camera the camera's rotation is the identity: both facing types turn the
        // object half about y.
        {"facing type 0", true, 0, Vector3(-1, 2, 3), 0},
        {"facing type 1", true, 1, Vector3(-1, 2, 3), 1},
        {"another facing type keeps the last world", true, 5, Vector3(-1, 2, 3), 5},
    };
    // One binder serves all the cases on purpose, since the last expects the world matrix left by
    // the case before it. Changing the order of the table changes what that case proves.
    ZarnEffectMatricesInterface binder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpName);
        mContext.mbCameraFacing = c.mbFacing;
        mContext.mCamFacingType = c.mType;
        CaptureEffect& e = Run(binder, All());
        const Vector3 p = Apply(e.mMatrices[23], Vector3(1, 0, 0));
        EXPECT_NEAR(p.x, c.mExpect.x, 1e-5f);
        EXPECT_NEAR(p.y, c.mExpect.y, 1e-5f);
        EXPECT_NEAR(p.z, c.mExpect.z, 1e-5f);
        EXPECT_EQ(binder.mFacingType, c.mFacingType);
        // Parameter 24 must undo parameter 23, scale included, so the point has to come back to x
        // = 1.
        const Vector3 back = Apply(e.mMatrices[24], p);
        EXPECT_NEAR(back.x, 1.0f, 1e-5f);
    }
    // The environment axes are the world's x and y in the object's space.
    mContext.mbCameraFacing = false;
    CaptureEffect& e = Run(binder, ZarnEffectParameters::EnvironmentAxesMask());
    // Undoing the quarter turn about z takes the world's x to -y and its y to x. The axes keep
    // length one although the object is scaled by 2, and their fourth value is 0 because they are
    // directions.
    ExpectNear(e.mValues[32], {0, -1, 0, 0}, "environment x");
    ExpectNear(e.mValues[33], {1, 0, 0, 0}, "environment y");
    EXPECT_EQ(e.mMatrices.count(23), 0u);
}

TEST_F(SceneBinders, TexturesFallBackAndFollowTheRenderModes)
{
    ZarnTexture diffuse, lightMap;
    diffuse.mbIsWrapU = false;
    // Only the material is given this light map at first. The cases whose context has none expect
    // the fall-back, which shows that the binder takes the light map from the context.
    mMaterial.mpLightMap = &lightMap;
    ZarnTexture* white = RenderDevice::GetWhiteTexture();
    ZarnTexture* fallback = RenderDevice::GetDefaultTexture();
    ASSERT_TRUE(white && fallback);
    // Each render mode whitens the other kind of texture: light maps only replaces the diffuse
    // texture with white, and base texture only does so to the light map. White leaves a product
    // unchanged, whereas the default texture stands in when no texture was given.
    const struct {
        const char* mpName;
        bool mbLightmapsOnly, mbBaseTextureOnly;
        ZarnTexture* mpContextDiffuse;
        ZarnTexture* mpContextLightMap;
        ZarnTexture* mpDiffuse;
        ZarnTexture* mpLightMap;
    } cases[] = {
        {"plain", false, false, &diffuse, nullptr, &diffuse, fallback},
        {"no diffuse texture", false, false, nullptr, nullptr, fallback, fallback},
        {"light maps only", true, false, &diffuse, nullptr, white, fallback},
        {"base texture only", false, true, &diffuse, &lightMap, &diffuse, white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpName);
        RenderDevice::OnLightmapsOnlyChanged(c.mbLightmapsOnly);
        RenderDevice::OnBaseTextureOnlyChanged(c.mbBaseTextureOnly);
        mContext.mpDiffuseTexture = c.mpContextDiffuse;
        mContext.mpLightMapTexture = c.mpContextLightMap;
        ZarnEffectTexturesInterface binder;
        CaptureEffect& e = Run(binder, ZarnEffectParameters::GetBinderMask(kBinderTextures));
        EXPECT_EQ(e.mTextures[37], c.mpDiffuse);
        EXPECT_EQ(e.mTextures[41], c.mpLightMap);
        EXPECT_EQ(e.mTextures[40], fallback);
        EXPECT_EQ(e.mTextures[38], nullptr);
        EXPECT_EQ(e.mTextures[43], RenderDevice::GetTrigLookupTexture());
        // The address modes must come from the texture that was really uploaded. With light maps
        // only that is the white texture, not the diffuse one the context named.
        EXPECT_EQ(e.mAddress[37], std::make_pair(c.mpDiffuse->mbIsWrapU, c.mpDiffuse->mbIsWrapV));
    }
    // The modes belong to RenderDevice and not to this test, so they are switched off again for
    // the tests that follow.
    RenderDevice::OnLightmapsOnlyChanged(false);
    RenderDevice::OnBaseTextureOnlyChanged(false);
}

TEST_F(SceneBinders, TheTextureMatrixScalesTurnsThenMoves)
{
    ZarnTexture diffuse;
    // The texture itself is not looked at here, but the material must have a diffuse map for the
    // binder to gather the transform.
    mMaterial.mpDiffuse = &diffuse;
    mContext.mXlateU = 0.5f;
    mContext.mScaleU = 2.0f;
    mContext.mScaleV = 1.0f;
    mContext.mRotate = 90.0f;
    ZarnEffectTexturesInterface binder;
    CaptureEffect& e = Run(binder, Only(30));
    // The point (1, 0) is scaled to (2, 0), turned by 90 degrees to (0, 2) and moved to (0.5, 2).
    // Turning before scaling would give y = 1, and moving before turning would give x = 0, so the
    // result fixes the order.
    const Vector3 p = Apply(e.mMatrices[30], Vector3(1, 0, 0));
    EXPECT_NEAR(p.x, 0.5f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
    const uint32_t checksum = binder.GetChecksum();

    // Without a diffuse map the transform is not gathered.
    mMaterial.mpDiffuse = nullptr;
    // The same binder is used again, so the scale, turn and shift of the first bind must not
    // linger in the second matrix.
    CaptureEffect& plain = Run(binder, Only(30));
    EXPECT_EQ(plain.mMatrices[30], MatrixTransformation(Vector3(0, 0, 1), Quaternion(), Vector3()));
    EXPECT_NE(binder.GetChecksum(), checksum);
}

// A draw records focus only into the scene picture of the camera whose depth of field is on, and
// only when it replaces the target's alpha; every other draw gets all four values 0 (ramps of 0:
// no focus). A ramp of 0 is sent as a hard edge, which still records.
TEST_F(SceneBinders, TheCamerasDepthOfFieldGoesOnlyToDrawsThatRecordFocus)
{
    Camera camera, other;
    camera.SetDOFFar(6.0f);
    camera.SetDOFNear(2.0f);
    camera.SetDOFFarRamp(2.0f);
    camera.SetDOFNearRamp(1.0f);
    mContext.mpCamera = &camera;
    // The values stand in parameter order: far, near, far ramp, near ramp. The upload loop below
    // walks the parameters in the same order, so the two lists can be compared whole.
    const std::vector<float> values = {6.0f, 2.0f, 2.0f, 1.0f}, none = {0.0f, 0.0f, 0.0f, 0.0f};
    // Normal and alpha-tested draws record focus, while blended and additive ones do not. The last
    // two cases keep a recording alpha mode and change only the focus camera, so a null or
    // different camera is enough to turn recording off.
    const struct {
        const Camera* mpFocus;
        int32_t mAlphaMode;
        const std::vector<float>& mExpected;
    } cases[] = {
        {&camera, RenderDevice::kBlendNormal, values},  {&camera, RenderDevice::kBlendAlphaTest, values},
        {&camera, RenderDevice::kBlendAlpha, none},     {&camera, RenderDevice::kBlendAdd, none},
        {nullptr, RenderDevice::kBlendNormal, none},    {&other, RenderDevice::kBlendNormal, none},
    };
    ZarnEffectAfterEffectInterface binder;
    for (const auto& c : cases) {
        ZarnEffectAfterEffectInterface::SetFocusCamera(c.mpFocus);
        mMaterial.mAlphaMode = c.mAlphaMode;
        CaptureEffect& e = Run(binder, All());
        std::vector<float> sent;
        for (int index = kParamDepthOfFieldFar; index <= kParamDepthOfFieldNearRamp; ++index)
            sent.push_back(e.mValues[index].empty() ? -1.0f : e.mValues[index][0]);
        EXPECT_EQ(sent, c.mExpected) << c.mAlphaMode;
    }
    // Recording and not recording differ in the checksum, so one effect drawing both re-uploads.
    ZarnEffectAfterEffectInterface::SetFocusCamera(&camera);
    mMaterial.mAlphaMode = RenderDevice::kBlendNormal;
    Run(binder, All());
    const uint32_t recording = binder.GetChecksum();
    mMaterial.mAlphaMode = RenderDevice::kBlendAlpha;
    Run(binder, All());
    EXPECT_NE(binder.GetChecksum(), recording);

    mMaterial.mAlphaMode = RenderDevice::kBlendNormal;
    // A ramp of 0 already means no focus, so a recording draw has to send something above 0 for
    // it. The negative near ramp has to end up positive as well.
    camera.SetDOFFarRamp(0.0f);
    camera.SetDOFNearRamp(-1.0f);
    CaptureEffect& hard = Run(binder, All());
    EXPECT_GT(hard.mValues[kParamDepthOfFieldFarRamp][0], 0.0f);
    EXPECT_GT(hard.mValues[kParamDepthOfFieldNearRamp][0], 0.0f);
    // The focus camera is kept in static state and points at a local of this test, so it has to be
    // cleared before that camera goes out of scope.
    ZarnEffectAfterEffectInterface::SetFocusCamera(nullptr);
}

} // namespace
