// The render script functions in a running engine, over the recording device: the render control
// state they share with the frame, the settings they store, screenshots and full-window pictures.
#include "EngineScriptFixture.h"

#include "app/window/RenderControl.h"
#include "app/window/RenderDeviceConnection.h"
#include "foundation/Vector2.h"
#include "meta/MetaStream.h"
#include "render/effects/ZarnD3DXEffect.h"
#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectBuiltInFolder.h"
#include "render/effects/ZarnEffectInstance.h"
#include "render/textures/ZarnTexture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

class RenderScriptFunctionsTest : public EngineScriptFixture {
protected:
    // The render control state is shared by the whole process, so a delay or a disabled renderer
    // left by one test would reach the next.
    void TearDown() override
    {
        ResetRenderControl();
        EngineScriptFixture::TearDown();
    }
};

TEST_F(RenderScriptFunctionsTest, EveryFunctionIsRegistered)
{
    // An unset Lua global has the type "nil", so a missing function shows up here without any of
    // them being called.
    for (const char* name :
         {"Render", "RenderReset", "RenderSetRebootTexture", "RenderFullscreenTexture", "RenderEnable", "RenderDelay",
          "RenderIsRendering", "RenderLightmaps", "RenderGetQualityLevel", "RenderSetQualityLevel", "ScreenShot",
          "RenderSetScreenSize", "TestResolution", "RenderGetDisplayResolutions", "RenderGetQualityLevels",
          "RenderUseLightsRadiusForDistances", "RenderForce_16_by_9_AspectRatio", "RenderGetScreenResolution",
          "RenderGetCurQualityLevel", "RenderSetCurQualityLevel"})
        EXPECT_EQ(Run(std::string("return type(") + name + ")"), "function") << name;
}

TEST_F(RenderScriptFunctionsTest, RenderAndRenderResetLeaveTheirArguments)
{
    // Run joins the results with commas, so this shows the count, the order and the types' text of
    // the arguments coming back.
    EXPECT_EQ(Run("return Render(1, 'a', true)"), "1,a,true");
    EXPECT_EQ(Run("return RenderReset('b', 2)"), "b,2");
}

TEST_F(RenderScriptFunctionsTest, ADelayIsNeverLoweredAndSkipsItsFrames)
{
    // The larger request wins: the count stays at 3 when 1 is asked for afterwards.
    Run("RenderDelay(3) RenderDelay(1)");
    EXPECT_EQ(GetFrameSkipCount(), 3);
    // Each refused frame uses up one skip, so the count goes from 3 to 0 and the script sees
    // rendering again after the third.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(Run("return RenderIsRendering()"), "false") << frame;
        EXPECT_FALSE(RenderFrame());
    }
    EXPECT_EQ(Run("return RenderIsRendering()"), "true");
    // Numbers that are not whole, negative or not numbers at all ask for nothing more.
    Run("RenderDelay(1.9) RenderDelay(-4) RenderDelay('x') RenderDelay(0/0)");
    // The count was 0 before these calls: 1.9 is cut to 1, and the negative number, the text and
    // the NaN leave it there.
    EXPECT_EQ(GetFrameSkipCount(), 1);
    Run("RenderEnable(false)");
    EXPECT_EQ(Run("return RenderIsRendering()"), "false");
    Run("RenderEnable(true)");
}

TEST_F(RenderScriptFunctionsTest, QualityLevelsAreKeyedByTheirValues)
{
    struct Case {
        uint32_t major, minor;
        const char* levels;
    } const cases[] = {{1, 1, ""}, {1, 4, "1,2,3"}, {2, 0, "1,2,3,4,5,6"}, {3, 0, "1,2,3,4,5,6,7,8,9"}};
    // Each pixel shader model adds three levels to those below it: 1.4 gives 1 to 3, 2.0 gives 1
    // to 6 and 3.0 gives 1 to 9. Version 1.1 counts as model 0 and gives none.
    for (const Case& c : cases) {
        gfx::RecordingAdapter adapter = gfx::RecordingAdapter::Typical();
        adapter.mCaps.mPixelShaderVersion = gfx::ShaderVersion(c.major, c.minor);
        // The capabilities belong to the adapter, so each case needs a new driver and a device
        // made on it before the script asks.
        RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>(std::vector<gfx::RecordingAdapter>{adapter}));
        ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
        ASSERT_EQ(RenderDevice::GetPixelShaderModel(), c.minor == 1 ? 0u : c.major);
        // The script looks up the keys 1 to 9 and joins the values it finds, so a level stored
        // under a key other than its own number would change the text.
        EXPECT_EQ(Run("local t, s = RenderGetQualityLevels(), '' "
                      "for k = 1, 9 do if t[k] then s = s .. (s == '' and '' or ',') .. t[k] end end "
                      "return s"),
                  c.levels)
            << c.major;
    }
}

// The first device a run makes picks the effect quality the machine can carry: a machine with
// pixel programs of model 3 drawn in hardware gets model 3 at full quality from four processors
// on, model 2 at medium quality from two, and model 2 at low quality with one.
class EffectQualityAtStart : public RenderScriptFunctionsTest {
protected:
    // The folder has to be set before the base class starts the engine, because start-up files the
    // effects found in it.
    void SetUp() override
    {
        ZarnEffectBuiltInFolder::Set(ZARN_ENGINE_DATA "/Effects");
        RenderScriptFunctionsTest::SetUp();
    }
    // The reverse of SetUp: the engine goes down while the folder is still set, and only then is
    // the folder cleared for other tests.
    void TearDown() override
    {
        RenderScriptFunctionsTest::TearDown();
        ZarnEffectBuiltInFolder::Set(std::string());
    }
};

TEST_F(EffectQualityAtStart, TheFirstDeviceChoosesItByTheProcessorCount)
{
    // hardware_concurrency may return 0 when the count is unknown, which is taken as one
    // processor.
    const unsigned processors = std::max(std::thread::hardware_concurrency(), 1u);
    // Levels run three to a model from low to full quality, so 9 is model 3 at full, 5 is model 2
    // at medium and 4 is model 2 at low.
    const char* level = processors >= 4 ? "9" : processors >= 2 ? "5" : "4";
    EXPECT_EQ(Run("return RenderGetCurQualityLevel()"), level) << processors << " processors";
}

// Start-up files every built-in effect by name and reads and makes only the material the quality
// is tried on; the other 300 files are read when something first draws with them.
TEST_F(EffectQualityAtStart, StartUpReadsOnlyTheEffectTheQualityIsTriedOn)
{
    EXPECT_EQ(Run("return RenderGetCurQualityLevel() ~= nil"), "true");
    // The count covers effects that are only filed by name, while the list walked below holds just
    // those that have been made: 301 against 1.
    EXPECT_EQ(ZarnEffect::GetInstanceCount(), 301);
    std::vector<std::string> made;
    for (ZarnEffect* effect = ZarnEffect::GetFirst(); effect; effect = effect->GetNext())
        made.push_back(effect->GetName().c_str());
    EXPECT_EQ(made, std::vector<std::string>{"NormalMap3Lights_SKN1_BMP1_ENV1_SPC1_LGT1_AMB1"});
}

// The window's device made again (the third frame's, a window system's reset) lets go of the
// effects made on it and makes them again on it, with the quality the game chose rather than one
// chosen again. Level 4 is model 2 at low quality.
TEST_F(EffectQualityAtStart, ADeviceMadeAgainMakesItsEffectsAgainAtTheQualityTheGameChose)
{
    struct Made {
        std::string name, technique;
        uint32_t id;
    };
    // Takes a snapshot of the made effects. An effect with nothing on the device gets id 0, so it
    // can never pass for one made again.
    const auto made = [] {
        std::vector<Made> all;
        for (ZarnEffect* effect = ZarnEffect::GetFirst(); effect; effect = effect->GetNext()) {
            auto* onDevice = dynamic_cast<ZarnD3DXEffect*>(effect);
            all.push_back({effect->GetName().c_str(), effect->GetTechniqueOverride().c_str(),
                           onDevice && onDevice->GetD3DXEffect() ? onDevice->GetD3DXEffect()->GetId() : 0u});
        }
        return all;
    };
    // With two or more processors start-up picks 5 or 9, so a level chosen again for the new
    // device would show as something other than 4.
    ASSERT_EQ(Run("RenderSetCurQualityLevel(4) return RenderGetCurQualityLevel()"), "4");
    // Asking for a material variant makes a second effect beside the one the quality was tried on,
    // which is why two are expected after the device is replaced.
    ZarnEffectInstance* drawn = ZarnEffect::GetEffect(Symbol(ZarnEffect::GetVariantName(1, 0)), 1, 0);
    ASSERT_TRUE(drawn != nullptr && drawn->mpEffect != nullptr);
    // Device effects are numbered as they are made, so an effect made again must have an id above
    // the highest one seen on the old device.
    uint32_t newest = 0;
    for (const Made& effect : made())
        newest = std::max(newest, effect.id);
    ASSERT_GT(newest, 0u);

    ASSERT_TRUE(RenderDeviceConnection::CreateDevice(*GameEngine::GetGameWindow()));
    EXPECT_EQ(Run("return RenderGetCurQualityLevel()"), "4");
    const std::vector<Made> after = made();
    EXPECT_EQ(after.size(), 2u);
    for (const Made& effect : after) {
        EXPECT_GT(effect.id, newest) << effect.name << " made again";
        // The technique has to match as well as the level: model 2 with quality index 2, the low
        // one, is what level 4 stands for.
        EXPECT_EQ(effect.technique, ZarnEffect::GetTechniqueName(2, 2).c_str()) << effect.name;
    }
}

// A run started with a command (a tool's run) files only the named effects; the 64 material
// variants are filed when something first draws with one.
class EffectsOfARunWithACommand : public EngineFixture {
protected:
    // As in the fixture above, the folder is set before set-up. This class builds on
    // EngineFixture, since the test initializes the engine itself in order to pass a command.
    void SetUp() override
    {
        ZarnEffectBuiltInFolder::Set(ZARN_ENGINE_DATA "/Effects");
        EngineFixture::SetUp();
    }
    void TearDown() override
    {
        ResetRenderControl();
        EngineFixture::TearDown();
        ZarnEffectBuiltInFolder::Set(std::string());
    }
};

TEST_F(EffectsOfARunWithACommand, FileTheMaterialsOnlyOnDemand)
{
    ASSERT_TRUE(GameEngine::Initialize("NoSuchCommand"));
    ASSERT_TRUE(ZarnEffect::AreBuiltInEffectsRegistered());
    // Had the 64 material variants been filed too, the count would be at least 79.
    EXPECT_EQ(ZarnEffect::GetInstanceCount(), 15);
}

// The effect the quality is tried on, whose techniques validate unless listed as broken.
class QualityTestEffect : public ZarnEffect {
public:
    // The name has to be exactly that of the effect the quality is tried on, so that the engine's
    // check lands on this object instead of a built-in effect.
    explicit QualityTestEffect(std::vector<std::string> broken)
        : ZarnEffect(String("NormalMap3Lights_SKN1_BMP1_ENV1_SPC1_LGT1_AMB1")), mBroken(std::move(broken))
    {
    }
    bool SetFloatParameter(int, float) override { return true; }
    bool SetVectorParameter(int, const float*) override { return true; }
    bool SetMatrixParameter(int, const Matrix4&) override { return true; }
    bool SetMatrixArrayParameter(int, uint32_t, const Matrix4*) override { return true; }
    bool SetTextureParameter(int, ZarnTexture*) override { return true; }
    bool SetSamplerAddress(int, bool, bool) override { return true; }
    // One pass is reported here and in BeginTechnique, and the setters report success, so
    // validation is the only thing that can turn a level down.
    unsigned GetTechniquePassCount(const String&) override { return 1; }
    unsigned BeginTechnique(const String&) override { return 1; }
    void EndTechnique() override {}
    void BeginEffectPass(unsigned) override {}
    void EndEffectPass() override {}
    void CommitEffectChanges() override {}
    // Names are compared whole, so breaking one technique leaves the other qualities of the same
    // model valid.
    bool ValidateTechnique(const String& technique) override
    {
        return std::find(mBroken.begin(), mBroken.end(), std::string(technique.c_str())) == mBroken.end();
    }
    void CollectParameterMask(ZarnEffectParameterMask&) override {}
    const void* GetPassVertexShader(const String&, unsigned) override { return nullptr; }
    std::vector<std::string> mBroken;
};

TEST_F(RenderScriptFunctionsTest, TheEffectQualityLevelPairsModelAndQuality)
{
    gfx::RecordingAdapter adapter = gfx::RecordingAdapter::Typical();
    // Both shader versions are raised to 3.0, so that the levels of all three models are within
    // the device's reach.
    adapter.mCaps.mPixelShaderVersion = gfx::ShaderVersion(3, 0);
    adapter.mCaps.mVertexShaderVersion = gfx::ShaderVersion(3, 0);
    RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>(std::vector<gfx::RecordingAdapter>{adapter}));
    ASSERT_TRUE(RenderDevice::CreateDevice(nullptr));
    ZarnEffectInstance record;
    // Medium quality of model 2 is level 5, the one level the loop leaves out and the refusals
    // below include.
    record.SetEffect(new QualityTestEffect({"DefaultTechnique_2_0_MEDIUM"}));
    for (int level = 1; level <= 9; ++level) {
        if (level == 5)
            continue;
        // The added .7 shows that the fraction is dropped: 4.7 selects level 4, and 9.7 selects
        // level 9 instead of falling outside the table.
        const std::string set = "RenderSetCurQualityLevel(" + std::to_string(level) + ".7)";
        EXPECT_EQ(Run(set + " return RenderGetCurQualityLevel()"), std::to_string(level)) << level;
    }
    // Levels outside the table, and one whose technique does not validate, change nothing.
    for (const char* refused : {"0", "10", "-3", "'x'", "5"})
        EXPECT_EQ(Run(std::string("RenderSetCurQualityLevel(") + refused + ") return RenderGetCurQualityLevel()"),
                  "9")
            << refused;
    ZarnEffect::DestroyAll();
}

TEST_F(RenderScriptFunctionsTest, SettingsReachThePreferences)
{
    // Each default passed to Get below differs from the value expected, so a preference that was
    // never stored fails the check. Turning lightmaps off sets the base texture preference, and
    // turning them on clears it; the "Lightmaps only" preference is false either way.
    Run("RenderLightmaps(false)");
    EXPECT_TRUE(GameEngine::GetPrefs()->Get<bool>("Base Texture only", false));
    EXPECT_FALSE(GameEngine::GetPrefs()->Get<bool>("Lightmaps only", true));
    Run("RenderLightmaps(true)");
    EXPECT_FALSE(GameEngine::GetPrefs()->Get<bool>("Base Texture only", true));
    EXPECT_FALSE(GameEngine::GetPrefs()->Get<bool>("Lightmaps only", true));

    // The number is cut toward zero, so 2.9 is stored as 2. Below, -7 is stored as -1, the lowest
    // value kept.
    Run("RenderSetQualityLevel(2.9)");
    EXPECT_EQ(GameEngine::GetPrefs()->Get<int>("Fullscreen anti-aliasing quality", 0), 2);
    Run("RenderSetQualityLevel(-7)");
    EXPECT_EQ(GameEngine::GetPrefs()->Get<int>("Fullscreen anti-aliasing quality", 0), -1);

    // A number counts as true here, by Lua's own rule for conditions.
    Run("RenderUseLightsRadiusForDistances(1)");
    EXPECT_TRUE(GetUseLightsRadiusForDistances());
    Run("RenderForce_16_by_9_AspectRatio(true)");
    EXPECT_TRUE(RenderDevice::GetForce16by9());
    // The setting was just turned on, so this shows that nil turns it off and is not taken as a
    // missing argument that changes nothing.
    Run("RenderForce_16_by_9_AspectRatio(nil)");
    EXPECT_FALSE(RenderDevice::GetForce16by9());
}

TEST_F(RenderScriptFunctionsTest, ScreenAndDisplayQueries)
{
    int width = 0, height = 0;
    RenderDevice::GetScreenSize(width, height);
    EXPECT_EQ(Run("local v = RenderGetScreenResolution() return v.x, v.y"),
              std::to_string(width) + "," + std::to_string(height));
    // The recording adapter's true-colour modes, in its order.
    EXPECT_EQ(Run("local t = RenderGetDisplayResolutions() return #t, t[1].x, t[1].y, t[5].x"), "5,640,480,1920");
    // 1280.7 is cut to 1280 and matches a mode. 1281 shows that the match is exact and not to the
    // nearest mode, and text in place of a number gives false instead of an error.
    EXPECT_EQ(Run("return TestResolution(1280.7, 720), TestResolution(1281, 720), TestResolution('a')"),
              "true,false,false");

    gfx::RecordingAdapter bare = gfx::RecordingAdapter::Typical();
    bare.mModes.clear();
    // No device is made on this driver: the query follows the driver's adapter, not a device.
    RenderDevice::SetDriver(std::make_unique<gfx::RecordingDriver>(std::vector<gfx::RecordingAdapter>{bare}));
    // With no modes the function returns nothing at all, not an empty table; select('#') tells the
    // two apart by counting the results.
    EXPECT_EQ(Run("return select('#', RenderGetDisplayResolutions())"), "0");
}

TEST_F(RenderScriptFunctionsTest, ScreenShotTakesOnlyABareName)
{
    // The refused calls come first, because the flag stays set once a name has been accepted.
    Run("ScreenShot()");
    EXPECT_FALSE(RenderDevice::HasPendingScreenShot());
    // Lua would readily turn a number into text, but a number is not accepted as a name here.
    Run("ScreenShot(12)");
    EXPECT_FALSE(RenderDevice::HasPendingScreenShot());
    Run("ScreenShot('..\\\\up.png')");
    EXPECT_FALSE(RenderDevice::HasPendingScreenShot());
    Run("ScreenShot('shot.png')");
    EXPECT_TRUE(RenderDevice::HasPendingScreenShot());
    // Clears the accepted name, so that no later frame takes the picture.
    RenderDevice::SetScreenShotName(String());
}

TEST_F(RenderScriptFunctionsTest, AFullWindowTextureLetterboxesOnlyWithTwoArguments)
{
    {
        // The texture and its stream live only in this block, so the file is closed before a
        // script asks for the picture by name.
        ZarnTexture texture;
        ASSERT_TRUE(texture.Create(4, 4, true, false));
        texture.mName = "picture.d3dtx";
        MetaStream stream;
        String name = GameEngine::Get()->GetGameDataPath();
        name.Append("picture.d3dtx");
        ASSERT_TRUE(stream.Open(name, MetaStream::eMode_Write));
        // The stream is open for writing, so this call puts the image into the file.
        ASSERT_TRUE(texture.LoadImage(stream));
        ASSERT_TRUE(stream.Close());
    }
    struct Case {
        const char* call;
        bool letterboxed;
    } const cases[] = {
        {"RenderFullscreenTexture('picture.d3dtx', true)", true},
        {"RenderFullscreenTexture('picture.d3dtx', true, 1)", false},
        {"RenderFullscreenTexture('picture.d3dtx')", false},
    };
    // A 4:3 back buffer, so the band shows.
    RenderDevice::SetWindowSize(Vector2(640, 480));
    RenderDevice::Present();
    for (const Case& c : cases) {
        // The records are cleared before each call, so the Present above and the draws of earlier
        // cases are not counted.
        recordingDriver->ClearDraws();
        recordingDriver->ClearCalls();
        Run(c.call);
        ASSERT_EQ(recordingDriver->GetDraws().size(), 1u) << c.call;
        const gfx::DrawRecord& draw = recordingDriver->GetDraws()[0];
        float bottom = 0;
        // The vertices are raw bytes that start with x and then y, so skipping one float reads the
        // y of the first vertex. A value above 0 means the picture stops short of the window's
        // edge and leaves a band; 0 means it fills the window.
        std::memcpy(&bottom, draw.mVertices.data() + sizeof(float), sizeof(float));
        EXPECT_EQ(bottom > 0.0f, c.letterboxed) << c.call;
        const auto& calls = recordingDriver->GetCalls();
        // rfind with position 0 tests for a prefix. Exactly one Present per call means that the
        // function shows the picture itself and does not wait for the next frame.
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("Present", 0) == 0; }),
                  1)
            << c.call;
    }
    // The draws of the last case have to go first, or the check for none would see them.
    recordingDriver->ClearDraws();
    Run("RenderFullscreenTexture('missing.d3dtx')");
    EXPECT_TRUE(recordingDriver->GetDraws().empty());
}

} // namespace
