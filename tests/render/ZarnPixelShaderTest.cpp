// The pixel-stage recipes: the list, finding, device programs, and what each recipe sets.

#include "StaticResourceFixture.h"

#include "render/shaders/ShaderParams.h"

#include <cstring>
#include <memory>

using namespace gfx;
namespace RD = RenderDevice;
namespace Op = TextureOp;
namespace Arg = TextureArg;
using TSS = TextureStageState;

namespace {

// A material built in code: every parameter the recipes read, as a plain member.
struct PixelMaterial : ShaderParams {
    // The defaults describe a material with no bump and no maps. A null pointer is how a recipe
    // learns that a map is absent, so a fresh object exercises the fallbacks. The texture pointers
    // are borrowed and not freed here.
    float mfBumpHeight = 0.0f;
    ZarnTexture* mhBumpMap = nullptr;
    ZarnTexture* mhLightMap = nullptr;
    ZarnTexture* mhEnvMap = nullptr;
    float mfEccentricity = 0.5f;
    int mToonNumShades = kNumToonShades4;
    ZarnTexture* mhToonLightQuantized = nullptr;
    // Decides where the Cartoon recipe applies its ramp: in the second pass when false, in the
    // first when true.
    bool mNeedComputeOutline = false;

    float GetBumpHeight() const override { return mfBumpHeight; }
    ZarnTexture* GetBumpMap() const override { return mhBumpMap; }
    ZarnTexture* GetLightMap() const override { return mhLightMap; }
    ZarnTexture* GetEnvMap() const override { return mhEnvMap; }
    float GetEccentricity() const override { return mfEccentricity; }
    int GetToonNumShades() const override { return mToonNumShades; }
    ZarnTexture* GetToonLightQuantized() const override { return mhToonLightQuantized; }
    bool NeedsComputeOutline() const override { return mNeedComputeOutline; }
};

// Each test has a started device, on which the recipes are already made. A test runs SetupStages
// and then reads back the stage states, the bound textures or the list of driver calls.
class PixelShaders : public StaticResourceFixture {
protected:
    void SetUp() override
    {
        StaticResourceFixture::SetUp();
        // Creates and starts the device, which is what makes the list of recipes; before this, a
        // lookup would find nothing.
        CreateStarted();
    }

    // A height map rising to the right, a light map half transparent, a blue environment map.
    ZarnTexture* BumpMap() { return MakeTexture([](uint32_t x, uint32_t) { return 0xFF000000u | x * 0x404040u; }); }
    // Columns 0 and 1 have alpha 0 and the rest alpha 255, so one texture covers both cases of the
    // light map's alpha preparation.
    ZarnTexture* LightMap() { return MakeTexture([](uint32_t x, uint32_t) { return x < 2 ? 0x00FFFFFFu : 0xFFC08040u; }); }
    ZarnTexture* EnvMap() { return MakeTexture([](uint32_t, uint32_t) { return 0xFF0000FFu; }); }

    // Searches the list on each use and keeps no pointer, so it stays right in tests that release
    // the device and make another.
    static ZarnPixelShader* Find(const char* name) { return ZarnPixelShader::FindShader(Symbol(name)); }
    // Texture stage states are 32-bit integers, and the bump matrix entries are floats stored by
    // their bits. Reading them as integers would give huge numbers, so the bits are turned back
    // into a float.
    static float Float(uint32_t stage, TSS state)
    {
        uint32_t value = 0;
        RD::GetTextureStageState(stage, state, value);
        return BitsFloat(value);
    }
};

TEST_F(PixelShaders, TheElevenKindsAreMadeInOrderWithTheirDiffuseStages)
{
    // The rows stand in list order, since the test walks the list and the table side by side. The
    // diffuse stage is the texture stage that receives the base texture, for example 1 in
    // Lightmap, where stage 0 holds the light map.
    const struct {
        const char* mpName;
        int mDiffuseStage;
    } kinds[] = {{"Default", 0},     {"Simple", 0},      {"Lightmap", 1},    {"Bump", 0},
                 {"BumpLightmap", 1}, {"Env", 0},         {"EnvLightmap", 1}, {"BumpDiffuse", 2},
                 {"BumpDiffuseLightmap", 0}, {"Cartoon", 1}, {"CartoonNoOutline", 1}};
    ASSERT_EQ(ZarnPixelShader::GetCount(), 11);
    ZarnPixelShader* shader = ZarnPixelShader::GetFirst();
    for (const auto& kind : kinds) {
        // Stops the test at a short list, before the null pointer is used.
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->GetName(), Symbol(kind.mpName)) << kind.mpName;
        EXPECT_EQ(shader->GetDiffuseStage(), kind.mDiffuseStage) << kind.mpName;
        EXPECT_EQ(Find(kind.mpName), shader);
        shader = shader->GetNext();
    }
    EXPECT_EQ(shader, nullptr);
    // A reset restores the programs there are instead of making a second set.
    ZarnPixelShader* first = ZarnPixelShader::GetFirst();
    // A second create while a device exists acts as a reset. The recipe objects keep their
    // addresses, so pointers to them stay valid across it.
    ASSERT_TRUE(RD::CreateDevice(nullptr));
    EXPECT_EQ(ZarnPixelShader::GetCount(), 11);
    EXPECT_EQ(ZarnPixelShader::GetFirst(), first);
    // Shutdown destroys them all.
    RD::ReleaseDevice();
    EXPECT_EQ(ZarnPixelShader::GetCount(), 0);
    EXPECT_EQ(ZarnPixelShader::GetFirst(), nullptr);
}

TEST_F(PixelShaders, TheEmptyNameFindsSimpleAndAnUnknownOneNothing)
{
    EXPECT_EQ(ZarnPixelShader::FindShader(Symbol()), Find("Simple"));
    // Checked before the unknown name is looked up, because that lookup writes the very line this
    // one expects to be absent.
    EXPECT_FALSE(RenderLine("Unable to find pixel shader"));
    EXPECT_EQ(Find("NoSuchRecipe"), nullptr);
    EXPECT_TRUE(RenderLine("ZarnPixelShader::FindShader:Unable to find pixel shader \"\""));
}

TEST_F(PixelShaders, ProgramTextTheDeviceDoesNotKnowFailsWithItsLines)
{
    ZarnPixelShader* shader = Find("Simple");
    EXPECT_FALSE(shader->CompileShader("ps_1_1\nmov r0, v0\n", 0));
    // After a failed compile the shader still reports a program while the slot itself is null, so
    // code that needs the program has to check GetProgram as well.
    EXPECT_TRUE(shader->HasProgram());
    EXPECT_EQ(shader->GetProgram(0), nullptr);
    EXPECT_TRUE(RenderLine("The data is invalid."));
    EXPECT_TRUE(RenderLine("ZarnPixelShader::CompileShader"));
    EXPECT_FALSE(shader->CompileShader("ps_1_1\n", 4));
    EXPECT_FALSE(shader->CompileShader("ps_1_1\n", -1));
}

TEST_F(PixelShaders, WithoutPixelShaderSupportCompilingSucceedsWithNoProgram)
{
    // The old device is let go before the driver changes, and the recipes are made anew on the
    // next one.
    RD::ReleaseDevice();
    RecordingAdapter adapter = RecordingAdapter::Typical();
    // A version of 0 is how the adapter reports that it has no pixel shaders.
    adapter.mCaps.mPixelShaderVersion = 0;
    UseDriver({adapter});
    CreateStarted();
    ZarnPixelShader* shader = Find("Simple");
    ASSERT_NE(shader, nullptr);
    // The text is not looked at, so even nonsense succeeds. Callers need no special path for such
    // a device, because the recipes work through texture stages alone.
    EXPECT_TRUE(shader->CompileShader("anything", 1));
    // Unlike a failed compile, which leaves this true, a device without support leaves it false.
    EXPECT_FALSE(shader->HasProgram());
    EXPECT_EQ(shader->GetProgram(1), nullptr);
}

TEST_F(PixelShaders, DefaultAndSimpleSetTheirTwoStagesAndNothingElse)
{
    const struct {
        const char* mpName;
        uint32_t mColourOp;
    } cases[] = {{"Default", Op::kModulate}, {"Simple", Op::kModulate2x}};
    for (const auto& c : cases) {
        // Drops the calls of device creation and of the previous row, so the count of eight
        // belongs to one recipe.
        mpDriver->ClearCalls();
        Find(c.mpName)->SetupStages(ShaderParams(), 0);
        EXPECT_EQ(StageState(0, TSS::kColorOp), c.mColourOp) << c.mpName;
        EXPECT_EQ(StageState(0, TSS::kColorArg1), Arg::kTexture);
        EXPECT_EQ(StageState(0, TSS::kColorArg2), Arg::kDiffuse);
        EXPECT_EQ(StageState(0, TSS::kAlphaOp), Op::kModulate);
        // Stage 1 must be switched off explicitly: a disabled stage ends the texture cascade, and
        // without it the stages left on by an earlier recipe would go on colouring the result.
        EXPECT_EQ(StageState(1, TSS::kColorOp), Op::kDisable);
        EXPECT_EQ(StageState(1, TSS::kAlphaOp), Op::kDisable);
        EXPECT_EQ(Calls().size(), 8u) << c.mpName; // six of stage 0, two of stage 1
        // The two counts are equal, so the calls were stage states only: no texture was bound and
        // no sampler changed.
        EXPECT_EQ(CountCalls("SetTextureStageState"), 8u);
    }
}

TEST_F(PixelShaders, LightMapRecipesLightTheDiffuseStageAsTheDisplayModeSays)
{
    // One texture serves nine setups, three recipes in three modes, which is what makes the alpha
    // check at the end meaningful.
    ZarnTexture* light = LightMap();
    PixelMaterial material;
    material.mhLightMap = light;
    // Normally the base texture and the light are multiplied and doubled. With one of them shown
    // alone, the stage passes a single argument through: the first for the base texture, the
    // second for the light.
    const struct {
        bool mbBaseOnly;
        bool mbLightmapsOnly;
        uint32_t mOperation;
    } modes[] = {{false, false, Op::kModulate2x}, {true, false, Op::kSelectArg1}, {false, true, Op::kSelectArg2}};
    for (const char* name : {"Lightmap", "BumpLightmap", "EnvLightmap"}) {
        for (const auto& mode : modes) {
            // Both switches are written for each mode, so the mode before does not carry over.
            RD::OnBaseTextureOnlyChanged(mode.mbBaseOnly);
            RD::OnLightmapsOnlyChanged(mode.mbLightmapsOnly);
            Find(name)->SetupStages(material, 0);
            EXPECT_EQ(StageState(1, TSS::kColorOp), mode.mOperation) << name;
            EXPECT_EQ(BoundId(0), IdOf(light)) << name;
        }
    }
    // The light map's alpha was prepared once: what was not transparent is now 127.
    EXPECT_EQ(Texel(*light, 3, 0)[3], 127);
    // Alpha 0 must stay 0, since it marks the part of the map the preparation leaves alone.
    EXPECT_EQ(Texel(*light, 0, 0)[3], 0);
}

TEST_F(PixelShaders, BumpClampsTheDetailBrightnessButNotTheMatrix)
{
    ZarnTexture* bump = BumpMap();
    PixelMaterial material;
    material.mhBumpMap = bump;
    // Above 1 on purpose. The detail map is asked for at 1, while the bump matrix below keeps the
    // full 4.
    material.mfBumpHeight = 4.0f;
    material.mfEccentricity = 0.25f;
    Find("Bump")->SetupStages(material, 0);
    EXPECT_EQ(BoundId(1), IdOf(bump->GetDetailMap(1.0f)));
    // The height sits on the diagonal and 0 beside it, so the offset read from the bump map is
    // scaled but not turned.
    EXPECT_EQ(Float(2, TSS::kBumpEnvMat00), 4.0f);
    EXPECT_EQ(Float(2, TSS::kBumpEnvMat11), 4.0f);
    EXPECT_EQ(Float(2, TSS::kBumpEnvMat01), 0.0f);
    EXPECT_EQ(Float(2, TSS::kBumpEnvLScale), 1.0f);
    // Which bump operation is used is RenderDevice's choice, so the test asks for it and does not
    // fix one.
    EXPECT_EQ(StageState(2, TSS::kColorOp), RD::GetBumpOperation());
    // The same height map is used twice in different forms: as a detail map in stage 1 and as an
    // offset map here.
    EXPECT_EQ(BoundId(2), IdOf(bump->GetEnvBumpMap()));
    // The specular texture is picked by the eccentricity, so 0.25 must lead to a different request
    // than the default 0.5 would.
    EXPECT_EQ(BoundId(3), IdOf(RD::GetSpecularTexture(0.25f)));
    EXPECT_EQ(StageState(3, TSS::kColorOp), Op::kModulateAlphaAddColor);

    // Without a bump map: the white texture lights it and the default texture bumps it.
    Find("Bump")->SetupStages(PixelMaterial(), 0);
    // The stages still held the earlier material's textures, so the fallbacks must really be bound
    // and not just left out.
    EXPECT_EQ(BoundId(1), IdOf(RD::GetWhiteTexture()));
    EXPECT_EQ(BoundId(2), IdOf(RD::GetDefaultTexture()));
}

TEST_F(PixelShaders, EnvironmentRecipesFallBackToTheStaticMaps)
{
    ZarnTexture* env = EnvMap();
    PixelMaterial material;
    Find("Env")->SetupStages(material, 0);
    // The material has no environment map yet, so stage 3 gets the static one, and stage 2 gets
    // the default texture for want of a bump map.
    EXPECT_EQ(BoundId(3), IdOf(RD::GetDiffuseEnvMap()));
    EXPECT_EQ(BoundId(2), IdOf(RD::GetDefaultTexture()));
    material.mhEnvMap = env;
    Find("EnvLightmap")->SetupStages(material, 0);
    // The material's own map takes the place of the static one once it is set.
    EXPECT_EQ(BoundId(3), IdOf(env));
    EXPECT_EQ(StageState(3, TSS::kColorOp), Op::kModulateAlphaAddColor);

    material.mfBumpHeight = 2.0f;
    Find("BumpDiffuse")->SetupStages(material, 0);
    // This recipe negates the height: 2 becomes -2. The matrix is in stage 0 here, two stages
    // earlier than in Bump.
    EXPECT_EQ(Float(0, TSS::kBumpEnvMat00), -2.0f);
    // The material still has its environment map, yet the static one is bound, because this recipe
    // uses it as a lighting table and not as a reflection.
    EXPECT_EQ(BoundId(1), IdOf(RD::GetDiffuseEnvMap()));
    uint32_t address = 0;
    RD::GetSamplerState(1, SamplerState::kAddressU, address);
    // Mirrored addressing keeps a lookup that the bump offset pushes past the edge close to the
    // edge colours.
    EXPECT_EQ(address, Address::kMirror);
    EXPECT_EQ(StageState(3, TSS::kColorOp), Op::kDisable);

    Find("BumpDiffuseLightmap")->SetupStages(material, 0);
    // The same height of 2 becomes 7 here and sits in stage 2, so a height means something
    // different in each recipe.
    EXPECT_EQ(Float(2, TSS::kBumpEnvMat00), 7.0f);
    EXPECT_EQ(BoundId(3), IdOf(RD::GetDiffuseBumpLightmapEnvMap()));
}

TEST_F(PixelShaders, CartoonPassesAndTheirRamps)
{
    PixelMaterial material;
    ZarnPixelShader* cartoon = Find("Cartoon");
    // Outline not computed: flat vertex colour first, the ramp in the second pass.
    cartoon->SetupStages(material, 0);
    // The first pass takes the vertex colour alone and switches stage 1 off, so no texture takes
    // part.
    EXPECT_EQ(StageState(0, TSS::kColorOp), Op::kSelectArg1);
    EXPECT_EQ(StageState(0, TSS::kColorArg1), Arg::kDiffuse);
    EXPECT_EQ(StageState(1, TSS::kColorOp), Op::kDisable);
    // The second argument is the pass. Pass 1 puts the ramp in stage 0 and multiplies it with
    // stage 1, the recipe's diffuse stage.
    cartoon->SetupStages(material, 1);
    EXPECT_EQ(StageState(0, TSS::kColorArg1), Arg::kTexture);
    EXPECT_EQ(BoundId(0), IdOf(RD::GetToonTexture(4)));
    EXPECT_EQ(StageState(1, TSS::kColorOp), Op::kModulate);
    EXPECT_EQ(StageState(2, TSS::kColorOp), Op::kDisable);
    mpDriver->ClearCalls();
    cartoon->SetupStages(material, 2);
    // There is no third pass, and asking for one leaves the device state as it was.
    EXPECT_TRUE(Calls().empty());

    // With the outline computed, the flat pass is not needed and the ramp moves from pass 1 to
    // pass 0.
    material.mNeedComputeOutline = true;
    material.mToonNumShades = ShaderParams::kNumToonShades7;
    cartoon->SetupStages(material, 0);
    // The number of shades selects the ramp: 7 here, where the default of 4 was used before.
    EXPECT_EQ(BoundId(0), IdOf(RD::GetToonTexture(7)));

    // No quantized texture to use: the default texture.
    material.mToonNumShades = ShaderParams::kNumToonShadesUseTexture;
    // The material asks for its own ramp but has none set, so the default texture has to stand in
    // for the null.
    Find("CartoonNoOutline")->SetupStages(material, 0);
    EXPECT_EQ(BoundId(0), IdOf(RD::GetDefaultTexture()));
    uint32_t filter = 0;
    RD::GetSamplerState(0, SamplerState::kMinFilter, filter);
    // Point sampling keeps the steps between shades sharp; a blend between texels would smooth the
    // ramp.
    EXPECT_EQ(filter, Filter::kPoint);
    mpDriver->ClearCalls();
    Find("CartoonNoOutline")->SetupStages(material, 1);
    // This variant has a single pass, so pass 1 must make no calls.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(PixelShaders, TheDefaultProgramIsBoundForScreenOverlays)
{
    // A different operation is set first. Without it the stage might already hold the expected
    // one, and the check would pass even if the bind did nothing.
    RD::SetTextureStageState(0, TSS::kColorOp, Op::kAdd);
    RD::BindDefaultPixelShader();
    EXPECT_EQ(StageState(0, TSS::kColorOp), Op::kModulate);
    // Forgotten at a reset, found again after it.
    ASSERT_TRUE(RD::CreateDevice(nullptr));
    // Changed again after the reset, so the second check depends on the second bind.
    RD::SetTextureStageState(0, TSS::kColorOp, Op::kAdd);
    RD::BindDefaultPixelShader();
    EXPECT_EQ(StageState(0, TSS::kColorOp), Op::kModulate);
}

} // namespace
