/*
 * Sends a message out by three ways in a fixed order: standard error, the hook, then an SDL
 * dialog. The first two come before the dialog because it blocks until the person closes it. The
 * hook is shared by the threads of the process and guarded by one mutex.
 */
#include "os/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace os {

namespace {

std::mutex gHookMutex;
MessageBoxHook gHook;

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0];
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard lock(gHookMutex);
    gHook = std::move(hook);
}

bool HasDisplay()
{
    // A headless driver outweighs a named display: with "dummy" set, DISPLAY=:0 still gives false.
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
        if (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") || !std::strcmp(driver, "evdev"))
            return false;
    }
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

bool ShowMessageBox(std::string_view caption, std::string_view text, MessageBoxKind kind)
{
    std::string line(caption);
    line += ": ";
    line += text;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    {
        // The hook runs with the lock held, so it must not call SetMessageBoxHook or
        // ShowMessageBox itself: the mutex is not recursive.
        std::lock_guard lock(gHookMutex);
        if (gHook)
            gHook(caption, text);
    }
    if (!HasDisplay())
        return false;
    Uint32 flags = kind == MessageBoxKind::Error     ? SDL_MESSAGEBOX_ERROR
                   : kind == MessageBoxKind::Warning ? SDL_MESSAGEBOX_WARNING
                                                     : SDL_MESSAGEBOX_INFORMATION;
    return SDL_ShowSimpleMessageBox(flags, std::string(caption).c_str(), std::string(text).c_str(), nullptr) == 0;
}

}  // namespace os
