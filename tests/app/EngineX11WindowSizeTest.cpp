// The engine on a real X server (run under Xvfb by tests/platform/with_xvfb.sh; skipped elsewhere)
// asks for a full-screen mode the window system does not give the window: the picture and the
// mouse follow the size the window really has, and the game stays in its window until a later
// request is given full screen. A windowed window resized twice from outside ends
// at the second size. A device made again raises the game window, and a splash screen stays up
// for its pause. A full-screen round trip gives back the script's size and place, with
// IsFullScreen telling the truth, and a window mapped again from outside goes on running.

#include "app/host/EngineRestart.h"
#include "app/FrameClock.h"
#include "EngineFixture.h"
#include "SplashScreen.h"

#include "shell/Application.h"
#include "app/window/RenderControl.h"
#include "app/window/RenderDeviceConnection.h"
#include "script/ScriptManager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

uint32_t sNow = 0;
uint32_t FakeTicks() { return sNow; }

// Rounds of step() until holds() is true. What the X server and a window manager do takes any
// time on a busy machine, so only a hang is bounded, by minutes.
template <class Holds, class Step>
bool Until(const Holds& holds, const Step& step)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        step();
        SDL_Delay(10);
    }
    return true;
}

class EngineX11WindowSize : public EngineFixture {
protected:
    void SetUp() override
    {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (driver == nullptr || std::strcmp(driver, "x11") != 0)
            GTEST_SKIP() << "not on an X server";
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        RenderDevice::SetDriver(nullptr);
        recordingDriver = nullptr;
        if (!RenderDevice::StartDriver())
            GTEST_SKIP() << "no OpenGL 3.3: " << RenderDevice::GetDriverError();
        GameClock::SetTickSourceForTest(FakeTicks);
        GameEngine::ResetFrameClock();
        ResetRenderControl();
        sNow = 5000;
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
        EngineFixture::TearDown();
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            sNow += 16;
            EXPECT_TRUE(GameEngine::Loop());
            SDL_PumpEvents();
        }
    }
    // What the X server says the window's size is, asked on a connection of our own.
    static bool ServerSize(SDL_Window* window, int& width, int& height)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
            return false;
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return false;
        XWindowAttributes attributes;
        const bool ok = XGetWindowAttributes(display, info.info.x11.window, &attributes) != 0;
        XCloseDisplay(display);
        width = attributes.width;
        height = attributes.height;
        return ok;
    }
    // The windows on the screen, bottom to top, as the X server stacks them.
    static std::vector<::Window> Stacking(Display* display)
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        std::vector<::Window> stacked;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
            stacked.assign(children, children + count);
            XFree(children);
        }
        return stacked;
    }
    static bool IsAbove(Display* display, ::Window upper, ::Window lower)
    {
        const std::vector<::Window> stacked = Stacking(display);
        const auto find = [&](::Window w) { return std::find(stacked.begin(), stacked.end(), w); };
        return find(upper) != stacked.end() && find(lower) != stacked.end() && find(upper) > find(lower);
    }
};

// On a screen a player looks at, each of the game's splash screens stays up for its pause (a run
// without a display skips it). Only a lower bound: a loaded machine can make it longer, never shorter.
TEST_F(EngineX11WindowSize, AGamesSplashScreenStaysOnTheScreenForItsPause)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(WriteSplashScreen("kzg_splash1.d3dtx"));
    GameEngine::GetGameWindow()->Show(true);
    FrameClock::InitFrameClock();
    Frames(2);
    const auto before = std::chrono::steady_clock::now();
    Frames(1);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2500));
}

// Another program's window covers the game's; when the device is made again (a setting changed),
// the game window comes back to the front.
TEST_F(EngineX11WindowSize, ARemadeDeviceBringsTheGameWindowToTheFront)
{
    if (std::getenv("ZARN_TEST_WINDOW_MANAGER") != nullptr)
        GTEST_SKIP() << "a window manager stacks its own frames";
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameWindow* window = GameEngine::GetGameWindow();
    window->Show(true);
    FrameClock::InitFrameClock();
    Frames(5);

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window->GetSystemWindow().GetSdlWindow(), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    const ::Window game = info.info.x11.window;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const ::Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 480, 0, 0, 0);
    XMapRaised(display, other);
    XSync(display, False);
    EXPECT_TRUE(IsAbove(display, other, game));

    RenderDevice::SetAntialiasQuality(0);
    Frames(2);
    XSync(info.info.x11.display, False);
    EXPECT_TRUE(IsAbove(display, game, other));

    XDestroyWindow(display, other);
    XCloseDisplay(display);
}

// Another program sizes the game's framed window twice, the second time before the engine has
// drawn at the first: the window ends at the second size, drawn at it and kept as the player's. The
// engine never hands the window the first size back (a window manager would apply it last).
TEST_F(EngineX11WindowSize, AWindowResizedTwiceFromOutsideEndsAtTheSecondSize)
{
    WriteStoredPrefs(UserFolder() + "/prefs.prop",
                     "zarn-prefs 1\nbool \"Windowed\" true\nvector2 \"Window Size\" 800 450\n");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameWindow* window = GameEngine::GetGameWindow();
    window->Show(true);
    ASSERT_TRUE(Application::Initialize());
    FrameClock::InitFrameClock();
    Frames(5);
    SDL_Window* sdl = window->GetSystemWindow().GetSdlWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(sdl, &info));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // Until the X server has given the window the size (a window manager first decides).
    const auto resize = [&](int width, int height) {
        XResizeWindow(display, info.info.x11.window, unsigned(width), unsigned(height));
        XSync(display, False);
        int w = 0, h = 0;
        return Until([&] { return ServerSize(sdl, w, h) && w == width && h == height; }, [] {});
    };
    const auto kept = [] { return GameEngine::GetPrefs()->Get<PrefVector2>("Window Size", PrefVector2{}); };

    ASSERT_TRUE(resize(700, 400));
    Until([&] { return kept().x == 700.0f; }, [] { Application::PumpMessages(); });
    ASSERT_EQ(kept().x, 700.0f) << "the engine took the first size in";
    ASSERT_TRUE(resize(640, 480));
    for (int i = 0; i < 30; ++i) {
        sNow += 16;
        EXPECT_TRUE(GameEngine::Loop());
        Application::PumpMessages();
        SDL_Delay(10);
    }

    int width = 0, height = 0;
    ASSERT_TRUE(ServerSize(sdl, width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(kept().x, 640.0f);
    EXPECT_EQ(kept().y, 480.0f);
    gfx::Device* device = RenderDevice::GetDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetPresentParameters().mBackBufferWidth, 640u);
    EXPECT_EQ(device->GetPresentParameters().mBackBufferHeight, 480u);
    XCloseDisplay(display);
}

TEST_F(EngineX11WindowSize, AFullScreenModeTheWindowDoesNotGetLeavesThePictureAndTheMouseAtTheWindowsSize)
{
    WriteStoredPrefs(UserFolder() + "/prefs.prop",
                     "zarn-prefs 1\nbool \"Windowed\" false\nvector2 \"Fullscreen Size\" 1024 768\n");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameWindow* window = GameEngine::GetGameWindow();
    window->Show(true);
    FrameClock::InitFrameClock();
    Frames(5);  // past the third frame, which enters the preferred mode

    SDL_Window* sdl = window->GetSystemWindow().GetSdlWindow();
    int width = 0, height = 0;
    ASSERT_TRUE(ServerSize(sdl, width, height));
    // Without a window manager nothing resizes the window to the mode: the case this is about.
    if (std::getenv("ZARN_TEST_WINDOW_MANAGER") == nullptr) {
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 450);
    }
    gfx::Device* device = RenderDevice::GetDevice();
    ASSERT_NE(device, nullptr);
    // Without a window manager the switch is refused and the game goes on in its window; with one
    // the window is full screen.
    if (std::getenv("ZARN_TEST_WINDOW_MANAGER") == nullptr)
        EXPECT_TRUE(device->GetPresentParameters().mbWindowed) << "a refused full screen left the device in it";
    else
        ASSERT_FALSE(device->GetPresentParameters().mbWindowed) << "the device did not enter full screen";

    EXPECT_EQ(device->GetPresentParameters().mBackBufferWidth, uint32_t(width));
    EXPECT_EQ(device->GetPresentParameters().mBackBufferHeight, uint32_t(height));
    EXPECT_EQ(device->GetViewport().mWidth, uint32_t(width));
    EXPECT_EQ(device->GetViewport().mHeight, uint32_t(height));
    gfx::Image shot;
    ASSERT_EQ(device->ReadPicture(gfx::Picture::kPresented, shot), gfx::Result::kOk);
    EXPECT_EQ(shot.mWidth, uint32_t(width));
    EXPECT_EQ(shot.mHeight, uint32_t(height));

    const platform::Rect client = window->GetSystemWindow().GetClientRect();
    EXPECT_EQ(client.Width(), width);
    EXPECT_EQ(client.Height(), height);
    // A click at the window's centre, in the window's own pixels as the mouse messages give them.
    float fx = -1.0f, fy = -1.0f;
    window->ClientToNormalized(platform::Point{width / 2, height / 2}, fx, fy);
    EXPECT_FLOAT_EQ(fx, 0.5f);
    EXPECT_FLOAT_EQ(fy, 0.5f);
    window->ClientToRenderFraction(platform::Point{width / 2, height / 2}, fx, fy);
    EXPECT_FLOAT_EQ(fx, 0.5f);
    EXPECT_FLOAT_EQ(fy, 0.5f);
}

// An author's window: the script sets its size, the player goes full screen and back (by a script's
// FullScreen, as Alt+Enter does) three times. The window comes back at the size the script set and
// where it stood, whatever the window manager's frame; and IsFullScreen tells the truth, also
// where the window system gives no full screen (a bare X server).
TEST_F(EngineX11WindowSize, AFullScreenRoundTripKeepsTheScriptsSizeAndThePlaceAndIsFullScreenTellsTheTruth)
{
    WriteStoredPrefs(UserFolder() + "/prefs.prop", "zarn-prefs 1\nbool \"Windowed\" true\n");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(ScriptManager::CreateState());
    GameWindow* window = GameEngine::GetGameWindow();
    window->Show(true);
    ASSERT_TRUE(Application::Initialize());
    FrameClock::InitFrameClock();
    const bool managed = std::getenv("ZARN_TEST_WINDOW_MANAGER") != nullptr;
    SDL_Window* sdl = window->GetSystemWindow().GetSdlWindow();
    // Frames until the window system has done what it does (a window manager takes its time on a
    // busy machine), then a few more.
    const auto settle = [&](const auto& done) {
        Until(done, [] {
            sNow += 16;
            EXPECT_TRUE(GameEngine::Loop());
            Application::PumpMessages();
        });
        for (int i = 0; i < 10; ++i) {
            sNow += 16;
            EXPECT_TRUE(GameEngine::Loop());
            Application::PumpMessages();
            SDL_Delay(20);
        }
    };
    const auto sizedAt = [&](int w, int h) {
        return [&, w, h] {
            int width = 0, height = 0;
            return ServerSize(sdl, width, height) && width == w && height == h;
        };
    };
    settle(sizedAt(800, 450));
    Run("RenderSetScreenSize(1152, 648)");
    settle(sizedAt(1152, 648));
    int width = 0, height = 0;
    ASSERT_TRUE(ServerSize(sdl, width, height));
    EXPECT_EQ(width, 1152);
    EXPECT_EQ(height, 648);
    int x0 = 0, y0 = 0;
    SDL_GetWindowPosition(sdl, &x0, &y0);
    EXPECT_EQ(Run("return IsFullScreen()"), "false");

    for (int trip = 0; trip < 3; ++trip) {
        Run("FullScreen(true)");
        settle([&] { return managed ? sizedAt(1280, 800)() : !RenderDevice::HaveSettingsChanged(); });
        // Without a window manager nothing makes a window full screen: the engine says it is not.
        EXPECT_EQ(Run("return IsFullScreen()"), managed ? "true" : "false") << trip;
        Run("FullScreen(false)");
        settle([&] {
            int x = 0, y = 0;
            SDL_GetWindowPosition(sdl, &x, &y);
            return sizedAt(1152, 648)() && x == x0 && y == y0;
        });
        EXPECT_EQ(Run("return IsFullScreen()"), "false") << trip;
        ASSERT_TRUE(ServerSize(sdl, width, height));
        EXPECT_EQ(width, 1152) << trip;
        EXPECT_EQ(height, 648) << trip;
        int x = 0, y = 0;
        SDL_GetWindowPosition(sdl, &x, &y);
        EXPECT_EQ(x, x0) << trip;
        EXPECT_EQ(y, y0) << trip;
    }
    const PrefVector2 kept = GameEngine::GetPrefs()->Get<PrefVector2>("Window Size", PrefVector2{});
    EXPECT_EQ(kept.x, 1152.0f);
    EXPECT_EQ(kept.y, 648.0f);
}

// On a bare X server every request for full screen is refused. Each refusal leaves the game as it
// was, in its window, and says so at once (IsFullScreen, the preference); each later request, by
// script or by Alt+Enter, is tried again and gets its own line.
TEST_F(EngineX11WindowSize, ARefusedFullScreenLeavesTheWindowAsItWasAndALaterRequestIsTriedAgain)
{
    if (std::getenv("ZARN_TEST_WINDOW_MANAGER") != nullptr)
        GTEST_SKIP() << "a window manager gives the window full screen";
    WriteStoredPrefs(UserFolder() + "/prefs.prop", "zarn-prefs 1\nbool \"Windowed\" true\n");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(ScriptManager::CreateState());
    GameWindow* window = GameEngine::GetGameWindow();
    window->Show(true);
    ASSERT_TRUE(Application::Initialize());
    FrameClock::InitFrameClock();
    SDL_Window* sdl = window->GetSystemWindow().GetSdlWindow();
    const auto frame = [&] {
        sNow += 16;
        EXPECT_TRUE(GameEngine::Loop());
        Application::PumpMessages();
        SDL_Delay(10);
    };
    const auto refusals = [&] { return console.Count("was not given: the window stays 800x450."); };
    for (int i = 0; i < 10; ++i)
        frame();
    ASSERT_EQ(Run("return IsFullScreen()"), "false");
    int x0 = 0, y0 = 0;
    SDL_GetWindowPosition(sdl, &x0, &y0);

    const struct {
        const char* how;
        std::function<void()> ask;
    } requests[] = {
        {"FullScreen(true)", [] { Run("FullScreen(true)"); }},
        {"FullScreen(true) again", [] { Run("FullScreen(true)"); }},
        {"Alt+Enter",
         [&] {
             platform::Message m;
             m.windowId = window->GetSystemWindow().GetId();
             m.id = platform::MessageId::SysKeyDown;
             m.virtualKey = 13;
             m.altDown = true;
             window->GetSystemWindow().Send(m);
         }},
    };
    size_t said = 0;
    for (const auto& request : requests) {
        SCOPED_TRACE(request.how);
        request.ask();
        for (int i = 0; i < 250 && refusals() == said; ++i)
            frame();
        ASSERT_EQ(refusals(), said + 1) << "the request was not tried";
        said = refusals();
        // The frame that met the refusal already tells the truth.
        EXPECT_EQ(Run("return IsFullScreen()"), "false");
        EXPECT_TRUE(GameEngine::GetPrefs()->Get<bool>("Windowed", false));
        for (int i = 0; i < 10; ++i)
            frame();
        EXPECT_EQ(Run("return IsFullScreen()"), "false");
        gfx::Device* device = RenderDevice::GetDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(device->GetPresentParameters().mbWindowed);
        EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN, 0u);
        int width = 0, height = 0;
        ASSERT_TRUE(ServerSize(sdl, width, height));
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 450);
        int x = 0, y = 0;
        SDL_GetWindowPosition(sdl, &x, &y);
        EXPECT_EQ(x, x0);
        EXPECT_EQ(y, y0);
    }
}

// A window that another program unmaps and maps again (on a bare X server nobody hands out the
// keyboard's focus) goes on running its frames: a game without focus waits for a message before
// each frame, so the window takes the focus back as it comes back.
TEST_F(EngineX11WindowSize, AWindowUnmappedAndMappedAgainGoesOnRunning)
{
    if (std::getenv("ZARN_TEST_WINDOW_MANAGER") != nullptr)
        GTEST_SKIP() << "a window manager maps its own frames and hands out the focus";
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameWindow* window = GameEngine::GetGameWindow();
    window->Show(true);
    ASSERT_TRUE(Application::Initialize());
    FrameClock::InitFrameClock();
    const auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            sNow += 16;
            EXPECT_TRUE(GameEngine::Loop());
            Application::PumpMessages();
            SDL_Delay(10);
        }
    };
    const auto running = [&] { return window->IsActive() || GameWindow::IsApplicationActive(); };
    frames(10);
    // The device made again at the third frame brings the shown window to the front, which gives
    // it the focus; here that is asked for once the window is on the screen.
    window->GetSystemWindow().BringToFront();
    frames(10);
    ASSERT_TRUE(running()) << "the window shown first has no focus";
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window->GetSystemWindow().GetSdlWindow(), &info));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // The pointer away from the window, as a player's often is: nothing hands the focus over.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, DisplayWidth(display, 0) - 1,
                 DisplayHeight(display, 0) - 1);
    XUnmapWindow(display, info.info.x11.window);
    XSync(display, False);
    // The window system tells of the lost focus a moment later.
    for (int i = 0; i < 100 && running(); ++i)
        frames(1);
    ASSERT_FALSE(running()) << "the unmapped window kept the focus: nothing to test";
    XMapWindow(display, info.info.x11.window);
    XSync(display, False);
    for (int i = 0; i < 100 && !running(); ++i)
        frames(1);
    EXPECT_TRUE(running()) << "the window came back without the focus: the game waits for a message";
    XCloseDisplay(display);
}

}  // namespace
