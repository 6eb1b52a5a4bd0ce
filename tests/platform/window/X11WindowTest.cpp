// A window on a real X server (run under Xvfb by tests/platform/with_xvfb.sh; skipped elsewhere).

#include "platform/window/VideoFixture.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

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
    // Pumps until a message of this kind comes or the time passes.
    bool PumpUntil(platform::MessageId id, uint64_t ms = 5000, bool request = false)
    {
        const uint64_t end = SDL_GetTicks64() + ms;
        while (SDL_GetTicks64() < end) {
            if (request)
                window.SetTitle("still here?");
            platform::Message m;
            while (ownPump->Peek(m)) {
                received.push_back(m);
                if (m.id == id)
                    return true;
                platform::MessagePump::Dispatch(m);
            }
            SDL_Delay(10);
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
    ASSERT_TRUE(PumpUntil(platform::MessageId::Close, 5000, true));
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

TEST_F(X11Window, ALiveWindowIsNotTakenForLost)
{
    window.Show(true);
    window.SetTitle("here");
    EXPECT_FALSE(PumpUntil(platform::MessageId::Close, 300));
    EXPECT_TRUE(window.Exists());
}

}  // namespace
