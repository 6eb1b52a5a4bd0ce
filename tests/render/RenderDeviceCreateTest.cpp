/*
 * Checks how the render device is created, reset, presented and released, using a recording driver
 * that logs each call as text. Most tests fill in preferences, the frame clock and an adapter
 * first, because creation reads them, and then compare the log, the console lines and the getters.
 * Later changes take a second path: a setter marks the settings as changed and the next Present
 * does the reset. The device state is shared by the whole program, so tests that loop over cases
 * reset it, or run TearDown and SetUp again, before each one.
 */
#include "RenderDeviceFixture.h"

#include "render/device/D3DXFontCache.h"
#include "render/effects/ZarnEffect.h"
#include "render/shaders/ZarnPixelShader.h"

#include "window/Window.h"

using namespace gfx;
namespace RD = RenderDevice;

namespace {

using RenderDeviceCreate = RenderDeviceFixture;

// The same call is made twice. On the first frames it makes a windowed device whatever the
// preference says; with the clock at frame 3 it resets that device to full screen and does not
// make a second one.
TEST_F(RenderDeviceCreate, StartUpIsWindowedAndTheThirdFrameEntersFullScreen)
{
    mPrefs.Set("Windowed", false);
    mPrefs.Set("Window Size", Vector2(640, 360));
    mPrefs.Set("Fullscreen Size", Vector2(1280, 720));
    UseWindowStyles(platform::FrameStyle::kCaption | platform::FrameStyle::kMinimizeBox,
                    platform::FrameExStyle::kAppWindow);
    UseDriver();

    ASSERT_TRUE(RD::CreateDevice(nullptr));
    // The log line gives the adapter, the size and mode, the back buffer format, the multisample
    // type and quality, the depth format and the present interval. A window presents at once, and
    // full screen, further down, waits for one interval.
    EXPECT_EQ(Calls().front(), "CreateDevice(0, 640x360 windowed A8R8G8B8 ms 0/0 depth D24S8 interval immediate)");
    // The preference already gives the window its full-screen styles.
    EXPECT_EQ(mStyleWrites, std::vector<uint32_t>{platform::FrameStyle::kPopup});
    EXPECT_EQ(mWindowExStyle, platform::FrameExStyle::kTopmost);
    int width = 0, height = 0;
    // The screen size is that of the device in force, so it is still the window's 640x360 although
    // full screen is preferred.
    RD::GetScreenSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);

    GameClock::SetForTest(3, 0.0f);
    mpDriver->ClearCalls();
    ASSERT_TRUE(RD::CreateDevice(nullptr));
    EXPECT_EQ(CountCalls("Reset(1280x720 fullscreen A8R8G8B8 ms 0/0 depth D24S8 interval one)"), 1u);
    EXPECT_EQ(CountCalls("CreateDevice"), 0u);
    RD::GetScreenSize(width, height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(RD::GetScreenAspect(), 1280.0f / 720.0f);
}

// The device made for a game window puts it where the player left it at the size the game asks,
// measures it as it is now, and stops reaching it once it has gone or the device draws elsewhere.
TEST_F(RenderDeviceCreate, TheDeviceSizesTheWindowItDrawsIntoAndForgetsTheWindowOnceItHasGone)
{
    mPrefs.Set("Windowed", true);
    mPrefs.Set("Window Size", Vector2(640, 360));
    // The stored place and the preferred size are both applied by the creation: the window ends up
    // at 70, 90 with a client area of 640x360.
    mPrefs.SetWindowPosition(70, 90);
    platform::Window& window = MakeWindow();
    ASSERT_TRUE(window.Exists());
    UseDriver();
    ASSERT_TRUE(RD::CreateDevice(window));
    // The device answers with both the game's window object and the SDL window beneath it. Further
    // down, a device made from a bare SDL window has no window object to give.
    EXPECT_EQ(RD::GetDeviceSystemWindow(), &window);
    EXPECT_EQ(RD::GetDeviceWindow(), window.GetSdlWindow());
    EXPECT_EQ(window.GetClientRect(), (platform::Rect{0, 0, 640, 360}));
    EXPECT_EQ(window.GetWindowRect().left, 70);
    EXPECT_EQ(window.GetWindowRect().top, 90);
    int width = 0, height = 0;
    ASSERT_TRUE(RD::GetWindowClientSize(width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);

    // The window system's size, not the one asked for, is what is measured.
    window.SetClientSize(500, 300);
    ASSERT_TRUE(RD::GetWindowClientSize(width, height));
    EXPECT_EQ(width, 500);
    EXPECT_EQ(height, 300);
    // A reset into the same window keeps it.
    ASSERT_TRUE(RD::CreateDevice(nullptr));
    // A null argument means the window already in use, not no window.
    EXPECT_EQ(RD::GetDeviceSystemWindow(), &window);

    // The window is destroyed while the device still stands. The device must then answer null and
    // refuse to measure, since a kept pointer would lead to freed memory.
    mpWindow.reset();
    EXPECT_EQ(RD::GetDeviceSystemWindow(), nullptr);
    EXPECT_FALSE(RD::GetWindowClientSize(width, height));
    RD::SetWindowedStyle();  // nothing to reach
    RD::SetFullscreenStyle();
    // A window object that was not created is refused with a message, even though a device is
    // there that could have been reset.
    platform::Window never;
    EXPECT_FALSE(RD::CreateDevice(never));
    EXPECT_TRUE(RenderLine("The game window is gone; no device is made for it"));

    // A device moved to a bare window of its own no longer has a game window.
    platform::Window& next = MakeWindow();
    ASSERT_TRUE(RD::CreateDevice(next));
    EXPECT_EQ(RD::GetDeviceSystemWindow(), &next);
    platform::Window other;
    platform::WindowDesc desc;
    ASSERT_TRUE(other.Create(desc, nullptr));
    // The SDL window is passed without its window object, so the link to the earlier game window
    // has to be dropped although that window still exists. Otherwise sizes would be measured on a
    // window the device no longer draws into.
    ASSERT_TRUE(RD::CreateDevice(other.GetSdlWindow()));
    EXPECT_EQ(RD::GetDeviceSystemWindow(), nullptr);
    EXPECT_FALSE(RD::GetWindowClientSize(width, height));
}

TEST_F(RenderDeviceCreate, AnUnlistedFullScreenSizeBecomesTheClosestMode)
{
    // Set before the first creation, so the device starts in full screen directly and the log
    // shows a CreateDevice and no Reset.
    GameClock::SetForTest(3, 0.0f);
    mPrefs.Set("Windowed", false);
    mPrefs.Set("Window Size", Vector2(1000, 500));
    // Of the modes, 1024x768 is 76 and 68 pixels away, while 1280x720 is 180 and 20 away. The mode
    // found replaces the stored preference, so the next start asks for a size the display has.
    mPrefs.Set("Fullscreen Size", Vector2(1100, 700));
    UseDriver();
    ASSERT_TRUE(RD::CreateDevice(nullptr));
    EXPECT_TRUE(RenderLine("The display has no 1100x700 mode; full screen asks for the nearest it has."));
    EXPECT_TRUE(RenderLine("Switching to 1024x768."));
    Vector2 size;
    ASSERT_TRUE(mPrefs.GetVector2("Fullscreen Size", size));
    EXPECT_EQ(size, Vector2(1024, 768));
    // The window keeps the size it was given, for when the player leaves full screen.
    ASSERT_TRUE(mPrefs.GetVector2("Window Size", size));
    EXPECT_EQ(size, Vector2(1000, 500));
    EXPECT_EQ(CountCalls("CreateDevice(0, 1024x768 fullscreen"), 1u);
}

TEST_F(RenderDeviceCreate, FullScreenIsReportedAtTheSizeTheWindowGot)
{
    struct Case {
        const char* what;
        Vector2 preferred;
        uint32_t keptWidth, keptHeight; // 0: the window gets the mode
        const char* line;               // the one line about the mode, null for none
        int width, height;              // the screen size after
    };
    // A listed mode that is given says nothing. When the window keeps its size, the message names
    // the mode that was asked of the display, 1024x768, and not the preferred 1100x700.
    const Case cases[] = {
        {"a listed mode, given", Vector2(1280, 720), 0, 0, nullptr, 1280, 720},
        {"an unlisted size, the closest mode given", Vector2(1100, 700), 0, 0, "Switching to 1024x768.", 1024, 768},
        {"a listed mode, the window kept", Vector2(1280, 720), 800, 450,
         "Full screen at 1280x720 was not given: the window stays 800x450.", 800, 450},
        {"an unlisted size, the window kept", Vector2(1100, 700), 800, 450,
         "Full screen at 1024x768 was not given: the window stays 800x450.", 800, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds the fixture for each case, as the device, preferences and driver of the last
        // one would otherwise carry over. The framework's own TearDown then matches the last
        // SetUp.
        TearDown();
        SetUp();
        // Lines from here on belong to this case, which keeps earlier cases out of the comparison
        // below.
        const size_t before = mConsole.Lines().size();
        GameClock::SetForTest(3, 0.0f);
        mPrefs.Set("Windowed", false);
        mPrefs.Set("Fullscreen Size", c.preferred);
        UseDriver().KeepFullScreenWindowAt(c.keptWidth, c.keptHeight);
        ASSERT_TRUE(RD::CreateDevice(nullptr));
        // A second creation in the same state says nothing again.
        ASSERT_TRUE(RD::CreateDevice(nullptr));
        std::vector<std::string> said;
        const std::vector<ConsoleCapture::Line> lines = mConsole.Lines();
        for (size_t i = before; i < lines.size(); ++i)
            if (lines[i].text.find("Switching to") != std::string::npos ||
                lines[i].text.find("Full screen at") != std::string::npos)
                said.push_back(lines[i].text);
        // Comparing the whole list, and not just searching it, also catches a line said twice by
        // the two creations.
        EXPECT_EQ(said, c.line != nullptr ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        int width = 0, height = 0;
        RD::GetScreenSize(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

// A window that does not get full screen when it asks stays a window: at once for IsFullScreen and
// the preference, with its device, styles and place at the next present. The next request asks
// again and is said again; a window that gets the whole display at the display's own size is in
// full screen.
TEST_F(RenderDeviceCreate, ARefusedFullScreenLeavesTheWindowAsItWasAndTheNextRequestAsksAgain)
{
    const uint32_t framed = platform::FrameStyle::kCaption | platform::FrameStyle::kBorder |
                            platform::FrameStyle::kMinimizeBox;
    struct Case {
        const char* what;
        uint32_t keptWidth, keptHeight;
        bool refused;
    };
    // The full-screen size asked for is 1280x720 in both cases, and neither window gets it. What
    // decides is whether the window covers the display: 1024x768 does, so it counts as full
    // screen, and 800x450 does not.
    const Case cases[] = {
        {"the window kept its size", 800, 450, true},
        {"the window covers the display at its own size", 1024, 768, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        mStyleWrites.clear();
        mPrefs.Set("Windowed", true);
        mPrefs.Set("Fullscreen Size", Vector2(1280, 720));
        UseWindowStyles(framed, platform::FrameExStyle::kAppWindow | platform::FrameExStyle::kWindowEdge);
        mPrefs.SetWindowPosition(70, 90);
        UseDriver().KeepFullScreenWindowAt(c.keptWidth, c.keptHeight);
        GameClock::SetForTest(3, 0.0f);
        CreateStarted();

        // The second round shows that a refusal is not remembered: the request goes to the driver
        // again and the message, cleared from the console each time, is said again.
        for (int request = 1; request <= 2; ++request) {
            SCOPED_TRACE(request);
            mConsole.Clear();
            mpWindow->SetWindowPos(5, 5);  // moved away, to see it placed again
            RD::ToggleWindowed();  // what FullScreen(true) and Alt+Enter ask
            EXPECT_TRUE(RD::IsFullScreen()) << "a switch asked for counts until it is refused";
            RD::Present();
            // The window system's answer is the size the device got.
            const std::string kept = std::to_string(c.keptWidth) + "x" + std::to_string(c.keptHeight);
            // The driver's log is not cleared between rounds, so the number of matching resets
            // equals the round.
            EXPECT_EQ(CountCalls("Reset(" + kept + " fullscreen"), size_t(request));
            EXPECT_EQ(RenderLine("Full screen at 1280x720 was not given: the window stays 800x450."), c.refused);
            EXPECT_EQ(RenderLine("Switching to 1024x768."), !c.refused);
            EXPECT_EQ(RD::IsFullScreen(), !c.refused);
            EXPECT_EQ(RD::GetWindowedPreference(), c.refused);
            // Starts as the opposite of the expected value, so the check passes just when GetBool
            // has written to it.
            bool windowed = !c.refused;
            ASSERT_TRUE(mPrefs.GetBool("Windowed", windowed));
            EXPECT_EQ(windowed, c.refused);
            // This window really is in full screen now, so another toggle would leave it instead
            // of asking again.
            if (!c.refused)
                break;
            // Until its windowed device comes, what the window system does to the window is not
            // the player's moving it.
            EXPECT_NE(mWindowStyle & platform::FrameStyle::kPopup, 0u);
            // A refusal takes two presents. The first tries full screen and finds the window too
            // small, then marks the settings as changed; the second resets to the 800x450 windowed
            // device, gives back the framed styles and moves the window from 5, 5 to 70, 90.
            EXPECT_TRUE(RD::HaveSettingsChanged());
            RD::Present();
            EXPECT_EQ(CountCalls("Reset(800x450 windowed"), size_t(request));
            EXPECT_FALSE(RD::HaveSettingsChanged());
            EXPECT_EQ(mWindowStyle & platform::FrameStyle::kPopup, 0u);
            EXPECT_EQ(mWindowStyle & framed, framed);
            const platform::Rect placed = mpWindow->GetWindowRect();
            EXPECT_EQ(placed.left, 70) << "the window goes back where it stood";
            EXPECT_EQ(placed.top, 90);
            EXPECT_FALSE(RD::IsFullScreen());
        }
    }
}

TEST_F(RenderDeviceCreate, ARefusedFullScreenResetClaimsNoMode)
{
    mPrefs.Set("Windowed", false);
    mPrefs.Set("Fullscreen Size", Vector2(1100, 700));
    // The device starts before the clock reaches frame 3, so it is windowed at 800x450 and the
    // full-screen step comes as a reset, which the lost device makes fail.
    CreateStarted();
    GameClock::SetForTest(3, 0.0f);
    mpDriver->LoseDevice();
    EXPECT_FALSE(RD::CreateDevice(nullptr));
    EXPECT_TRUE(RenderLine("The display has no 1100x700 mode; full screen asks for the nearest it has."));
    EXPECT_TRUE(RenderLine("Device reset failed"));
    // The nearest mode is announced before the reset, as it says just what will be asked. Lines
    // that claim a result must wait for the reset to succeed, and the screen size stays at the old
    // 800x450.
    EXPECT_FALSE(RenderLine("Switching to"));
    EXPECT_FALSE(RenderLine("Full screen at"));
    int width = 0, height = 0;
    RD::GetScreenSize(width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 450);
}

TEST_F(RenderDeviceCreate, AnAdapterNamedForThePerformanceToolGetsTheReferenceType)
{
    RecordingAdapter plain = RecordingAdapter::Typical();
    RecordingAdapter tool = RecordingAdapter::Typical();
    tool.mIdentifier.mDescription = "NVIDIA PerfHUD";
    // The tool's adapter is the second of the two, so index 1 in the creation call shows that it
    // was picked by its description and not by its place.
    UseDriver({plain, tool});
    ASSERT_TRUE(RD::CreateDevice(nullptr));
    EXPECT_TRUE(RenderLine("Using Nvidia PerfHUD adapter"));
    EXPECT_EQ(CountCalls("CreateDevice(1,"), 1u);
}

TEST_F(RenderDeviceCreate, AntiAliasingFollowsTheRequestedQualityAndTheAdapter)
{
    struct Case {
        const char* what;
        int quality;            // the preference; INT32_MIN: absent
        uint32_t pixelShader;
        uint32_t vertexShader;
        uint32_t textures;
        uint32_t nonMaskableLevels; // 0: only maskable types 2 and 4
        bool forceSoftware;
        std::string multisample;    // as the creation shows it
        int level;
    };
    // In the log, type 1 is non-maskable and is followed by a quality counted from 0, so a
    // preference of 2 gives ms 1/1 and level 2. With four levels a preference of 9 stops at ms
    // 1/3, level 4. Where just the maskable types are offered, any of the tried preferences gives
    // type 4 and level 1.
    const Case cases[] = {
        {"absent", INT32_MIN, ShaderVersion(3, 0), ShaderVersion(3, 0), 16, 4, false, "ms 0/0", 0},
        {"automatic, capable", -1, ShaderVersion(1, 4), ShaderVersion(1, 1), 8, 4, false, "ms 1/1", 2},
        {"automatic, vertex 1.1 only", -1, ShaderVersion(1, 3), ShaderVersion(1, 1), 4, 4, false, "ms 1/0", 1},
        {"automatic, software forced", -1, ShaderVersion(3, 0), ShaderVersion(3, 0), 16, 4, true, "ms 0/0", 0},
        {"non-maskable with four levels", 2, ShaderVersion(3, 0), ShaderVersion(3, 0), 16, 4, false, "ms 1/1", 2},
        {"more than offered", 9, ShaderVersion(3, 0), ShaderVersion(3, 0), 16, 4, false, "ms 1/3", 4},
        {"maskable only, quality 1", 1, ShaderVersion(3, 0), ShaderVersion(3, 0), 16, 0, false, "ms 4/0", 1},
        {"maskable only, quality 3", 3, ShaderVersion(3, 0), ShaderVersion(3, 0), 16, 0, false, "ms 4/0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The device state goes before the preferences are replaced, and the fresh preferences
        // drop keys set by an earlier case, so an absent key really is absent.
        RD::ResetState();
        mPrefs = RenderPreferenceValues();
        if (c.quality != INT32_MIN)
            mPrefs.Set("Fullscreen anti-aliasing quality", c.quality);
        if (c.forceSoftware)
            mPrefs.Set("Force software vertex processing", true);
        RecordingAdapter adapter = RecordingAdapter::Typical();
        adapter.mCaps.mPixelShaderVersion = c.pixelShader;
        adapter.mCaps.mVertexShaderVersion = c.vertexShader;
        adapter.mCaps.mMaxSimultaneousTextures = c.textures;
        adapter.mMultiSampleLevels[kMultiSampleNonMaskable] = c.nonMaskableLevels;
        UseDriver({adapter});
        ASSERT_TRUE(RD::CreateDevice(nullptr));
        // The space added at the end keeps ms 1/1 from matching a longer quality number.
        EXPECT_NE(Calls().front().find(c.multisample + " "), std::string::npos) << Calls().front();
        EXPECT_EQ(RD::GetAntialiasLevel(), c.level);
    }
}

TEST_F(RenderDeviceCreate, ShaderModelsAndFlagsComeFromTheCapabilities)
{
    struct Case {
        const char* what;
        uint32_t vertexShader, pixelShader;
        bool usable;
        uint32_t vertexModel, pixelModel;
        bool emulated;
    };
    // The pixel model is held down to the vertex model, so vertex 2 with pixel 3 gives 2 and 2.
    // Missing vertex shaders are emulated and take the pixel model instead. Pixel version 1.4 is
    // the lowest that is usable; 1.3 gives pixel model 0 and the warning.
    const Case cases[] = {
        {"3.0 both", ShaderVersion(3, 0), ShaderVersion(3, 0), true, 3, 3, false},
        {"vertex 2, pixel 3", ShaderVersion(2, 0), ShaderVersion(3, 0), true, 2, 2, false},
        {"no vertex shaders", 0, ShaderVersion(2, 0), true, 2, 2, true},
        {"pixel 1.4", ShaderVersion(1, 1), ShaderVersion(1, 4), true, 1, 1, false},
        {"pixel 1.3", ShaderVersion(3, 0), ShaderVersion(1, 3), false, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mConsole.Clear();
        Caps caps;
        caps.mVertexShaderVersion = c.vertexShader;
        caps.mPixelShaderVersion = c.pixelShader;
        EXPECT_EQ(RD::CheckNewRenderingSystemCaps(caps), c.usable);
        EXPECT_EQ(RD::GetVertexShaderModel(), c.vertexModel);
        EXPECT_EQ(RD::GetPixelShaderModel(), c.pixelModel);
        // Emulation is looked at just for usable adapters, since the answer has no use when the
        // system can't run.
        if (c.usable) {
            EXPECT_EQ(RD::AreVertexShadersEmulated(), c.emulated);
        }
        EXPECT_EQ(RenderLine("WARNING: Can't use new renderign system -  PS version < 1.4 "), !c.usable);
    }

    // A weak adapter: fixed pipeline, software vertex processing, low quality, no bump, no
    // anisotropy, and no effect system started.
    RecordingAdapter weak = RecordingAdapter::Typical();
    weak.mCaps.mVertexShaderVersion = 0;
    weak.mCaps.mPixelShaderVersion = ShaderVersion(1, 0);
    weak.mCaps.mMaxTextureBlendStages = 2;
    weak.mCaps.mTextureOpCaps = TextureOpCap(TextureOp::kModulate);
    weak.mCaps.mTextureFilterCaps = FilterCap::kMinLinear | FilterCap::kMagLinear;
    // The same switch is set in the reset test below, where a capable adapter does start the
    // effect system. It not running here is therefore due to the weak adapter.
    RD::SetAloneForTest(false);
    UseDriver({weak});
    ASSERT_TRUE(RD::CreateDevice(nullptr));
    EXPECT_FALSE(RD::ArePixelShadersUsable());
    EXPECT_TRUE(RD::IsSoftwareVertexProcessing());
    EXPECT_TRUE(RD::IsLowQualityForced());
    // With two blend stages and no bump operations, the bump stage falls back to passing its
    // second argument through, with a plain colour format to match.
    EXPECT_EQ(RD::GetBumpOperation(), TextureOp::kSelectArg2);
    EXPECT_EQ(RD::GetBumpFormat(), Format::kX8R8G8B8);
    EXPECT_EQ(RD::GetBestMinFilter(), Filter::kLinear);
    EXPECT_FALSE(ZarnEffect::IsRunning());
    for (const char* line : {"Display adapter does not support pixel shaders. Using fixed pipeline.",
                             "Display adapter does not support vertex shaders. Using software processing.",
                             "Forcing low quality render mode because of the video hardware caps"})
        EXPECT_TRUE(RenderLine(line)) << line;

    // The typical adapter: luminance bump maps in X8L8V8U8 and anisotropic filters.
    RD::ResetState();
    // The same checks with the typical adapter show that the fallbacks above come from the
    // capabilities and are not left over after ResetState.
    UseDriver();
    ASSERT_TRUE(RD::CreateDevice(nullptr));
    EXPECT_EQ(RD::GetBumpOperation(), TextureOp::kBumpEnvMapLuminance);
    EXPECT_EQ(RD::GetBumpFormat(), Format::kX8L8V8U8);
    EXPECT_EQ(RD::GetBestMagFilter(), Filter::kAnisotropic);
    EXPECT_FALSE(RD::IsLowQualityForced());
}

TEST_F(RenderDeviceCreate, EffectQualityFollowsProcessorsAndShaderModels)
{
    struct Case {
        int processors;
        bool emulated;
        uint32_t pixelModel;
        bool software;
        int model, quality;
    };
    // A software rasterizer is given the cheapest level, whatever its processors, and so never
    // model 3's after effects.
    const Case cases[] = {{1, false, 3, false, 2, 2}, {2, false, 3, false, 2, 1}, {4, false, 3, false, 3, 0},
                          {8, false, 2, false, 2, 0}, {8, true, 3, false, 1, 2},  {1, false, 1, false, 1, 2},
                          {8, false, 3, true, 1, 2},  {2, false, 3, true, 1, 2},  {8, true, 3, true, 1, 2},
                          {1, false, 3, true, 1, 2},  {8, false, 2, true, 1, 2}};
    for (const Case& c : cases) {
        // Both start at -1, which no row expects, so an output left unwritten fails.
        int model = -1, quality = -1;
        RD::ChooseEffectShaderQuality(c.processors, c.emulated, c.pixelModel, c.software, model, quality);
        EXPECT_EQ(model, c.model) << c.processors << " processors, pixel model " << c.pixelModel << ", software "
                                  << c.software;
        EXPECT_EQ(quality, c.quality) << c.processors << " processors, pixel model " << c.pixelModel << ", software "
                                      << c.software;
    }
}

TEST_F(RenderDeviceCreate, ASoftwareRasterizerIsGivenTheCheapestLevelByTheAutomaticChoice)
{
    struct Case {
        bool software;
        std::string chosen;
    };
    // The device reads its adapter's kind; the choice, with eight processors, follows it.
    for (const Case& c : {Case{false, "3,0"}, Case{true, "1,2"}}) {
        RD::ResetState();
        RecordingAdapter adapter = RecordingAdapter::Typical();
        adapter.mIdentifier.mbSoftwareRasterizer = c.software;
        UseDriver({adapter});
        ASSERT_TRUE(RD::CreateDevice(nullptr));
        EXPECT_EQ(RD::IsSoftwareRasterizer(), c.software);
        int model = -1, quality = -1;
        // The processor count is passed in as eight and does not come from the machine running the
        // test, so the adapter's kind alone makes the difference between 3,0 and 1,2.
        RD::ChooseEffectShaderQuality(8, false, RD::GetPixelShaderModel(),
                                      RD::IsSoftwareRasterizer(), model, quality);
        EXPECT_EQ(std::to_string(model) + "," + std::to_string(quality), c.chosen) << "software " << c.software;
    }
}

TEST_F(RenderDeviceCreate, DeviceObjectsAreReleasedAndMadeAgainAroundAReset)
{
    // Counts the programs that exist in every variant and slot of both shader lists, so one number
    // tells whether the shaders have been made.
    auto held = [] {
        int programs = 0;
        for (D3DShader* shader = D3DShader::GetFirst(); shader != nullptr; shader = shader->GetNext())
            for (unsigned v = 0; v < D3DShader::kMaxVariants; ++v)
                programs += shader->GetProgram(v) != nullptr;
        for (ZarnPixelShader* shader = ZarnPixelShader::GetFirst(); shader != nullptr; shader = shader->GetNext())
            for (int slot = 0; slot < ZarnPixelShader::kSlotCount; ++slot)
                programs += shader->GetProgram(slot) != nullptr;
        return programs;
    };
    RD::SetAloneForTest(false);
    // Four processors would give model 3 at quality 0 by the automatic choice. The 2 and 1 set
    // below differ from that, so a reset that chose afresh would be noticed.
    RD::SetProcessorCountForTest(4);
    CreateStarted();
    ASSERT_TRUE(ZarnEffect::IsRunning());
    ASSERT_GT(held(), 0);
    ASSERT_NE(D3DXFontCache::FindOrCreate(String("DejaVu Sans"), 12), nullptr);
    // The game chose a quality of its own since the first device took one.
    ZarnEffect::SetShaderQualityOnTrust(2, 1);
    int model = -1, quality = -1;
    // Read back instead of assumed, so the comparison after the reset is with the quality that was
    // really in force.
    ZarnEffect::GetShaderQuality(model, quality);
    const std::string chosen = std::to_string(model) + "," + std::to_string(quality);
    mpDriver->ClearCalls();

    RD::SetAntialiasQuality(1);
    // The new quality is applied by this present, not by the setter. Quality 1 is the first
    // non-maskable level and shows as ms 1/0.
    RD::Present();
    // Three other driver calls come before the reset in the cleared log, so the reset has to be
    // the fourth.
    EXPECT_EQ(Calls()[3], "Reset(800x450 windowed A8R8G8B8 ms 1/0 depth D24S8 interval immediate)");
    // The screen fonts go; the programs and the effect system are made again, the effects at the
    // quality the game chose rather than the processors'.
    EXPECT_EQ(D3DXFontCache::GetCount(), 0);
    EXPECT_GT(held(), 0);
    EXPECT_TRUE(ZarnEffect::IsRunning());
    model = quality = -1;
    ZarnEffect::GetShaderQuality(model, quality);
    EXPECT_EQ(std::to_string(model) + "," + std::to_string(quality), chosen);
    // The shader lists belong to the whole program, so they are emptied here to keep these shaders
    // out of later tests.
    D3DShader::DestroyAll();
    ZarnPixelShader::DestroyAll();
}

TEST_F(RenderDeviceCreate, ASettingChangeTakesEffectAtTheNextPresent)
{
    CreateStarted();
    // The setter stores the preference at once but leaves the device alone until the present, so
    // several changes made in one frame can share a single reset.
    RD::SetWindowSize(Vector2(1024, 576));
    EXPECT_TRUE(RD::HaveSettingsChanged());
    EXPECT_EQ(CountCalls("Reset"), 0u);
    Vector2 stored;
    ASSERT_TRUE(mPrefs.GetVector2("Window Size", stored));
    EXPECT_EQ(stored, Vector2(1024, 576));

    EXPECT_EQ(RD::Present(), Result::kOk);
    EXPECT_EQ(CountCalls("Reset(1024x576 windowed"), 1u);
    EXPECT_FALSE(RD::HaveSettingsChanged());
    mpDriver->ClearCalls();
    RD::Present();
    // The whole log is compared: once the change is applied, a present does nothing but present.
    EXPECT_EQ(Calls(), std::vector<std::string>{"Present"});
}

TEST_F(RenderDeviceCreate, ChangingWindowedThroughThePreferencesTogglesOnce)
{
    mPrefs.Set("Windowed", true);
    GameClock::SetForTest(3, 0.0f);
    UseWindowStyles(platform::FrameStyle::kPopup, platform::FrameExStyle::kTopmost);
    CreateStarted();
    // The stored value already matches the device, so handling the modified keys must not ask for
    // a reset.
    mPrefs.ProcessModified();
    EXPECT_FALSE(RD::HaveSettingsChanged());

    // The preference is changed directly and takes effect when ProcessModified runs its callback,
    // which is the way an options screen or console would come in.
    mPrefs.Set("Windowed", false);
    mPrefs.ProcessModified();
    EXPECT_FALSE(RD::GetWindowedPreference());
    EXPECT_TRUE(RD::HaveSettingsChanged());
    RD::Present();
    EXPECT_EQ(CountCalls("Reset(1024x768 fullscreen"), 1u);

    // Back to windowed: the stored value's own callback finds it in force and does nothing.
    mStyleWrites.clear();
    // The toggle writes the window's style once and stores the preference, which marks the key as
    // modified. Its callback then runs in ProcessModified and must see that the value is already
    // in force; toggling again would send the window back to full screen and add a second style
    // write.
    RD::ToggleWindowed();
    EXPECT_EQ(mStyleWrites.size(), 1u);
    // The window was set up with the popup style, yet it gets a caption and a minimize box when it
    // becomes windowed.
    EXPECT_EQ(mWindowStyle, platform::FrameStyle::kCaption | platform::FrameStyle::kMinimizeBox);
    bool windowed = false;
    ASSERT_TRUE(mPrefs.GetBool("Windowed", windowed));
    EXPECT_TRUE(windowed);
    mPrefs.ProcessModified();
    EXPECT_TRUE(RD::GetWindowedPreference());
    EXPECT_EQ(mStyleWrites.size(), 1u);
}

TEST_F(RenderDeviceCreate, PreferenceKeysReachTheirMirrors)
{
    // Values set before the device exists are read by the creation itself. The second group, set
    // afterwards, reaches the getters through the callbacks in ProcessModified.
    mPrefs.Set("Background Color", Color(0.25f, 0.5f, 0.75f, 1.0f));
    mPrefs.Set("Lightmaps only", true);
    mPrefs.SetUseNewRenderingSystem(false);
    CreateStarted();
    EXPECT_EQ(RD::GetBackgroundColor(), Color(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_TRUE(RD::IsLightmapsOnly());
    EXPECT_FALSE(RD::UseNewRenderingSystem());
    for (const char* key : {"Windowed", "Fullscreen anti-aliasing quality", "Background Color", "Lightmaps only",
                            "Base Texture only", "Fullscreen Size", "Low Quality Render"})
        EXPECT_TRUE(mPrefs.HasCallback(key)) << key;

    mPrefs.Set("Background Color", Color(1, 0, 0, 1));
    mPrefs.Set("Base Texture only", true);
    mPrefs.Set("Low Quality Render", true);
    mPrefs.Set("Fullscreen Size", Vector2(1920, 1080));
    mPrefs.ProcessModified();
    EXPECT_EQ(RD::GetBackgroundColor(), Color(1, 0, 0, 1));
    EXPECT_TRUE(RD::IsBaseTextureOnly());
    EXPECT_TRUE(RD::IsLowQualityRender());
    EXPECT_EQ(RD::GetFullscreenSize(), Vector2(1920, 1080));
    // A new full-screen size needs a reset, so it also marks the settings as changed.
    EXPECT_TRUE(RD::HaveSettingsChanged());

    RD::ReleaseDevice();
    // The callbacks go with the device, so a preference changed after the release no longer
    // reaches the render state.
    EXPECT_FALSE(mPrefs.HasCallback("Background Color"));
}

TEST_F(RenderDeviceCreate, UnusableSizesChangeNothingAndSaySo)
{
    CreateStarted();
    // Covers zero, negative, too large and not-a-number sizes. NaN makes ordinary comparisons
    // false, so a check for bad values written as less than or greater than would let it through.
    for (Vector2 size : {Vector2(0, 600), Vector2(-800, 600), Vector2(800, 1e9f), Vector2(NAN, 600)}) {
        mConsole.Clear();
        RD::SetWindowSize(size);
        RD::SetFullscreenSize(size);
        EXPECT_TRUE(RenderLine("is not a usable size, nothing changed")) << size.x << "x" << size.y;
    }
    // A refused size must not leave a reset pending, or the next present would reset the device
    // for nothing.
    EXPECT_FALSE(RD::HaveSettingsChanged());
    EXPECT_EQ(RD::GetWindowSize(), Vector2(800, 450));

    // A bad size in the preference file is reported and the last good one kept.
    mPrefs.Set("Window Size", Vector2(-1, -1));
    // Drops the device so that the bad value is met at creation, by the path that reads stored
    // preferences, and not in the setters tested above. The message names the key, and the device
    // is made at 800x450.
    RD::ResetState();
    UseDriver();
    ASSERT_TRUE(RD::CreateDevice(nullptr));
    EXPECT_TRUE(RenderLine("\"Window Size\""));
    EXPECT_EQ(Calls().front().rfind("CreateDevice(0, 800x450 windowed", 0), 0u) << Calls().front();
}

TEST_F(RenderDeviceCreate, AFailedCreationReportsTheReason)
{
    // The failure is set for one creation, so the retry at the end succeeds and shows that a
    // failed attempt leaves nothing behind that blocks the next.
    UseDriver().FailNextCreate(Result::kOutOfVideoMemory);
    EXPECT_FALSE(RD::CreateDevice(nullptr));
    EXPECT_TRUE(RenderLine("Failed to create D3D device! (D3DERR_OUTOFVIDEOMEMORY)"));
    EXPECT_FALSE(RD::IsDeviceReady());
    EXPECT_EQ(RD::GetDevice(), nullptr);
    // Presenting without a device is a quiet success, so the caller's frame loop needs no check of
    // its own.
    EXPECT_EQ(RD::Present(), Result::kOk);
    EXPECT_TRUE(RD::CreateDevice(nullptr));
    EXPECT_TRUE(RD::IsDeviceReady());
}

TEST_F(RenderDeviceCreate, NoOpenGLGivesAStartUpMessageNamingWhatIsMissing)
{
    // An unknown video driver stands for a machine that cannot draw at all.
    const char* old = getenv("SDL_VIDEODRIVER");
    // Copied before the variable is changed, because setenv may invalidate the pointer that getenv
    // returned.
    const std::string saved = old ? old : "";
    setenv("SDL_VIDEODRIVER", "zarn_no_such_driver", 1);
    // No recording driver is installed in this test, so the creation goes to the real one and
    // fails on the video driver's name.
    const bool started = RD::CreateDevice(nullptr);
    if (old)
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    // Comes after the variable is restored, since a failed ASSERT leaves the function at once and
    // later tests would then run with the bad driver name.
    ASSERT_FALSE(started);
    EXPECT_FALSE(RD::GetDriverError().empty());
    EXPECT_TRUE(RenderLine(RD::GetDriverError()));
    const std::string message = RD::GetStartupFailureMessage();
    // The message has to start with this line, which says what is needed, and carry the driver's
    // own error further on.
    EXPECT_EQ(message.rfind("Could not initialize OpenGL 3.3.\n", 0), 0u);
    EXPECT_NE(message.find(RD::GetDriverError()), std::string::npos);
}

} // namespace
