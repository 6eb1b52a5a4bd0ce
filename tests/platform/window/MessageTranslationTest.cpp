/*
 * Feeds hand-built SDL events through the message pump and checks the engine messages that come
 * out. The tests push events into SDL's queue, let Drain pull the pump until it has nothing more,
 * and compare ids and fields in order. Key and button state outlives a single event, in the
 * process-wide InputState, and capture and leave tracking live in the window. An earlier push can
 * therefore change what a later one turns into, and the order of pushes is part of each test.
 */
#include "platform/window/VideoFixture.h"

#include "window/VirtualKey.h"

using namespace platform;
using Id = MessageId;

namespace {

// One row holds the fields of the SDL key event and then the message expected from it. virtualKey
// is the code without a side and sidedKey tells left from right: left Shift gives 16 and 160. A
// key that has no sides carries the same number in both, as 65 and 65 for A.
struct KeyCase {
    const char* what;
    bool down;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    uint16_t mod;
    uint8_t sdlRepeat;
    Id id;
    int virtualKey, sidedKey;
    bool repeat, extended, altDown;
};

// The id does not follow altDown alone. Alt+F4 is a SysKeyDown with altDown set, but AltGr, seen
// as Ctrl+Alt, stays a plain KeyDown although altDown is set, so that typing with it works. F10 is
// a system key with no Alt at all. Releasing Alt is still SysKeyUp, though the event's modifiers
// are already 0 by then.
const KeyCase kKeyCases[] = {
    {"plain letter", true, SDL_SCANCODE_A, SDLK_a, 0, 0, Id::KeyDown, 65, 65, false, false, false},
    {"plain letter released", false, SDL_SCANCODE_A, SDLK_a, 0, 0, Id::KeyUp, 65, 65, false, false, false},
    {"auto-repeat", true, SDL_SCANCODE_A, SDLK_a, 0, 1, Id::KeyDown, 65, 65, true, false, false},
    {"left shift", true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, 0, Id::KeyDown, 16, 160, false, false, false},
    {"right control", true, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, 0, Id::KeyDown, 17, 163, false, true, false},
    {"Alt alone", true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT, 0, Id::SysKeyDown, 18, 164, false, false, true},
    {"Alt released", false, SDL_SCANCODE_LALT, SDLK_LALT, 0, 0, Id::SysKeyUp, 18, 164, false, false, false},
    {"Alt+F4", true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT, 0, Id::SysKeyDown, 115, 115, false, false, true},
    {"Alt+Enter", true, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT, 0, Id::SysKeyDown, 13, 13, false, false, true},
    {"F10 alone", true, SDL_SCANCODE_F10, SDLK_F10, 0, 0, Id::SysKeyDown, 121, 121, false, false, false},
    {"AltGr (Ctrl+Alt) typing", true, SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL | KMOD_RALT, 0, Id::KeyDown, 81, 81, false, false, true},
    {"pad Enter", true, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 0, Id::KeyDown, 13, 13, false, true, false},
    {"pad 4 with Num Lock off", true, SDL_SCANCODE_KP_4, SDLK_KP_4, 0, 0, Id::KeyDown, 37, 37, false, false, false},
};

}  // namespace

TEST_F(WindowTest, KeyEventsBecomeKeyMessages)
{
    for (const KeyCase& c : kKeyCases) {
        // Key state carries over between events, and the rows that press a key do not all release
        // it. Without the reset, a modifier or letter left down by one row would still be held in
        // the next.
        InputState::Get().Reset();
        PushKey(c.down, c.scancode, c.keycode, c.mod, c.sdlRepeat);
        auto ms = Drain();
        // This must be an ASSERT, since ms[0] is read right after and would not exist if the event
        // had made no message.
        ASSERT_EQ(ms.size(), 1u) << c.what;
        const Message& m = ms[0];
        EXPECT_EQ(m.id, c.id) << c.what << ": " << MessageName(m.id);
        EXPECT_EQ(m.windowId, window.GetId()) << c.what;
        EXPECT_EQ(m.virtualKey, c.virtualKey) << c.what;
        EXPECT_EQ(m.sidedKey, c.sidedKey) << c.what;
        EXPECT_EQ(m.repeat, c.repeat) << c.what;
        EXPECT_EQ(m.extended, c.extended) << c.what;
        EXPECT_EQ(m.altDown, c.altDown) << c.what;
    }
}

// All four events carry an SDL repeat flag of 0, so the repeat can come only from remembering
// which keys are down. The second press finds Space held and is a repeat; the release clears that,
// and the last press is a fresh one.
TEST_F(WindowTest, ASecondKeyDownWithoutReleaseIsARepeat)
{
    PushKey(true, SDL_SCANCODE_SPACE, SDLK_SPACE);
    PushKey(true, SDL_SCANCODE_SPACE, SDLK_SPACE);
    PushKey(false, SDL_SCANCODE_SPACE, SDLK_SPACE);
    PushKey(true, SDL_SCANCODE_SPACE, SDLK_SPACE);
    auto ms = Drain();
    ASSERT_EQ(ms.size(), 4u);
    EXPECT_FALSE(ms[0].repeat);
    EXPECT_TRUE(ms[1].repeat);
    EXPECT_EQ(ms[2].id, Id::KeyUp);
    EXPECT_FALSE(ms[3].repeat);
}

TEST_F(WindowTest, KeyMessagesKeepTheKeyState)
{
    InputState& in = InputState::Get();
    PushKey(true, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT | KMOD_CAPS);
    // The messages are dropped on purpose. The call is needed so that the pushed event is handled
    // before the state is read.
    Drain();
    EXPECT_TRUE(in.IsDown(vk::RShift));
    EXPECT_TRUE(in.IsDown(vk::Shift));
    EXPECT_FALSE(in.IsDown(vk::LShift));
    // No Caps Lock key was pressed here: the toggle is taken from KMOD_CAPS in the event's
    // modifiers. The last event below carries no such bit, and the toggle is off again.
    EXPECT_TRUE(in.IsToggled(vk::Capital));
    PushKey(true, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_SHIFT);
    // The modifiers describe what is held after the event, so the right key's release names only
    // the left Shift. The unsided Shift has to stay down until both sides are up.
    PushKey(false, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_LSHIFT);
    Drain();
    EXPECT_TRUE(in.IsDown(vk::Shift)) << "the left key still holds Shift down";
    PushKey(false, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0);
    Drain();
    EXPECT_FALSE(in.IsDown(vk::Shift));
    EXPECT_FALSE(in.IsToggled(vk::Capital));
}

TEST_F(WindowTest, TextBecomesOneCharMessagePerCodePoint)
{
    struct Case {
        const char* utf8;
        // Whole code points, not UTF-16 units: the four bytes F0 9F 98 80 give the single value
        // 0x1F600, not a surrogate pair. Broken input gives 0xFFFD once per bad sequence, so the
        // three bytes ED A0 80 make one message, and a good character after a bad byte is kept.
        std::vector<uint32_t> expected;
    } cases[] = {
        {"a", {'a'}},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x1F600}},
        {"\xFF" "b", {0xFFFD, 'b'}},                 // a byte that starts nothing
        {"\xC3" "c", {0xFFFD, 'c'}},                 // a sequence broken off
        {"\xC0\xAF", {0xFFFD}},                      // an overlong encoding
        {"\xED\xA0\x80", {0xFFFD}},                  // a surrogate
    };
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window.GetId();
        // SDL_strlcpy copies plain bytes without looking at character boundaries, so the broken
        // sequences reach the event as written. It also ends the text within the event's fixed
        // array.
        SDL_strlcpy(e.text.text, c.utf8, sizeof e.text.text);
        SDL_PushEvent(&e);
        std::vector<uint32_t> got;
        for (auto& m : Drain()) {
            EXPECT_EQ(m.id, Id::Char);
            got.push_back(m.character);
        }
        EXPECT_EQ(got, c.expected) << c.utf8;
    }
}

TEST_F(WindowTest, MouseButtonsBecomeButtonMessagesWithDoubleClicks)
{
    // Presses pair up by SDL's click count: 1, 2, 3 and 4 give down, double-click, down,
    // double-click. A release is a plain up whatever the count. xButton is 1 or 2 for the extra
    // buttons and 0 for the others.
    struct Case {
        bool down;
        uint8_t button, clicks;
        Id id;
        uint8_t xButton;
    } cases[] = {
        {true, SDL_BUTTON_LEFT, 1, Id::LButtonDown, 0},    {false, SDL_BUTTON_LEFT, 1, Id::LButtonUp, 0},
        {true, SDL_BUTTON_LEFT, 2, Id::LButtonDblClk, 0},  {false, SDL_BUTTON_LEFT, 2, Id::LButtonUp, 0},
        {true, SDL_BUTTON_LEFT, 3, Id::LButtonDown, 0},    {true, SDL_BUTTON_LEFT, 4, Id::LButtonDblClk, 0},
        {true, SDL_BUTTON_RIGHT, 1, Id::RButtonDown, 0},   {false, SDL_BUTTON_RIGHT, 1, Id::RButtonUp, 0},
        {true, SDL_BUTTON_RIGHT, 2, Id::RButtonDblClk, 0}, {true, SDL_BUTTON_MIDDLE, 1, Id::MButtonDown, 0},
        {false, SDL_BUTTON_MIDDLE, 1, Id::MButtonUp, 0},   {true, SDL_BUTTON_X1, 1, Id::XButtonDown, 1},
        {false, SDL_BUTTON_X2, 1, Id::XButtonUp, 2},
    };
    for (const Case& c : cases) {
        PushButton(c.down, c.button, c.clicks, 17, 23);
        auto ms = Drain();
        ASSERT_EQ(ms.size(), 1u);
        // The casts matter: a uint8_t would be printed as a character, not as a number.
        EXPECT_EQ(ms[0].id, c.id) << MessageName(ms[0].id) << " button " << int(c.button) << " clicks " << int(c.clicks);
        EXPECT_EQ(ms[0].x, 17);
        EXPECT_EQ(ms[0].y, 23);
        EXPECT_EQ(ms[0].xButton, c.xButton);
    }
}

TEST_F(WindowTest, MouseMessagesCarryTheButtonsAndModifiersHeld)
{
    // SDL's mouse events have no modifier field, so the Control flag expected below has to come
    // from the key state this press leaves behind. The press also makes ms[0], which is why the
    // mouse messages start at ms[1].
    PushKey(true, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL);
    PushButton(true, SDL_BUTTON_LEFT, 1);
    PushMotion(100, 50, SDL_BUTTON_LMASK);
    PushButton(false, SDL_BUTTON_LEFT, 1);
    PushMotion(101, 51);
    auto ms = Drain();
    ASSERT_EQ(ms.size(), 5u);
    // A press already counts its own button as held, and a release, in ms[3], no longer does.
    EXPECT_EQ(ms[1].keyFlags, mk::LButton | mk::Control);
    EXPECT_EQ(ms[2].id, Id::MouseMove);
    EXPECT_EQ(ms[2].x, 100);
    EXPECT_EQ(ms[2].y, 50);
    EXPECT_EQ(ms[2].keyFlags, mk::LButton | mk::Control);
    EXPECT_EQ(ms[3].keyFlags, mk::Control) << "the released button is no longer held";
    EXPECT_EQ(ms[4].keyFlags, mk::Control);
    EXPECT_FALSE(InputState::Get().IsDown(vk::LButton));
}

TEST_F(WindowTest, WheelNotchesBecomeDeltasOf120)
{
    // A notch is 120, and the precise value is used when there is one: y 0 with 0.5 gives 60. With
    // a precise value of 0 the whole y counts, so 3 gives 360. A flipped direction changes the
    // sign. 1000 notches would be 120000, which is held at 32767, the most a signed 16-bit delta
    // can carry.
    struct Case {
        int y;
        float precise;
        uint32_t direction;
        int delta;
    } cases[] = {
        {1, 1.0f, SDL_MOUSEWHEEL_NORMAL, 120},   {-1, -1.0f, SDL_MOUSEWHEEL_NORMAL, -120},
        {2, 2.0f, SDL_MOUSEWHEEL_NORMAL, 240},   {1, 1.0f, SDL_MOUSEWHEEL_FLIPPED, -120},
        {0, 0.5f, SDL_MOUSEWHEEL_NORMAL, 60},    {3, 0.0f, SDL_MOUSEWHEEL_NORMAL, 360},
        {1000, 1000.0f, SDL_MOUSEWHEEL_NORMAL, 32767},
    };
    for (const Case& c : cases) {
        PushWheel(c.y, c.precise, c.direction);
        auto ms = Drain();
        ASSERT_EQ(ms.size(), 1u);
        EXPECT_EQ(ms[0].id, Id::MouseWheel);
        EXPECT_EQ(ms[0].wheelDelta, c.delta) << c.y << " " << c.precise;
        // The pointer position PushWheel writes into each event.
        EXPECT_EQ(ms[0].x, 11);
        EXPECT_EQ(ms[0].y, 12);
    }
    PushWheel(0, 0.0f, SDL_MOUSEWHEEL_NORMAL, 1);
    EXPECT_TRUE(Drain().empty()) << "sideways scrolling has no message";
}

TEST_F(WindowTest, WindowEventsBecomeWindowMessages)
{
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 360);
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);  // nothing the engine hears about
    auto ms = Drain();
    // Four events but three messages, in the order they were pushed.
    ASSERT_EQ(Ids(ms), (std::vector<Id>{Id::Close, Id::Size, Id::Size}));
    EXPECT_EQ(ms[1].width, 640);
    EXPECT_EQ(ms[1].height, 360);
    EXPECT_EQ(ms[1].sizeKind, SizeKind::Restored);
    EXPECT_EQ(ms[2].sizeKind, SizeKind::Minimized);
}

TEST_F(WindowTest, ABurstOfMovesEndsWithOneExitSizeMove)
{
    // The moves are not merged, so both are reported. The resize event yields no Size here; it
    // only counts towards the one ExitSizeMove that closes the burst.
    PushWindowEvent(SDL_WINDOWEVENT_MOVED, 10, 20);
    PushWindowEvent(SDL_WINDOWEVENT_MOVED, 30, 40);
    PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 500, 300);
    auto ms = Drain();
    ASSERT_EQ(Ids(ms), (std::vector<Id>{Id::Move, Id::Move, Id::ExitSizeMove}));
    EXPECT_EQ(ms[1].x, 30);
    EXPECT_EQ(ms[1].y, 40);
    EXPECT_EQ(ms[2].windowId, window.GetId());
    // Draining again must not repeat the end of the burst.
    EXPECT_TRUE(Drain().empty());
}

TEST_F(WindowTest, ActivationSendsActivateAppAndActivateInWindowsOrder)
{
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    auto ms = Drain();
    // The application hears first when focus arrives and last when it goes: the loss below
    // reverses this order, with the lost capture ahead of both.
    ASSERT_EQ(Ids(ms), (std::vector<Id>{Id::ActivateApp, Id::Activate}));
    EXPECT_TRUE(ms[0].active && ms[1].active);
    EXPECT_TRUE(window.IsActive());

    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_TRUE(Drain().empty()) << "no second activation for a window already active";

    // Capture is taken so that losing the focus has something to take away; CaptureChanged below
    // depends on it.
    window.SetCapture();
    received.clear();
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    ms = Drain();
    ASSERT_EQ(Ids(ms), (std::vector<Id>{Id::CaptureChanged, Id::Activate, Id::ActivateApp}));
    EXPECT_FALSE(ms[1].active || ms[2].active);
    EXPECT_FALSE(window.IsActive());
    EXPECT_FALSE(window.HasCapture());
}

TEST_F(WindowTest, MouseLeaveComesOnlyWhenAskedForAndOnce)
{
    PushWindowEvent(SDL_WINDOWEVENT_LEAVE);
    EXPECT_TRUE(Drain().empty());
    // One request pays for one message. The first leave uses it up, so the second leave is silent,
    // just as the leave before the request was.
    window.TrackMouseLeave();
    PushWindowEvent(SDL_WINDOWEVENT_LEAVE);
    PushWindowEvent(SDL_WINDOWEVENT_LEAVE);
    EXPECT_EQ(Ids(Drain()), (std::vector<Id>{Id::MouseLeave}));
}

TEST_F(WindowTest, BackgroundAndForegroundArePowerSuspendAndResume)
{
    // SDL announces each change twice, before and after, but each pair must give a single message.
    PushType(SDL_APP_WILLENTERBACKGROUND);
    PushType(SDL_APP_DIDENTERBACKGROUND);
    PushType(SDL_APP_WILLENTERFOREGROUND);
    PushType(SDL_APP_DIDENTERFOREGROUND);
    auto ms = Drain();
    ASSERT_EQ(Ids(ms), (std::vector<Id>{Id::PowerBroadcast, Id::PowerBroadcast}));
    EXPECT_EQ(int(ms[0].power), 4);
    EXPECT_EQ(int(ms[1].power), 7);
    // These events name no window, so the pump has to supply the id itself.
    EXPECT_EQ(ms[0].windowId, window.GetId());
}

TEST_F(WindowTest, AQuitRequestFromOutsideClosesTheWindow)
{
    // SDL_QUIT belongs to no window either. It must arrive as an ordinary Close for the fixture's
    // window, which the procedure can answer like any other.
    PushType(SDL_QUIT);
    auto ms = Drain();
    ASSERT_EQ(Ids(ms), (std::vector<Id>{Id::Close}));
    EXPECT_EQ(ms[0].windowId, window.GetId());
}

TEST_F(WindowTest, ControllerArrivalIsADeviceChange)
{
    SDL_Event e{};
    e.type = SDL_JOYDEVICEADDED;
    SDL_PushEvent(&e);
    EXPECT_EQ(Ids(Drain()), (std::vector<Id>{Id::DeviceChange}));
}
