// What triangle sets draw with: the fixed-program table, effects by feature bits, the re-choice
// when the settings change, and the passes a set takes part in.
#include "MeshFixture.h"

#include "render/device/RenderDevice.h"
#include "resources/HandleObjectInfo.h"

namespace {

using TriangleSet = D3DMesh::TriangleSet;

// Stand-ins for effect instances: the lookup hands out addresses of these.
struct Effects {
    char mMaterial = 0, mGlow = 0, mGlowDeformable = 0, mPreZ = 0, mVariant = 0;
};
Effects gEffects;
std::vector<std::pair<Symbol, int32_t>> gAsked;
int gPrepared = 0;

ZarnEffectInstance* Instance(char& stand)
{
    return reinterpret_cast<ZarnEffectInstance*>(&stand);
}

D3DMesh::EffectLookup Lookup()
{
    D3DMesh::EffectLookup lookup;
    lookup.mpLibraryName = [](int32_t features) { return Symbol(("FX" + std::to_string(features)).c_str()); };
    lookup.mpGetEffect = [](Symbol name, int32_t features) -> ZarnEffectInstance* {
        gAsked.emplace_back(name, features);
        if (name == Symbol("SceneGlow"))
            return Instance(gEffects.mGlow);
        if (name == Symbol("SceneGlow_Deformable"))
            return Instance(gEffects.mGlowDeformable);
        if (name == Symbol("ScenePreZ"))
            return Instance(gEffects.mPreZ);
        return name == Symbol("FX99") ? nullptr : Instance(gEffects.mMaterial);
    };
    lookup.mpPrepare = [](ZarnEffectInstance*) { ++gPrepared; };
    lookup.mpGetVariant = [](ZarnEffectInstance*, int32_t flags) -> ZarnEffectInstance* {
        return flags == 2 ? Instance(gEffects.mVariant) : nullptr;
    };
    return lookup;
}

// A texture entry by name, not loaded; failed marks it as a load that failed.
Handle<ZarnTexture> Texture(const char* name, bool failed = false)
{
    Handle<ZarnTexture> handle{String(name)};
    if (failed)
        handle.GetHandleObjectInfo()->SetFlag(HandleObjectInfo::eLoadFailed);
    return handle;
}

class D3DMeshShaders : public MeshFixture {
protected:
    void SetUp() override
    {
        MeshFixture::SetUp();
        gAsked.clear();
        gPrepared = 0;
    }
    // Effects requested or not, on the device made again as a settings change would.
    void UseEffects(bool on)
    {
        mPrefs.SetUseNewRenderingSystem(on);
        ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
        ASSERT_EQ(RenderDevice::UseNewRenderingSystem(), on);
    }
};

TEST_F(D3DMeshShaders, FixedProgramsFollowTheTableFromTheTop)
{
    UseEffects(false);
    struct Case {
        const char* mName;
        bool mDeformable, mLowQuality;
        void (*mSetUp)(TriangleSet&);
        const char* mVertex;
        const char* mPixel;
    };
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
        D3DMesh mesh;
        mesh.mbDeformable = c.mDeformable;
        mesh.mbLowQualityRender = c.mLowQuality;
        TriangleSet set;
        c.mSetUp(set);
        set.mbUsesEffect = true;
        mesh.ChooseMaterialEffect(set);
        EXPECT_FALSE(set.mbUsesEffect);
        EXPECT_EQ(set.mVertexShaderName, Symbol(c.mVertex));
        EXPECT_EQ(set.mPixelShaderName, Symbol(c.mPixel));
    }
}

TEST_F(D3DMeshShaders, EffectsAreChosenByFeatureBitsAndCartoonsNeverUseThem)
{
    UseEffects(true);
    ASSERT_TRUE(RenderDevice::IsNewRenderingSystemUsable());
    D3DMesh::SetEffectLookup(Lookup());
    D3DMesh mesh;
    mesh.mbDeformable = true;
    TriangleSet set;
    set.mhBumpMap = Texture("bump.d3dtx");
    set.mhLightMap = Texture("lm.d3dtx");
    set.mhEnvMap = Texture("env.d3dtx");
    set.mfReflectivity = 1;
    mesh.ChooseMaterialEffect(set);
    EXPECT_TRUE(set.mbUsesEffect);
    EXPECT_EQ(set.mpEffect, Instance(gEffects.mMaterial));
    EXPECT_EQ(set.mEffectName, Symbol("FX27"));  // deformable, bump, light map, environment
    EXPECT_EQ(gPrepared, 1);

    mesh.mbDeformable = false;
    set.mUVGenMode = 1;
    mesh.ChooseMaterialEffect(set);
    EXPECT_EQ(set.mEffectName, Symbol("FXScreenSpaceUV"));
    mesh.mbDeformable = true;
    mesh.ChooseMaterialEffect(set);
    EXPECT_EQ(set.mEffectName, Symbol("FXScreenSpaceUV_Deformable"));

    // Not registered: back to the programs the set had.
    D3DMesh plain;
    TriangleSet unregistered;
    unregistered.mhBumpMap = Texture("bump.d3dtx");
    unregistered.mhLightMap = Texture("lm.d3dtx");
    unregistered.mhEnvMap = Texture("env.d3dtx");
    unregistered.mfReflectivity = 1;
    unregistered.mUVGenMode = 0;
    unregistered.SetVertexShaderName(Symbol("Kept"));
    plain.mbDeformable = true;
    gAsked.clear();
    // FX27 is found; make the bits 99 by hand through the library name to see a miss.
    D3DMesh::EffectLookup missing = Lookup();
    missing.mpLibraryName = [](int32_t) { return Symbol("FX99"); };
    D3DMesh::SetEffectLookup(missing);
    plain.ChooseMaterialEffect(unregistered);
    EXPECT_FALSE(unregistered.mbUsesEffect);
    EXPECT_EQ(unregistered.mVertexShaderName, Symbol("Kept"));

    TriangleSet cartoon;
    cartoon.mbToonRendering = true;
    plain.ChooseMaterialEffect(cartoon);
    EXPECT_FALSE(cartoon.mbUsesEffect);
    EXPECT_EQ(cartoon.mVertexShaderName, Symbol("CartoonDeform"));
}

TEST_F(D3DMeshShaders, ChangedSettingsChooseAgainAtTheNextDraw)
{
    UseEffects(false);
    D3DMesh written;
    MakeQuad(written);
    ASSERT_TRUE(WriteMesh(written, "quad.d3dmesh"));
    D3DMesh mesh;
    ASSERT_TRUE(ReadMesh(mesh, "quad.d3dmesh"));
    mesh.mName = "quad";
    // Loaded with effects off, the stamp still says on: the first draw chooses again.
    mesh.UpdateShaders();
    mesh.UpdateShaders();
    EXPECT_EQ(RenderLines("Updating shaders: quad"), 1u);
    EXPECT_EQ(mesh.mTriangleSets[0].mVertexShaderName, Symbol("Lightmap"));

    RenderDevice::OnLowQualityRenderChanged(true);
    mesh.mTriangleSets[0].mVertexShaderName = Symbol("Stale");
    mesh.UpdateShaders();
    EXPECT_EQ(RenderLines("Updating shaders: quad"), 2u);
    EXPECT_EQ(mesh.mTriangleSets[0].mVertexShaderName, Symbol("Lightmap"));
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
    D3DMesh::SetEffectLookup(Lookup());
    TriangleSet set;
    set.mpEffect = Instance(gEffects.mMaterial);
    EXPECT_EQ(D3DMesh::GetPassEffect(set, 2, false), Instance(gEffects.mGlow));
    EXPECT_EQ(D3DMesh::GetPassEffect(set, 2, true), Instance(gEffects.mGlowDeformable));
    EXPECT_EQ(D3DMesh::GetPassEffect(set, 6, false), Instance(gEffects.mPreZ));
    EXPECT_EQ(D3DMesh::GetPassEffect(set, 0, true), Instance(gEffects.mMaterial));
    EXPECT_EQ(set.GetEffectForPass(6, false, 2), Instance(gEffects.mPreZ));
    EXPECT_EQ(set.GetEffectForPass(0, false, 2), Instance(gEffects.mVariant));
    EXPECT_EQ(set.GetEffectForPass(1, false, 1), Instance(gEffects.mMaterial));
}

TEST_F(D3DMeshShaders, ANamedVertexProgramReachesEverySet)
{
    static char sProgram;
    TriangleSet::SetShaderLookup({[](Symbol name) -> D3DShader* {
                                      return name == Symbol("Wobble") ? reinterpret_cast<D3DShader*>(&sProgram) : nullptr;
                                  },
                                  nullptr});
    D3DMesh mesh;
    MakeQuad(mesh);
    mesh.SetVertexShader(String("Wobble"));
    for (const TriangleSet& set : mesh.mTriangleSets) {
        EXPECT_EQ(set.mVertexShaderName, Symbol("Wobble"));
        EXPECT_EQ(set.mpVertexShader, reinterpret_cast<D3DShader*>(&sProgram));
    }
    EXPECT_FALSE(mesh.mTriangleSets[0].SetPixelShaderName(Symbol("Simple")));
}

} // namespace
