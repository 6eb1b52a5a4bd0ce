#pragma once
// Protocol errors about our own windows on an X display. Another client (a window manager, a
// "close" tool) can destroy a window under the program; every later request on it then fails,
// and SDL's handler ends the process on the first such error. The watch answers those errors
// instead: the window counts as lost, and the message pump turns that into the window's Close.
// Errors about anything else still go to the handler that was there before.

#include <cstdint>
#include <functional>
#include <vector>

struct SDL_Window;

namespace platform {

class X11ErrorWatch {
public:
    // Puts the watch in place as Xlib's handler once video is up on an X display, before the
    // first window (SDL's own GL probe window included) is made: an error about a window that
    // another program destroyed meanwhile then never ends the process. No-op on other drivers.
    static void Install();
    // How many errors have said "no such window" (about any window, ours or SDL's) so far: a
    // step that sees it grow lost a window under it and may try again.
    static uint32_t GoneCount();
    // Starts watching the window when it lives on an X display (no-op on other drivers).
    static void Watch(SDL_Window* window);
    // The window is about to be destroyed by us: errors about it are still ours until Settle.
    // SDL hides a window before it destroys it and waits for the server to confirm the hide; for
    // a lost window, which the server no longer has, the confirmation is queued here.
    static void Forget(SDL_Window* window);
    // Whether the window with this SDL id was found lost (reported or not).
    static bool IsLost(uint32_t sdlId);
    // Asks TakeLost to look at each watched window again (it may be gone without an error yet).
    static void CheckSoon();
    // The SDL ids of watched windows found lost since the last call, each reported once.
    static std::vector<uint32_t> TakeLost();
    // SDL waits for the window system to confirm some changes to a window (a show, a hide, a frame
    // put on or taken off) and waits forever when the window is gone. Runs such a call only while
    // the window is there; one found gone counts as lost, which the pump turns into its Close.
    // Without a window manager the server is held for the call, so that nobody can destroy the
    // window while SDL waits; a window manager must stay free to act on the window meanwhile.
    // A call that needs no window manager to answer (making a GL context reads the window's
    // attributes and trusts them) holds the server throughout, managed or not.
    // Whether the call ran. On other drivers the call just runs.
    enum class Hold { UnlessManaged, Always };
    static bool RunWhileThere(SDL_Window* window, const std::function<void()>& call,
                              Hold hold = Hold::UnlessManaged);
    // Without a window manager nobody hands out the focus: a window of ours that is mapped again
    // takes it itself, as it had it when it was shown first. Under a window manager (the window
    // has a frame around it) nothing is asked.
    static void TakeFocusUnmanaged(SDL_Window* window);
    // Waits for the server's answers to what was asked so far, so that errors about a window
    // just destroyed meet this handler before SDL's video stops and gives its own back.
    static void Sync();
    // Before the display closes: waits for the server's answers so that errors still on their
    // way meet this handler, then gives the previous one back.
    static void Settle();
};

}  // namespace platform
