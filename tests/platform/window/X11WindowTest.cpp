// A window on a real X server (run under Xvfb by tests/platform/with_xvfb.sh; skipped elsewhere).

#include "platform/window/VideoFixture.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstring>

namespace {

bool OnX11()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

// Destroys the window from another connection, as a window tool or a window manager would.
void DestroyFromOutside(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XDestroyWindow(other, info.info.x11.window);
    XSync(other, False);
    XCloseDisplay(other);
}

class X11Window : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (!IsSkipped() && !OnX11())
            GTEST_SKIP() << "not on an X server";
        // The fixture's own pump was made before video came up, and a fresh X connection made
        // right after the last one closed is sometimes refused: this one joins the video that is up.
        ownPump = std::make_unique<platform::MessagePump>();
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        ownPump.reset();
    }
    std::unique_ptr<platform::MessagePump> ownPump;
    // One round of the pump: whether a message of this kind came.
    bool PumpOnce(platform::MessageId id, bool request)
    {
        if (request)
            window.SetTitle("still here?");
        platform::Message m;
        while (ownPump->Peek(m)) {
            received.push_back(m);
            if (m.id == id)
                return true;
            platform::MessagePump::Dispatch(m);
        }
        return false;
    }
    // Pumps until a message of this kind comes. The server answers when it answers on a busy
    // machine, so only a hang is bounded, by minutes.
    bool PumpUntil(platform::MessageId id, bool request = false)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!PumpOnce(id, request)) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            SDL_Delay(10);
        }
        return true;
    }
    // Pumps this many rounds, each after a round trip to the server, so that every answer to the
    // requests made before it has come in: whether a message of this kind came.
    bool PumpRounds(platform::MessageId id, int rounds)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window.GetSdlWindow(), &info))
            return false;
        for (int i = 0; i < rounds; ++i) {
            XSync(info.info.x11.display, False);
            if (PumpOnce(id, false))
                return true;
        }
        return false;
    }
};

TEST_F(X11Window, AWindowDestroyedUnderTheProgramAsksToCloseAndGoesQuietly)
{
    handles = [](const platform::Message& m) { return m.id == platform::MessageId::Close; };
    window.Show(true);
    DestroyFromOutside(window.GetSdlWindow());
    // The requests a game goes on making (one a frame here) name a window that is no longer
    // there; each error is taken as the window's loss, not as the end of the process.
    ASSERT_TRUE(PumpUntil(platform::MessageId::Close, true));
    // Hiding and destroying wait for nothing the server will never send.
    window.Show(false);
    window.Destroy();
    EXPECT_FALSE(window.Exists());
}

TEST_F(X11Window, AWindowDestroyedWhileTheProgramMakesNoRequestIsNoticedFromItsUnmap)
{
    handles = [](const platform::Message& m) { return m.id == platform::MessageId::Close; };
    window.Show(true);
    DestroyFromOutside(window.GetSdlWindow());
    EXPECT_TRUE(PumpUntil(platform::MessageId::Close));
}

// The changes SDL waits on the window system to confirm, each asked of a window destroyed from
// outside before any request of ours met its loss.
struct GoneChange {
    const char* name;
    void (*change)(platform::Window&);
};
const GoneChange kGoneChanges[] = {
    {"FrameTakenOff", [](platform::Window& w) { w.SetFrameStyle(0); }},
    {"FramePutOn", [](platform::Window& w) { w.SetFrameStyle(platform::FrameStyle::kCaption); }},
    {"Windowed", [](platform::Window& w) { w.SetStyle(platform::WindowStyle::Windowed); }},
    {"Borderless", [](platform::Window& w) { w.SetStyle(platform::WindowStyle::Borderless); }},
    {"Hidden", [](platform::Window& w) { w.Show(false); }},
};

class X11WindowGone : public X11Window, public ::testing::WithParamInterface<GoneChange> {};

TEST_P(X11WindowGone, TheChangeReturnsAndTheWindowAsksToClose)
{
    handles = [](const platform::Message& m) { return m.id == platform::MessageId::Close; };
    window.Show(true);
    DestroyFromOutside(window.GetSdlWindow());
    GetParam().change(window);
    ASSERT_TRUE(PumpUntil(platform::MessageId::Close));
    window.Show(false);
    window.Destroy();
    EXPECT_FALSE(window.Exists());
}

INSTANTIATE_TEST_SUITE_P(X11Changes, X11WindowGone, ::testing::ValuesIn(kGoneChanges),
                         [](const ::testing::TestParamInfo<GoneChange>& info) { return info.param.name; });

TEST_F(X11Window, ALiveWindowIsNotTakenForLost)
{
    window.Show(true);
    window.SetTitle("here");
    EXPECT_FALSE(PumpRounds(platform::MessageId::Close, 30));
    EXPECT_TRUE(window.Exists());
}

}  // namespace
