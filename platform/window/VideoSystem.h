#pragma once
// SDL's video and event subsystems, brought up on first use and down with the last user. Windows,
// the message pump and the display queries each hold a reference.

#include <string>

namespace platform {

class VideoSystem {
public:
    // False, with SDL's reason in `error`, when no video driver can start at all.
    static bool Acquire(std::string* error = nullptr);
    static void Release();
    static bool IsUp();
    // Drivers without a window manager (offscreen, dummy): nothing gives or takes focus, so a window
    // that is shown becomes the active window.
    static bool IsHeadless();
};

// Holds a reference for one scope; `ok` says whether video came up.
class VideoScope {
public:
    VideoScope() { ok = VideoSystem::Acquire(&error); }
    ~VideoScope() { if (ok) VideoSystem::Release(); }
    VideoScope(const VideoScope&) = delete;
    VideoScope& operator=(const VideoScope&) = delete;
    std::string error;
    bool ok = false;
};

}  // namespace platform
