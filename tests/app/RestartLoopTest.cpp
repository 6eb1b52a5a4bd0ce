#include "EngineFixture.h"

#include <SDL.h>

// A reset exit action asked for during the first pass: the loop shuts down keeping the window,
// starts again, runs the boot script again and ends normally after the second pass.
TEST_F(EngineFixture, MainRestartsWhenTheResetActionIsPerformedAndKeepsTheWindow)
{
    game.Write("Pack/default/_boot.lua", "print('boot script ran')\nEngineQuit()\n");
    int passes = 0;
    GameWindow* firstWindow = nullptr;
    bool sameWindow = false;
    StartupSeams::Get().DlgManagerInitialize = [&] {
        ++passes;
        if (passes == 1)
            firstWindow = GameEngine::GetGameWindow();
        else
            sameWindow = GameEngine::GetGameWindow() == firstWindow && firstWindow->HasSystemWindow();
    };
    FrameSeams::Get().UpdateScenes = [&] {
        if (passes == 1)
            GameEngine::GetHardwareExitReset()->Request();
    };
    RenderSeams::Get().Present = [] { SDL_Delay(1); };

    EXPECT_EQ(GameEngine::Main(nullptr), 0);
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

TEST_F(EngineFixture, ActivationReachesSoundAndControllersAndPickingNeedsAnActiveWindow)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    std::vector<std::string> calls;
    WindowSeams& seams = WindowSeams::Get();
    seams.PauseAllSounds = [&](bool paused) { calls.push_back(paused ? "pause" : "resume"); };
    seams.SetAudioMuted = [&](bool muted) { calls.push_back(muted ? "mute" : "unmute"); };
    seams.MarkTopControllers = [&] { calls.push_back("controllers"); };
    seams.PickAgentAtScreenPos = [&](int32_t, int32_t, bool) {
        calls.push_back("pick");
        return nullptr;
    };
    GameWindow& window = *GameEngine::GetGameWindow();
    platform::Message m;
    m.windowId = window.GetSystemWindow().GetId();
    m.id = platform::MessageId::ActivateApp;
    m.active = false;
    window.GetSystemWindow().Send(m);
    m.active = true;
    window.GetSystemWindow().Send(m);
    EXPECT_EQ(calls, (std::vector<std::string>{"pause", "controllers", "mute", "unmute", "controllers", "resume"}));

    calls.clear();
    window.Show(true);
    ASSERT_TRUE(Application::Initialize());
    Application::PumpMessages();
    ASSERT_TRUE(window.GetSystemWindow().IsActive());
    calls.clear();
    window.GetAgentAtScreenPos(1, 1, true);
    EXPECT_EQ(calls, std::vector<std::string>{"pick"});
    calls.clear();
    window.Show(false);
    Application::PumpMessages();
    calls.clear();
    window.GetAgentAtScreenPos(1, 1, true);
    EXPECT_TRUE(calls.empty()) << calls.front();
}
