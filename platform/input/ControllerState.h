#pragma once
// One reading of a controller in the extended joystick layout the engine reads: six axes from 0 to
// 65535 (32767 at rest), four point-of-view hats in hundredths of a degree clockwise from up
// (0xFFFFFFFF when centred), and 128 buttons whose high bit is set while pressed.

#include <cstdint>

namespace platform {

struct ControllerState {
    static constexpr int32_t kAxisRest = 32767;
    static constexpr uint32_t kPovCentred = 0xFFFFFFFFu;

    int32_t x = kAxisRest, y = kAxisRest, z = kAxisRest;
    int32_t rx = kAxisRest, ry = kAxisRest, rz = kAxisRest;
    int32_t slider[2] = {kAxisRest, kAxisRest};
    uint32_t pov[4] = {kPovCentred, kPovCentred, kPovCentred, kPovCentred};
    uint8_t buttons[128] = {};
};

// The hat value of up/down/left/right switches; opposite switches cancel.
uint32_t PovFromDirections(bool up, bool down, bool left, bool right);

}  // namespace platform
