/*
 * Turns the state of one game controller into input events. Initialisation opens the first
 * suitable device; each poll then reads its state and passes it through sticks, buttons and hat in
 * that order, queueing events only for what differs from the values remembered from before. The
 * left stick either sends stick events or moves a cursor within limits, depending on the joystick
 * switch. Settings and remembered values live in one shared object apart from the device, so a
 * state can also be processed with no device open.
 */
#include "app/input/GameController.h"

#include "app/FrameClock.h"
#include "app/window/GameWindow.h"
#include "app/input/InputMapper.h"
#include "app/input/PlatformInputMapper.h"
#include "foundation/ConsoleLine.h"
#include "foundation/String.h"
#include "input/ControllerDevice.h"
#include "input/ControllerState.h"
#include "input/ControllerSystem.h"

#include <string>

namespace {

// About 0.275 of full deflection.
constexpr float kDefaultDeadZone = float(9000.0 / 32767.0);
// Measured in the units of FrameClock::GetTotalTime.
constexpr float kDoublePressTime = 0.35f;
// Pixels per frame at full deflection: the cursor speed does not follow the frame time.
constexpr float kStickCursorSpeed = 8.0f;
// Acquiring answers at once; a device that stays lost costs these few tries a frame, no more.
constexpr int kAcquireAttempts = 3;
// A button counts as down when the top bit of its byte is set.
constexpr uint8_t kPressedBit = 0x80;

constexpr int kButtonCount = 10;
// Indexed by button number. The codes are not in rising order: button 6 sends 4361 and button 7
// sends 4360.
constexpr int32_t kButtonCodes[kButtonCount] = {4352, 4353, 4354, 4355, 4356, 4357, 4361, 4360, 4362, 4363};

enum class Hat : uint8_t { Up, Down, Right, Left };
struct HatDirection {
    Hat mHat;
    int32_t mCode;
};
// The order the directions are reported in.
constexpr HatDirection kHatDirections[] = {{Hat::Up, 4366}, {Hat::Down, 4367}, {Hat::Right, 4365}, {Hat::Left, 4364}};

struct Stick {
    float mX = 0.0f;
    float mY = 0.0f;
    // Exact comparison works because axis readings have only 256 steps and the dead zone turns a
    // resting stick into exactly 0.
    bool operator==(const Stick&) const = default;
};

// Everything but the device, so that tests can start from the initial values.
struct ControllerGlobals {
    // Chooses the axes of the right stick: z and rz when true, rx and ry when false.
    bool mbRightStickOnZ = false;
    // Only the buttons and the first hat are compared against it.
    platform::ControllerState mPrevious;
    // When false, the left stick moves the cursor and the right stick is not read.
    bool mbJoystickEnabled = true;
    float mStickCursorX = 640.0f;
    float mStickCursorY = 480.0f;
    float mMinX = 0.0f, mMinY = 0.0f, mMaxX = 1280.0f, mMaxY = 960.0f;
    float mLeftDeadZone = kDefaultDeadZone;
    float mRightDeadZone = kDefaultDeadZone;
    // The readings last sent as events, after the dead zone.
    Stick mLastLeft, mLastRight;
    // The cursor position last reported. It differs from the starting position above, so the first
    // poll in cursor mode queues a move even with the stick at rest.
    float mLastCursorX = 0.0f;
    float mLastCursorY = 0.0f;
    // -1 means no first press is waiting: at time 0.1 the difference is 1.1, well over the
    // double-press limit.
    float mLastButton0PressTime = -1.0f;
};

ControllerGlobals& Globals()
{
    static ControllerGlobals sGlobals;
    return sGlobals;
}

platform::ControllerDevice& Device()
{
    static platform::ControllerDevice sDevice;
    return sDevice;
}

// Where button and hat events happen: looked up once a poll, and only when one is due.
struct EventPlace {
    bool mbKnown = false;
    float mX = 0.0f;
    float mY = 0.0f;
    Agent* mpAgent = nullptr;

    void Locate()
    {
        if (mbKnown)
            return;
        // Set before the window is looked up, so without a window the place stays (0, 0) with no
        // agent and is not sought again in this poll.
        mbKnown = true;
        if (GameWindow* window = GameWindow::GetCurrent()) {
            window->GetMouseNormalizedPos(mX, mY);
            mpAgent = window->GetAgentAtCursor(true);
        }
    }
};

bool HatPresses(uint32_t pov, Hat hat)
{
    // Angles are in hundredths of a degree, clockwise from up. A diagonal presses two directions,
    // as 4500 does Up and Right; a value not listed, such as that of a centred hat, presses none.
    switch (hat) {
    case Hat::Up: return pov == 0 || pov == 4500 || pov == 31500;
    case Hat::Right: return pov == 9000 || pov == 4500 || pov == 13500;
    case Hat::Down: return pov == 18000 || pov == 13500 || pov == 22500;
    case Hat::Left: return pov == 27000 || pov == 22500 || pov == 31500;
    }
    return false;
}

float ClampUnit(float v)
{
    // Written so that a NaN becomes 0: it would make every stick reading differ from the last.
    return v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f);
}

void ReportPollFailure(platform::DeviceResult result)
{
    switch (result) {
    case platform::DeviceResult::InputLost: ConsoleLine(0, nullptr) << "DIERR_INPUTLOST"; break;
    case platform::DeviceResult::NotAcquired: ConsoleLine(0, nullptr) << "DIERR_NOTACQUIRED"; break;
    case platform::DeviceResult::NotInitialized: ConsoleLine(0, nullptr) << "DIERR_NOTINITIALIZED"; break;
    case platform::DeviceResult::Ok: break;
    }
}

Stick ReadStick(int32_t rawX, int32_t rawY, float zone)
{
    // Each axis has the dead zone applied on its own, so a stick pushed mostly sideways reads
    // exactly 0 vertically.
    return Stick{ApplyDeadZone(ControllerAxisValue(rawX), zone), ApplyDeadZone(ControllerAxisValue(rawY), zone)};
}

void QueueSticks(ControllerGlobals& g, const platform::ControllerState& state)
{
    const Stick left = ReadStick(state.x, state.y, g.mLeftDeadZone);
    if (g.mbJoystickEnabled) {
        const Stick right = g.mbRightStickOnZ ? ReadStick(state.z, state.rz, g.mRightDeadZone)
                                              : ReadStick(state.rx, state.ry, g.mRightDeadZone);
        // Up is positive in stick events; 0 - y keeps a resting stick at +0.
        if (!(left == g.mLastLeft)) {
            InputMapper::QueueEvent(InputMapper::kLeftStickMove, InputMapper::kBegin, left.mX, 0.0f - left.mY, nullptr,
                                    -1, nullptr);
            // Remembered only when sent, so a stick held still queues nothing more.
            g.mLastLeft = left;
        }
        if (!(right == g.mLastRight)) {
            InputMapper::QueueEvent(InputMapper::kRightStickMove, InputMapper::kBegin, right.mX, 0.0f - right.mY,
                                    nullptr, -1, nullptr);
            g.mLastRight = right;
        }
        return;
    }
    // Here y is added without a sign change, as the cursor's y grows downward. Half deflection to
    // the right moves x from 640 to 644 in one poll.
    float x = g.mStickCursorX + kStickCursorSpeed * left.mX;
    float y = g.mStickCursorY + kStickCursorSpeed * left.mY;
    if (x < g.mMinX)
        x = g.mMinX;
    if (x > g.mMaxX)
        x = g.mMaxX;
    if (y < g.mMinY)
        y = g.mMinY;
    if (y > g.mMaxY)
        y = g.mMaxY;
    // The limited position is kept, so pushing against an edge builds up no distance that must be
    // undone before the cursor comes back.
    g.mStickCursorX = x;
    g.mStickCursorY = y;
    // A position set through SetStickCursorPos is also noticed here and reported by the next poll
    // in cursor mode.
    if (x != g.mLastCursorX || y != g.mLastCursorY) {
        g.mLastCursorX = x;
        g.mLastCursorY = y;
        InputMapper::QueueEvent(InputMapper::kMouseMove, InputMapper::kBegin, x, y, nullptr, -1, nullptr);
    }
}

void QueueButtons(ControllerGlobals& g, const platform::ControllerState& state, EventPlace& place)
{
    for (int i = 0; i < kButtonCount; ++i) {
        const uint8_t now = state.buttons[i];
        if (now == g.mPrevious.buttons[i])
            continue;
        // Stored before the double-press branch can leave the loop body; otherwise the same press
        // would be seen again at the next poll.
        g.mPrevious.buttons[i] = now;
        const bool pressed = (now & kPressedBit) != 0;
        const int32_t type = pressed ? InputMapper::kBegin : InputMapper::kEnd;
        place.Locate();
        if (pressed && i == 0) {
            const float time = FrameClock::GetTotalTime();
            // Presses of button 0 at 1.00 and 1.30 are 0.30 apart and make a double press; at 1.00
            // and 1.40 they are two single ones. The release after a double press still queues the
            // button's normal end event.
            if (time - g.mLastButton0PressTime <= kDoublePressTime) {
                // The double press stands in for the second press; the third starts afresh.
                g.mLastButton0PressTime = -1.0f;
                InputMapper::QueueEvent(InputMapper::kMouseDoubleLeftButton, InputMapper::kEnd, place.mX, place.mY,
                                        place.mpAgent, -1, nullptr);
                continue;
            }
            g.mLastButton0PressTime = time;
        }
        PlatformInputMapper::QueuePlatformEvent(kButtonCodes[i], type, place.mX, place.mY, place.mpAgent, -1, nullptr);
    }
}

void QueueHat(ControllerGlobals& g, const platform::ControllerState& state, EventPlace& place)
{
    const uint32_t now = state.pov[0];
    // Must be read before the stored value is overwritten below, since the loop compares both.
    const uint32_t before = g.mPrevious.pov[0];
    if (now == before)
        return;
    g.mPrevious.pov[0] = now;
    for (const HatDirection& d : kHatDirections) {
        const bool pressed = HatPresses(now, d.mHat);
        // Only directions that changed send events: going from 4500 to 9000 ends Up, while Right
        // stays held and sends nothing.
        if (pressed == HatPresses(before, d.mHat))
            continue;
        place.Locate();
        PlatformInputMapper::QueuePlatformEvent(d.mCode, pressed ? InputMapper::kBegin : InputMapper::kEnd, place.mX,
                                                place.mY, place.mpAgent, -1, nullptr);
    }
}

}  // namespace

void InitDirectInput()
{
    ControllerGlobals& g = Globals();
    platform::ControllerDevice& device = Device();
    // Closing first lets this be called again to choose afresh, and leaves no device open if the
    // controller system is unavailable.
    device.Close();
    g.mbRightStickOnZ = false;
    std::string error;
    if (!platform::ControllerSystem::Acquire(&error)) {
        ConsoleLine(0, nullptr) << "Game controllers cannot be used: " << error;
        return;
    }
    bool chosen = false;
    for (const platform::ControllerInfo& info : platform::ControllerSystem::Enumerate()) {
        const bool gamepad = info.kind == platform::ControllerKind::Gamepad;
        if (!gamepad && !String(info.productName.c_str()).ContainsNoCase("Logitech"))
            continue;
        // Set before the device is opened, so a failed opening is not also reported as no
        // controller attached.
        chosen = true;
        ConsoleLine(0, nullptr) << "Found a game controller: \"" << info.productName << "\"";
        if (device.Open(info, &error))
            g.mbRightStickOnZ = !gamepad;
        else
            ConsoleLine(0, nullptr) << "The game controller \"" << info.productName << "\" cannot be opened: "
                                    << error;
        // The search ends at the first match even if it did not open; no second device is tried.
        break;
    }
    if (!chosen)
        ConsoleLine(kConsoleDetail, nullptr) << "No game controller attached";
    // An open device holds the controller system on its own.
    platform::ControllerSystem::Release();
}

void ReleaseDirectInput()
{
    // Unlike ResetGameController, this keeps the dead zones, cursor, limits and remembered state.
    Device().Close();
    Globals().mbRightStickOnZ = false;
}

bool HasGameController() { return Device().IsOpen(); }
bool IsRightStickOnZ() { return Globals().mbRightStickOnZ; }

void PollGameController()
{
    platform::ControllerDevice& device = Device();
    if (!device.IsOpen())
        return;
    ControllerGlobals& g = Globals();
    platform::ControllerState state;
    const platform::DeviceResult polled = device.Poll();
    if (polled != platform::DeviceResult::Ok) {
        ReportPollFailure(polled);
        for (int attempt = 0; attempt < kAcquireAttempts; ++attempt) {
            // Only a lost input is worth another try; success or another error ends the loop.
            if (device.Acquire() != platform::DeviceResult::InputLost)
                break;
        }
        // Whatever changed while the device was away is taken as it stands, without events.
        if (device.GetState(state) == platform::DeviceResult::Ok)
            g.mPrevious = state;
        // No events are queued in this poll. The sticks are compared with their own last sent
        // values, so one that moved meanwhile is still reported at the next good poll.
        return;
    }
    if (device.GetState(state) == platform::DeviceResult::Ok)
        ProcessGameControllerState(state);
}

void ProcessGameControllerState(const platform::ControllerState& state)
{
    ControllerGlobals& g = Globals();
    QueueSticks(g, state);
    // One place serves buttons and hat, so their events in the same poll share one position and
    // agent; a new one each time keeps it from going stale.
    EventPlace place;
    QueueButtons(g, state, place);
    QueueHat(g, state, place);
}

void GetStickCursorPos(float& x, float& y)
{
    const ControllerGlobals& g = Globals();
    x = g.mStickCursorX;
    y = g.mStickCursorY;
}

void SetStickCursorPos(float x, float y)
{
    ControllerGlobals& g = Globals();
    // Not limited here: the next poll in cursor mode brings the position within the limits before
    // reporting it.
    g.mStickCursorX = x;
    g.mStickCursorY = y;
}

void SetCursorLimits(float minX, float minY, float maxX, float maxY)
{
    ControllerGlobals& g = Globals();
    // Changing the limits does not move the cursor at once; they take effect at the next poll in
    // cursor mode.
    g.mMinX = minX;
    g.mMinY = minY;
    g.mMaxX = maxX;
    g.mMaxY = maxY;
}

void GetCursorLimits(float& minX, float& minY, float& maxX, float& maxY)
{
    const ControllerGlobals& g = Globals();
    minX = g.mMinX;
    minY = g.mMinY;
    maxX = g.mMaxX;
    maxY = g.mMaxY;
}

void SetJoystickEnabled(bool enabled) { Globals().mbJoystickEnabled = enabled; }
bool IsJoystickEnabled() { return Globals().mbJoystickEnabled; }

void SetDeadZones(float left, float right)
{
    ControllerGlobals& g = Globals();
    // Holding the zone to 0 to 1 keeps ApplyDeadZone's divisor from going negative; a zone of 1
    // silences the stick.
    g.mLeftDeadZone = ClampUnit(left);
    g.mRightDeadZone = ClampUnit(right);
}

void GetDeadZones(float& left, float& right)
{
    const ControllerGlobals& g = Globals();
    left = g.mLeftDeadZone;
    right = g.mRightDeadZone;
}

float GetDefaultDeadZone() { return kDefaultDeadZone; }

float ApplyDeadZone(float value, float zone)
{
    // The bounds belong to the zone. With zone 1, axis values from -1 to 1 all return here, before
    // the division by zero could happen.
    if (value >= -zone && value <= zone)
        return 0.0f;
    // Rescaled so that output starts from 0 at the zone's edge and still reaches 1: with zone 0.2,
    // 0.6 becomes 0.4 / 0.8 = 0.5, and -0.6 becomes -0.5 below.
    if (value > zone)
        return (value - zone) / (1.0f - zone);
    return (value + zone) / (1.0f - zone);
}

float ControllerAxisValue(int32_t raw)
{
    // Keeps the high byte of a 16-bit axis, 0 to 255.
    int32_t a = raw >> 8;
    // A device that reports past the axis range reads as full deflection.
    if (a < 0)
        a = 0;
    else if (a > 255)
        a = 255;
    // Maps 0 to -1 and 255 to 1. No step gives exactly 0: the middle ones, 127 and 128, give about
    // -0.004 and 0.004, which the dead zone removes.
    return (float(a) / 255.0f - 0.5f) * 2.0f;
}

void ResetGameController()
{
    Device().Close();
    // Puts back the initial settings and remembered values together, so nothing from earlier polls
    // affects the next state.
    Globals() = ControllerGlobals{};
}
