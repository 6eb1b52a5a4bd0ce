#include "window/DrawableSize.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>

namespace platform {

void GetDrawableSize(SDL_Window* window, int& width, int& height)
{
    width = height = 0;
    if (window == nullptr)
        return;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0)
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    // A window destroyed under the program fails here (the error is answered elsewhere) and
    // keeps SDL's size.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0 &&
        attributes.width > 0 && attributes.height > 0) {
        width = attributes.width;
        height = attributes.height;
    }
}

}  // namespace platform
