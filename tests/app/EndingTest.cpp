// How a run ends when the player closes the window: through the whole shutdown, the OpenGL
// device released while its window still exists, the preferences written, exit code 0.
#include "EngineFixture.h"
#include "app/StepProbe.h"

#include "script/ScriptInterrupt.h"
#include "script/ScriptRegistration.h"

#include <SDL.h>

namespace {

using EndingTest = EngineFixture;

void PushWindowClose()
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = GameEngine::GetGameWindow()->GetSystemWindow().GetId();
    SDL_PushEvent(&event);
}

TEST_F(EndingTest, ClosingTheWindowEndsTheRunThroughTheShutdownOnOpenGL)
{
    RenderDevice::SetDriver(nullptr);
    recordingDriver = nullptr;
    if (!RenderDevice::StartDriver())
        GTEST_SKIP() << "no OpenGL 3.3: " << RenderDevice::GetDriverError();
    // Counted at every frame's start: a frame whose clock did not move (under a millisecond)
    // skips the updates, so counting updates would miss it.
    int frames = 0;
    bool hiddenBeforeTheDeviceWent = false;
    StepProbe::SetForTest([&](const char* step) {
        const std::string name = step;
        if (name == "PendingSystemMessages::RunAll") {
            if (++frames == 3)
                PushWindowClose();
        } else if (name == "RenderDeviceConnection::ReleaseDevice") {
            GameWindow* window = GameEngine::GetGameWindow();
            hiddenBeforeTheDeviceWent = window && window->HasSystemWindow() && !window->IsVisible() &&
                                        RenderDevice::GetDevice() != nullptr;
        }
    });
    GameEngine::SetFrameLimit(300);  // a close that went unseen ends the run anyway, and fails below

    EXPECT_EQ(GameEngine::Main(nullptr), 0);
    StepProbe::SetForTest(nullptr);
    EXPECT_EQ(frames, 4);  // the frame after the close is the last
    EXPECT_TRUE(hiddenBeforeTheDeviceWent);
    EXPECT_EQ(GameEngine::Get(), nullptr);
    EXPECT_EQ(GameEngine::GetGameWindow(), nullptr);
    EXPECT_EQ(RenderDevice::GetDevice(), nullptr);

    PreferenceSet written;
    ASSERT_TRUE(ReadStoredPrefs(UserFolder() + "/prefs.prop", written));
    EXPECT_EQ(written.Get<int32_t>("Usage Shutdown Count", 0), 1);
}

// Closes the game window from a script, as the player would while the script goes on.
int luaTestCloseWindow(lua_State*)
{
    PushWindowClose();
    return 0;
}
ScriptFunctionGroup sEndingGroup;
ScriptRegistration sTestCloseWindow(sEndingGroup, luaTestCloseWindow, "TestCloseWindow");

// Runs the game under the watch the program keeps (it has a script that holds the frame look for a
// close); returns the exit code.
int RunWatched()
{
    GameEngine::SetFrameLimit(300);
    ScriptInterrupt::StartWatch(Application::CheckQuitWhileStuck, 50);
    const int exitCode = GameEngine::Main(nullptr);
    ScriptInterrupt::StopWatch();
    return exitCode;
}

TEST_F(EndingTest, ClosingTheWindowWhileAScriptHoldsTheFrameEndsTheRun)
{
    game.Write("Pack/default/_boot.lua",
               "TestCloseWindow()\n"
               "local function f() end while true do f() end\n");
    EXPECT_EQ(RunWatched(), 0);
    EXPECT_FALSE(ScriptInterrupt::IsRaised());
    EXPECT_TRUE(console.Contains("interrupted: the program is quitting"));
    PreferenceSet written;
    ASSERT_TRUE(ReadStoredPrefs(UserFolder() + "/prefs.prop", written));
    EXPECT_EQ(written.Get<int32_t>("Usage Shutdown Count", 0), 1);
}

TEST_F(EndingTest, AClosedWindowSaysSoFirstAndItsScriptThreadsEndQuietly)
{
    // Threads that wait a frame at a time, one that closes the window and then holds the frame
    // until the close is seen, and threads that start while the run ends.
    game.Write("Pack/default/_boot.lua",
               "for i = 1, 6 do ThreadStart(function() while true do Yield() end end) end\n"
               "ThreadStart(function()\n"
               "    Yield() Yield()\n"
               "    TestCloseWindow()\n"
               "    local function f() end while true do f() end\n"
               "end)\n"
               "for i = 1, 4 do ThreadStart(function() Yield() Yield() Yield() ThreadStart(function() end) end) end\n");
    EXPECT_EQ(RunWatched(), 0);
    EXPECT_EQ(console.Count("The window was closed: shutting down"), 1u);
    EXPECT_EQ(console.Count("Script thread error"), 0u);
    EXPECT_EQ(console.Count("Cannot start a script thread"), 0u);
}

// The watchdog lets a loop that keeps calling a Lua function run for ever; wherever such a loop
// holds the frame (the boot script, a thread, a key callback, which runs as a thread, or a
// finaliser), closing the window ends it and the run.
TEST_F(EndingTest, ClosingTheWindowEndsALoopThatCallsAFunctionWhereverItRuns)
{
    const std::string loop = "TestCloseWindow() local function f() end while true do f() end";
    struct Shape {
        const char* mWhat;
        std::string mBoot;
    };
    const Shape shapes[] = {
        {"the boot script", loop},
        {"a script thread", "ThreadStart(function() Yield() " + loop + " end)"},
        {"a key callback", "PropertyCreate(GetPreferences(), 'Held Key', 'int', 0)\n"
                           "PropertyAddKeyCallback(GetPreferences(), 'Held Key', function() " + loop + " end)\n"
                           "PropertySet(GetPreferences(), 'Held Key', 1)"},
        {"a finaliser that a collection runs",
         "do local p = newproxy(true) getmetatable(p).__gc = function() " + loop + " end end\ncollectgarbage()"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.mWhat);
        console.Clear();
        game.Write("Pack/default/_boot.lua", shape.mBoot + "\n");
        EXPECT_EQ(RunWatched(), 0);
        EXPECT_FALSE(ScriptInterrupt::IsRaised());
        // The loop began (the close came from inside it) and ended: the run got to its end.
        EXPECT_EQ(console.Count("The window was closed: shutting down"), 1u);
        EXPECT_EQ(console.Count("Script thread error"), 0u);
    }
}

// A long clock the game's threads can wait for, as a chore or a walk would give them.
Ptr<PlaybackController> sLongClock;
int luaTestStartLongClock(lua_State*)
{
    sLongClock = new PlaybackController();
    sLongClock->SetName(Symbol("long clock"));
    sLongClock->SetLength(1000.0f);
    sLongClock->Play();
    return 0;
}
ScriptRegistration sTestStartLongClock(sEndingGroup, luaTestStartLongClock, "TestStartLongClock");

TEST_F(EndingTest, ThreadsWaitingWhenTheGameEndsEndWithItAndAreNotResumed)
{
    // However the game ends, a thread waiting for a clock, a sleep or its next frame ends where it
    // waits: the ending stops the clock, but nothing after the waits runs.
    const char* waits =
        "TestStartLongClock()\n"
        "ThreadStart(function() ControllerWait(ControllerFind('long clock')) print('went on after the clock') end)\n"
        "ThreadStart(function() Sleep(1000) print('went on after the sleep') end)\n"
        "ThreadStart(function() while true do Yield() end end)\n";
    struct Ending {
        const char* mName;
        const char* mHow;
    };
    const Ending endings[] = {
        {"the frame limit", ""},
        {"EngineQuit", "ThreadStart(function() Yield() Yield() EngineQuit() end)\n"},
        {"the window closed", "ThreadStart(function() Yield() Yield() TestCloseWindow() end)\n"},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.mName);
        console.Clear();
        game.Write("Pack/default/_boot.lua", std::string(waits) + ending.mHow);
        GameEngine::SetFrameLimit(8);
        EXPECT_EQ(GameEngine::Main(nullptr), 0);
        sLongClock = nullptr;
        EXPECT_FALSE(console.Contains("went on"));
        EXPECT_FALSE(console.Contains("Script thread error"));
    }
}

TEST_F(EndingTest, DestroyingTheWindowReleasesTheDeviceThatDrawsIntoItFirst)
{
    RenderDevice::SetDriver(nullptr);
    recordingDriver = nullptr;
    if (!RenderDevice::StartDriver())
        GTEST_SKIP() << "no OpenGL 3.3: " << RenderDevice::GetDriverError();
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_NE(RenderDevice::GetDevice(), nullptr);
    GameEngine::GetGameWindow()->DestroySystemWindow();
    EXPECT_EQ(RenderDevice::GetDevice(), nullptr);
    GameEngine::Shutdown();
}

}  // namespace
