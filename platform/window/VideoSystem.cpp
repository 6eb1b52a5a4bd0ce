#include "window/VideoSystem.h"

#include "window/X11ErrorWatch.h"

#include <SDL.h>

#include <atomic>
#include <cstring>

namespace platform {
namespace {
// Read from other threads by PostQuit.
std::atomic<int> gUsers = 0;
}

bool VideoSystem::Acquire(std::string* error)
{
    // Windows leave the end of the run to the program: closing the last window must not queue a
    // quit of its own. Capture is taken only where the engine asks for it, as on Windows. SDL reads
    // both when it needs them, so they hold even where another layer started video first.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // The process's signals stay as the program left them: SDL would take SIGINT and SIGTERM for
    // itself and keep them while any part of it is up, so that a process between engines (or one
    // that never asked for a quit by signal) could not be ended by them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (gUsers == 0) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            if (error)
                *error = SDL_GetError();
            return false;
        }
        X11ErrorWatch::Install();
    }
    ++gUsers;
    return true;
}

void VideoSystem::Release()
{
    if (gUsers == 0)
        return;
    if (--gUsers == 0) {
        X11ErrorWatch::Settle();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
}

bool VideoSystem::IsUp() { return gUsers > 0; }

bool VideoSystem::IsHeadless()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace platform
