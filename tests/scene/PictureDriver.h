#pragma once
// The software GL driver that the scene's picture tests draw on, with the engine's own vertex and
// pixel programs.

#include "render/device/RenderDevice.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

namespace scenetest {

// Starts the driver and opens a hidden window of the given size into `window`. Gives "" when
// ready, or why this machine cannot run the test.
inline std::string StartPictureDriver(const char* title, int width, int height, SDL_Window*& window)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    RenderDevice::SetAloneForTest(false);
    if (!RenderDevice::StartDriver())
        return RenderDevice::GetDriverError().empty() ? "no GL driver" : RenderDevice::GetDriverError();
    window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
        return SDL_GetError();
    return {};
}

}  // namespace scenetest
