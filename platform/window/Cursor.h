#pragma once
// The system cursor: display count, position in screen pixels and confinement, with the Windows
// meanings. The position is the last one the pump saw or that was set, so that it agrees with the
// mouse messages already received; outside every window it is asked of the system where it can be.

#include "window/Geometry.h"

namespace platform {

class Window;

namespace cursor {

// Adds one to the display count (show) or takes one away; the cursor is visible while the count
// is 0 or more. Returns the new count. The count starts at 0.
int Show(bool show);
int GetDisplayCount();

Point GetPos();
// Moves the cursor (clamped to the confinement rectangle) and delivers the resulting mouse move.
void SetPos(int32_t x, int32_t y);

// Confines the cursor to a screen rectangle; null frees it.
void Clip(const Rect* screenRect);
bool GetClip(Rect& out);

// Called by the pump.
void NoteMotion(const Window& window, Point client);
void NoteLeave();
void Reset();

}  // namespace cursor
}  // namespace platform
