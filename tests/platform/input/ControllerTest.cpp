/*
 * Drives ControllerDevice through SDL virtual controllers and checks the state it reports. The
 * fixture brings the controller system up, and each test attaches a virtual controller, opens the
 * device on the info that Attach returns and acquires it before reading. Input is then set on the
 * virtual side and seen through Read, which polls first and fetches the state afterwards. Two
 * tests need no controller: one for the hat conversion and one for a system that is not up.
 */
#include "input/ControllerDevice.h"
#include "input/ControllerSystem.h"
#include "platform/input/VirtualController.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

using namespace platform;

TEST(ControllerState, HatDirectionsBecomeHundredthsOfADegree)
{
    // Angles run clockwise from up, in hundredths of a degree, and 0xFFFFFFFF means centred.
    // Opposite directions cancel before the angle is chosen: up and down together are centred, and
    // adding right leaves plain right, 9000.
    struct Case {
        bool up, down, left, right;
        uint32_t pov;
    } cases[] = {
        {false, false, false, false, 0xFFFFFFFFu}, {true, false, false, false, 0},
        {true, false, false, true, 4500},          {false, false, false, true, 9000},
        {false, true, false, true, 13500},         {false, true, false, false, 18000},
        {false, true, true, false, 22500},         {false, false, true, false, 27000},
        {true, false, true, false, 31500},         {true, true, false, false, 0xFFFFFFFFu},
        {true, true, false, true, 9000},           {false, false, true, true, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PovFromDirections(c.up, c.down, c.left, c.right), c.pov)
            << c.up << c.down << c.left << c.right;
}

TEST(ControllerSystem, WithoutTheSystemThereAreNoControllers)
{
    // The test only means something while nothing holds the system up, so it is skipped otherwise.
    if (ControllerSystem::IsUp())
        GTEST_SKIP();
    EXPECT_TRUE(ControllerSystem::Enumerate().empty());
    ControllerDevice device;
    ControllerState state;
    // The device was never opened, so each call must report that instead of failing in some other
    // way.
    EXPECT_EQ(device.GetState(state), DeviceResult::NotInitialized);
    EXPECT_EQ(device.Poll(), DeviceResult::NotInitialized);
    EXPECT_EQ(device.Acquire(), DeviceResult::NotInitialized);
}

namespace {

// A device under test over a virtual controller, so no hardware is needed.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        if (!ControllerSystem::Acquire(&error))
            GTEST_SKIP() << "no controller support: " << error;
        // Set only once Acquire has succeeded. GoogleTest runs TearDown even after a skip in
        // SetUp, and this flag keeps it from releasing a system that was never acquired.
        up = true;
    }
    void TearDown() override
    {
        // Undone in reverse order: the device lets go of the controller before it is detached, and
        // the system is released last.
        device.Close();
        controller.Detach();
        if (up)
            ControllerSystem::Release();
    }

    ControllerInfo Attach(SDL_JoystickType type, int axes, int buttons, int hats, const char* name)
    {
        return controller.Attach(type, axes, buttons, hats, name);
    }

    // Polls before fetching, so input set on the virtual controller just before the call is in the
    // result. The device must already be acquired, or both expectations fail.
    ControllerState Read()
    {
        ControllerState s;
        EXPECT_EQ(device.Poll(), DeviceResult::Ok);
        EXPECT_EQ(device.GetState(s), DeviceResult::Ok);
        return s;
    }

    bool up = false;
    VirtualController controller;
    ControllerDevice device;
};

}  // namespace

TEST_F(ControllerTest, AGamepadReadsInThePadLayout)
{
    ControllerInfo info = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1, "Test Pad");
    ASSERT_EQ(info.kind, ControllerKind::Gamepad);
    // The number itself is checked too, so renumbering the enum fails here.
    EXPECT_EQ(int(info.kind), 0x15);
    ASSERT_TRUE(device.Open(info));
    // Opening does not acquire: polling has to report that until Acquire is called.
    EXPECT_EQ(device.Poll(), DeviceResult::NotAcquired) << "the first poll finds the device unacquired";
    ASSERT_EQ(device.Acquire(), DeviceResult::Ok);

    // The pad setters below work on this handle, so the test stops here if there is none.
    ASSERT_NE(controller.Pad(), nullptr);
    ControllerState rest = Read();
    // Only the high byte is compared, which leaves room for small differences in the low bits.
    EXPECT_EQ(rest.x >> 8, 128);  // 0 on the SDL axis sits at 32768
    EXPECT_EQ(rest.pov[0], 0xFFFFFFFFu);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rest.buttons[i], 0) << i;

    struct AxisCase {
        SDL_GameControllerAxis axis;
        int16_t value;
        // A pointer to member names the field of the state that the axis should land in, so one
        // loop covers them all.
        int32_t ControllerState::*slot;
        // Signed SDL values are moved up by 32768: -32768 becomes 0 and 32767 becomes 65535.
        int32_t expected;
    } axes[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, &ControllerState::x, 0},
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, &ControllerState::x, 65535},
        {SDL_CONTROLLER_AXIS_LEFTY, -32768, &ControllerState::y, 0},  // stick pushed up
        {SDL_CONTROLLER_AXIS_RIGHTX, 32767, &ControllerState::rx, 65535},
        {SDL_CONTROLLER_AXIS_RIGHTY, -32768, &ControllerState::ry, 0},
    };
    for (const AxisCase& c : axes) {
        controller.SetPadAxis(c.axis, c.value);
        EXPECT_EQ(Read().*c.slot, c.expected) << "axis " << c.axis << " at " << c.value;
        // Back to the middle, so that the next case starts with only its own axis moved.
        controller.SetPadAxis(c.axis, 0);
    }

    struct ButtonCase {
        SDL_GameControllerButton button;
        int index;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, 0},          {SDL_CONTROLLER_BUTTON_B, 1},
        {SDL_CONTROLLER_BUTTON_X, 2},          {SDL_CONTROLLER_BUTTON_Y, 3},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5},
        {SDL_CONTROLLER_BUTTON_BACK, 6},       {SDL_CONTROLLER_BUTTON_START, 7},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, 8},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 9},
    };
    for (const ButtonCase& c : buttons) {
        controller.SetPadButton(c.button, true);
        ControllerState s = Read();
        // All ten slots are checked for each button, so a press that reaches a second slot fails
        // as well as one that reaches the wrong slot.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(s.buttons[i], i == c.index ? 0x80 : 0) << "pad button " << c.button << ", slot " << i;
        controller.SetPadButton(c.button, false);
    }

    // The directional pad arrives as buttons but is reported as a hat: up and right give 45
    // degrees, and letting go of up leaves right at 90.
    controller.SetPadButton(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    controller.SetPadButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(Read().pov[0], 4500u);
    controller.SetPadButton(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    EXPECT_EQ(Read().pov[0], 9000u);
}

TEST_F(ControllerTest, TriggersShareTheZAxis)
{
    ControllerInfo info = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1, "Trigger Pad");
    ASSERT_TRUE(device.Open(info));
    ASSERT_EQ(device.Acquire(), DeviceResult::Ok);
    ASSERT_NE(controller.Pad(), nullptr);
    // Triggers at rest read -32768 from the virtual device's raw axis, 0 through the pad mapping.
    controller.SetPadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    controller.SetPadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    // The expected values fit 32767 + left - right, with each trigger running from 0 to 32767. At
    // rest that is 32767, the middle.
    EXPECT_EQ(Read().z, 32767);
    controller.SetPadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    // Left fully pressed gives 32767 + 32767 = 65534, one short of the top that a stick axis
    // reaches.
    EXPECT_EQ(Read().z, 65534);
    controller.SetPadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    controller.SetPadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    // Right fully pressed takes the whole 32767 away. Left was let go first, as the two would
    // otherwise offset each other.
    EXPECT_EQ(Read().z, 0);
}

TEST_F(ControllerTest, AnUnknownJoystickReadsItsControlsInOrder)
{
    ControllerInfo info = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 12, 1, "Test Stick");
    ASSERT_EQ(info.kind, ControllerKind::Joystick);
    ASSERT_TRUE(device.Open(info));
    ASSERT_EQ(device.Acquire(), DeviceResult::Ok);
    // This device is not a gamepad, so its raw axes, buttons and hat are set through the joystick
    // handle, without a pad mapping.
    SDL_Joystick* joy = controller.Joystick();
    ASSERT_NE(joy, nullptr);
    SDL_JoystickSetVirtualAxis(joy, 0, -32768);
    SDL_JoystickSetVirtualAxis(joy, 1, 32767);
    SDL_JoystickSetVirtualAxis(joy, 2, 0);
    SDL_JoystickSetVirtualAxis(joy, 3, 32767);
    // The last of the twelve buttons, to show that raw buttons keep their own number as their
    // slot.
    SDL_JoystickSetVirtualButton(joy, 11, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(joy, 0, SDL_HAT_LEFTDOWN);
    ControllerState s = Read();
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 65535);
    EXPECT_EQ(s.z, 32768);
    EXPECT_EQ(s.rz, 65535) << "a four-axis pad's second stick is on Z and Z rotation";
    // With four axes nothing feeds this field, so it keeps its rest value.
    EXPECT_EQ(s.rx, ControllerState::kAxisRest);
    EXPECT_EQ(s.buttons[11], 0x80);
    EXPECT_EQ(s.buttons[10], 0);
    EXPECT_EQ(s.pov[0], 22500u);
    // There is only one hat, so the next slot reads as centred.
    EXPECT_EQ(s.pov[1], 0xFFFFFFFFu);
}

TEST_F(ControllerTest, AnUnpluggedControllerIsLostUntilItComesBack)
{
    ControllerInfo info = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1, "Loose Pad");
    ASSERT_TRUE(device.Open(info));
    ASSERT_EQ(device.Acquire(), DeviceResult::Ok);
    ASSERT_EQ(device.Poll(), DeviceResult::Ok);

    controller.Detach();
    // Loss is reported as InputLost, which differs from NotAcquired and NotInitialized: the device
    // is still open and may recover.
    EXPECT_EQ(device.Poll(), DeviceResult::InputLost);
    EXPECT_EQ(device.Acquire(), DeviceResult::InputLost) << "acquiring does not block while it is gone";
    ControllerState s;
    EXPECT_NE(device.GetState(s), DeviceResult::Ok);

    ControllerInfo again = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1, "Loose Pad");
    // The rest of the test relies on the returning controller having the same guid as the one that
    // was lost.
    ASSERT_EQ(again.guid, info.guid);
    // Acquire alone brings the device back, with no second Open.
    EXPECT_EQ(device.Acquire(), DeviceResult::Ok);
    EXPECT_EQ(device.Poll(), DeviceResult::Ok);
    // The index may change when a controller is attached again, so the device's info has to follow
    // the new one.
    EXPECT_EQ(device.GetInfo().index, again.index);
}

TEST_F(ControllerTest, OpeningANonexistentDeviceFailsWithAReason)
{
    ControllerInfo bogus;
    // An index far beyond the controllers attached here, so there is nothing to open.
    bogus.index = 999;
    std::string error;
    EXPECT_FALSE(device.Open(bogus, &error));
    EXPECT_FALSE(error.empty());
    // A failed Open leaves the device closed, and it answers as one that was never opened.
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(device.Poll(), DeviceResult::NotInitialized);
}
