#pragma once
// Display names of input codes, for menus that show the player which key or button does what.
// Keyboard codes are virtual-key codes; fixed codes above 255 name game-pad buttons, mouse
// buttons, mouse motion and the sticks. Controller buttons that the platform input mapper turns
// into a code follow its name in parentheses: "Return (Controller A, Controller Start)".

#include "foundation/String.h"

#include <cstdint>

// The name of an engine input code; " - UNKNOWN - " for a code without one.
String GetInputCodeName(uint32_t code);
// The name of a platform button code (4352 up); " - UNKNOWN - " for a code without one.
String GetPlatformButtonName(int32_t platformCode);
