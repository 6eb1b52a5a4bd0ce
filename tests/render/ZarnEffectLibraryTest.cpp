// The effect library: effect, macro and technique names, registration of the built-in table from
// the engine's own effect sources by name with each effect made when first asked for, material
// variants made on demand, light-count variants, the shader quality and its fall-backs, what
// missing or damaged compiled effects do, and where the compiled effects come from (the game's
// folders, else the engine's own folder, once).
#include "EffectFixture.h"

#include "render/effects/ZarnEffectBuiltInFolder.h"
#include "render/effects/ZarnEffectInstance.h"
#include "resources/ObjCacheMgr.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <utility>

namespace {

constexpr const char* kTestEffect = "NormalMap3Lights_SKN1_BMP1_ENV1_SPC1_LGT1_AMB1";

std::string ReadSource(const std::string& file)
{
    std::string path = std::string(ZARN_SOURCE_DIR) + "/engine/render/effects/fx/" + file;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class EffectLibraryTest : public EffectFixture {
protected:
    void TearDown() override
    {
        ZarnEffect::DestroyAll();
        ZarnEffect::SetHasCommandLine(false);
        ZarnEffectBuiltInFolder::Set(std::string());
        if (!mEngineRoot.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(mEngineRoot, ec);
        }
        EffectFixture::TearDown();
    }

    // The level and quality the effects are drawn at.
    static std::pair<int, int> QualityPair()
    {
        int level = 0, quality = 0;
        ZarnEffect::GetShaderQuality(level, quality);
        return {level, quality};
    }
    // A device on an adapter that runs shader model 3 programs.
    bool CreateShaderModel3Device()
    {
        gfx::RecordingAdapter adapter = gfx::RecordingAdapter::Typical();
        adapter.mCaps.mPixelShaderVersion = gfx::ShaderVersion(3, 0);
        adapter.mCaps.mVertexShaderVersion = gfx::ShaderVersion(3, 0);
        UseDriver({adapter});
        return RenderDevice::CreateDevice(nullptr);
    }

    // Moves the compiled effects written into the game folder into the engine's own folder (the
    // "Effects" folder of a data folder of the test's own), leaving the game none.
    void MoveToEngineFolder()
    {
        char pattern[] = "/tmp/zarn-engine-data-XXXXXX";
        mEngineRoot = mkdtemp(pattern);
        const std::filesystem::path effects = mEngineRoot + "/Effects";
        std::filesystem::create_directories(effects);
        for (const auto& entry : std::filesystem::directory_iterator(mHost))
            if (entry.path().extension() == ".zarnfxb")
                std::filesystem::rename(entry.path(), effects / entry.path().filename());
        ZarnEffectBuiltInFolder::Set(effects.string());
    }

    // A compiled FX_Glow of the game's own, told apart by the source file it names.
    void WriteGamesOwnGlow()
    {
        ZarnEffectBinary own = Compile(ReadSource("ScreenSpaceFX\\FullScreenGlow.fx"));
        own.mEffectName = "FX_Glow";
        own.mFxFileName = "GamesOwnGlow.fx";
        ASSERT_TRUE(WriteBinary(own, "FX_Glow.zarnfxb"));
    }
    static std::string SourceOf(const char* effect)
    {
        ZarnEffectInstance* instance = ZarnEffect::FindInstance(Symbol(effect));
        return instance && instance->GetEffect()
                   ? static_cast<ZarnD3DXEffect*>(instance->GetEffect())->GetFileName().c_str()
                   : "(none)";
    }

    // Compiles every built-in effect (or those the filter keeps) from the engine's sources into
    // the game folder, as the build does for the demo.
    void WriteBuiltIns(const std::function<bool(const std::string&)>& keep = {})
    {
        std::map<std::string, std::string> sources;
        ZarnEffect::ForEachBuiltInEffect(true, [&](const ZarnEffect::BuiltInEffect& entry) {
            const std::string name = entry.mName.c_str();
            if (keep && !keep(name))
                return;
            std::string& source = sources[entry.mpSourceFile];
            if (source.empty())
                source = ReadSource(entry.mpSourceFile);
            std::vector<std::string> macros;
            for (int i = 0; i < entry.mMacroCount; ++i)
                macros.push_back(entry.mpMacros[i].c_str());
            ZarnEffectBinary binary = Compile(source, macros);
            binary.mEffectName = entry.mName;
            ASSERT_TRUE(WriteBinary(binary, name + ".zarnfxb")) << name;
        });
    }

    static std::vector<std::string> InstanceNames()
    {
        std::vector<std::string> names;
        for (ZarnEffectInstance* i = ZarnEffect::GetFirstInstance(); i; i = i->mpNext)
            names.push_back(i->mEffectName.c_str());
        return names;
    }
    // The effects made so far, by name.
    static std::vector<std::string> MadeEffects()
    {
        std::vector<std::string> names;
        for (ZarnEffect* effect = ZarnEffect::GetFirst(); effect; effect = effect->GetNext())
            names.push_back(effect->GetName().c_str());
        std::sort(names.begin(), names.end());
        return names;
    }
    size_t CountLines(const std::string& text) const
    {
        const auto lines = mConsole.Lines();
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const auto& line) { return line.text.find(text) != std::string::npos; }));
    }

    ObjCacheMgr mCache;
    std::string mEngineRoot;
};

TEST(EffectNames, MaterialNamesFollowTheFeatureAndVariantBits)
{
    const struct {
        uint32_t mFeatures, mVariants;
        const char* mpName;
    } cases[] = {
        {0x3F, 0, "NormalMap3Lights_SKN1_BMP1_ENV1_SPC1_LGT1_AMB1"},
        {0x08, 0x05, "NormalMap3Lights_SKN0_BMP0_ENV0_SPC0_LGT1_AMB0_VND_1LGT"},
        {0x09, 0x03, "NormalMap3Lights_SKN1_BMP0_ENV0_SPC0_LGT1_AMB0_VND_2LGT"},
        {0, 0x02, "NormalMap3Lights"},
        // Environment is named before specular; undefined bits are ignored.
        {0x10 | 0x100, 0x08 | 0x10, "NormalMap3Lights_SKN0_BMP0_ENV1_SPC0_LGT0_AMB0_0LGT"},
        {0x04, 0, "NormalMap3Lights_SKN0_BMP0_ENV0_SPC1_LGT0_AMB0"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ZarnEffect::GetVariantName(c.mFeatures, c.mVariants).c_str(), c.mpName) << c.mFeatures;
}

TEST(EffectNames, MacroListsNameTheSetBitsOrNothing)
{
    const struct {
        uint32_t mFeatures, mVariants;
        std::vector<std::string> mMacros;
        bool mbNull;
    } cases[] = {
        {0x21, 0x04, {"SKINNING_ON", "AMBIENT_TEXTURE", "VAR_1_LIGHT"}, false},
        {0x3F, 0x0F,
         {"SKINNING_ON", "BUMP_TEXTURE", "ENV_TEXTURE", "SPECULAR_COLOR_TEXTURE", "LGT_TEXTURE", "AMBIENT_TEXTURE",
          "VAR_NO_DIFFUSE_LIGHTMAP", "VAR_2_LIGHT", "VAR_1_LIGHT", "VAR_0_LIGHT"},
         false},
        {0x40, 0, {}, true},
        {0, 0x02, {}, true},
        {0x01, 0x10, {}, true},
    };
    for (const auto& c : cases) {
        int count = -1;
        const String* list = ZarnEffect::GetVariantMacros(c.mFeatures, c.mVariants, count);
        EXPECT_EQ(list == nullptr, c.mbNull) << c.mFeatures;
        std::vector<std::string> got;
        for (int i = 0; list && i < count; ++i)
            got.push_back(list[i].c_str());
        EXPECT_EQ(got, c.mMacros) << c.mFeatures;
        EXPECT_EQ(count, int(c.mMacros.size()));
    }
    ZarnEffect::DestroyAll();
}

TEST(EffectNames, TechniqueNamesByLevelAndQuality)
{
    const struct {
        int mLevel, mQuality;
        const char* mpName;
    } cases[] = {
        {3, 2, "DefaultTechnique_SLOW"},       {1, 0, "DefaultTechnique_1_0"}, {2, 1, "DefaultTechnique_2_0_MEDIUM"},
        {3, 0, "DefaultTechnique"},            {2, 3, ""},                     {0, 0, ""},
        {4, 1, ""},                            {1, -1, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ZarnEffect::GetTechniqueName(c.mLevel, c.mQuality).c_str(), c.mpName)
            << c.mLevel << "," << c.mQuality;
}

TEST_F(EffectLibraryTest, BuiltInEffectsRegisterInTableOrderOnce)
{
    WriteBuiltIns();
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    ASSERT_EQ(ZarnEffect::GetInstanceCount(), 301);
    // Filed by name: nothing is read or made until something asks for an effect.
    EXPECT_EQ(ZarnEffect::GetCount(), 0);
    const std::vector<std::string> names = InstanceNames();
    EXPECT_EQ(names[0], "Simple");
    EXPECT_EQ(names[1], "NormalMap3Lights");
    EXPECT_EQ(names[64], "NormalMap3Lights_SKN1_BMP1_ENV1_SPC1_LGT1_AMB1");
    // The no-diffuse-light-map variants come first and only for light-mapped features.
    EXPECT_EQ(names[65], "NormalMap3Lights_SKN0_BMP0_ENV0_SPC0_LGT1_AMB0_VND");
    EXPECT_EQ(names[97], "NormalMap3Lights_SKN0_BMP0_ENV0_SPC0_LGT1_AMB0_VND_2LGT");
    EXPECT_EQ(names[161], "NormalMap3Lights_SKN1_BMP0_ENV0_SPC0_LGT0_AMB0_2LGT");
    EXPECT_EQ(names[224], "NormalMap3Lights_SKN1_BMP0_ENV0_SPC0_LGT0_AMB0_1LGT");
    EXPECT_EQ(std::vector<std::string>(names.begin() + 287, names.end()),
              (std::vector<std::string>{"FX_Simple", "FX_GaussianBlurX1", "FX_GaussianBlurX2", "FX_GaussianBlurX3",
                                        "FX_GaussianBlurX4", "FX_DepthOfField", "FX_DimSelection", "FX_Glow",
                                        "SceneGlow", "SceneGlow_Deformable", "ScenePreZ", "ScenePreZ_Deformable",
                                        "FXScreenSpaceUV", "FXScreenSpaceUV_Deformable"}));
    ZarnEffectInstance* test = ZarnEffect::FindInstance(Symbol(kTestEffect));
    ASSERT_NE(test, nullptr);
    EXPECT_TRUE(test->IsMadeOnUse());
    ASSERT_NE(test->GetEffect(), nullptr);
    EXPECT_EQ(test->mpEffect->mFeatures, 0x3Fu);
    EXPECT_FALSE(test->IsMadeOnUse());
    ASSERT_NE(ZarnEffect::FindInstance(Symbol("FX_Glow"))->GetEffect(), nullptr);
    EXPECT_EQ(ZarnEffect::FindInstance(Symbol("FX_Glow"))->mpEffect->mFeatures, 0u);
    EXPECT_EQ(MadeEffects(), (std::vector<std::string>{"FX_Glow", kTestEffect}));

    // A second call makes nothing more, and asking again makes nothing again.
    EXPECT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    EXPECT_EQ(test->GetEffect(), test->mpEffect);
    EXPECT_EQ(ZarnEffect::GetCount(), 2);
    EXPECT_EQ(ZarnEffect::GetInstanceCount(), 301);
}

// A mesh's material, the scene effects of its passes and the light-count variant a draw picks are
// made as they are asked for; the other variants stay linked by name, unmade.
TEST_F(EffectLibraryTest, ADrawMakesOnlyTheEffectsItAsksFor)
{
    WriteBuiltIns();
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    const String lit = ZarnEffect::GetVariantName(0x09, 0);
    ZarnEffectInstance* material = ZarnEffect::GetEffect(Symbol(lit), 0x09, 0);
    ASSERT_TRUE(material && material->mpEffect);
    ASSERT_TRUE(material->SetupVariants());
    EXPECT_EQ(MadeEffects(), std::vector<std::string>{lit.c_str()});
    ZarnEffectInstance* oneLight = material->GetVariant(ZarnEffectInstance::kRequestOneLight);
    ASSERT_NE(oneLight, nullptr);
    EXPECT_TRUE(oneLight->IsMadeOnUse());
    EXPECT_NE(oneLight->GetPassCount(String()), 0u);
    EXPECT_EQ(MadeEffects(), (std::vector<std::string>{lit.c_str(), (lit + "_1LGT").c_str()}));
}

TEST_F(EffectLibraryTest, ReleasedEffectsReattachToTheSameInstances)
{
    WriteBuiltIns();
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    ZarnEffectInstance* simple = ZarnEffect::FindInstance(Symbol("Simple"));
    ZarnEffectInstance* material = ZarnEffect::FindInstance(Symbol(kTestEffect));
    ASSERT_TRUE(simple && material);
    ASSERT_NE(simple->GetEffect(), nullptr);
    ASSERT_TRUE(material->SetupVariants());
    ZarnEffectInstance* twoLights = material->GetVariant(ZarnEffectInstance::kRequestTwoLights);
    ASSERT_NE(twoLights, nullptr);
    ASSERT_NE(twoLights->GetEffect(), nullptr);
    ZarnEffectInstance* unused = ZarnEffect::FindInstance(Symbol("FX_Glow"));
    ASSERT_NE(unused, nullptr);

    ZarnEffect::ReleaseAll();
    EXPECT_FALSE(ZarnEffect::IsRunning());
    EXPECT_FALSE(ZarnEffect::AreBuiltInEffectsRegistered());
    EXPECT_EQ(ZarnEffect::GetCount(), 0);
    EXPECT_EQ(simple->mpEffect, nullptr);
    EXPECT_EQ(material->GetVariant(ZarnEffectInstance::kRequestTwoLights), nullptr);
    // Until the next device starts, an unmade effect is neither made nor given up on.
    EXPECT_EQ(unused->GetEffect(), nullptr);
    EXPECT_TRUE(unused->IsMadeOnUse());

    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    EXPECT_EQ(ZarnEffect::GetInstanceCount(), 301);
    EXPECT_EQ(ZarnEffect::FindInstance(Symbol("Simple")), simple);
    ASSERT_NE(simple->mpEffect, nullptr);
    EXPECT_STREQ(simple->mpEffect->GetName().c_str(), "Simple");
    // The links survive and point at the effects made again; only the effects that were made are
    // made again.
    EXPECT_EQ(material->GetVariant(ZarnEffectInstance::kRequestTwoLights), twoLights);
    EXPECT_NE(twoLights->mpEffect, nullptr);
    EXPECT_EQ(ZarnEffect::GetCount(), 3);
    EXPECT_EQ(unused->mpEffect, nullptr);
    EXPECT_TRUE(unused->IsMadeOnUse());
}

// Registration gives the compiled forms back to the cache's memory at once (the library keeps its
// own copy), unless someone else holds one; the effects made still work, and registering again
// after a release makes them again.
TEST_F(EffectLibraryTest, RegistrationLeavesOnlyHeldCompiledFormsLoaded)
{
    WriteBuiltIns();
    Handle<ZarnEffectBinary> held = ZarnEffectBinary::GetHandle(String("FX_Glow"));
    ASSERT_NE(held.GetObject(), nullptr);
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    for (const char* name : {"Simple", kTestEffect, "SceneGlow_Deformable", "FX_Glow"})
        ASSERT_NE(ZarnEffect::FindInstance(Symbol(name))->GetEffect(), nullptr) << name;
    EXPECT_TRUE(held.IsLoaded());
    EXPECT_NE(held.GetHandleObjectInfo()->GetObject(), nullptr);
    for (const char* name : {"Simple", kTestEffect, "SceneGlow_Deformable"}) {
        Ptr<HandleObjectInfo> entry = mCache.FindCachedObject(String(name) + ".zarnfxb");
        ASSERT_TRUE(entry.Get()) << name;
        EXPECT_EQ(entry->GetObject(), nullptr) << name;
    }
    ZarnEffectInstance* material = ZarnEffect::FindInstance(Symbol(kTestEffect));
    ASSERT_TRUE(material && material->mpEffect);
    EXPECT_TRUE(material->mpEffect->ValidateTechnique(String("DefaultTechnique")));

    ZarnEffect::ReleaseAll();
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    EXPECT_EQ(ZarnEffect::GetInstanceCount(), 301);
    ASSERT_NE(material->mpEffect, nullptr);
    EXPECT_TRUE(material->mpEffect->ValidateTechnique(String("DefaultTechnique")));
}

// A game that ships no effects gets every built-in effect from the engine's own folder, quietly.
TEST_F(EffectLibraryTest, AGameWithoutEffectsGetsTheEnginesOwn)
{
    WriteBuiltIns();
    MoveToEngineFolder();
    const size_t linesBefore = mConsole.Lines().size();
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    EXPECT_EQ(ZarnEffect::GetInstanceCount(), 301);
    EXPECT_EQ(mConsole.Lines().size(), linesBefore) << mConsole.Lines().back().text;
    ZarnEffectInstance* material = ZarnEffect::FindInstance(Symbol(kTestEffect));
    ASSERT_TRUE(material && material->GetEffect());
    EXPECT_TRUE(material->mpEffect->ValidateTechnique(String("DefaultTechnique")));
    EXPECT_EQ(mConsole.Lines().size(), linesBefore) << mConsole.Lines().back().text;
}

// A game's own file of a built-in effect's name is the one made; the others come from the engine.
TEST_F(EffectLibraryTest, AGamesOwnEffectOverridesTheEnginesOfTheSameName)
{
    WriteBuiltIns();
    MoveToEngineFolder();
    WriteGamesOwnGlow();
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    EXPECT_EQ(SourceOf("FX_Glow"), "GamesOwnGlow.fx");
    EXPECT_EQ(SourceOf("FX_DimSelection"), "Test.fx"); // the name the fixture's compiler gives
}

// A new device makes every effect that was made again from what was read for it, from the game's
// folders and the engine's alike: by then the files are gone. Destroying the library lets that go.
TEST_F(EffectLibraryTest, ANewDeviceMakesTheEffectsAgainWithoutReadingThem)
{
    WriteBuiltIns();
    MoveToEngineFolder();
    WriteGamesOwnGlow();
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    ASSERT_EQ(SourceOf("FX_Glow"), "GamesOwnGlow.fx");
    ASSERT_EQ(SourceOf("Simple"), "Test.fx");
    std::filesystem::remove_all(mEngineRoot + "/Effects");
    std::filesystem::remove(Host("FX_Glow.zarnfxb"));
    mCache.PurgeAll();

    ZarnEffect::ReleaseAll();
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    EXPECT_EQ(ZarnEffect::GetInstanceCount(), 301);
    EXPECT_EQ(ZarnEffect::GetCount(), 2);
    EXPECT_EQ(SourceOf("FX_Glow"), "GamesOwnGlow.fx");
    EXPECT_EQ(SourceOf("Simple"), "Test.fx");
    EXPECT_FALSE(RenderLine("Cannot register effect"));

    // Now the first use reads the file, which is gone.
    ZarnEffect::DestroyAll();
    ZarnEffect::Initialize();
    EXPECT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    EXPECT_EQ(SourceOf("Simple"), "(none)");
    EXPECT_TRUE(RenderLine("Cannot register effect Simple: its compiled effect is missing or damaged"));
}

// An effect's name never leads out of the engine's folder, even to a file carrying that name.
TEST_F(EffectLibraryTest, AnEffectNameNeverLeadsOutOfTheEnginesFolder)
{
    MoveToEngineFolder();
    const std::string outside = mEngineRoot + "/Outside";
    for (const std::string& name : {std::string("..\\Outside"), std::string("../Outside"), outside}) {
        ZarnEffectBinary binary = Compile(MinimalSource(name));
        binary.mEffectName = String(name.c_str());
        ASSERT_TRUE(WriteBinary(binary, "Outside.zarnfxb"));
        std::filesystem::rename(Host("Outside.zarnfxb"), outside + ".zarnfxb");
        EXPECT_FALSE(ZarnEffect::RegisterEffect(String(name.c_str()), "Outside.fx", nullptr, 0, 0)) << name;
        EXPECT_EQ(ZarnEffect::FindInstance(Symbol(name.c_str())), nullptr) << name;
    }
}

TEST_F(EffectLibraryTest, WithACommandLineMaterialsAreMadeOnDemand)
{
    WriteBuiltIns();
    ZarnEffect::SetHasCommandLine(true);
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    EXPECT_EQ(ZarnEffect::GetInstanceCount(), 15);
    EXPECT_EQ(ZarnEffect::FindInstance(Symbol("NormalMap3Lights")), nullptr);

    const String name = ZarnEffect::GetVariantName(0x0A, 0);
    ZarnEffectInstance* made = ZarnEffect::GetEffect(Symbol(name), 0x0A, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mpEffect->mFeatures, 0x0Au);
    EXPECT_EQ(ZarnEffect::GetInstanceCount(), 16);
    EXPECT_EQ(ZarnEffect::GetEffect(Symbol(name), 0x0A, 0), made);

    // A no-diffuse-light-map variant of a material without a light map is never made.
    const String vnd = ZarnEffect::GetVariantName(0x02, 0x01);
    EXPECT_EQ(ZarnEffect::GetEffect(Symbol(vnd), 0x02, 0x01), nullptr);
    EXPECT_EQ(ZarnEffect::GetInstanceCount(), 16);
    // A name that is neither registered nor the name of the bits gives nothing.
    EXPECT_EQ(ZarnEffect::GetEffect(Symbol("NoSuchEffect"), 0x0A, 0), nullptr);
}

TEST_F(EffectLibraryTest, VariantsArePickedByRequest)
{
    WriteBuiltIns();
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    const auto instance = [](uint32_t features, uint32_t variants) {
        return ZarnEffect::FindInstance(Symbol(ZarnEffect::GetVariantName(features, variants)));
    };
    ZarnEffectInstance* lit = instance(0x09, 0);
    ZarnEffectInstance* plain = instance(0x03, 0);
    ZarnEffectInstance* base = ZarnEffect::FindInstance(Symbol("NormalMap3Lights"));
    ASSERT_TRUE(lit && plain && base);
    EXPECT_EQ(lit->GetVariant(0x02), nullptr); // not resolved yet
    EXPECT_TRUE(lit->SetupVariants());
    EXPECT_FALSE(lit->SetupVariants());
    EXPECT_TRUE(plain->SetupVariants());
    EXPECT_FALSE(base->SetupVariants()); // feature word 0

    const struct {
        ZarnEffectInstance* mpInstance;
        uint32_t mRequest;
        ZarnEffectInstance* mpExpected;
    } cases[] = {
        {lit, 0x00, nullptr},
        {lit, 0x02, instance(0x09, 0x02)},
        {lit, 0x04, instance(0x09, 0x04)},
        {lit, 0x06, instance(0x09, 0x02)},
        {lit, 0x01, instance(0x09, 0x01)},
        {lit, 0x03, instance(0x09, 0x03)},
        {lit, 0x05, instance(0x09, 0x05)},
        {plain, 0x01, plain},
        {plain, 0x03, plain},
        {plain, 0x04, instance(0x03, 0x04)},
        {base, 0x02, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.mpInstance->GetVariant(c.mRequest), c.mpExpected) << c.mRequest;
        if (c.mpExpected && c.mpExpected != c.mpInstance) {
            EXPECT_NE(c.mpExpected->GetEffect(), nullptr);
        }
    }
    EXPECT_EQ(plain->mpVariantVND, nullptr);
    plain->ResetVariants();
    EXPECT_EQ(plain->GetVariant(0x04), nullptr);
}

TEST_F(EffectLibraryTest, SetTechniqueForAllLeavesTheFixedEffects)
{
    WriteBuiltIns();
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    ASSERT_TRUE(ZarnEffect::SetTechniqueForAll(String("DefaultTechnique_2_0")));
    for (const char* fixed : {"Simple", "FX_Simple", "SceneGlow", "SceneGlow_Deformable", "FX_Glow",
                              "FX_GaussianBlurX3", "FX_DepthOfField", "FX_DimSelection"}) {
        ZarnEffectInstance* instance = ZarnEffect::FindInstance(Symbol(fixed));
        ASSERT_NE(instance, nullptr) << fixed;
        EXPECT_TRUE(ZarnEffect::UsesFixedTechnique(instance->GetEffect())) << fixed;
        EXPECT_TRUE(instance->mpEffect->GetTechniqueOverride().Empty()) << fixed;
    }
    // Made after the technique was set for all (the effects are made on first use), and before.
    ASSERT_NE(ZarnEffect::FindInstance(Symbol("NormalMap3Lights"))->GetEffect(), nullptr);
    ZarnEffect::ReleaseAll();
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    ASSERT_TRUE(ZarnEffect::SetTechniqueForAll(String("DefaultTechnique_2_0")));
    for (const char* set : {"NormalMap3Lights", kTestEffect, "ScenePreZ", "FXScreenSpaceUV_Deformable"}) {
        ZarnEffectInstance* instance = ZarnEffect::FindInstance(Symbol(set));
        ASSERT_NE(instance, nullptr) << set;
        ASSERT_NE(instance->GetEffect(), nullptr) << set;
        EXPECT_STREQ(instance->mpEffect->GetTechniqueOverride().c_str(), "DefaultTechnique_2_0") << set;
    }
    // Released, the effects are made again without the technique until it is set again.
    ZarnEffect::ReleaseAll();
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    ASSERT_NE(ZarnEffect::FindInstance(Symbol("ScenePreZ_Deformable"))->GetEffect(), nullptr);
    EXPECT_TRUE(ZarnEffect::FindInstance(Symbol("ScenePreZ_Deformable"))->mpEffect->GetTechniqueOverride().Empty());
}

// The test effect with techniques that validate only where asked: a technique listed in broken
// gets a pass without a vertex program's entry.
std::string QualitySource(const std::vector<std::string>& broken)
{
    std::string source = std::string("effect ") + kTestEffect + "\n";
    for (const std::string& technique : EffectCompiler::StandardTechniques()) {
        const bool bad = std::find(broken.begin(), broken.end(), technique) != broken.end();
        source += "technique " + technique + "\npass p0\n";
        source += bad ? "vertex\nint nothing;\nend\n" : "vertex\nvoid main() { gl_Position = vec4(0.0); }\nend\n";
        source += "fragment\nout vec4 o;\nvoid main() { o = vec4(1.0); }\nend\n";
    }
    return source;
}

TEST_F(EffectLibraryTest, ShaderQualityFallsBackByShaderModelOnly)
{
    // An expected level of 0: refused, the pair as it was.
    const struct {
        const char* mpName;
        uint32_t mPixelShaderMajor;
        std::vector<std::string> mBroken;
        int mLevel, mQuality;
        bool mbResult;
        int mExpectLevel, mExpectQuality;
    } cases[] = {
        {"model 3 takes level 3", 3, {}, 3, 1, true, 3, 1},
        {"a model-2 device sets level 2", 2, {}, 3, 0, true, 2, 0},
        {"a level-2 technique that fails falls to level 1", 2, {"DefaultTechnique_2_0"}, 3, 0, true, 1, 0},
        {"nothing validates", 2, {"DefaultTechnique_2_0", "DefaultTechnique_1_0"}, 3, 0, false, 0, 0},
        {"the quality never falls back", 3, {"DefaultTechnique_SLOW"}, 3, 2, true, 2, 2},
        {"level 0", 3, {}, 0, 0, false, 0, 0},
        {"level 4", 3, {}, 4, 0, false, 0, 0},
        {"a level the device lacks", 1, {}, 2, 1, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpName);
        gfx::RecordingAdapter adapter = gfx::RecordingAdapter::Typical();
        adapter.mCaps.mPixelShaderVersion = gfx::ShaderVersion(c.mPixelShaderMajor, c.mPixelShaderMajor == 1 ? 4 : 0);
        adapter.mCaps.mVertexShaderVersion = gfx::ShaderVersion(3, 0);
        UseDriver({adapter});
        ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
        ASSERT_TRUE(RenderDevice::IsNewRenderingSystemUsable());
        ASSERT_EQ(RenderDevice::GetPixelShaderModel(), c.mPixelShaderMajor);
        ZarnEffect::DestroyAll();
        mCache.PurgeAll();
        ZarnEffectBinary binary = Compile(QualitySource(c.mBroken));
        ASSERT_TRUE(WriteBinary(binary, std::string(kTestEffect) + ".zarnfxb"));
        ASSERT_TRUE(ZarnEffect::RegisterEffect(String(kTestEffect), "Test.fx", nullptr, 0, 0x3F));
        int before = 0, beforeQuality = 0, level = 0, quality = 0;
        ZarnEffect::GetShaderQuality(before, beforeQuality);
        EXPECT_EQ(ZarnEffect::SetShaderQuality(c.mLevel, c.mQuality), c.mbResult);
        ZarnEffect::GetShaderQuality(level, quality);
        EXPECT_EQ(level, c.mExpectLevel ? c.mExpectLevel : before);
        EXPECT_EQ(quality, c.mExpectLevel ? c.mExpectQuality : beforeQuality);
        // Support asks only whether the pair's own technique validates.
        const std::string technique = ZarnEffect::GetTechniqueName(c.mLevel, c.mQuality).c_str();
        EXPECT_EQ(ZarnEffect::IsShaderQualitySupported(c.mLevel, c.mQuality),
                  !technique.empty() && std::find(c.mBroken.begin(), c.mBroken.end(), technique) == c.mBroken.end());
    }
}

// The quality a new device starts with is taken on trust, so that the first picture does not wait
// for the shader compiler: the technique is built as the second frame begins, and the quality
// falls back then when it does not build. A quality set and built meanwhile stands.
TEST_F(EffectLibraryTest, TheStartingQualityIsBuiltAsTheSecondFrameBegins)
{
    for (const bool setMeanwhile : {false, true}) {
        SCOPED_TRACE(setMeanwhile ? "a quality set meanwhile" : "nothing set meanwhile");
        ASSERT_TRUE(CreateShaderModel3Device());
        ZarnEffect::DestroyAll();
        mCache.PurgeAll();
        ZarnEffectBinary binary = Compile(QualitySource({"DefaultTechnique"}));
        ASSERT_TRUE(WriteBinary(binary, std::string(kTestEffect) + ".zarnfxb"));
        ASSERT_TRUE(ZarnEffect::RegisterEffect(String(kTestEffect), "Test.fx", nullptr, 0, 0x3F));

        // A level whose technique the test effect lacks is not taken on trust.
        EXPECT_FALSE(ZarnEffect::SetShaderQualityOnTrust(4, 0));
        EXPECT_TRUE(ZarnEffect::SetShaderQualityOnTrust(3, 0));
        EXPECT_EQ(QualityPair(), std::make_pair(3, 0));
        ZarnEffect::ConfirmShaderQuality();  // the first frame
        EXPECT_EQ(QualityPair(), std::make_pair(3, 0));
        if (setMeanwhile) {
            ASSERT_TRUE(ZarnEffect::SetShaderQuality(1, 1));
        }
        ZarnEffect::ConfirmShaderQuality();  // the second frame
        EXPECT_EQ(QualityPair(), setMeanwhile ? std::make_pair(1, 1) : std::make_pair(2, 0));
        ZarnEffect::ConfirmShaderQuality();
        EXPECT_EQ(QualityPair(), setMeanwhile ? std::make_pair(1, 1) : std::make_pair(2, 0));
    }
}

// The renderer put back to its start-up state forgets the quality a device chose, pair and all:
// the next device, which cannot set its own choice without effects, draws at the start-up pair
// rather than at the one an earlier device left.
TEST_F(EffectLibraryTest, AResetRendererStartsAgainFromTheStartUpQuality)
{
    ASSERT_TRUE(CreateShaderModel3Device());
    ZarnEffect::DestroyAll();
    mCache.PurgeAll();
    ZarnEffectBinary binary = Compile(QualitySource({}));
    ASSERT_TRUE(WriteBinary(binary, std::string(kTestEffect) + ".zarnfxb"));
    ASSERT_TRUE(ZarnEffect::RegisterEffect(String(kTestEffect), "Test.fx", nullptr, 0, 0x3F));
    ASSERT_TRUE(ZarnEffect::SetShaderQuality(3, 0));
    ASSERT_EQ(QualityPair(), std::make_pair(3, 0));

    ZarnEffect::DestroyAll();
    RenderDevice::ResetState();
    EXPECT_EQ(QualityPair(), std::make_pair(1, 2));
    std::filesystem::remove(mHost + "/" + kTestEffect + ".zarnfxb");
    mCache.PurgeAll();
    ASSERT_TRUE(CreateShaderModel3Device());
    EXPECT_EQ(QualityPair(), std::make_pair(1, 2));
}

// A missing or damaged effect is found when it is first asked for: it is said once with its name,
// the record stays without an effect (its draws are left out or use the fixed programs), and the
// other effects are made as usual.
TEST_F(EffectLibraryTest, MissingOrDamagedEffectsAreSaidOnceWithTheirName)
{
    WriteBuiltIns([](const std::string& name) { return name != "FX_DepthOfField"; });
    WriteHost("FX_GaussianBlurX2.zarnfxb", {'E', 'R', 'T', 'M', 1, 2, 3});
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    ZarnEffectInstance* damaged = ZarnEffect::FindInstance(Symbol("FX_GaussianBlurX2"));
    ZarnEffectInstance* missing = ZarnEffect::FindInstance(Symbol("FX_DepthOfField"));
    ASSERT_TRUE(damaged && missing);
    EXPECT_EQ(damaged->GetEffect(), nullptr);
    EXPECT_TRUE(RenderLine("Cannot register effect FX_GaussianBlurX2"));
    EXPECT_EQ(missing->GetPassCount(String()), 0u);
    EXPECT_TRUE(RenderLine("Cannot register effect FX_DepthOfField: its compiled effect is missing or damaged"));
    EXPECT_NE(ZarnEffect::FindInstance(Symbol("FX_GaussianBlurX1"))->GetEffect(), nullptr);
    // Asked again, by a draw or by name, nothing is read or said again.
    EXPECT_EQ(missing->Begin(nullptr, String()), 0u);
    EXPECT_EQ(ZarnEffect::GetEffect(Symbol("FX_DepthOfField"), 0, 0), missing);
    EXPECT_EQ(CountLines("Cannot register effect FX_DepthOfField"), 1u);
    EXPECT_EQ(CountLines("Cannot register effect FX_GaussianBlurX2"), 1u);

    // A file that carries another effect's name is refused rather than filed under that name.
    ZarnEffect::DestroyAll();
    ZarnEffectBinary impostor = Compile(MinimalSource("Simple"));
    ASSERT_TRUE(WriteBinary(impostor, "FX_DepthOfField.zarnfxb"));
    mCache.PurgeAll();
    ZarnEffect::Initialize();
    ASSERT_TRUE(ZarnEffect::RegisterBuiltInEffects());
    EXPECT_EQ(ZarnEffect::FindInstance(Symbol("FX_DepthOfField"))->GetEffect(), nullptr);
    EXPECT_TRUE(RenderLine("Cannot register effect FX_DepthOfField: its compiled effect is named Simple"));
    EXPECT_EQ(ZarnEffect::FindLoadedEffect(Symbol("Simple")), nullptr);
    EXPECT_STREQ(ZarnEffect::FindInstance(Symbol("Simple"))->GetEffect()->GetName().c_str(), "Simple");
}

TEST_F(EffectLibraryTest, ApplyingTheQualitySetsTheInstancesTechnique)
{
    WriteBuiltIns([](const std::string& name) { return name == "NormalMap3Lights"; });
    ASSERT_TRUE(ZarnEffect::RegisterEffect(String("NormalMap3Lights"), "NormalMap3Lights.fx", nullptr, 0, 0));
    ZarnEffectInstance* instance = ZarnEffect::FindInstance(Symbol("NormalMap3Lights"));
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(ZarnEffect::ApplyShaderQuality(instance, 2, 1));
    EXPECT_STREQ(instance->mpEffect->GetTechniqueOverride().c_str(), "DefaultTechnique_2_0_MEDIUM");
    ZarnEffect::DestroyAll();
    EXPECT_EQ(ZarnEffect::GetInstanceCount(), 0);
    EXPECT_EQ(ZarnEffect::FindInstance(Symbol("NormalMap3Lights")), nullptr);
}

} // namespace
