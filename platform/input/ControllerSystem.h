#pragma once
// The game controllers attached to the machine. Starting the controller system can fail (no
// joystick support at all); that is a soft failure: the caller gets false and a reason, and the
// engine runs without a controller.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Device types with their DirectInput numbers (the low byte of the device type).
enum class ControllerKind : uint8_t { Joystick = 0x14, Gamepad = 0x15 };

struct ControllerInfo {
    int index = -1;              // position in the enumeration, valid until a device comes or goes
    std::string productName;
    ControllerKind kind = ControllerKind::Joystick;  // Gamepad when the layout of its controls is known
    std::string guid;            // stable identity of the model and port, for finding it again
};

class ControllerSystem {
public:
    static bool Acquire(std::string* error = nullptr);
    static void Release();
    static bool IsUp();
    // The attached devices in the system's order; empty when the system is not up.
    static std::vector<ControllerInfo> Enumerate();
};

}  // namespace platform
