#include "app/host/EngineRestart.h"
#include "app/FrameClock.h"
#include "EngineFixture.h"
#include "SplashScreen.h"

#include "app/window/EngineRenderPreferences.h"
#include "app/window/RenderControl.h"
#include "app/window/RenderDeviceConnection.h"
#include "meta/MetaStream.h"
#include "render/device/LineSegment.h"
#include "render/shaders/ZarnPixelShader.h"
#include "render/textures/ZarnTexture.h"
#include "resources/HandleMeta.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

uint32_t sDeviceNow = 0;
uint32_t DeviceTicks() { return sDeviceNow; }

// The engine with its render device, frames run one by one on a clock the test moves.
class EngineRenderDeviceTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        GameClock::SetTickSourceForTest(DeviceTicks);
        GameEngine::ResetFrameClock();
        ResetRenderControl();
        // These cases watch the device present as it does for a display.
        RenderDeviceConnection::SetPresentWithoutDisplay(true);
        sDeviceNow = 5000;
    }
    void TearDown() override
    {
        if (GameEngine::Get()) {
            EngineRestart::CancelRestart();
            GameEngine::Shutdown();
        }
        GameClock::SetTickSourceForTest(nullptr);
        GameEngine::ResetFrameClock();
        ResetRenderControl();
        RenderDeviceConnection::SetPresentWithoutDisplay(false);
        EngineFixture::TearDown();
    }
    void WritePrefs(const std::string& lines)
    {
        WriteStoredPrefs(UserFolder() + "/prefs.prop", "zarn-prefs 1\n" + lines);
    }
    void Start()
    {
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        GameEngine::GetGameWindow()->Show(true);
        FrameClock::InitFrameClock();
    }
    // The window's client area sized by the player or another program, as the window system
    // reports the end of a resize.
    void ResizeWindowTo(int width, int height)
    {
        platform::Window& system = GameEngine::GetGameWindow()->GetSystemWindow();
        system.SetClientSize(width, height);
        platform::Message moved;
        moved.windowId = system.GetId();
        moved.id = platform::MessageId::ExitSizeMove;
        system.Send(moved);
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            sDeviceNow += 16;
            EXPECT_TRUE(GameEngine::Loop());
        }
    }
    size_t CountCalls(const std::string& prefix) const
    {
        const std::vector<std::string>& calls = recordingDriver->GetCalls();
        return size_t(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    // The colour of a pixel of the presented picture as 0xRRGGBB.
    static uint32_t PresentedPixel(uint32_t x, uint32_t y, gfx::Image& picture)
    {
        if (RenderDevice::GetDevice()->ReadPicture(gfx::Picture::kPresented, picture) != gfx::Result::kOk ||
            x >= picture.mWidth || y >= picture.mHeight)
            return 0xFFFFFFFFu;
        const uint8_t* p = &picture.mPixels[(size_t(y) * picture.mWidth + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

TEST_F(EngineRenderDeviceTest, OnOpenGLEachFrameShowsTheBackgroundColourOfThePreferences)
{
    RenderDevice::SetDriver(nullptr);
    recordingDriver = nullptr;
    if (!RenderDevice::StartDriver())
        GTEST_SKIP() << "no OpenGL 3.3: " << RenderDevice::GetDriverError();
    WritePrefs("bool \"Windowed\" true\nvector2 \"Window Size\" 64 48\ncolor \"Background Color\" 0.25 0.5 0.75 1\n");
    Start();
    Frames(4);  // past the third frame, which makes the device again in the preferred mode

    gfx::Image picture;
    EXPECT_EQ(PresentedPixel(0, 0, picture), 0x3F7FBFu);  // each channel times 255, truncated
    ASSERT_EQ(picture.mWidth, 64u);
    ASSERT_EQ(picture.mHeight, 48u);
    EXPECT_EQ(PresentedPixel(63, 47, picture), 0x3F7FBFu);

    // A change of the preference reaches the device at the frame's next drain.
    GameEngine::GetPrefs()->SetValue("Background Color", Color(1.0f, 0.0f, 0.0f, 1.0f));
    Frames(1);
    EXPECT_EQ(PresentedPixel(10, 10, picture), 0xFF0000u);
}

// A game's default "Window Size" written as a text or one number is no size: the window keeps its
// size, and the console says which value was not one.
TEST_F(EngineRenderDeviceTest, AWindowSizeThatIsNoSizeIsSaidAndTheWindowKeepsItsSize)
{
    struct Case {
        const char* mStored;
        const char* mLine;
    };
    const Case cases[] = {
        {"string \"Window Size\" \"1280x720\"", "\"Window Size\" holds the text \"1280x720\", which is not a size; keeping 800x450"},
        {"float \"Window Size\" 1280.5", "\"Window Size\" holds the number 1280.5, which is not a size; keeping 800x450"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mStored);
        TearDown();
        SetUp();
        WriteStoredPrefs(game.Path() + "/Pack/default/prefs_game.prop",
                         std::string("zarn-prefs 1\nbool \"Windowed\" true\n") + c.mStored + "\n");
        Start();
        Frames(4);
        EXPECT_GE(console.Count(c.mLine), 1u);
        int width = 0, height = 0;
        RenderDevice::GetScreenSize(width, height);
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 450);
    }
}

TEST_F(EngineRenderDeviceTest, ALostDeviceKeepsTheFramesRunningAndIsResetWhenItMayBe)
{
    WritePrefs("bool \"Windowed\" true\ncolor \"Background Color\" 0 1 0 1\n");
    Start();
    Frames(4);
    recordingDriver->LoseDevice();
    recordingDriver->ClearCalls();
    Frames(3);
    // The first lost present finds the loss; after it the frames are drawn and never presented,
    // and each one asks whether the device may be reset yet.
    EXPECT_EQ(CountCalls("Present -> DeviceLost"), 1u);
    EXPECT_EQ(CountCalls("Present"), 1u);
    EXPECT_EQ(CountCalls("Clear("), 3u);
    EXPECT_EQ(CountCalls("TestCooperativeLevel -> DeviceLost"), 3u);
    EXPECT_EQ(CountCalls("Reset"), 0u);
    EXPECT_FALSE(RenderDevice::IsDeviceUsable());

    recordingDriver->AllowReset();
    recordingDriver->ClearCalls();
    Frames(1);
    EXPECT_EQ(CountCalls("Reset(800x450 windowed"), 1u);
    EXPECT_TRUE(RenderDevice::IsDeviceUsable());
    recordingDriver->ClearCalls();
    Frames(1);
    EXPECT_EQ(CountCalls("Present"), 1u);
    EXPECT_EQ(CountCalls("Present -> "), 0u);
    gfx::Image picture;
    EXPECT_EQ(PresentedPixel(0, 0, picture), 0x00FF00u);
}

TEST_F(EngineRenderDeviceTest, WithoutADisplayFramesAreDrawnButPresentedOnlyForAScreenshot)
{
    RenderDeviceConnection::SetPresentWithoutDisplay(false);
    WritePrefs("bool \"Windowed\" true\n");
    Start();
    if (!platform::VideoSystem::IsHeadless())
        GTEST_SKIP() << "a display is there to present to";
    Frames(4);
    recordingDriver->ClearCalls();
    Frames(3);
    EXPECT_EQ(CountCalls("Clear("), 3u);
    EXPECT_EQ(CountCalls("Present"), 0u);

    // A screenshot is the one thing that wants the frame.
    RenderDevice::SetPendingScreenShot("shot.png");
    Frames(1);
    EXPECT_FALSE(RenderDevice::HasPendingScreenShot());

    // So is a setting that must reach the device: it is applied at the next frame.
    RenderDevice::SetWindowSize(Vector2(320.0f, 200.0f));
    recordingDriver->ClearCalls();
    Frames(1);
    EXPECT_EQ(CountCalls("Reset(320x200 windowed"), 1u);
    EXPECT_FALSE(RenderDevice::HaveSettingsChanged());
}

TEST_F(EngineRenderDeviceTest, StartUpIsWindowedAndTheThirdFrameEntersThePreferredMode)
{
    WritePrefs("bool \"Windowed\" false\nvector2 \"Fullscreen Size\" 640 480\n");
    Start();
    EXPECT_EQ(CountCalls("Reset"), 0u);
    ASSERT_NE(RenderDevice::GetDevice(), nullptr);
    EXPECT_TRUE(RenderDevice::GetDevice()->GetPresentParameters().mbWindowed);
    // A full-screen preference gives the window its full-screen styles at once: no frame, and
    // above the other windows.
    platform::Window& window = GameEngine::GetGameWindow()->GetSystemWindow();
    EXPECT_EQ(window.GetStyle(), platform::WindowStyle::Borderless);
    EXPECT_EQ(window.GetFrameExStyle(), uint32_t(platform::FrameExStyle::kTopmost));

    Frames(2);
    EXPECT_EQ(CountCalls("Reset"), 0u);
    Frames(1);
    EXPECT_EQ(CountCalls("Reset(640x480 fullscreen"), 1u);

    // The window's change to the full-screen size is not the player's window size.
    platform::Window& system = GameEngine::GetGameWindow()->GetSystemWindow();
    platform::Message moved;
    moved.windowId = system.GetId();
    moved.id = platform::MessageId::ExitSizeMove;
    system.Send(moved);
    EXPECT_EQ(GameEngine::GetPrefs()->Get<PrefVector2>("Window Size", {}), (PrefVector2{800.0f, 450.0f}));

    // Alt+Enter: the key's value and the device agree, and the next present resets once.
    recordingDriver->ClearCalls();
    platform::Message m;
    m.windowId = GameEngine::GetGameWindow()->GetSystemWindow().GetId();
    m.id = platform::MessageId::SysKeyDown;
    m.virtualKey = 13;
    GameEngine::GetGameWindow()->GetSystemWindow().Send(m);
    Frames(2);
    EXPECT_EQ(CountCalls("Reset("), 1u);
    EXPECT_EQ(CountCalls("Reset(800x450 windowed"), 1u);
    EXPECT_TRUE(GameEngine::GetPrefs()->Get<bool>("Windowed", false));
    EXPECT_TRUE(RenderDevice::GetWindowedPreference());
    EXPECT_EQ(window.GetFrameExStyle() & platform::FrameExStyle::kTopmost, 0u);
}

TEST_F(EngineRenderDeviceTest, APlayerResizingTheWindowResizesTheBackBufferAtTheNextPresent)
{
    WritePrefs("bool \"Windowed\" true\n");
    Start();
    Frames(4);
    recordingDriver->ClearCalls();
    ResizeWindowTo(640, 360);
    EXPECT_EQ(GameEngine::GetPrefs()->Get<PrefVector2>("Window Size", {}), (PrefVector2{640.0f, 360.0f}));
    EXPECT_EQ(CountCalls("Reset"), 0u);
    Frames(1);
    EXPECT_EQ(CountCalls("Reset(640x360 windowed"), 1u);
}

TEST_F(EngineRenderDeviceTest, AFullScreenWindowTheWindowSystemResizesIsDrawnAtItsSizeAtTheNextPresent)
{
    WritePrefs("bool \"Windowed\" false\nvector2 \"Fullscreen Size\" 640 480\n");
    Start();
    Frames(3);
    ASSERT_EQ(CountCalls("Reset(640x480 fullscreen"), 1u);
    recordingDriver->ClearCalls();
    // Another program, or a window manager, sizes the full-screen window.
    recordingDriver->KeepFullScreenWindowAt(500, 300);
    ResizeWindowTo(500, 300);
    EXPECT_EQ(CountCalls("Reset"), 0u);
    Frames(1);
    EXPECT_EQ(CountCalls("Reset(500x300 fullscreen"), 1u);
    int width = 0, height = 0;
    RenderDevice::GetScreenSize(width, height);
    EXPECT_EQ(width * 10000 + height, 500 * 10000 + 300);
    // The size the window system gave is neither the player's full-screen size nor the window's.
    EXPECT_EQ(GameEngine::GetPrefs()->Get<PrefVector2>("Fullscreen Size", {}), (PrefVector2{640.0f, 480.0f}));
    EXPECT_EQ(GameEngine::GetPrefs()->Get<PrefVector2>("Window Size", {}), (PrefVector2{800.0f, 450.0f}));
    // The end of a move that left the size as the device has it changes nothing.
    recordingDriver->ClearCalls();
    ResizeWindowTo(500, 300);
    Frames(1);
    EXPECT_EQ(CountCalls("Reset"), 0u);
}

TEST_F(EngineRenderDeviceTest, ARestartKeepsTheDeviceAndItStillHearsTheNewPreferences)
{
    WritePrefs("bool \"Windowed\" true\n");
    Start();
    Frames(4);
    gfx::Device* device = RenderDevice::GetDevice();
    ASSERT_NE(device, nullptr);

    EngineRestart::RequestRestart();
    GameEngine::Shutdown();
    EXPECT_EQ(RenderDevice::GetDevice(), device);
    EXPECT_FALSE(EngineRenderPreferences::Get().IsLoaded());

    Start();
    EXPECT_EQ(RenderDevice::GetDevice(), device);
    GameEngine::GetPrefs()->SetValue("Background Color", Color(0.0f, 0.0f, 1.0f, 1.0f));
    Frames(1);
    EXPECT_EQ(RenderDevice::GetBackgroundColor(), Color(0.0f, 0.0f, 1.0f, 1.0f));
    gfx::Image picture;
    EXPECT_EQ(PresentedPixel(0, 0, picture), 0x0000FFu);

    EngineRestart::CancelRestart();
    GameEngine::Shutdown();
    EXPECT_EQ(RenderDevice::GetDevice(), nullptr);
    EXPECT_EQ(RenderDevice::GetDriver(), nullptr);
}

TEST_F(EngineRenderDeviceTest, TheRenderingSystemPropertySetDecidesWhetherTheNewSystemIsAskedFor)
{
    WritePrefs("bool \"Windowed\" true\n");
    Start();
    EXPECT_TRUE(RenderDevice::UseNewRenderingSystem());  // no such set: asked for

    // Written by the engine's own writer into the game data, found by the next creation.
    PropertySet stored;
    stored.SetKeyValue(Symbol("Use New Rendering System"), false);
    MetaStream out;
    String name = GameEngine::Get()->GetGameDataPath();
    name.Append("rendering_system.prop");
    ASSERT_TRUE(out.Open(name, MetaStream::eMode_Write));
    ASSERT_EQ(PropertySet::MetaOperation_Serialize(&stored, GetMetaClassDescription<PropertySet>(), nullptr, &out),
              eMetaOp_Succeed);
    ASSERT_TRUE(out.Close());
    Frames(3);  // the third frame makes the device again
    EXPECT_FALSE(RenderDevice::UseNewRenderingSystem());
}

// A splash screen the game ships is drawn over the window and shown on the third frame, when the
// device is made in the preferred mode; nobody sees a headless run's, so the run goes straight on.
TEST_F(EngineRenderDeviceTest, AGamesSplashScreenIsShownOnTheThirdFrame)
{
    WritePrefs("bool \"Windowed\" true\n");
    Start();
    ASSERT_TRUE(WriteSplashScreen("kzg_splash1.d3dtx"));
    Frames(2);
    recordingDriver->ClearDraws();
    recordingDriver->ClearCalls();
    GameEngine::GetGameWindow()->SetShowSystemCursor(true);
    Frames(1);
    EXPECT_FALSE(GameEngine::GetGameWindow()->GetShowSystemCursor()) << "the splash screens hide the system cursor";
    ZarnTexture* shown = Handle<ZarnTexture>(String("kzg_splash1.d3dtx")).GetObject();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->GetD3DTexture(), nullptr);
    const std::vector<gfx::DrawRecord>& draws = recordingDriver->GetDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.front().mTextures[0], shown->GetD3DTexture()->GetId());
    // Presented once for the splash screen and once for the frame itself.
    EXPECT_EQ(CountCalls("Present"), 2u);
}

TEST_F(EngineRenderDeviceTest, AMachineThatCannotDrawEndsTheStartWithTheMessageNamingWhatIsMissing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RenderDevice::SetDriver(nullptr);
    recordingDriver = nullptr;
    // SDL's video driver without any OpenGL.
    env.Set("SDL_VIDEODRIVER", "dummy");
    EXPECT_EXIT(GameEngine::Initialize(nullptr), ::testing::ExitedWithCode(1),
                "Could not initialize OpenGL 3.3.\n.*OpenGL");
}

}  // namespace

TEST_F(EngineRenderDeviceTest, CamerasFollowTheWindowSizeAndARemovedCameraLayerSkipsAFrame)
{
    WritePrefs("bool \"Windowed\" true\n");
    Start();
    Frames(4);
    auto* camera = new Camera();
    camera->SetFOV(60.0f);  // 800x450: 80 degrees across
    const Vector3 diagonal(5, 0, 5);
    EXPECT_FALSE(camera->IsPointInFrustum(diagonal));
    platform::Window& system = GameEngine::GetGameWindow()->GetSystemWindow();
    system.SetClientSize(1600, 450);
    platform::Message sized;
    sized.windowId = system.GetId();
    sized.id = platform::MessageId::Size;
    system.Send(sized);
    EXPECT_TRUE(camera->IsPointInFrustum(diagonal));
    delete camera;

    auto* room = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
    room->SetName(String("Room"));
    ObjCacheMgr::Get()->AddCachedObject<Scene>(String("room.scene"), room);
    room->Activate();
    room->AddCameraLayer(String("Chore"), 1);
    EXPECT_EQ(GetFrameSkipCount(), 0);
    room->RemoveCameraLayer(String("Chore"), 1);
    EXPECT_EQ(GetFrameSkipCount(), 1);
}

namespace {

TEST_F(EngineRenderDeviceTest, WhatIsStillQueuedAfterAScenesPassesIsDrawnAsLines)
{
    WritePrefs("bool \"Windowed\" true\n");
    Start();
    Frames(4);
    auto* room = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
    room->SetName(String("Room"));
    ObjCacheMgr::Get()->AddCachedObject<Scene>(String("room.scene"), room);
    room->Activate();
    Frames(2);
    RenderDevice::QueueLine({Vector3(0, 0, 0), Vector3(1, 1, 1), Color(1, 0, 0, 1), Color(1, 0, 0, 1), 1.0f});
    recordingDriver->ClearCalls();
    Frames(1);
    EXPECT_EQ(CountCalls("DrawPrimitiveUP(line list, 1, 16)"), 1u);
    EXPECT_TRUE(RenderDevice::GetLineQueue().empty());
    // The device's recipes and static textures were made with it.
    EXPECT_NE(ZarnPixelShader::FindShader(Symbol("Default")), nullptr);
    EXPECT_NE(RenderDevice::GetWhiteTexture(), nullptr);
}

} // namespace
