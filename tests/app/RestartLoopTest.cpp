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
