#pragma once
// The size in pixels that the window system really gave a window. SDL answers with the size it
// asked for when it put the window into full screen; on an X server without a window manager
// (or with one that keeps its own size) nothing resizes the window, and that answer is wrong.

struct SDL_Window;

namespace platform {

// The drawable size: SDL's own, except for a full-screen window on X, whose size is asked of the
// server. 0 x 0 for no window.
void GetDrawableSize(SDL_Window* window, int& width, int& height);

}  // namespace platform
