#include "app/host/EngineRestart.h"
#include "app/host/ExitActions.h"
#include "EngineFixture.h"
#include "scene/Scene.h"
#include "app/StepProbe.h"

#include <SDL.h>

// A reset exit action asked for during the first pass: the loop shuts down keeping the window,
// starts again, runs the boot script again and ends normally after the second pass.
TEST_F(EngineFixture, MainRestartsWhenTheResetActionIsPerformedAndKeepsTheWindow)
{
    game.Write("Pack/default/_boot.lua", "print('boot script ran')\nEngineQuit()\n");
    int passes = 0;
    GameWindow* firstWindow = nullptr;
    bool sameWindow = false;
    StepProbe::SetForTest([&](const char* step) {
        const std::string name = step;
        if (name == "DlgGraphServices::InitializeDlgManager") {
            ++passes;
            if (passes == 1)
                firstWindow = GameEngine::GetGameWindow();
            else
                sameWindow = GameEngine::GetGameWindow() == firstWindow && firstWindow->HasSystemWindow();
        } else if (name == "Scene::UpdateAll" && passes == 1) {
            ExitActions::GetHardwareExitReset()->Request();
        }
    });

    EXPECT_EQ(GameEngine::Main(nullptr), 0);
    StepProbe::SetForTest(nullptr);
    EXPECT_EQ(passes, 2);
    EXPECT_TRUE(sameWindow);
    EXPECT_EQ(console.Count("boot script ran"), 2u);
    EXPECT_EQ(GameEngine::Get(), nullptr);
    EXPECT_EQ(GameEngine::GetGameWindow(), nullptr);
    PreferenceSet written;
    ASSERT_TRUE(ReadStoredPrefs(UserFolder() + "/prefs.prop", written));
    EXPECT_EQ(written.Get<int32_t>("Usage Launch Count", 0), 2);
    EXPECT_EQ(written.Get<int32_t>("Usage Shutdown Count", 0), 1);
}

// Requests left by one run must not open scenes in the next.
TEST_F(EngineFixture, ASceneAskedForBeforeARestartIsNotOpenedByTheNextRun)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    Scene::RequestOpen(String("hall.scene"), String());
    ASSERT_FALSE(Scene::GetPendingOpenName().Empty());
    EngineRestart::RequestRestart();
    GameEngine::Shutdown();
    EXPECT_TRUE(Scene::GetPendingOpenName().Empty());
    EXPECT_EQ(Scene::GetSceneList().GetCount(), 0);
}

// What each step does is shown by the focus tests (EngineFixture.LosingTheFocus...) and the
// picking by GameWindowPicking; here the order.
TEST_F(EngineFixture, ActivationReachesSoundAndControllersInOrder)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    std::vector<std::string> calls;
    StepProbe::SetForTest([&](const char* step) { calls.push_back(step); });
    GameWindow& window = *GameEngine::GetGameWindow();
    platform::Message m;
    m.windowId = window.GetSystemWindow().GetId();
    m.id = platform::MessageId::ActivateApp;
    m.active = false;
    window.GetSystemWindow().Send(m);
    m.active = true;
    window.GetSystemWindow().Send(m);
    StepProbe::SetForTest(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"PauseAllSounds", "MarkTopControllers", "MuteAudio", "UnmuteAudio",
                                               "MarkTopControllers", "ResumeAllSounds"}));

}

// A reset asked for by the game's scripts is taken as soon as the exits allow it: at the call, or
// with the exits suspended, when they are let go (the game goes on until then). The old game's
// threads end where they stand, the calling one at the call, and none of them runs a line after
// it, in that frame or any other, wherever the call came from.
TEST_F(EngineFixture, NoOldThreadRunsALineAfterAResetIsTaken)
{
    // Threads before and after the one that asks, one asleep and one waiting for a while.
    const std::string threads =
        "ThreadStart(function() while true do print('old: a thread before the call') Yield() end end)\n"
        "ThreadStart(function() while true do Sleep(0.001) print('old: a sleeper') end end)\n";
    const std::string after =
        "ThreadStart(function() while true do Yield() print('old: a thread after the call') end end)\n";
    const struct {
        const char* mName;
        std::string mAsk;
        const char* mTaken;  // the line after which no old line may come
    } cases[] = {
        {"from a thread's own body",
         "ThreadStart(function() for i = 1, 3 do Yield() end print('the reset is asked') ResetSystemHardware() "
         "print('old: the caller went on') end)\n",
         "the reset is asked"},
        {"from a key callback a thread's change runs",
         "PropertyCreate(GameLogicGet(), 'Reset', 'bool', false)\n"
         "PropertyAddKeyCallback(GameLogicGet(), 'Reset', function() print('the reset is asked') "
         "ResetSystemHardware() end)\n"
         "ThreadStart(function() for i = 1, 3 do Yield() end PropertySet(GameLogicGet(), 'Reset', true) Yield() "
         "print('old: the setter went on') end)\n",
         "the reset is asked"},
        {"with the exits suspended, then let go",
         "ThreadStart(function() Yield() SuspendSystemExits(true) print('the reset is asked') ResetSystemHardware() "
         "for i = 1, 3 do Yield() print('old: the game goes on while the exits are suspended') end "
         "print('the exits are let go') SuspendSystemExits(false) end)\n",
         "the exits are let go"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        game.Write("Pack/default/_boot.lua", threads + c.mAsk + after);
        // The next game quits at once.
        int passes = 0;
        StepProbe::SetForTest([&](const char* step) {
            if (std::string(step) == "DlgGraphServices::InitializeDlgManager" && ++passes == 2)
                game.Write("Pack/default/_boot.lua", "print('the next game begins') EngineQuit()\n");
        });
        console.Clear();
        const int exitCode = GameEngine::Main(nullptr);
        StepProbe::SetForTest(nullptr);
        ASSERT_EQ(exitCode, 0);
        EXPECT_EQ(passes, 2);
        ASSERT_TRUE(console.Contains("the next game begins")) << "the engine restarted";
        bool taken = false;
        int oldLinesBefore = 0;
        for (const auto& line : console.Lines()) {
            if (line.text.find("the next game begins") == 0)
                break;
            taken = taken || line.text.find(c.mTaken) == 0;
            if (line.text.find("old:") != 0)
                continue;
            if (taken)
                ADD_FAILURE() << "ran after the reset was taken: " << line.text;
            else
                ++oldLinesBefore;
        }
        EXPECT_TRUE(taken);
        EXPECT_GT(oldLinesBefore, 0) << "the old threads ran until then";
    }
}
