#pragma once
// Mouse state: the buttons held and the cursor position, as the message pump has seen them.

#include "window/Geometry.h"

#include <cstdint>

namespace platform::mouse {

struct State {
    Point screen;          // cursor position in screen pixels
    bool left = false, right = false, middle = false, x1 = false, x2 = false;
};

State GetState();
// Whether the system swaps the primary and secondary buttons. The desktop swaps them before any
// program sees them, so the answer here is always false.
bool AreButtonsSwapped();
// Queues a left-button press and release at the cursor for the window that has the capture or lies
// under the cursor; they arrive through the message pump like a real click. False when the cursor
// is over none of the program's windows.
bool SynthesizeLeftClick();

}  // namespace platform::mouse
