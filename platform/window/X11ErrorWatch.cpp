#include "window/X11ErrorWatch.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

struct Watched {
    unsigned long xid = 0;
    uint32_t sdlId = 0;
    bool lost = false;
    bool reported = false;
    bool destroyed = false; // destroyed by us: every error about it is stale
};

// The handler runs inside Xlib, on whichever thread made the request: it takes only this lock
// and never calls back into Xlib.
std::mutex gLock;
std::vector<Watched> gWindows;
Display* gDisplay = nullptr;
int (*gPrevious)(Display*, XErrorEvent*) = nullptr;
bool gInstalled = false;
std::atomic<bool> gAnyLost = false;
std::atomic<int> gLostCount = 0; // lets IsLost answer every frame without the lock
std::atomic<uint32_t> gGoneCount = 0;
// Set by a "no such window" about a window we do not know (SDL read a vanished window's parent or
// root and got garbage back) or by an unmap: the windows are looked at again from the pump, where
// Xlib may be called.
std::atomic<bool> gProbe = false;

// Set while TakeFocusUnmanaged asks for the focus: a window unmapped again meanwhile makes the
// request fail, which is no error of the program's.
std::atomic<bool> gFocusAsked = false;

int OnError(Display* display, XErrorEvent* error)
{
    if (gFocusAsked && error->request_code == X_SetInputFocus)
        return 0;
    {
        std::lock_guard<std::mutex> lock(gLock);
        for (Watched& w : gWindows) {
            if (w.xid == 0 || w.xid != error->resourceid)
                continue;
            if (w.destroyed || w.lost)
                return 0;
            // A window that is gone answers "no such window" or "no such drawable" (or the GL
            // extension's own form of it); any other error about a live window is a real one.
            const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable ||
                              error->error_code >= 128;
            if (!gone)
                break;
            ++gGoneCount;
            w.lost = true;
            gAnyLost = true;
            ++gLostCount;
            return 0;
        }
        const bool watched = std::any_of(gWindows.begin(), gWindows.end(),
                                         [&](const Watched& w) { return w.xid == error->resourceid; });
        // The GL extension names a vanished drawable with an error of its own numbering, and
        // a graphics context the GL driver could not make on one is "no such context" when it
        // is freed.
        const bool gcOfGone = error->error_code == BadGC && gGoneCount > 0;
        if (!watched && (error->error_code == BadWindow || error->error_code == BadDrawable || gcOfGone ||
                         (error->error_code >= 128 && error->resourceid != 0))) {
            ++gGoneCount;
            gProbe = true;
            return 0;
        }
    }
    return gPrevious ? gPrevious(display, error) : 0;
}

bool X11Of(SDL_Window* window, Display*& display, unsigned long& xid)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xid = info.info.x11.window;
    return display != nullptr && xid != 0;
}

bool OnX11Driver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

}  // namespace

void X11ErrorWatch::Install()
{
    if (!OnX11Driver())
        return;
    {
        std::lock_guard<std::mutex> lock(gLock);
        gInstalled = true;
    }
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(OnError);
    if (previous != OnError)
        gPrevious = previous;
}

uint32_t X11ErrorWatch::GoneCount() { return gGoneCount; }

void X11ErrorWatch::Watch(SDL_Window* window)
{
    Display* display = nullptr;
    unsigned long xid = 0;
    if (!X11Of(window, display, xid))
        return;
    {
        std::lock_guard<std::mutex> lock(gLock);
        // A new connection may hand out the ids of an old one: what was known about an id is
        // about a window that is long gone.
        gWindows.erase(std::remove_if(gWindows.begin(), gWindows.end(), [&](const Watched& w) { return w.xid == xid; }),
                       gWindows.end());
        gWindows.push_back(Watched{xid, SDL_GetWindowID(window), false, false, false});
        gInstalled = true;
        gDisplay = display;
    }
    // Xlib's handler is one for the process; it is set outside our lock, which the handler takes.
    // SDL sets its own each time its video starts, so ours goes on top whenever it is not there.
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(OnError);
    if (previous != OnError)
        gPrevious = previous;
}

void X11ErrorWatch::Forget(SDL_Window* window)
{
    const uint32_t id = window ? SDL_GetWindowID(window) : 0;
    bool lost = false;
    {
        std::lock_guard<std::mutex> lock(gLock);
        for (Watched& w : gWindows)
            if (w.sdlId == id && !w.destroyed) {
                lost = lost || w.lost;
                w.destroyed = true;
                w.sdlId = 0;
            }
    }
    Display* display = nullptr;
    unsigned long xid = 0;
    if (lost && X11Of(window, display, xid)) {
        XEvent unmap{};
        unmap.xunmap.type = UnmapNotify;
        unmap.xunmap.display = display;
        unmap.xunmap.event = xid;
        unmap.xunmap.window = xid;
        XPutBackEvent(display, &unmap);
    }
}

bool X11ErrorWatch::IsLost(uint32_t sdlId)
{
    if (sdlId == 0 || gLostCount == 0)
        return false;
    std::lock_guard<std::mutex> lock(gLock);
    for (const Watched& w : gWindows)
        if (w.sdlId == sdlId && w.lost)
            return true;
    return false;
}

void X11ErrorWatch::CheckSoon() { gProbe = true; }

std::vector<uint32_t> X11ErrorWatch::TakeLost()
{
    std::vector<uint32_t> ids;
    if (gProbe.exchange(false)) {
        // Asking about each window that should be there makes the server name the ones that
        // are not, which the handler then marks.
        std::vector<unsigned long> xids;
        Display* display = nullptr;
        {
            std::lock_guard<std::mutex> lock(gLock);
            display = gDisplay;
            for (const Watched& w : gWindows)
                if (!w.destroyed && !w.lost)
                    xids.push_back(w.xid);
        }
        for (unsigned long xid : xids) {
            XWindowAttributes attributes;
            XGetWindowAttributes(display, xid, &attributes);
        }
        if (display && !xids.empty())
            XSync(display, False);
    }
    if (!gAnyLost.exchange(false))
        return ids;
    std::lock_guard<std::mutex> lock(gLock);
    for (Watched& w : gWindows)
        if (w.lost && !w.reported && !w.destroyed) {
            w.reported = true;
            ids.push_back(w.sdlId);
        }
    return ids;
}

bool X11ErrorWatch::RunWhileThere(SDL_Window* window, const std::function<void()>& call, Hold hold)
{
    Display* display = nullptr;
    unsigned long xid = 0;
    if (!X11Of(window, display, xid)) {
        call();
        return true;
    }
    if (IsLost(SDL_GetWindowID(window)))
        return false;
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (!gInstalled) {
            call();  // the question would meet SDL's handler, which ends the process
            return true;
        }
    }
    XGrabServer(display);
    // A window manager redirects what is asked of the root's children (a map, a frame) and must
    // be free to answer while SDL waits for it.
    XWindowAttributes rootAttributes;
    const bool managed = hold == Hold::UnlessManaged &&
                         XGetWindowAttributes(display, DefaultRootWindow(display), &rootAttributes) != 0 &&
                         (rootAttributes.all_event_masks & SubstructureRedirectMask) != 0;
    if (managed)
        XUngrabServer(display);
    // A window that is gone answers "no such window", which the handler takes as its loss.
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    const bool there = XQueryTree(display, xid, &root, &parent, &children, &count) != 0;
    if (children != nullptr)
        XFree(children);
    if (there)
        call();
    if (!managed)
        XUngrabServer(display);
    XFlush(display);
    return there;
}

void X11ErrorWatch::TakeFocusUnmanaged(SDL_Window* window)
{
    Display* display = nullptr;
    unsigned long xid = 0;
    if (!X11Of(window, display, xid) || IsLost(SDL_GetWindowID(window)))
        return;
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (!gInstalled)
            return;  // errors would meet SDL's handler, which ends the process
    }
    // A window manager puts its frame between the window and the root, and hands out the focus.
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, xid, &root, &parent, &children, &count) == 0)
        return;
    if (children != nullptr)
        XFree(children);
    XWindowAttributes attributes;
    if (parent != root || XGetWindowAttributes(display, xid, &attributes) == 0 || attributes.map_state != IsViewable)
        return;
    gFocusAsked = true;
    XSetInputFocus(display, xid, RevertToParent, CurrentTime);
    XSync(display, False);
    gFocusAsked = false;
}

void X11ErrorWatch::Sync()
{
    Display* display = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (!gInstalled)
            return;
        display = gDisplay;
    }
    if (display != nullptr)
        XSync(display, False);
}

void X11ErrorWatch::Settle()
{
    Display* display = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (!gInstalled)
            return;
        display = gDisplay;
    }
    if (display != nullptr)
        XSync(display, False);
    XSetErrorHandler(gPrevious);
    std::lock_guard<std::mutex> lock(gLock);
    gPrevious = nullptr;
    gDisplay = nullptr;
    gInstalled = false;
    gWindows.clear();
    gAnyLost = false;
    gProbe = false;
    gLostCount = 0;
}

}  // namespace platform
