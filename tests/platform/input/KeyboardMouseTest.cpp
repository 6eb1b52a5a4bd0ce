/*
 * Tests key and mouse queries by pushing SDL input through the fixture and draining it before
 * asking for state. The last test runs the other way: it synthesizes a click and looks for it
 * among the messages that Drain returns.
 */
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
    // The queries made while the key was held already reported this press, so its release leaves
    // no tap to report.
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
    // Again a key-down: only the modifier argument differs, KMOD_NUM before and 0 now, and the
    // expected toggle follows it.
    PushKey(true, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0);
    Drain();
    EXPECT_FALSE(keyboard::IsKeyToggled(vk::NumLock));
}

TEST_F(WindowTest, OutOfRangeKeyCodesReadUp)
{
    // 0 and 256 sit just outside 1 to 255, one on each side.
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
    // The event carries client coordinates but the state holds screen ones, so the expected point
    // is converted.
    EXPECT_EQ(s.screen, window.ClientToScreen({30, 40}));
    EXPECT_TRUE(keyboard::IsVKeyPressed(vk::RButton));
    PushButton(false, SDL_BUTTON_RIGHT, 1, 30, 40);
    Drain();
    EXPECT_FALSE(mouse::GetState().right);
    EXPECT_FALSE(mouse::AreButtonsSwapped());
}

TEST_F(WindowTest, ASynthesizedClickArrivesAtTheCursorThroughThePump)
{
    EXPECT_FALSE(mouse::SynthesizeLeftClick()) << "a hidden window takes no click";
    window.Show(true);
    PushMotion(33, 44);
    Drain();
    received.clear();
    ASSERT_TRUE(mouse::SynthesizeLeftClick());
    auto ms = Drain();
    std::vector<Message> buttons;
    for (auto& m : ms)
        if (m.id == MessageId::LButtonDown || m.id == MessageId::LButtonUp)
            buttons.push_back(m);
    // Stops the test on a mismatch, since buttons[0] is indexed next and the list could be empty.
    ASSERT_EQ(Ids(buttons), (std::vector<MessageId>{MessageId::LButtonDown, MessageId::LButtonUp}));
    // The click was given no position, so 33, 44 can only come from the earlier motion.
    EXPECT_EQ(buttons[0].x, 33);
    EXPECT_EQ(buttons[0].y, 44);
    EXPECT_EQ(buttons[0].windowId, window.GetId());

    // Client (-50, -50) lies left of and above the client area.
    Point outside = window.ClientToScreen({-50, -50});
    platform::cursor::NoteLeave();
    platform::cursor::SetPos(outside.x, outside.y);
    Drain();
    if (VideoSystem::IsHeadless()) {
        EXPECT_FALSE(mouse::SynthesizeLeftClick()) << "the cursor is over no window of ours";
    }
}
