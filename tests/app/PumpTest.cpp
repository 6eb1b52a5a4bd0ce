/*
 * Runs the engine's main loop and message pump under controlled input and checks how a run ends
 * and what reaches the game. Window and key events are put into SDL's queue first and met when Run
 * or PumpMessages drains it. Frames are counted through a StepProbe hook that watches for the
 * script update step, and one test replaces the clock's tick source.
 */
#include "EngineFixture.h"
#include "app/StepProbe.h"
#include "shell/ScriptFrame.h"

#include "window/Window.h"

#include <SDL.h>

namespace {

void PushWindowEvent(uint32_t windowId, uint8_t event)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId;
    e.window.event = event;
    SDL_PushEvent(&e);
}

// A nonzero repeat marks the event as the keyboard's auto-repeat of a key already held.
void PushKeyDown(uint32_t windowId, uint8_t repeat)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = windowId;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = SDL_SCANCODE_B;
    e.key.keysym.sym = SDLK_b;
    SDL_PushEvent(&e);
}

}  // namespace

TEST_F(EngineFixture, ClosingTheWindowEndsTheRunCleanlyWithExitCodeZero)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(Application::Initialize());
    PushWindowEvent(GameEngine::GetGameWindow()->GetSystemWindow().GetId(), SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(GameEngine::Run(), 0);
    EXPECT_EQ(GameWindow::GetCurrent(), nullptr);
    GameEngine::Shutdown();
    EXPECT_EQ(GameEngine::Get(), nullptr);
    EXPECT_EQ(GameEngine::GetGameWindow(), nullptr);
}

TEST_F(EngineFixture, AHeldKeyReachesTheGameOnce)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(Application::Initialize());
    platform::Window other;
    int keyDowns = 0;
    // The comparison adds 1 for a key-down and 0 for other messages, so the window's own messages
    // do not disturb the count.
    ASSERT_TRUE(other.Create(platform::WindowDesc{}, [&](platform::Window&, const platform::Message& m) {
        keyDowns += m.id == platform::MessageId::KeyDown;
        return true;
    }));
    PushKeyDown(other.GetId(), 0);
    PushKeyDown(other.GetId(), 1);
    PushKeyDown(other.GetId(), 1);
    Application::PumpMessages();
    EXPECT_EQ(keyDowns, 1);
}

TEST_F(EngineFixture, AFrameLimitEndsTheRunAfterThatManyFrames)
{
    int updates = 0;
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    StepProbe::SetForTest([&](const char* step) { updates += std::string(step) == "ScriptFrame::Update"; });
    GameEngine::SetFrameLimit(4);
    EXPECT_EQ(GameEngine::Run(), 0);
    // The hook refers to the local counter, so it is removed before the test returns.
    StepProbe::SetForTest(nullptr);
    EXPECT_GE(updates, 3);
    EXPECT_LE(updates, 4);
}

// A frame that stalls past five seconds counts as no time: the game did not run in it, so the frame
// limit does not count it either (a loaded machine's stall would otherwise cut a test run short).
TEST_F(EngineFixture, AStalledFrameIsNotOneOfTheFrameLimits)
{
    // These are static because Ticks is a static function of a local class and cannot reach
    // ordinary locals.
    static uint32_t now = 0;
    static bool stallNext = false;
    struct Clock {
        Clock() { GameClock::SetTickSourceForTest(&Ticks); }
        ~Clock() { GameClock::SetTickSourceForTest(nullptr); }
        static uint32_t Ticks()
        {
            // Each reading moves time on by 50, or once by 6000, which is past the five seconds.
            now += stallNext ? 6000 : 50;
            stallNext = false;
            return now;
        }
    } clock;
    int updates = 0;
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    StepProbe::SetForTest([&](const char* step) {
        // Only the first update gives true here, so the next clock reading, and no later one,
        // makes the jump.
        if (std::string(step) == "ScriptFrame::Update")
            stallNext = ++updates == 1;
    });
    GameEngine::SetFrameLimit(3);
    EXPECT_EQ(GameEngine::Run(), 0);
    StepProbe::SetForTest(nullptr);
    EXPECT_EQ(updates, 3);
}

TEST_F(EngineFixture, TheBootScriptReadsPreferencesAndItsFailureEndsTheRun)
{
    // The print comes before the indexing of nil, so one script shows both the preference read and
    // the failure.
    game.Write("Pack/default/_boot.lua",
               "print('windowed: ' .. tostring(GetPreferences()['Windowed']))\nlocal boom = nil\nboom.x = 1\n");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ScriptFrame::QueueScript("_boot.lua");
    // The limit only keeps the run from going on if the error fails to end it; ending by the limit
    // would return 0, not 1.
    GameEngine::SetFrameLimit(50);
    EXPECT_EQ(GameEngine::Run(), 1);
    EXPECT_TRUE(console.Contains("windowed: false"));
    bool reported = false;
    for (const auto& line : console.Lines())
        reported |= line.channel == "ScriptError" && line.text.find("attempt to index") != std::string::npos;
    EXPECT_TRUE(reported);
}
