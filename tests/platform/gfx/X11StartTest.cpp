// A start on a real X server (run under Xvfb by tests/platform/with_xvfb.sh; skipped elsewhere)
// while another program destroys one of the windows it makes, at each moment from the driver's
// probe to the shown window: the process survives, and the start either goes on or ends as a
// closed window ends it.

#include "gfx/GlDriver.h"
#include "window/Message.h"
#include "window/MessagePump.h"
#include "window/VideoSystem.h"
#include "window/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

// Last: Xlib's macros (None, Bool) would break what follows them.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

using namespace gfx;

namespace {

// Destroys the nth top-level window made after it starts, the moment the server announces it,
// from a connection of its own, as a window tool would.
class Killer {
public:
    explicit Killer(int nth) : mNth(nth)
    {
        if (nth == 0 || (mDisplay = XOpenDisplay(nullptr)) == nullptr)
            return;
        XSelectInput(mDisplay, DefaultRootWindow(mDisplay), SubstructureNotifyMask);
        XSync(mDisplay, False);
        mThread = std::thread([this] { Run(); });
    }
    ~Killer()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mDisplay)
            XCloseDisplay(mDisplay);
    }

private:
    void Run()
    {
        int seen = 0;
        pollfd fd{ConnectionNumber(mDisplay), POLLIN, 0};
        while (!mStop) {
            while (XPending(mDisplay) > 0) {
                XEvent e;
                XNextEvent(mDisplay, &e);
                if (e.type == CreateNotify && !e.xcreatewindow.override_redirect && ++seen == mNth) {
                    XDestroyWindow(mDisplay, e.xcreatewindow.window);
                    XSync(mDisplay, False);
                }
            }
            poll(&fd, 1, 10);
        }
    }
    int mNth;
    Display* mDisplay = nullptr;
    std::thread mThread;
    std::atomic<bool> mStop = false;
};

void DestroyFromOutside(platform::Window& window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window.GetSdlWindow(), &info));
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XDestroyWindow(other, info.info.x11.window);
    XSync(other, False);
    XCloseDisplay(other);
}

enum class After { Nothing, WindowMade, DeviceMade, Shown };

struct Moment {
    const char* name;
    int nthMade;       // the top-level window destroyed as it is made (0: none); the probe makes two
    After destroyAfter;  // or the game window, destroyed after this step
    bool gameWindowGoes;
};

const Moment kMoments[] = {
    {"FirstProbeWindowAtCreation", 1, After::Nothing, false},
    {"SecondProbeWindowAtCreation", 2, After::Nothing, false},
    {"GameWindowAtCreation", 3, After::Nothing, true},
    {"GameWindowBeforeItsContext", 0, After::WindowMade, true},
    {"GameWindowAfterItsContext", 0, After::DeviceMade, true},
    {"GameWindowOnceShown", 0, After::Shown, true},
};

class X11Start : public ::testing::TestWithParam<Moment> {};

TEST_P(X11Start, TheProcessLivesAndTheStartGoesOnOrEndsAsAClosedWindow)
{
    const Moment& moment = GetParam();
    std::unique_ptr<Killer> killer = std::make_unique<Killer>(moment.nthMade);
    std::string error;
    std::unique_ptr<GlDriver> driver = GlDriver::Create(error);
    if (!driver)
        GTEST_SKIP() << error;
    const char* videoDriver = SDL_GetCurrentVideoDriver();
    if (videoDriver == nullptr || std::strcmp(videoDriver, "x11") != 0)
        GTEST_SKIP() << "not on an X server";

    bool closed = false;
    platform::Window window;
    platform::WindowDesc desc;
    desc.title = "start";
    desc.clientWidth = 64;
    desc.clientHeight = 48;
    desc.openGL = true;
    ASSERT_TRUE(window.Create(desc, [&](platform::Window&, const platform::Message& m) {
        closed = closed || m.id == platform::MessageId::Close;
        return m.id == platform::MessageId::Close;
    }, &error)) << error;
    platform::MessagePump pump;
    if (moment.destroyAfter == After::WindowMade)
        DestroyFromOutside(window);

    PresentParameters p;
    p.mBackBufferWidth = 64;
    p.mBackBufferHeight = 48;
    p.mBackBufferFormat = Format::kA8R8G8B8;
    p.mPresentationInterval = PresentInterval::kImmediate;
    std::unique_ptr<Device> device;
    const Result made = driver->CreateDevice(0, DeviceType::kHal, window.GetSdlWindow(), p, device);
    if (moment.destroyAfter == After::DeviceMade)
        DestroyFromOutside(window);
    window.Show(true);
    if (moment.destroyAfter == After::Shown)
        DestroyFromOutside(window);

    // A frame at a time, as the game would, until the window asks to close; a window that stays
    // is given some rounds, each after a round trip to the server. Only a hang is bounded, by
    // minutes.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int round = 0; made == Result::kOk && !closed && std::chrono::steady_clock::now() < giveUp; ++round) {
        if (!moment.gameWindowGoes && round == 30)
            break;
        device->Clear(ClearFlag::kTarget, 0xFF204060, 1.0f, 0);
        device->Present();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window.GetSdlWindow(), &info))
            XSync(info.info.x11.display, False);
        platform::Message m;
        while (pump.Peek(m))
            platform::MessagePump::Dispatch(m);
        SDL_Delay(5);
    }
    killer.reset();

    if (moment.gameWindowGoes) {
        if (made != Result::kOk) {
            EXPECT_TRUE(window.WasLost());
            EXPECT_NE(driver->GetLastError().find("destroyed by another program"), std::string::npos)
                << driver->GetLastError();
        } else {
            EXPECT_TRUE(closed);
        }
    } else {
        EXPECT_EQ(made, Result::kOk) << driver->GetLastError();
        EXPECT_FALSE(closed);
        EXPECT_FALSE(window.WasLost());
    }
    device.reset();
    window.Show(false);
    window.Destroy();
    driver.reset();
}

INSTANTIATE_TEST_SUITE_P(X11Moments, X11Start, ::testing::ValuesIn(kMoments),
                         [](const ::testing::TestParamInfo<Moment>& info) { return info.param.name; });

}  // namespace
