/*
 * Asks SDL about display 0 and turns the answers into a filtered mode list and a desktop
 * rectangle, the second also standing in when the filter leaves no mode.
 */
#include "window/Display.h"

#include "window/VideoSystem.h"

#include <SDL.h>

#include <algorithm>

namespace platform {

std::vector<DisplayMode> GetDisplayModes()
{
    std::vector<DisplayMode> modes;
    VideoScope video;
    if (!video.ok)
        return modes;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m{};
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0)
            continue;
        // Drops modes under 24 bits per pixel, such as 16-bit ones; a mode of unknown format is
        // kept.
        if (m.format != SDL_PIXELFORMAT_UNKNOWN && SDL_BITSPERPIXEL(m.format) < 24)
            continue;
        DisplayMode mode{m.w, m.h, m.refresh_rate};
        // The same size and rate can come back once per pixel format; the search keeps the first.
        if (std::find(modes.begin(), modes.end(), mode) == modes.end())
            modes.push_back(mode);
    }
    if (modes.empty()) {
        Rect desktop = GetDesktopRect();
        if (desktop.Width() > 0 && desktop.Height() > 0)
            modes.push_back({desktop.Width(), desktop.Height(), 0});
    }
    return modes;
}

Rect GetDesktopRect()
{
    VideoScope video;
    SDL_Rect r{};
    if (!video.ok || SDL_GetDisplayBounds(0, &r) != 0)
        return {};
    return {r.x, r.y, r.x + r.w, r.y + r.h};
}

}  // namespace platform
