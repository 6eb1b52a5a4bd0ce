// The game controller as the engine uses it: which device start-up chooses, the events a poll
// queues for sticks, the stick cursor, buttons, the double press and the hat, and a device that
// goes away and comes back. The devices are SDL virtual controllers the tests drive.
#include "app/FrameClock.h"
#include "EngineFixture.h"
#include "InputTestAgents.h"
#include "QueuedEvents.h"
#include "app/input/GameController.h"
#include "app/input/InputMapper.h"
#include "app/input/PlatformInputMapper.h"
#include "input/ControllerState.h"
#include "input/ControllerSystem.h"
#include "platform/input/VirtualController.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Events = std::vector<Queued>;

// Queues one frame's poll alone and returns what it queued.
Events Poll()
{
    // The queue is emptied before the poll so that leftovers of an earlier step can't be counted,
    // and again after the events are copied, so that the next call starts clean.
    InputMapper::ResetQueue();
    PollGameController();
    Events events = QueuedEvents();
    InputMapper::ResetQueue();
    return events;
}

// Controller support, the input queue and the platform mapper, without an engine: events carry
// no position and no agent.
class ControllerChoice : public ::testing::Test {
protected:
    // Controller support comes first because the rest is pointless without it. GTEST_SKIP leaves
    // SetUp, but TearDown still runs, so mbSystemUp records whether there is an acquired system to
    // give back.
    void SetUp() override
    {
        std::string error;
        if (!platform::ControllerSystem::Acquire(&error))
            GTEST_SKIP() << "no controller support: " << error;
        mbSystemUp = true;
        ResetGameController();
        InputMapper::ResetQueue();
        InputMapper::SetInputEnabled(true);
        PlatformInputMapper::CreateDefault();
    }
    void TearDown() override
    {
        // The controller is let go before its virtual devices are detached, and the system that
        // serves both is released last, and then only if SetUp acquired it.
        ResetGameController();
        for (VirtualController& c : devices)
            c.Detach();
        InputMapper::ResetQueue();
        InputMapper::SetInputEnabled(false);
        PlatformInputMapper::Release();
        if (mbSystemUp)
            platform::ControllerSystem::Release();
    }
    // The three numbers are axes, buttons and hats. A gamepad gets six axes, which leaves room for
    // both sticks and both triggers; any other type gets four axes and twelve buttons.
    static void Attach(VirtualController& device, SDL_JoystickType type, const char* name)
    {
        if (type == SDL_JOYSTICK_TYPE_GAMECONTROLLER)
            device.Attach(type, 6, 15, 1, name);
        else
            device.Attach(type, 4, 12, 1, name);
    }
    // Chooses a device and takes the first poll, which finds it unacquired and reads it silently.
    void Choose()
    {
        InitDirectInput();
        // The silent first poll takes the device's present state as the base for later
        // comparisons, so a test must call this before it moves anything it expects events for.
        if (HasGameController()) {
            EXPECT_EQ(Poll(), Events{});
        }
    }

    bool mbSystemUp = false;
    // Two devices, because the order of attachment matters to the choice: devices[0] is attached
    // first, and a case may add a gamepad behind it.
    VirtualController devices[2];
    ConsoleCapture console;
};

}  // namespace

// Each row attaches its devices in order, runs start-up, and checks the choice, the stick layout
// and the console. A device qualifies by being a gamepad or by having "Logitech" in its name, in
// any case; the first that qualifies wins, so a Logitech joystick beats a gamepad attached after
// it.
TEST_F(ControllerChoice, StartUpTakesTheFirstGamepadOrLogitechDevice)
{
    const struct {
        const char* what;
        SDL_JoystickType firstType;
        const char* firstName;
        SDL_JoystickType secondType;  // SDL_JOYSTICK_TYPE_UNKNOWN: none
        const char* secondName;
        int chosen;                   // -1: none
        // True just for a chosen Logitech device that is not of the gamepad type. A Logitech
        // gamepad keeps the gamepad layout, so the type outranks the name here.
        bool rightStickOnZ;
    } cases[] = {
        {"a gamepad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Test Pad", SDL_JOYSTICK_TYPE_UNKNOWN, "", 0, false},
        {"a Logitech joystick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, "Logitech Test Stick", SDL_JOYSTICK_TYPE_UNKNOWN, "",
         0, true},
        {"the name in any case", SDL_JOYSTICK_TYPE_FLIGHT_STICK, "my LOGITECH stick", SDL_JOYSTICK_TYPE_UNKNOWN, "", 0,
         true},
        {"a Logitech gamepad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Logitech Test Pad", SDL_JOYSTICK_TYPE_UNKNOWN, "", 0,
         false},
        {"another joystick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, "Test Wheel", SDL_JOYSTICK_TYPE_UNKNOWN, "", -1, false},
        {"a gamepad after a joystick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, "Test Wheel", SDL_JOYSTICK_TYPE_GAMECONTROLLER,
         "Second Pad", 1, false},
        {"the first of two", SDL_JOYSTICK_TYPE_FLIGHT_STICK, "Logitech Test Stick", SDL_JOYSTICK_TYPE_GAMECONTROLLER,
         "Second Pad", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        console.Clear();
        Attach(devices[0], c.firstType, c.firstName);
        if (c.secondType != SDL_JOYSTICK_TYPE_UNKNOWN)
            Attach(devices[1], c.secondType, c.secondName);
        InitDirectInput();
        EXPECT_EQ(HasGameController(), c.chosen >= 0);
        EXPECT_EQ(IsRightStickOnZ(), c.rightStickOnZ);
        // Start-up writes exactly one of two lines, found or not attached, so the two counts are
        // always 1 and 0 or 0 and 1.
        EXPECT_EQ(console.Count("Found a game controller"), c.chosen >= 0 ? 1u : 0u);
        if (c.chosen >= 0) {
            EXPECT_TRUE(console.Contains(std::string("Found a game controller: \"") +
                                         (c.chosen == 0 ? c.firstName : c.secondName) + "\""));
        }
        EXPECT_EQ(console.Count("No game controller attached"), c.chosen >= 0 ? 0u : 1u);
        // The choice is given up and both devices are unplugged before the next row; otherwise the
        // second device of one row would still be there to be chosen in the next.
        ReleaseDirectInput();
        for (VirtualController& d : devices)
            d.Detach();
    }
}

// The single line comes from start-up. The poll must add none, since it runs every frame and would
// otherwise repeat the message for as long as the game runs without a controller.
TEST_F(ControllerChoice, NoControllerIsOneLineAndNothingPolled)
{
    InitDirectInput();
    EXPECT_FALSE(HasGameController());
    EXPECT_EQ(console.Lines().size(), 1u);
    EXPECT_EQ(Poll(), Events{});
    EXPECT_EQ(console.Lines().size(), 1u);
}

TEST_F(ControllerChoice, ALogitechJoystickReadsItsRightStickFromZ)
{
    devices[0].Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 12, 1, "Logitech Test Stick");
    Choose();
    ASSERT_TRUE(IsRightStickOnZ());
    // Four axes read as X, Y, Z and Z rotation.
    devices[0].SetAxis(2, 32767);
    // The raw minimum means up, and events carry y as positive upwards, so -32768 on the fourth
    // axis arrives as 1.0 and not -1.0.
    devices[0].SetAxis(3, -32768);
    EXPECT_EQ(Poll(), (Events{{1025, 0, 1.0f, 1.0f, ""}}));
}

TEST_F(ControllerChoice, ALogitechGamepadReadsItsRightStickFromTheRotationAxes)
{
    devices[0].Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1, "Logitech Test Pad");
    Choose();
    ASSERT_FALSE(IsRightStickOnZ());
    // On a gamepad the Z axis belongs to a trigger. If the joystick layout were used here, pulling
    // the trigger would queue a right stick event, which the empty poll below rules out.
    devices[0].SetPadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);  // Z
    EXPECT_EQ(Poll(), Events{});
    devices[0].SetPadAxis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    EXPECT_EQ(Poll(), (Events{{1025, 0, 1.0f, 0.0f, ""}}));
}

TEST_F(ControllerChoice, AJoystickWithFewControlsGivesOnlyWhatItHas)
{
    // Two axes, one button, no hat: what it lacks reads at rest.
    devices[0].Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 1, 0, "Logitech Tiny Stick");
    Choose();
    devices[0].SetAxis(0, -32768);
    devices[0].SetButton(0, true);
    // Button 0 queues two events for one press, 512 and 768, after the stick's. No hat event
    // follows, which shows that the missing hat reads as centred and not as pointing up.
    EXPECT_EQ(Poll(), (Events{{1024, 0, -1.0f, 0.0f, ""}, {512, 0, 0, 0, ""}, {768, 0, 0, 0, ""}}));
    // Events come from changes between polls, so a stick and a button that are merely held queue
    // nothing the second time.
    EXPECT_EQ(Poll(), Events{});
}

// The device is lost with A held and returns with A up and B and the hat held. The state found on
// return becomes the new base: A's release is not made up afterwards, and B and the hat are not
// reported as presses.
TEST_F(ControllerChoice, ADeviceLostAndFoundAgainQueuesNothingForWhatChangedMeanwhile)
{
    devices[0].Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1, "Loose Pad");
    Choose();
    devices[0].SetPadButton(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(Poll(), (Events{{512, 0, 0, 0, ""}, {768, 0, 0, 0, ""}}));

    console.Clear();
    devices[0].Detach();
    EXPECT_EQ(Poll(), Events{});
    // The poll that meets the loss reports DIERR_INPUTLOST. The polls after it find the device
    // unacquired and report DIERR_NOTACQUIRED instead, once each.
    EXPECT_TRUE(console.Contains("DIERR_INPUTLOST"));
    // Unplugged for good: every frame tries briefly, says so once and goes on.
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_EQ(Poll(), Events{});
    EXPECT_EQ(console.Count("DIERR_NOTACQUIRED"), 5u);
    // One line for the loss and one for each of the five failed frames make six; more would mean
    // that a poll retries noisily within a frame.
    EXPECT_EQ(console.Lines().size(), 6u);

    // Back, with A released and the hat and B held meanwhile.
    devices[0].Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1, "Loose Pad");
    devices[0].SetPadButton(SDL_CONTROLLER_BUTTON_B, true);
    devices[0].SetPadHat(true, false, false, false);
    // The first poll acquires the device again and reads it silently. The second makes sure that
    // what is held was not just delayed by a frame.
    EXPECT_EQ(Poll(), Events{});
    EXPECT_EQ(Poll(), Events{});
    ASSERT_TRUE(HasGameController());
    devices[0].SetPadButton(SDL_CONTROLLER_BUTTON_B, false);
    // B's release is reported although its press was not, because the silent read recorded B as
    // down.
    EXPECT_EQ(Poll(), (Events{{513, 1, 0, 0, ""}, {769, 1, 0, 0, ""}}));
}

TEST_F(ControllerChoice, ReadingsOutsideTheNamedValuesGiveOnlyTheRulesEvents)
{
    // One state is passed through all the steps and keeps each change, so every row is compared
    // with the row before it and their order matters. It goes straight to
    // ProcessGameControllerState, which allows values no virtual device would produce.
    platform::ControllerState state;
    const struct {
        const char* what;
        std::function<void(platform::ControllerState&)> change;
        Events queued;
    } steps[] = {
        {"a hat angle between the eight", [](platform::ControllerState& s) { s.pov[0] = 1234; }, {}},
        {"up from there", [](platform::ControllerState& s) { s.pov[0] = 0; }, {{524, 0, 0, 0, ""}}},
        {"a hat angle past a full turn", [](platform::ControllerState& s) { s.pov[0] = 36000; }, {{524, 1, 0, 0, ""}}},
        {"axes past their range read as full deflection",
         [](platform::ControllerState& s) {
             // Both axes are held to full deflection. A positive raw y means down, so the huge y
             // becomes -1.0 in the event, just as x does from its negative value.
             s.x = -70000;
             s.y = 1 << 30;
         },
         {{1024, 0, -1.0f, -1.0f, ""}}},
        {"buttons past the tenth are not read",
         [](platform::ControllerState& s) {
             // Index 10 is the eleventh button. The value 0x80 has the high bit that marks a
             // button as down, so any of these that was read would queue a press.
             for (int i = 10; i < 128; ++i)
                 s.buttons[i] = 0x80;
         },
         {}},
        {"a button byte without its high bit is a release",
         [](platform::ControllerState& s) { s.buttons[2] = 0x01; }, {{514, 1, 0, 0, ""}}},
    };
    // In the last row no press of button 2 came before, yet a release is queued: a changed byte is
    // what triggers the event, and its high bit decides between press and release.
    for (const auto& step : steps) {
        step.change(state);
        InputMapper::ResetQueue();
        ProcessGameControllerState(state);
        EXPECT_EQ(QueuedEvents(), step.queued) << step.what;
    }
}

TEST(ControllerSettings, DeadZonesAndTheirDefaults)
{
    ResetGameController();
    EXPECT_EQ(GetDefaultDeadZone(), float(9000.0 / 32767.0));
    EXPECT_FLOAT_EQ(GetDefaultDeadZone(), 0.27466658f);
    // Zones are held to the range 0 to 1: 2.0 becomes 1.0 and -1.0 becomes 0.0. NaN, which fails
    // every ordinary comparison, must come out as 0.0.
    const struct {
        float left, right;
        float wantLeft, wantRight;
    } zones[] = {{0.5f, 0.25f, 0.5f, 0.25f}, {2.0f, -1.0f, 1.0f, 0.0f}, {NAN, 1.0f, 0.0f, 1.0f}};
    for (const auto& z : zones) {
        SetDeadZones(z.left, z.right);
        // Both start at -1, a value no zone can have, so a getter that left one of them unwritten
        // would be noticed.
        float left = -1, right = -1;
        GetDeadZones(left, right);
        EXPECT_EQ(left, z.wantLeft) << z.left;
        EXPECT_EQ(right, z.wantRight) << z.right;
    }
    // Beyond the zone the rest of the range is stretched back to 0 to 1: 0.625 in a zone of 0.25
    // gives (0.625 - 0.25) / 0.75 = 0.5. A value exactly on the edge is still 0, so a zone of 1.0
    // gives 0 for full deflection instead of dividing zero by zero.
    const struct {
        float value, zone, expected;
    } applied[] = {
        {0.2f, 0.25f, 0.0f},  {-0.25f, 0.25f, 0.0f}, {0.25f, 0.25f, 0.0f}, {1.0f, 0.25f, 1.0f},
        {-1.0f, 0.25f, -1.0f}, {0.625f, 0.25f, 0.5f}, {-0.625f, 0.25f, -0.5f}, {1.0f, 1.0f, 0.0f},
        {0.5f, 0.0f, 0.5f},
    };
    for (const auto& a : applied)
        EXPECT_FLOAT_EQ(ApplyDeadZone(a.value, a.zone), a.expected) << a.value << " in " << a.zone;
    // The zones are shared settings that outlive the test, so the defaults are put back for
    // whatever runs next.
    ResetGameController();
}

namespace {

// Lets the capture-free functions in the step table reach the fixture's room. It points at a
// member of the running fixture and is valid from SetUp until TearDown clears it.
PickRoom* gRoom = nullptr;
// Time stands still between polls unless Advance moves this on, which makes the double press
// intervals exact.
uint32_t gNowMs = 0;
uint32_t ControllerTicks() { return gNowMs; }

// The engine started with a virtual gamepad attached and its window shown, the cursor a quarter
// across and half down, over agent "A".
class ControllerEvents : public EngineFixture {
protected:
    // The pad is attached before the engine starts because start-up is when a controller is
    // chosen. The base may already have skipped the test; that ends its own SetUp but not this
    // one, hence the check.
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        std::string error;
        if (!platform::ControllerSystem::Acquire(&error))
            GTEST_SKIP() << "no controller support: " << error;
        mbSystemUp = true;
        ResetGameController();
        pad.Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1, "Test Pad");
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(Application::Initialize());
        window = GameEngine::GetGameWindow();
        ASSERT_TRUE(room.Open());
        agent = room.Add("A");
        ASSERT_NE(agent, nullptr);
        room.PutUnderCursor(agent);
        gRoom = &room;
        window->Show(true);
        Application::PumpMessages();
        ASSERT_TRUE(window->GetSystemWindow().IsActive());
        client = window->GetSystemWindow().GetClientRect();
        // A quarter across and half down is the position that At expects in button and hat events.
        window->SetMouseClientPos(client.Width() / 4, client.Height() / 2);
        SetStickCursorPos(640.0f, 480.0f);
        GameClock::SetTickSourceForTest(ControllerTicks);
        // The frame clock is reset after the tick source is replaced, so that frame times are
        // measured from this 1000 and not against ticks of the real clock.
        gNowMs = 1000;
        GameEngine::ResetFrameClock();
        FrameClock::InitFrameClock();
    }
    void TearDown() override
    {
        // The controller, the pad and the system go in that order, and the real tick source is
        // restored before the frame clock is reset, so later tests don't measure from the test's
        // time.
        ResetGameController();
        pad.Detach();
        if (mbSystemUp)
            platform::ControllerSystem::Release();
        InputMapper::ResetQueue();
        GameClock::SetTickSourceForTest(nullptr);
        GameEngine::ResetFrameClock();
        gRoom = nullptr;
        Scene::RemoveAll();
        EngineFixture::TearDown();
    }
    // Moves total game time on (a frame adds at most 0.2 s).
    static void Advance(uint32_t ms)
    {
        // Steps of at most 100 ms stay under the limit of one frame, so no time is lost. For 360
        // ms the steps are 100, 100, 100 and 60; taking the smaller of the two keeps the unsigned
        // count from wrapping below zero.
        for (; ms > 0; ms -= std::min(ms, 100u)) {
            gNowMs += std::min(ms, 100u);
            FrameClock::UpdateFrameTime();
        }
    }

    bool mbSystemUp = false;
    VirtualController pad;
    PickRoom room;
    Agent* agent = nullptr;
    GameWindow* window = nullptr;
    platform::Rect client;
};

// A button or hat event where the cursor is.
Queued At(int code, int type) { return Queued{code, type, 0.25f, 0.5f, "A"}; }

}  // namespace

// A is held before the first poll, which queues nothing for it. Its release then gives both
// events, so the first poll did read the button and merely kept quiet.
TEST_F(ControllerEvents, StartUpFindsThePadAndTheFirstPollAcquiresItSilently)
{
    EXPECT_EQ(console.Count("Found a game controller"), 1u);
    ASSERT_TRUE(HasGameController());
    pad.SetPadButton(SDL_CONTROLLER_BUTTON_A, true);
    console.Clear();
    EXPECT_EQ(Poll(), Events{});
    EXPECT_TRUE(console.Contains("DIERR_NOTACQUIRED"));
    pad.SetPadButton(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(Poll(), (Events{At(512, 1), At(768, 1)}));
}

TEST_F(ControllerEvents, EachChangeOfTheControllerQueuesItsEvents)
{
    ASSERT_EQ(Poll(), Events{});  // acquires
    const float zone = GetDefaultDeadZone();
    // The axis reading works out as 192 of 255, which is 0.506 of full deflection. With the
    // default zone of about 0.275, halfOut is (0.506 - 0.275) / 0.725, or about 0.319.
    const float half = (192.0f / 255.0f - 0.5f) * 2.0f;  // the axis at 16384 of SDL's +-32767
    const float halfOut = (half - zone) / (1.0f - zone);
    using P = VirtualController;
    auto axis = [](SDL_GameControllerAxis a, int16_t v) { return [a, v](P& p) { p.SetPadAxis(a, v); }; };
    auto button = [](SDL_GameControllerButton b, bool down) { return [b, down](P& p) { p.SetPadButton(b, down); }; };
    auto call = [](std::function<void()> f) { return [f](P&) { f(); }; };
    auto later = [](uint32_t ms) { return [ms](P&) { Advance(ms); }; };
    // Runs a before b. The double press rows rely on this: the time has to pass before the button
    // goes down.
    auto both = [](std::function<void(P&)> a, std::function<void(P&)> b) {
        return [a, b](P& p) {
            a(p);
            b(p);
        };
    };
    // The rows build on each other: sticks, buttons, settings and time carry over, so a row can't
    // be moved or removed alone. With the joystick off, each poll moves the stick cursor by 8
    // pixels per axis, from 640 to 648 and 656, then to the limit 660 instead of 664. The presses
    // of button 0 are timed by the rows that advance the clock: 300 ms makes a double press, 360
    // ms does not, and a double press can't serve as the first half of another.
    const struct {
        const char* what;
        std::function<void(P&)> change;
        Events queued;
    } steps[] = {
        {"nothing changed", [](P&) {}, {}},
        {"left stick right", axis(SDL_CONTROLLER_AXIS_LEFTX, 32767), {{1024, 0, 1.0f, 0.0f, ""}}},
        {"held there", [](P&) {}, {}},
        {"left stick up as well: y is positive", axis(SDL_CONTROLLER_AXIS_LEFTY, -32768), {{1024, 0, 1.0f, 1.0f, ""}}},
        {"into the dead zone: (0, 0) once",
         both(axis(SDL_CONTROLLER_AXIS_LEFTX, 8000), axis(SDL_CONTROLLER_AXIS_LEFTY, -8000)),
         {{1024, 0, 0.0f, 0.0f, ""}}},
        {"elsewhere in the zone", axis(SDL_CONTROLLER_AXIS_LEFTX, -8000), {}},
        {"right stick left", axis(SDL_CONTROLLER_AXIS_RIGHTX, -32768), {{1025, 0, -1.0f, 0.0f, ""}}},
        {"right stick half way: rescaled past the zone", axis(SDL_CONTROLLER_AXIS_RIGHTX, 16384),
         {{1025, 0, halfOut, 0.0f, ""}}},
        {"a wider right zone swallows it", call([] { SetDeadZones(GetDefaultDeadZone(), 0.6f); }),
         {{1025, 0, 0.0f, 0.0f, ""}}},
        {"the stick cursor reports where it starts; the right stick is ignored",
         both(call([] { SetJoystickEnabled(false); }), axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767)),
         {{784, 0, 640.0f, 480.0f, ""}}},
        {"left stick right: 8 pixels a frame", axis(SDL_CONTROLLER_AXIS_LEFTX, 32767), {{784, 0, 648.0f, 480.0f, ""}}},
        {"and up: y decreases", axis(SDL_CONTROLLER_AXIS_LEFTY, -32768), {{784, 0, 656.0f, 472.0f, ""}}},
        {"stopped at the right limit", call([] { SetCursorLimits(0, 0, 660, 960); }), {{784, 0, 660.0f, 464.0f, ""}}},
        {"only y moves on", [](P&) {}, {{784, 0, 660.0f, 456.0f, ""}}},
        {"crossed limits: the upper bound wins", call([] { SetCursorLimits(700, 0, 650, 960); }),
         {{784, 0, 650.0f, 448.0f, ""}}},
        {"stick at rest: the cursor stays",
         both(axis(SDL_CONTROLLER_AXIS_LEFTX, 0), axis(SDL_CONTROLLER_AXIS_LEFTY, 0)), {}},
        {"joystick on again, sticks at rest",
         both(call([] { SetJoystickEnabled(true); }), axis(SDL_CONTROLLER_AXIS_RIGHTX, 0)), {}},
        {"button 1", button(SDL_CONTROLLER_BUTTON_B, true), {At(513, 0), At(769, 0)}},
        {"button 1 released", button(SDL_CONTROLLER_BUTTON_B, false), {At(513, 1), At(769, 1)}},
        {"buttons 2 to 5 in order",
         both(both(button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true), button(SDL_CONTROLLER_BUTTON_X, true)),
              both(button(SDL_CONTROLLER_BUTTON_Y, true), button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true))),
         {At(514, 0), At(515, 0), At(516, 0), At(517, 0)}},
        {"buttons 6 to 9 (6 and 7 by codes 4361 and 4360)",
         both(both(button(SDL_CONTROLLER_BUTTON_BACK, true), button(SDL_CONTROLLER_BUTTON_START, true)),
              both(button(SDL_CONTROLLER_BUTTON_LEFTSTICK, true), button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true))),
         {At(518, 0), At(519, 0), At(520, 0), At(521, 0)}},
        {"button 0: as a left click", button(SDL_CONTROLLER_BUTTON_A, true), {At(512, 0), At(768, 0)}},
        {"released", button(SDL_CONTROLLER_BUTTON_A, false), {At(512, 1), At(768, 1)}},
        {"again within 0.35 s: one double press", both(later(300), button(SDL_CONTROLLER_BUTTON_A, true)),
         {At(772, 1)}},
        {"its release is ordinary", button(SDL_CONTROLLER_BUTTON_A, false), {At(512, 1), At(768, 1)}},
        {"a third press soon after is ordinary", both(later(100), button(SDL_CONTROLLER_BUTTON_A, true)),
         {At(512, 0), At(768, 0)}},
        {"released", button(SDL_CONTROLLER_BUTTON_A, false), {At(512, 1), At(768, 1)}},
        {"after 0.36 s: ordinary", both(later(360), button(SDL_CONTROLLER_BUTTON_A, true)), {At(512, 0), At(768, 0)}},
        {"released away from any agent", both(call([] { gRoom->PutUnderCursor(nullptr); }), button(SDL_CONTROLLER_BUTTON_A, false)),
         {{512, 1, 0.25f, 0.5f, ""}, {768, 1, 0.25f, 0.5f, ""}}},
    };
    for (const auto& step : steps) {
        step.change(pad);
        EXPECT_EQ(Poll(), step.queued) << step.what;
    }
    // The last step took the agent away from the cursor, and the hat events below are expected to
    // name it again.
    room.PutUnderCursor(agent);
    // The hat is treated as four separate directions, and a poll queues just those that changed,
    // in the order of their codes. From up-left to down-left, up is released (524) and down
    // pressed (525), while left stays held and is silent.
    const struct {
        const char* what;
        bool up, down, left, right;
        Events queued;
    } hats[] = {
        {"up", true, false, false, false, {At(524, 0)}},
        {"up to up-right: one right press", true, false, false, true, {At(526, 0)}},
        {"right: up released", false, false, false, true, {At(524, 1)}},
        {"down-right", false, true, false, true, {At(525, 0)}},
        {"centred: down, then right released", false, false, false, false, {At(525, 1), At(526, 1)}},
        {"left", false, false, true, false, {At(527, 0)}},
        {"up-left", true, false, true, false, {At(524, 0)}},
        {"down-left across: up released, down pressed", false, true, true, false, {At(524, 1), At(525, 0)}},
        {"centred", false, false, false, false, {At(525, 1), At(527, 1)}},
    };
    for (const auto& h : hats) {
        pad.SetPadHat(h.up, h.down, h.left, h.right);
        EXPECT_EQ(Poll(), h.queued) << h.what;
    }
}

TEST_F(ControllerEvents, WithTheJoystickOffTheWindowsCursorIsTheStickCursor)
{
    ASSERT_EQ(Poll(), Events{});  // acquires
    window->SetMouseClientPos(10, 20);
    EXPECT_EQ(window->GetMouseClientPos(), (platform::Point{10, 20}));
    SetJoystickEnabled(false);
    // The stick cursor keeps fractions, but the window reports whole pixels with the fraction cut
    // off: 100.75 reads as 100. The normalized position is taken from that whole pixel, while the
    // poll's event carries the full 100.75.
    SetStickCursorPos(100.75f, 200.25f);
    EXPECT_EQ(window->GetMouseClientPos(), (platform::Point{100, 200}));
    float fx = 0, fy = 0;
    window->GetMouseNormalizedPos(fx, fy);
    EXPECT_FLOAT_EQ(fx, 100.0f / float(client.Width()));

    // Setting the window's cursor moves the stick cursor, which the next poll reports.
    ASSERT_EQ(Poll(), (Events{{784, 0, 100.75f, 200.25f, ""}}));
    window->SetMouseClientPos(30, 40);
    float x = 0, y = 0;
    GetStickCursorPos(x, y);
    EXPECT_EQ(x, 30.0f);
    EXPECT_EQ(y, 40.0f);
    EXPECT_EQ(Poll(), (Events{{784, 0, 30.0f, 40.0f, ""}}));

    // Limits far off the screen leave the pixel position in range.
    SetCursorLimits(1e30f, 1e30f, 1e30f, 1e30f);
    // The poll is what applies the limits, moving the cursor to 1e30. Converting such a value
    // straight to an integer is undefined in C++, so the window has to bound it first; a negative
    // pixel would show that it had not.
    Poll();
    const platform::Point far = window->GetMouseClientPos();
    EXPECT_GT(far.x, 0);
    EXPECT_GT(far.y, 0);
    SetJoystickEnabled(true);
}
