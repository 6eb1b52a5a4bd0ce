#pragma once
// The primary display: its desktop rectangle and the full-screen modes it offers.

#include "window/Geometry.h"

#include <vector>

namespace platform {

struct DisplayMode {
    int32_t width = 0, height = 0;
    int32_t refreshRate = 0;  // hertz, 0 when unknown
    bool operator==(const DisplayMode&) const = default;
};

// The true-colour modes in the system's order, each size and rate once. A driver that lists none
// (the headless ones) offers the desktop size as its one mode. Empty without video.
std::vector<DisplayMode> GetDisplayModes();

// The primary display's desktop in screen coordinates; empty without video.
Rect GetDesktopRect();

}  // namespace platform
