// What triangle sets draw with: the fixed-program table, effects by feature bits, the re-choice
// when the settings change, and the passes a set takes part in.
#include "MeshFixture.h"

#include "EffectCompiler.h"
#include "render/device/RenderDevice.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectBinary.h"
#include "render/effects/ZarnEffectInstance.h"
#include "render/shaders/D3DShader.h"
#include "render/shaders/ZarnPixelShader.h"
#include "resources/HandleObjectInfo.h"

namespace {

using TriangleSet = D3DMesh::TriangleSet;

// A compiled effect of one plain pass, in the game folder under the name the library reads it by.
bool WriteEffect(const std::string& name)
{
    // The smallest source with both shader stages: one technique with one pass.
    const std::string source = "effect " + name +
                               "\ntechnique DefaultTechnique\npass p0\n"
                               "vertex\nvoid main() { gl_Position = vec4(0.0); }\nend\n"
                               "fragment\nout vec4 o;\nvoid main() { o = vec4(1.0); }\nend\n";
    ZarnEffectBinary binary;
    std::string error;
    if (!EffectCompiler::CompileBinary(source, "Test.fx", {}, 7, binary, error))
        return false;
    // The name is set after compiling, so that the stored effect carries the requested name
    // whatever the compiler put there.
    binary.mEffectName = String(name.c_str());
    MetaStream stream;
    if (!stream.Open(String(("c:\\game\\" + name + ".zarnfxb").c_str()), MetaStream::eMode_Write))
        return false;
    const bool written = ZarnEffectBinary::MetaOperation_Serialize(
                             &binary, GetMetaClassDescription<ZarnEffectBinary>(), nullptr, &stream) == eMetaOp_Succeed;
    // Close stands first so that the stream is closed even when serializing failed; either failure
    // makes the result false.
    return stream.Close() && written;
}

ZarnEffectInstance* Registered(const char* name)
{
    // Null both for a name that isn't registered and for an instance that has no effect behind it,
    // so a non-null result means an effect that was really loaded.
    ZarnEffectInstance* instance = ZarnEffect::FindInstance(Symbol(name));
    return instance != nullptr && instance->GetEffect() != nullptr ? instance : nullptr;
}

// The material effect of deformable, bump, light map and environment.
const std::string kMaterial = ZarnEffect::GetVariantName(0x1B, 0).c_str();

// A texture entry by name, not loaded; failed marks it as a load that failed.
Handle<ZarnTexture> Texture(const char* name, bool failed = false)
{
    Handle<ZarnTexture> handle{String(name)};
    // The flag is set by hand, so a failed load can be tested without a broken file.
    if (failed)
        handle.GetHandleObjectInfo()->SetFlag(HandleObjectInfo::eLoadFailed);
    return handle;
}

// Fixture for choosing programs and effects. A test that needs effects calls WriteEffects,
// UseEffects(true) and StartEffects in that order, because the files have to be in place when the
// built-in effects are registered.
class D3DMeshShaders : public MeshFixture {
protected:
    void SetUp() override
    {
        MeshFixture::SetUp();
    }
    void TearDown() override
    {
        // Effects go before the base fixture is taken down. This also runs after tests that never
        // started the effect system and after one that has already shut it down, so both calls
        // have to accept that state.
        ZarnEffect::DestroyAll();
        ZarnEffect::Shutdown();
        MeshFixture::TearDown();
    }
    // The effects the draws below ask for, in the game folder; the rigid material of the same
    // textures is left out.
    void WriteEffects()
    {
        // Besides the material there is its two-light variant, found by the suffix _2LGT. The glow
        // and screen-space effects come in a rigid and a deformable form, the depth effect
        // ScenePreZ in one.
        for (const std::string& name : {kMaterial, kMaterial + "_2LGT", std::string("SceneGlow"),
                                        std::string("SceneGlow_Deformable"), std::string("ScenePreZ"),
                                        std::string("FXScreenSpaceUV"), std::string("FXScreenSpaceUV_Deformable")})
            ASSERT_TRUE(WriteEffect(name)) << name;
    }
    // The effect system as a device with effects starts it (the fixture's device is made alone).
    static void StartEffects()
    {
        ZarnEffect::Initialize();
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    }
    // Effects requested or not, on the device made again as a settings change would.
    void UseEffects(bool on)
    {
        // The preference has to be set before the device is made. The last check catches a device
        // that came up in the other mode, which would make the test exercise the wrong path.
        mPrefs.SetUseNewRenderingSystem(on);
        ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
        ASSERT_EQ(RenderDevice::UseNewRenderingSystem(), on);
    }
};

TEST_F(D3DMeshShaders, FixedProgramsFollowTheTableFromTheTop)
{
    // With effects off, the choice comes from the table of fixed programs.
    UseEffects(false);
    // One row: the mesh's two flags, a function that sets up the set's material, and the vertex
    // and pixel program names expected for them.
    struct Case {
        const char* mName;
        bool mDeformable, mLowQuality;
        void (*mSetUp)(TriangleSet&);
        const char* mVertex;
        const char* mPixel;
    };
    // The rows pin down which feature wins. A ramp texture alone makes a cartoon, unless its load
    // failed. On a rigid cartoon, environment lighting wins over a missing outline, so that row
    // expects CartoonEnv with the plain Cartoon pixel program. Low quality drops the bump map but
    // keeps the light map. A reflectivity of 0.5 takes the environment program, while 0.01 counts
    // as none.
    const Case cases[] = {
        {"cartoon deformable without outline", true, false,
         [](TriangleSet& s) { s.mbToonRendering = true, s.mToonOutlineSize = 0; },
         "CartoonDeformNoOutline", "CartoonNoOutline"},
        {"cartoon deformable env", true, false,
         [](TriangleSet& s) { s.mhToonLightQuantized = Texture("ramp.d3dtx"), s.mToonEnvLighting = true; },
         "CartoonDeformEnv", "Cartoon"},
        {"cartoon deformable", true, true, [](TriangleSet& s) { s.mbToonRendering = true; },
         "CartoonDeform", "Cartoon"},
        {"cartoon rigid env without outline", false, false,
         [](TriangleSet& s) { s.mbToonRendering = true, s.mToonEnvLighting = true, s.mToonOutlineSize = 0; },
         "CartoonEnv", "Cartoon"},
        {"cartoon rigid", false, false, [](TriangleSet& s) { s.mbToonRendering = true; }, "Cartoon",
         "Cartoon"},
        {"cartoon rigid without outline", false, false,
         [](TriangleSet& s) { s.mbToonRendering = true, s.mToonOutlineSize = 0; }, "CartoonNoOutline",
         "CartoonNoOutline"},
        {"a failed ramp is no cartoon", false, false,
         [](TriangleSet& s) { s.mhToonLightQuantized = Texture("gone.d3dtx", true); }, "Simple",
         "Simple"},
        {"deformable low quality", true, true,
         [](TriangleSet& s) { s.mhBumpMap = Texture("bump.d3dtx"); }, "SimpleDeform", "Simple"},
        {"deformable env", true, false,
         [](TriangleSet& s) { s.mhEnvMap = Texture("env.d3dtx"), s.mfReflectivity = 0.5f; },
         "EnvDeform", "Env"},
        {"deformable dull env is none", true, false,
         [](TriangleSet& s) { s.mhEnvMap = Texture("env.d3dtx"), s.mfReflectivity = 0.01f; },
         "SimpleDeform", "Simple"},
        {"deformable bump", true, false, [](TriangleSet& s) { s.mhBumpMap = Texture("bump.d3dtx"); },
         "BumpDeform", "Bump"},
        {"rigid bump diffuse with light map", false, false,
         [](TriangleSet& s) {
             // With the specular effect of the bump map off, the diffuse form is chosen, and the
             // light map adds its own suffix.
             s.mhBumpMap = Texture("bump.d3dtx"), s.mbBumpEffectsSpecular = false, s.mhLightMap = Texture("lm.d3dtx");
         },
         "BumpDiffuseLightmap", "BumpDiffuseLightmap"},
        {"rigid bump", false, false, [](TriangleSet& s) { s.mhBumpMap = Texture("bump.d3dtx"); },
         "Bump", "Bump"},
        {"rigid env with light map", false, false,
         [](TriangleSet& s) {
             s.mhEnvMap = Texture("env.d3dtx"), s.mfReflectivity = 1, s.mhLightMap = Texture("lm.d3dtx");
         },
         "EnvLightmap", "EnvLightmap"},
        {"rigid low quality with light map", false, true,
         [](TriangleSet& s) { s.mhBumpMap = Texture("bump.d3dtx"), s.mhLightMap = Texture("lm.d3dtx"); },
         "Lightmap", "Lightmap"},
        {"rigid with a failed bump map", false, false,
         [](TriangleSet& s) { s.mhBumpMap = Texture("broken.d3dtx", true); }, "Simple", "Simple"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // A new mesh and set for each row, so no texture or flag carries over from the row before.
        D3DMesh mesh;
        mesh.mbDeformable = c.mDeformable;
        mesh.mbLowQualityRender = c.mLowQuality;
        TriangleSet set;
        c.mSetUp(set);
        // Set to true first, so that the check below shows the choice clearing it and not a value
        // that was false from the start.
        set.mbUsesEffect = true;
        mesh.ChooseMaterialEffect(set);
        EXPECT_FALSE(set.mbUsesEffect);
        EXPECT_EQ(set.mVertexShaderName, Symbol(c.mVertex));
        EXPECT_EQ(set.mPixelShaderName, Symbol(c.mPixel));
    }
}

TEST_F(D3DMeshShaders, EffectsAreChosenByFeatureBitsAndCartoonsNeverUseThem)
{
    WriteEffects();
    UseEffects(true);
    ASSERT_TRUE(RenderDevice::IsNewRenderingSystemUsable());
    StartEffects();
    D3DMesh mesh;
    mesh.mbDeformable = true;
    TriangleSet set;
    // The deformable mesh and these three textures together give the feature bits 0x1B (16 + 8 + 2
    // + 1) that kMaterial is named from.
    set.mhBumpMap = Texture("bump.d3dtx");
    set.mhLightMap = Texture("lm.d3dtx");
    set.mhEnvMap = Texture("env.d3dtx");
    // The environment map needs enough reflectivity to count as a feature.
    set.mfReflectivity = 1;
    mesh.ChooseMaterialEffect(set);
    EXPECT_TRUE(set.mbUsesEffect);
    ASSERT_NE(set.mpEffect, nullptr);
    EXPECT_EQ(set.mpEffect, Registered(kMaterial.c_str()));
    EXPECT_EQ(set.mEffectName, Symbol(kMaterial.c_str()));
    // Chosen again, the effect's variants are linked afresh.
    ASSERT_NE(set.GetEffectForPass(0, false, 0), nullptr);
    // Asking for a pass effect links the variants as a side effect; choosing the material again
    // must undo that, or the set could go on using old links.
    EXPECT_TRUE(set.mpEffect->AreVariantsResolved());
    mesh.ChooseMaterialEffect(set);
    EXPECT_FALSE(set.mpEffect->AreVariantsResolved());

    mesh.mbDeformable = false;
    // The generated texture coordinates take precedence over the textures, which are still set:
    // the effect becomes FXScreenSpaceUV, and the mesh's deformable flag decides on the suffix.
    set.mUVGenMode = 1;
    mesh.ChooseMaterialEffect(set);
    EXPECT_EQ(set.mEffectName, Symbol("FXScreenSpaceUV"));
    EXPECT_EQ(set.mpEffect, Registered("FXScreenSpaceUV"));
    mesh.mbDeformable = true;
    mesh.ChooseMaterialEffect(set);
    EXPECT_EQ(set.mEffectName, Symbol("FXScreenSpaceUV_Deformable"));

    // An effect that cannot be made: back to the programs the set had.
    D3DMesh plain;
    // The textures are the same as before but the mesh is rigid, and WriteEffects left out the
    // effect for that combination.
    TriangleSet unmade;
    unmade.mhBumpMap = Texture("bump.d3dtx");
    unmade.mhLightMap = Texture("lm.d3dtx");
    unmade.mhEnvMap = Texture("env.d3dtx");
    unmade.mfReflectivity = 1;
    // A name the table doesn't contain, so finding it afterwards shows that the old programs were
    // kept and not chosen anew from the table.
    unmade.SetVertexShaderName(Symbol("Kept"));
    plain.ChooseMaterialEffect(unmade);
    EXPECT_FALSE(unmade.mbUsesEffect);
    EXPECT_EQ(unmade.mpEffect, nullptr);
    EXPECT_EQ(unmade.mVertexShaderName, Symbol("Kept"));

    // A cartoon takes its programs from the fixed table even though effects are usable here.
    TriangleSet cartoon;
    cartoon.mbToonRendering = true;
    plain.mbDeformable = true;
    plain.ChooseMaterialEffect(cartoon);
    EXPECT_FALSE(cartoon.mbUsesEffect);
    EXPECT_EQ(cartoon.mVertexShaderName, Symbol("CartoonDeform"));

    // With the effect system stopped, no set takes an effect.
    ZarnEffect::Shutdown();
    // The mesh is deformable again and the textures are those of the first set, which did get an
    // effect, so the shutdown is what makes the difference.
    TriangleSet stopped;
    stopped.mhBumpMap = Texture("bump.d3dtx");
    stopped.mhLightMap = Texture("lm.d3dtx");
    stopped.mhEnvMap = Texture("env.d3dtx");
    stopped.mfReflectivity = 1;
    stopped.SetVertexShaderName(Symbol("Kept"));
    mesh.ChooseMaterialEffect(stopped);
    EXPECT_FALSE(stopped.mbUsesEffect);
    EXPECT_EQ(stopped.mVertexShaderName, Symbol("Kept"));
}

TEST_F(D3DMeshShaders, ChangedSettingsChooseAgainAtTheNextDraw)
{
    UseEffects(false);
    D3DMesh written;
    MakeQuad(written);
    ASSERT_TRUE(WriteMesh(written, "quad.d3dmesh"));
    D3DMesh mesh;
    ASSERT_TRUE(ReadMesh(mesh, "quad.d3dmesh"));
    // The log line counted below contains the mesh's name.
    mesh.mName = "quad";
    // Loaded with effects off, the stamp still says on: the first draw chooses again.
    mesh.UpdateShaders();
    // The second call finds the stamp up to date and does nothing, so the line is logged once.
    mesh.UpdateShaders();
    EXPECT_EQ(RenderLines("Updating shaders: quad"), 1u);
    EXPECT_EQ(mesh.mTriangleSets[0].mVertexShaderName, Symbol("Lightmap"));

    RenderDevice::OnLowQualityRenderChanged(true);
    // The right name is Lightmap before and after the change, so a wrong one is planted to show
    // that the choice was really made again.
    mesh.mTriangleSets[0].mVertexShaderName = Symbol("Stale");
    mesh.UpdateShaders();
    EXPECT_EQ(RenderLines("Updating shaders: quad"), 2u);
    EXPECT_EQ(mesh.mTriangleSets[0].mVertexShaderName, Symbol("Lightmap"));
    // Choosing again also copies the device's new quality setting into the mesh.
    EXPECT_TRUE(mesh.mbLowQualityRender);
}

TEST_F(D3DMeshShaders, SetsDrawInThePassesTheirBlendAndGlowAllow)
{
    // Pass, glow, alpha mode, forced alpha, drawn.
    const struct {
        int32_t mPass;
        float mGlow;
        int32_t mAlphaMode;
        bool mForce, mDrawn;
    } cases[] = {
        {0, 0, 0, false, true},  {0, 0, 1, false, false}, {0, 0, 0, true, false},  {1, 0, 1, false, true},
        {1, 0, 0, false, false}, {1, 0, 0, true, true},    {2, 0.5f, 1, false, true}, {2, 0, 0, false, false},
        {4, 0.5f, 1, false, true}, {5, 0.5f, 0, false, true}, {5, 0.5f, 3, false, false}, {6, 0, 0, false, true},
        {6, 0, 9, false, false}, {3, 0, 0, false, true},
    };
    // Passes 0 and 1 divide the sets by blending: alpha mode 0 without force draws in pass 0,
    // while mode 1 or forced alpha draws in pass 1. Pass 2 takes the blended set with glow 0.5 and
    // refuses the one with neither glow nor blending. Passes 5 and 6 take alpha mode 0 and refuse
    // modes 3 and 9.
    for (const auto& c : cases) {
        TriangleSet set;
        set.mGlowIntensity = c.mGlow;
        set.mAlphaMode = c.mAlphaMode;
        EXPECT_EQ(set.DrawsInPass(c.mPass, c.mForce), c.mDrawn)
            << "pass " << c.mPass << " glow " << c.mGlow << " mode " << c.mAlphaMode << " force " << c.mForce;
    }
}

TEST_F(D3DMeshShaders, PassEffectsAndVariants)
{
    WriteEffects();
    UseEffects(true);
    StartEffects();
    TriangleSet set;
    // The bits and the second argument match those kMaterial was built from, so the name and the
    // features describe the same effect.
    set.mpEffect = ZarnEffect::GetEffect(Symbol(kMaterial.c_str()), 0x1B, 0);
    ASSERT_NE(set.mpEffect, nullptr);
    ASSERT_NE(set.mpEffect->GetEffect(), nullptr);
    ZarnEffectInstance* const glow = Registered("SceneGlow");
    ZarnEffectInstance* const preZ = Registered("ScenePreZ");
    // Checked before the comparisons below, because two null pointers would compare equal and hide
    // a missing effect.
    ASSERT_TRUE(glow && preZ && Registered("SceneGlow_Deformable"));
    EXPECT_EQ(D3DMesh::GetPassEffect(set, 2, false), glow);
    EXPECT_EQ(D3DMesh::GetPassEffect(set, 2, true), Registered("SceneGlow_Deformable"));
    EXPECT_EQ(D3DMesh::GetPassEffect(set, 6, false), preZ);
    // Pass 0 has no effect of its own, so the set's material is returned, whatever the deformable
    // flag says.
    EXPECT_EQ(D3DMesh::GetPassEffect(set, 0, true), set.mpEffect);
    // In pass 6 the pass effect wins and the two-light request changes nothing.
    EXPECT_EQ(set.GetEffectForPass(6, false, ZarnEffectInstance::kRequestTwoLights), preZ);
    // A light-count request takes the variant linked by name; no request, the material itself.
    const ZarnEffectInstance* twoLights = set.GetEffectForPass(0, false, ZarnEffectInstance::kRequestTwoLights);
    ASSERT_NE(twoLights, nullptr);
    EXPECT_EQ(twoLights->mEffectName, String((kMaterial + "_2LGT").c_str()));
    EXPECT_EQ(set.GetEffectForPass(1, false, 0), set.mpEffect);
}

TEST_F(D3DMeshShaders, ANamedVertexProgramReachesEverySet)
{
    // Pixel programs an earlier test made are not this test's.
    ZarnPixelShader::DestroyAll();
    // Vertex programs have to exist before SetVertexShader, which looks them up by name.
    D3DShader::CreateAll();
    D3DShader* const wobble = D3DShader::FindShader(Symbol("SimpleDeform"));
    ASSERT_NE(wobble, nullptr);
    D3DMesh mesh;
    MakeQuad(mesh);
    // One call on the mesh sets both the name and the program pointer of each of its sets.
    mesh.SetVertexShader(String("SimpleDeform"));
    for (const TriangleSet& set : mesh.mTriangleSets) {
        EXPECT_EQ(set.mVertexShaderName, Symbol("SimpleDeform"));
        EXPECT_EQ(set.mpVertexShader, wobble);
    }
    // No pixel programs were made: the name is kept and the set has none.
    EXPECT_FALSE(mesh.mTriangleSets[0].SetPixelShaderName(Symbol("Simple")));
    EXPECT_EQ(mesh.mTriangleSets[0].mPixelShaderName, Symbol("Simple"));
    // An unknown name clears the pointer of the program set before, so a set can't go on drawing
    // with a program its name no longer matches.
    mesh.SetVertexShader(String("NoSuchProgram"));
    EXPECT_EQ(mesh.mTriangleSets[1].mpVertexShader, nullptr);
    // The programs are shared by the whole process, so they are removed here and don't reach later
    // tests.
    D3DShader::DestroyAll();
}

} // namespace
