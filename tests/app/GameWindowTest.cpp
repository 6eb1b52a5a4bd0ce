/*
 * Checks the game window against the stored preferences, the desktop, the keyboard and the cursor.
 * The tests use the plain engine fixture and start the engine themselves, because those that
 * depend on stored preferences must write the file before Initialize reads it. From there they
 * reach the window through GameEngine and either read its state or send it a message.
 */
#include "EngineFixture.h"

#include <SDL.h>

#include <filesystem>

TEST_F(EngineFixture, TheWindowOpensWhereAndAsLargeAsThePlayerLeftItWithItsTitle)
{
    std::filesystem::create_directories(UserFolder());
    // The first and third numbers of the rect become the window's left and top, 200 and 150. The
    // size 640 by 360 is that of the client area, not of the outer window.
    WriteStoredPrefs(UserFolder() + "/prefs.prop", "zarn-prefs 1\nrect \"Game Window Position\" 200 1 150 1\n"
                                                   "vector2 \"Window Size\" 640 360\nstring \"Game Window Name\" \"Demo\"\n");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    platform::Window& window = GameEngine::GetGameWindow()->GetSystemWindow();
    EXPECT_EQ(window.GetTitle(), "Demo");
    EXPECT_EQ(window.GetClientRect().Width(), 640);
    EXPECT_EQ(window.GetClientRect().Height(), 360);
    EXPECT_EQ(window.GetWindowRect().left, 200);
    EXPECT_EQ(window.GetWindowRect().top, 150);
}

TEST_F(EngineFixture, AWindowMovedOffTheDesktopIsRecordedAtTenTen)
{
    std::filesystem::create_directories(UserFolder());
    WriteStoredPrefs(UserFolder() + "/prefs.prop", "zarn-prefs 1\nbool \"Windowed\" true\n");
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    platform::Window& window = GameEngine::GetGameWindow()->GetSystemWindow();
    const platform::Rect desktop = platform::GetDesktopRect();
    // Both coordinates lie 500 pixels past the desktop's far edges, so no part of the window
    // remains on it.
    window.SetWindowPos(desktop.right + 500, desktop.bottom + 500);
    platform::Message m;
    m.id = platform::MessageId::ExitSizeMove;
    m.windowId = window.GetId();
    // The position is recorded when a move ends, so that message is sent by hand after the window
    // has been placed.
    window.Send(m);
    const PrefRect stored = GameEngine::GetPrefs()->Get<PrefRect>("Game Window Position", PrefRect{});
    EXPECT_EQ(stored, (PrefRect{10, 1, 10, 1}));
}

TEST_F(EngineFixture, AltF4EndsTheRunNormally)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    ASSERT_TRUE(Application::Initialize());
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = GameEngine::GetGameWindow()->GetSystemWindow().GetId();
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_F4;
    e.key.keysym.sym = SDLK_F4;
    e.key.keysym.mod = KMOD_LALT;
    // The key is queued before Run starts, so the loop finds it when it pumps. The modifier field
    // alone marks Alt as held; no separate Alt press is sent.
    SDL_PushEvent(&e);
    EXPECT_EQ(GameEngine::Run(), 0);
}

TEST_F(EngineFixture, CursorPositionsMapBetweenPixelsAndFractions)
{
    ASSERT_TRUE(GameEngine::Initialize(nullptr));
    GameWindow& window = *GameEngine::GetGameWindow();
    const platform::Rect client = window.GetSystemWindow().GetClientRect();
    float fx = 0, fy = 0;
    // The halves are whole pixels: a width of 640 gives 320 and exactly 0.5, while 641 would also
    // give 320, about 0.4992, and miss the tolerance.
    window.ClientToNormalized(platform::Point{client.Width() / 2, client.Height() / 2}, fx, fy);
    EXPECT_NEAR(fx, 0.5f, 1e-6f);
    EXPECT_NEAR(fy, 0.5f, 1e-6f);
    EXPECT_EQ(window.NormalizedToClient(0.25f, 0.5f), (platform::Point{client.Width() / 4, client.Height() / 2}));
    // This test adds no scene, so there is no agent to find at the cursor.
    EXPECT_EQ(window.GetAgentAtCursor(true), nullptr);
}
