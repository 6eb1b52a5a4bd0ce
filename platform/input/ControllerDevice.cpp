/*
 * Wraps one SDL joystick or game controller in a cycle of open, acquire, poll and read. Open takes
 * a hold on ControllerSystem that Close gives back, and GetState delivers readings only while the
 * device is acquired and attached. Poll has SDL refresh its readings; GetState then copies them in
 * the pad layout or in plain device order, depending on how the device was opened. After an
 * unplugging, Poll drops the acquired state and Acquire looks for the same controller again.
 */
#include "input/ControllerDevice.h"

#include <SDL.h>

#include <algorithm>

namespace platform {
namespace {

// Shifts SDL's signed range to 0 to 65535, so a centred stick reads 32768.
int32_t Axis(int16_t v) { return int32_t(v) + 32768; }

// The pad layout's button order.
const SDL_GameControllerButton kPadButtons[] = {
    SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,
};

uint32_t PovFromHat(uint8_t hat)
{
    return PovFromDirections(hat & SDL_HAT_UP, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT, hat & SDL_HAT_RIGHT);
}

}  // namespace

ControllerDevice::~ControllerDevice() { Close(); }

bool ControllerDevice::Open(const ControllerInfo& info, std::string* error)
{
    // Gives back any earlier handle and hold before new ones are taken.
    Close();
    if (!ControllerSystem::Acquire(error))
        return false;
    // Set before the checks below, so that Close on their failure paths releases the hold.
    mOwnsSystem = true;
    if (info.index < 0 || info.index >= SDL_NumJoysticks()) {
        if (error)
            *error = "no controller at index " + std::to_string(info.index);
        Close();
        return false;
    }
    // A device SDL has no gamepad mapping for is opened as a plain joystick, even if its entry
    // says Gamepad.
    if (info.kind == ControllerKind::Gamepad && SDL_IsGameController(info.index)) {
        mPad = SDL_GameControllerOpen(info.index);
        mJoystick = mPad ? SDL_GameControllerGetJoystick(mPad) : nullptr;
    } else {
        mJoystick = SDL_JoystickOpen(info.index);
    }
    if (!mJoystick) {
        if (error)
            *error = std::string("controller not opened: ") + SDL_GetError();
        Close();
        return false;
    }
    // Stored only on success and kept by Close, since Reopen needs the identity after the handle
    // is gone.
    mInfo = info;
    mAcquired = false;
    return true;
}

void ControllerDevice::Close()
{
    // The pad owns the joystick obtained from it, so only one of the two is closed.
    if (mPad)
        SDL_GameControllerClose(mPad);
    else if (mJoystick)
        SDL_JoystickClose(mJoystick);
    mPad = nullptr;
    mJoystick = nullptr;
    mAcquired = false;
    if (mOwnsSystem) {
        mOwnsSystem = false;
        ControllerSystem::Release();
    }
}

bool ControllerDevice::Reopen()
{
    // Indices can change as devices come and go, so the controller is matched by guid and product
    // name and its new index is taken. Of two identical controllers the first one listed wins.
    for (const ControllerInfo& candidate : ControllerSystem::Enumerate()) {
        if (candidate.guid != mInfo.guid || candidate.productName != mInfo.productName)
            continue;
        ControllerInfo wanted = mInfo;
        wanted.index = candidate.index;
        wanted.kind = candidate.kind;
        // Open() drops the old handle first; hold the system so that it stays up meanwhile.
        ControllerSystem::Acquire();
        bool ok = Open(wanted);
        ControllerSystem::Release();
        return ok;
    }
    return false;
}

DeviceResult ControllerDevice::Acquire()
{
    if (!mJoystick)
        return DeviceResult::NotInitialized;
    // Lets SDL notice plugging and unplugging before the attached state is asked for.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(mJoystick) && !Reopen())
        return DeviceResult::InputLost;
    mAcquired = true;
    return DeviceResult::Ok;
}

// Does not update SDL itself, so an unplugging shows only after SDL has processed it, for example
// in Poll.
DeviceResult ControllerDevice::Check() const
{
    if (!mJoystick)
        return DeviceResult::NotInitialized;
    if (!mAcquired)
        return DeviceResult::NotAcquired;
    if (!SDL_JoystickGetAttached(mJoystick))
        return DeviceResult::InputLost;
    return DeviceResult::Ok;
}

DeviceResult ControllerDevice::Poll()
{
    if (mJoystick && mAcquired)
        SDL_JoystickUpdate();
    DeviceResult r = Check();
    // Later polls then return NotAcquired until Acquire succeeds, so InputLost is reported once
    // here.
    if (r == DeviceResult::InputLost)
        mAcquired = false;
    return r;
}

DeviceResult ControllerDevice::GetState(ControllerState& out) const
{
    DeviceResult r = Check();
    if (r != DeviceResult::Ok)
        return r;
    // Axes, buttons and hats the device lacks keep the defaults of ControllerState.
    out = ControllerState{};
    if (mPad)
        ReadGamepad(out);
    else
        ReadJoystick(out);
    return DeviceResult::Ok;
}

void ControllerDevice::ReadGamepad(ControllerState& out) const
{
    auto axis = [this](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(mPad, a); };
    out.x = Axis(axis(SDL_CONTROLLER_AXIS_LEFTX));
    out.y = Axis(axis(SDL_CONTROLLER_AXIS_LEFTY));
    out.rx = Axis(axis(SDL_CONTROLLER_AXIS_RIGHTX));
    out.ry = Axis(axis(SDL_CONTROLLER_AXIS_RIGHTY));
    // Both triggers share Z: the left one pushes it up, the right one down.
    int32_t left = std::max<int16_t>(0, axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    int32_t right = std::max<int16_t>(0, axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    // Triggers pulled equally cancel out and read as kAxisRest, just as if both were released.
    out.z = std::clamp(ControllerState::kAxisRest + left - right, 0, 65535);
    // A button's place in kPadButtons is its number in the state; pressed is 0x80, the high bit
    // that DirectInput uses.
    for (size_t i = 0; i < sizeof kPadButtons / sizeof kPadButtons[0]; ++i)
        out.buttons[i] = SDL_GameControllerGetButton(mPad, kPadButtons[i]) ? 0x80 : 0;
    out.pov[0] = PovFromDirections(SDL_GameControllerGetButton(mPad, SDL_CONTROLLER_BUTTON_DPAD_UP),
                                   SDL_GameControllerGetButton(mPad, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                                   SDL_GameControllerGetButton(mPad, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                                   SDL_GameControllerGetButton(mPad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
}

void ControllerDevice::ReadJoystick(ControllerState& out) const
{
    // SDL reports failure as a negative count, which is treated as no axes; buttons and hats below
    // do the same.
    int axes = std::max(0, SDL_JoystickNumAxes(mJoystick));
    // Four-axis pads put their second stick on Z and Z rotation.
    int32_t* slots4[] = {&out.x, &out.y, &out.z, &out.rz};
    int32_t* slots[] = {&out.x, &out.y, &out.z, &out.rx, &out.ry, &out.rz, &out.slider[0], &out.slider[1]};
    for (int i = 0; i < axes && i < 8; ++i) {
        // With four axes the last one goes to rz, where the general order would put it on rx. Axes
        // past the eighth are ignored.
        int32_t* slot = axes == 4 ? slots4[i] : slots[i];
        *slot = Axis(SDL_JoystickGetAxis(mJoystick, i));
    }
    // The caps of 128 buttons here and four hats below keep the writes within the state's arrays.
    int buttons = std::min(128, std::max(0, SDL_JoystickNumButtons(mJoystick)));
    for (int i = 0; i < buttons; ++i)
        out.buttons[i] = SDL_JoystickGetButton(mJoystick, i) ? 0x80 : 0;
    int hats = std::min(4, std::max(0, SDL_JoystickNumHats(mJoystick)));
    for (int i = 0; i < hats; ++i)
        out.pov[i] = PovFromHat(SDL_JoystickGetHat(mJoystick, i));
}

}  // namespace platform
