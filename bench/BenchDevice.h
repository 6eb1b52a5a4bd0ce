#pragma once
// The render device the drawing benchmarks share: a hidden window of the given size on the
// software driver, over the caller's preferences. Made alone, it holds none of the renderer's other
// objects (programs, effects, static resources) unless the caller asks for them.
#include "render/device/RenderDevice.h"
#include "BenchRenderJoints.h"
#include "render/device/RenderPreferences.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

// False with the reason in error when the driver or the device cannot be made; window holds
// whatever window was made.
inline bool OpenBenchDevice(RenderPreferenceValues& prefs, int width, int height, SDL_Window*& window,
                            std::string& error, bool alone = true)
{
    RenderDevice::SetAloneForTest(alone);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "2", 0);
    UseBenchPreferences(prefs);
    prefs.Set("Window Size", Vector2(float(width), float(height)));
    if (!RenderDevice::GetDriver() && !RenderDevice::StartDriver()) {
        error = RenderDevice::GetDriverError();
        return false;
    }
    window = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr || !RenderDevice::CreateDevice(window)) {
        error = "no device";
        return false;
    }
    return true;
}
