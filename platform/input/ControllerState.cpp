/*
 * Turns four direction switches into one hat angle, clearing opposite pairs first.
 */
#include "input/ControllerState.h"

namespace platform {

uint32_t PovFromDirections(bool up, bool down, bool left, bool right)
{
    if (up && down)
        up = down = false;
    if (left && right)
        left = right = false;
    // Up, left and right together give 0, the sideways pair being cleared already.
    if (up)
        return right ? 4500 : left ? 31500 : 0;
    if (down)
        return right ? 13500 : left ? 22500 : 18000;
    if (right)
        return 9000;
    if (left)
        return 27000;
    return ControllerState::kPovCentred;
}

}  // namespace platform
