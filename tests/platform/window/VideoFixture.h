/*
 * Brings SDL video up for a test and gives it a window, a pump and helpers that put hand-built
 * events into SDL's queue. A test pushes events and calls Drain for what the pump makes of them,
 * while messages sent to the window's procedure are recorded in received. The event queue,
 * InputState and the cursor are shared by the whole process, so they are cleared before and after
 * each test.
 */
#pragma once
// Tests that need SDL video (the offscreen driver under ./test) skip cleanly where none starts.

#include "window/Cursor.h"
#include "window/InputState.h"
#include "window/Message.h"
#include "window/MessagePump.h"
#include "window/VideoSystem.h"
#include "window/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        video = std::make_unique<platform::VideoScope>();
        // GTEST_SKIP returns from this function only, so a derived SetUp has to ask IsSkipped
        // before it goes on.
        if (!video->ok)
            GTEST_SKIP() << "no SDL video: " << video->error;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        platform::InputState::Get().Reset();
        platform::cursor::Reset();
    }
    void TearDown() override
    {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        platform::InputState::Get().Reset();
        platform::cursor::Reset();
    }
    // A base class member is destroyed after those of the derived class, so video outlives the
    // window and the pump.
    std::unique_ptr<platform::VideoScope> video;
};

// A window whose procedure records every message it is sent, and a pump to drive it.
class WindowTest : public VideoTest {
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        if (IsSkipped())
            return;
        platform::WindowDesc desc;
        desc.title = "test";
        desc.x = 40;
        desc.y = 60;
        desc.clientWidth = 320;
        desc.clientHeight = 200;
        std::string error;
        ASSERT_TRUE(window.Create(desc, [this](platform::Window&, const platform::Message& m) {
            // Recorded before handles is asked, so a message shows up whatever the answer. handles
            // is looked up at each call, and a test may replace it at any time.
            received.push_back(m);
            return handles(m);
        }, &error)) << error;
        // Creating a window can itself cause events and messages; dropping them lets each test
        // start from nothing.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        received.clear();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown after a skipped or failed SetUp too, so the window may never
        // have been created. Destroying it here, not with the members, keeps received and handles
        // alive for anything the procedure still hears.
        window.Destroy();
        VideoTest::TearDown();
    }

    std::vector<platform::Message> Drain()
    {
        std::vector<platform::Message> out;
        platform::Message m;
        while (pump.Peek(m))
            out.push_back(m);
        return out;
    }
    static std::vector<platform::MessageId> Ids(const std::vector<platform::Message>& ms)
    {
        std::vector<platform::MessageId> ids;
        for (auto& m : ms)
            ids.push_back(m.id);
        return ids;
    }

    void PushWindowEvent(uint8_t event, int data1 = 0, int data2 = 0)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window.GetId();
        e.window.event = event;
        e.window.data1 = data1;
        e.window.data2 = data2;
        SDL_PushEvent(&e);
    }
    // mod is simply what the event claims; nothing keeps it in step with the keys pushed earlier,
    // so the caller must.
    void PushKey(bool down, SDL_Scancode sc, SDL_Keycode sym, uint16_t mod = 0, uint8_t repeat = 0)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = window.GetId();
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void PushMotion(int x, int y, uint32_t state = 0)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window.GetId();
        e.motion.x = x;
        e.motion.y = y;
        e.motion.state = state;
        SDL_PushEvent(&e);
    }
    void PushButton(bool down, uint8_t button, uint8_t clicks, int x = 5, int y = 6)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = window.GetId();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // y and preciseY are separate so that a test can make them disagree.
    void PushWheel(int y, float preciseY, uint32_t direction = SDL_MOUSEWHEEL_NORMAL, int x = 0)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = window.GetId();
        e.wheel.x = x;
        e.wheel.y = y;
        e.wheel.preciseX = static_cast<float>(x);
        e.wheel.preciseY = preciseY;
        e.wheel.direction = direction;
        e.wheel.mouseX = 11;
        e.wheel.mouseY = 12;
        SDL_PushEvent(&e);
    }
    void PushType(uint32_t type)
    {
        SDL_Event e{};
        e.type = type;
        SDL_PushEvent(&e);
    }

    platform::Window window;
    platform::MessagePump pump;
    std::vector<platform::Message> received;
    std::function<bool(const platform::Message&)> handles = [](const platform::Message&) { return true; };
};
