#pragma once
// One opened game controller, used the DirectInput way: acquire it, poll it once a frame, read its
// state. A gamepad of known layout reads as the common pad layout (left stick X/Y, right stick
// X/Y rotation, triggers on Z, buttons A B X Y, shoulders, Back, Start, stick clicks, the pad on
// hat 0); other joysticks read their axes, buttons and hats in order.

#include "input/ControllerState.h"
#include "input/ControllerSystem.h"

#include <string>

struct _SDL_Joystick;
struct _SDL_GameController;

namespace platform {

enum class DeviceResult : uint8_t {
    Ok,
    InputLost,       // the device went away (unplugged); acquire again
    NotAcquired,     // acquire before polling
    NotInitialized,  // no device is open
};

class ControllerDevice {
public:
    ControllerDevice() = default;
    ~ControllerDevice();
    ControllerDevice(const ControllerDevice&) = delete;
    ControllerDevice& operator=(const ControllerDevice&) = delete;

    // Opens the device of an enumeration entry; it starts unacquired. False with a reason when the
    // controller system is not up or the device cannot be opened.
    bool Open(const ControllerInfo& info, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return mJoystick != nullptr; }
    const ControllerInfo& GetInfo() const { return mInfo; }

    // Takes the device for reading; InputLost while it is unplugged (it is found again by its
    // identity when it comes back). Never blocks.
    DeviceResult Acquire();
    // Brings the readings up to date.
    DeviceResult Poll();
    // The readings as of the last poll.
    DeviceResult GetState(ControllerState& out) const;

private:
    DeviceResult Check() const;
    bool Reopen();
    void ReadGamepad(ControllerState& out) const;
    void ReadJoystick(ControllerState& out) const;

    _SDL_Joystick* mJoystick = nullptr;
    _SDL_GameController* mPad = nullptr;
    ControllerInfo mInfo;
    bool mAcquired = false;
    bool mOwnsSystem = false;
};

}  // namespace platform
