#include "platform/window/VideoFixture.h"

#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "window/VirtualKey.h"

using namespace platform;

TEST_F(WindowTest, AKeyReadsPressedWhileDownAndOnceAfterAQuickTap)
{
    PushKey(true, SDL_SCANCODE_G, SDLK_g);
    Drain();
    EXPECT_TRUE(keyboard::IsKeyDown('G'));
    EXPECT_TRUE(keyboard::IsVKeyPressed('G'));
    EXPECT_TRUE(keyboard::IsVKeyPressed('G')) << "still held";
    PushKey(false, SDL_SCANCODE_G, SDLK_g);
    Drain();
    EXPECT_FALSE(keyboard::IsKeyDown('G'));
    EXPECT_FALSE(keyboard::IsVKeyPressed('G'));

    // Pressed and released between two queries: reported once.
    PushKey(true, SDL_SCANCODE_G, SDLK_g);
    PushKey(false, SDL_SCANCODE_G, SDLK_g);
    Drain();
    EXPECT_FALSE(keyboard::IsKeyDown('G'));
    EXPECT_TRUE(keyboard::IsVKeyPressed('G'));
    EXPECT_FALSE(keyboard::IsVKeyPressed('G'));
}

TEST_F(WindowTest, LockKeysReadToggledFromTheKeyboardState)
{
    PushKey(true, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NUM);
    Drain();
    EXPECT_TRUE(keyboard::IsKeyToggled(vk::NumLock));
    EXPECT_FALSE(keyboard::IsKeyToggled(vk::Capital));
    PushKey(true, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0);
    Drain();
    EXPECT_FALSE(keyboard::IsKeyToggled(vk::NumLock));
}

TEST_F(WindowTest, OutOfRangeKeyCodesReadUp)
{
    for (int code : {-1, 0, 256, 1000})
        EXPECT_FALSE(keyboard::IsVKeyPressed(code)) << code;
}

TEST_F(WindowTest, MouseStateFollowsTheButtonsAndTheCursor)
{
    PushButton(true, SDL_BUTTON_RIGHT, 1, 30, 40);
    Drain();
    mouse::State s = mouse::GetState();
    EXPECT_TRUE(s.right);
    EXPECT_FALSE(s.left);
    EXPECT_EQ(s.screen, window.ClientToScreen({30, 40}));
    EXPECT_TRUE(keyboard::IsVKeyPressed(vk::RButton));
    PushButton(false, SDL_BUTTON_RIGHT, 1, 30, 40);
    Drain();
    EXPECT_FALSE(mouse::GetState().right);
    EXPECT_FALSE(mouse::AreButtonsSwapped());
}
