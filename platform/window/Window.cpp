/*
 * Puts an SDL window behind a Window object and keeps a list of the live ones, through which an
 * SDL window id leads back to its object. Create takes a hold on video, makes the window hidden,
 * lists it and then sends its first message; Destroy sends its message while all of that still
 * stands and then undoes it. Messages reach the window's procedure through Send, and
 * DefaultProcedure gets what the procedure declines. Callers give outer corners while SDL places
 * the client area, so the borders from FrameOf are the difference between the two.
 */
#include "window/Window.h"

#include "window/DrawableSize.h"
#include "window/VideoSystem.h"
#include "window/VirtualKey.h"
#include "window/X11ErrorWatch.h"

#include <SDL.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {
namespace {

// The entries point at windows they do not own: Create adds one and Destroy takes it out, so a
// pointer here never outlives its SDL window. Both steps keep the order of creation.
std::vector<std::pair<uint32_t, Window*>>& Registry()
{
    static std::vector<std::pair<uint32_t, Window*>> windows;
    return windows;
}

Window* gCaptureWindow = nullptr;

struct Borders {
    int top = 0, left = 0, bottom = 0, right = 0;
};

Borders BordersOf(SDL_Window* w)
{
    Borders b;
    // Drivers without decorations report failure; the outer and client rectangles then coincide.
    if (SDL_GetWindowBordersSize(w, &b.top, &b.left, &b.bottom, &b.right) != 0)
        b = Borders{};
    return b;
}

// The frame of a framed window: a window manager's frame reads as none for a moment while it is
// drawn again (a window just back from full screen), and the last one it had stands in, so that a
// place kept with the frame and given back without it does not move the window by the frame.
Borders FrameOf(SDL_Window* w, bool framed, int32_t (&kept)[4])
{
    Borders b = BordersOf(w);
    // A frameless window leaves the kept frame alone, so it is still there when the window is
    // framed again.
    if (!framed)
        return b;
    if (b.top != 0 || b.left != 0 || b.bottom != 0 || b.right != 0) {
        kept[0] = b.top, kept[1] = b.left, kept[2] = b.bottom, kept[3] = b.right;
        return b;
    }
    b.top = kept[0], b.left = kept[1], b.bottom = kept[2], b.right = kept[3];
    return b;
}

// The focus a window has once the events still queued for it are translated: its own flag is
// set only then, and a hide and a show within one frame must not go by the stale flag.
bool FocusAfterQueue(uint32_t id, bool current)
{
    // Without a buffer the call only counts. Both calls peek, so the events stay queued for the
    // message pump.
    const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    if (count <= 0)
        return current;
    std::vector<SDL_Event> events(static_cast<size_t>(count));
    const int got = SDL_PeepEvents(events.data(), count, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < got; ++i) {
        // The last focus event in the queue wins: gained followed by lost gives false, whatever
        // the flag said.
        const SDL_WindowEvent& e = events[static_cast<size_t>(i)].window;
        if (e.windowID == id &&
            (e.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.event == SDL_WINDOWEVENT_FOCUS_LOST))
            current = e.event == SDL_WINDOWEVENT_FOCUS_GAINED;
    }
    return current;
}

}  // namespace

Window::~Window() { Destroy(); }

Window* Window::FromId(uint32_t id)
{
    for (auto& [key, window] : Registry())
        if (key == id)
            return window;
    return nullptr;
}

size_t Window::Count() { return Registry().size(); }

// Destroying a window moves the later ones down by one index, so a loop that may destroy windows
// must allow for that.
Window* Window::At(size_t index) { return index < Registry().size() ? Registry()[index].second : nullptr; }

Message Window::MakeMessage(MessageId id) const
{
    Message m;
    m.id = id;
    m.windowId = mId;
    return m;
}

bool Window::Create(const WindowDesc& desc, WindowProc proc, std::string* error)
{
    if (mWindow) {
        if (error)
            *error = "the window exists already";
        return false;
    }
    std::string reason;
    if (!VideoSystem::Acquire(&reason)) {
        if (error)
            *error = "no video: " + reason;
        return false;
    }
    // Video is held from here on, so each failure below must release it. A side of 16384 still
    // passes, 16385 does not.
    if (desc.clientWidth <= 0 || desc.clientHeight <= 0 || desc.clientWidth > 16384 || desc.clientHeight > 16384) {
        VideoSystem::Release();
        if (error)
            *error = "window size out of range: " + std::to_string(desc.clientWidth) + "x" +
                     std::to_string(desc.clientHeight);
        return false;
    }
    // Hidden whatever the description asks: Show comes last, once place and style are settled.
    uint32_t flags = SDL_WINDOW_HIDDEN;
    if (desc.openGL)
        flags |= SDL_WINDOW_OPENGL;
    if (desc.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (desc.topmost)
        flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (desc.style == WindowStyle::Borderless)
        flags |= SDL_WINDOW_BORDERLESS;
    mWindow = SDL_CreateWindow(desc.title.c_str(), desc.x, desc.y, desc.clientWidth, desc.clientHeight, flags);
    if (!mWindow) {
        if (error)
            *error = std::string("window not created: ") + SDL_GetError();
        VideoSystem::Release();
        return false;
    }
    mId = SDL_GetWindowID(mWindow);
    X11ErrorWatch::Watch(mWindow);
    mProc = std::move(proc);
    mStyle = WindowStyle::Windowed;
    mFrameStyle = desc.style == WindowStyle::Windowed ? kWindowedFrame : uint32_t(FrameStyle::kPopup);
    mFrameExStyle = (desc.style == WindowStyle::Windowed ? kWindowedFrameEx : 0u) |
                    (desc.topmost ? uint32_t(FrameExStyle::kTopmost) : 0u);
    mActive = mCaptured = mTrackLeave = mDestroying = mShown = false;
    // Listed before the Create message, so the procedure can already find the window by its id.
    Registry().emplace_back(mId, this);
    // The outer corner was asked for; SDL placed the client area there.
    SetWindowPos(desc.x, desc.y);
    Send(MakeMessage(MessageId::Create));
    // The procedure may have destroyed the window in answer to Create, so each later step tests
    // mWindow again.
    if (mWindow && desc.style == WindowStyle::FullScreen)
        SetStyle(WindowStyle::FullScreen);
    // The creation flag has already left the border off, so only the record changes. SetStyle
    // would also put the window on top, which the description may not have asked for.
    if (mWindow && desc.style == WindowStyle::Borderless)
        mStyle = WindowStyle::Borderless;
    if (mWindow && desc.visible)
        Show(true);
    return mWindow != nullptr;
}

bool Window::WasLost() const { return mWindow != nullptr && X11ErrorWatch::IsLost(mId); }

void Window::Destroy()
{
    // A procedure that calls Destroy while it handles Destroy returns here instead of starting
    // over.
    if (!mWindow || mDestroying)
        return;
    mDestroying = true;
    // Capture ends without a CaptureChanged message, unlike in ReleaseCapture.
    if (gCaptureWindow == this) {
        gCaptureWindow = nullptr;
        mCaptured = false;
        SDL_CaptureMouse(SDL_FALSE);
    }
    // Sent while the SDL window, the id and the list entry still exist, because Send does nothing
    // once mWindow is null.
    Send(MakeMessage(MessageId::Destroy));
    auto& reg = Registry();
    reg.erase(std::remove_if(reg.begin(), reg.end(), [this](auto& e) { return e.second == this; }), reg.end());
    // Must come before SDL destroys the window: it looks up the id, and for a lost window it
    // queues the unmap event that SDL would otherwise wait for.
    X11ErrorWatch::Forget(mWindow);
    SDL_DestroyWindow(mWindow);
    mWindow = nullptr;
    mId = 0;
    mActive = false;
    mShown = false;
    mProc = nullptr;
    mDestroying = false;
    // Gives back the hold taken in Create, after the SDL window that needed it is gone. The object
    // can then be created again.
    VideoSystem::Release();
}

bool Window::Send(const Message& message)
{
    if (!mWindow)
        return false;
    // The procedure may destroy the window (and with it mProc): call a copy.
    WindowProc proc = mProc;
    if (proc && proc(*this, message))
        return true;
    // If the procedure destroyed the window and still returned false, the default for Close finds
    // no window and does nothing.
    return DefaultProcedure(message);
}

bool Window::DefaultProcedure(const Message& message)
{
    switch (message.id) {
    case MessageId::Close:
        Destroy();
        return true;
    case MessageId::SysKeyDown:
        // F1 + 3 is F4. Close goes through the procedure, which can keep the window open by
        // returning true.
        if (message.virtualKey == vk::F1 + 3 && message.altDown) {
            Close();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void Window::Close() { Send(MakeMessage(MessageId::Close)); }

void Window::SetTitle(const std::string& title)
{
    if (mWindow)
        SDL_SetWindowTitle(mWindow, title.c_str());
}

std::string Window::GetTitle() const { return mWindow ? SDL_GetWindowTitle(mWindow) : std::string(); }

bool Window::SetIcon(const uint8_t* rgba, int width, int height)
{
    if (!mWindow || !rgba || width <= 0 || height <= 0 || width > 1024 || height > 1024)
        return false;
    // The surface borrows the caller's pixels, with rows packed without padding: 32 pixels take
    // 128 bytes. SDL copies the icon when it is set, so the surface can be freed at once and the
    // pixels need only last for this call.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return false;
    SDL_SetWindowIcon(mWindow, surface);
    SDL_FreeSurface(surface);
    return true;
}

void Window::Show(bool show)
{
    if (!mWindow)
        return;
    // Read before mShown is overwritten, since IsVisible answers from that flag.
    bool wasVisible = IsVisible();
    mShown = show;
    SDL_Window* sdl = mWindow;
    if (!X11ErrorWatch::RunWhileThere(sdl, [sdl, show] { show ? SDL_ShowWindow(sdl) : SDL_HideWindow(sdl); }))
        return;
    // Take an inactive window shown and hidden before the queue is translated: the show queues a
    // gain, so the hide finds focus true and queues a loss. Going by mActive, still false, the
    // hide would queue nothing and the window would end up active.
    if (show != wasVisible && VideoSystem::IsHeadless() && show != FocusAfterQueue(mId, mActive)) {
        // Without a window manager nobody hands out focus: a window shown gets it, a window
        // hidden gives it up, as the only window on screen would.
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = mId;
        e.window.event = show ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&e);
    }
}

// What the program asked for: a window manager that unmaps a minimised window leaves it visible
// here, as a minimised window stays visible on Windows.
bool Window::IsVisible() const { return mWindow && mShown; }

bool Window::IsMinimized() const { return mWindow && (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_MINIMIZED); }

Rect Window::GetClientRect() const
{
    Rect r;
    if (mWindow)
        GetDrawableSize(mWindow, r.right, r.bottom);
    return r;
}

Rect Window::GetWindowRect() const
{
    Rect r;
    if (!mWindow)
        return r;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(mWindow, &x, &y);
    GetDrawableSize(mWindow, w, h);
    // With the client area at 100,130, a size of 800x450 and a frame of 30 on top and 4 elsewhere,
    // the result is 96,100 to 904,584.
    Borders b = FrameOf(mWindow, mStyle == WindowStyle::Windowed, mLastFrame);
    r.left = x - b.left;
    r.top = y - b.top;
    r.right = x + w + b.right;
    r.bottom = y + h + b.bottom;
    return r;
}

void Window::SetWindowPos(int32_t x, int32_t y)
{
    if (!mWindow)
        return;
    // The inverse of GetWindowRect: with that same frame, 96,100 puts the client area back at
    // 100,130.
    Borders b = FrameOf(mWindow, mStyle == WindowStyle::Windowed, mLastFrame);
    SDL_SetWindowPosition(mWindow, x + b.left, y + b.top);
}

void Window::SetClientSize(int32_t width, int32_t height)
{
    if (mWindow && width > 0 && height > 0)
        SDL_SetWindowSize(mWindow, width, height);
}

// No border is added, as SDL's position is already the client corner: with the window at 100,130
// the point 10,20 becomes 110,150.
Point Window::ClientToScreen(Point p) const
{
    if (!mWindow)
        return p;
    int x = 0, y = 0;
    SDL_GetWindowPosition(mWindow, &x, &y);
    return {p.x + x, p.y + y};
}

Point Window::ScreenToClient(Point p) const
{
    if (!mWindow)
        return p;
    int x = 0, y = 0;
    SDL_GetWindowPosition(mWindow, &x, &y);
    return {p.x - x, p.y - y};
}

void Window::SetFullScreenSize(int32_t width, int32_t height)
{
    // Only remembered here; the next SetStyle to full screen uses it, and only if both sides are
    // above zero.
    mFullWidth = std::max(0, width);
    mFullHeight = std::max(0, height);
}

bool Window::SetStyle(WindowStyle style)
{
    if (!mWindow)
        return false;
    bool ok = true;
    switch (style) {
    case WindowStyle::Windowed:
        // Full screen is left first, because SDL does not change the border of a full-screen
        // window.
        ok = SDL_SetWindowFullscreen(mWindow, 0) == 0;
        SetBordered(true);
        // Going windowed also drops an always-on-top set earlier through SetTopmost.
        SDL_SetWindowAlwaysOnTop(mWindow, SDL_FALSE);
        break;
    case WindowStyle::Borderless:
        ok = SDL_SetWindowFullscreen(mWindow, 0) == 0;
        SetBordered(false);
        SDL_SetWindowAlwaysOnTop(mWindow, SDL_TRUE);
        break;
    case WindowStyle::FullScreen: {
        SDL_DisplayMode want{};
        SDL_GetWindowSize(mWindow, &want.w, &want.h);
        if (mFullWidth > 0 && mFullHeight > 0) {
            want.w = mFullWidth;
            want.h = mFullHeight;
        }
        SDL_DisplayMode closest{};
        // SDL gives a negative index when it cannot tell the display; the first display then
        // stands in.
        int display = std::max(0, SDL_GetWindowDisplayIndex(mWindow));
        // SDL returns null when no mode is large enough, and the window then keeps the display
        // mode it had.
        if (SDL_GetClosestDisplayMode(display, &want, &closest))
            SDL_SetWindowDisplayMode(mWindow, &closest);
        ok = SDL_SetWindowFullscreen(mWindow, SDL_WINDOW_FULLSCREEN) == 0;
        break;
    }
    }
    // When SDL refuses, GetStyle and the frame words go on giving the former values. No
    // StyleChanged is sent here, unlike in SetFrameStyle.
    if (ok) {
        mStyle = style;
        const bool windowed = style == WindowStyle::Windowed;
        mFrameStyle = windowed ? kWindowedFrame : uint32_t(FrameStyle::kPopup);
        mFrameExStyle = windowed ? kWindowedFrameEx : uint32_t(FrameExStyle::kTopmost);
    }
    return ok;
}

void Window::SetTopmost(bool topmost)
{
    if (!mWindow)
        return;
    SDL_SetWindowAlwaysOnTop(mWindow, topmost ? SDL_TRUE : SDL_FALSE);
    // Touches the one bit and keeps the others, without sending StyleChanged.
    mFrameExStyle = topmost ? mFrameExStyle | FrameExStyle::kTopmost : mFrameExStyle & ~uint32_t(FrameExStyle::kTopmost);
}

void Window::SetBordered(bool bordered)
{
    SDL_Window* sdl = mWindow;
    X11ErrorWatch::RunWhileThere(sdl, [sdl, bordered] { SDL_SetWindowBordered(sdl, bordered ? SDL_TRUE : SDL_FALSE); });
}

void Window::SetFrameStyle(uint32_t style)
{
    if (!mWindow)
        return;
    mFrameStyle = style;
    // Both bits are needed: 0x7 holds all of 0x3 and counts as captioned, while 0x1 alone does
    // not.
    const bool captioned = (style & FrameStyle::kCaption) == FrameStyle::kCaption;
    SetBordered(captioned);
    // In full screen only the word and the border request change; the style stays FullScreen until
    // SetStyle leaves it.
    if (mStyle != WindowStyle::FullScreen)
        mStyle = captioned ? WindowStyle::Windowed : WindowStyle::Borderless;
    Message m = MakeMessage(MessageId::StyleChanged);
    m.style = style;
    Send(m);
}

void Window::SetFrameExStyle(uint32_t exStyle)
{
    if (!mWindow)
        return;
    mFrameExStyle = exStyle;
    SDL_SetWindowAlwaysOnTop(mWindow, (exStyle & FrameExStyle::kTopmost) != 0 ? SDL_TRUE : SDL_FALSE);
    Message m = MakeMessage(MessageId::StyleChanged);
    // Tells the procedure which of the two words the message carries.
    m.exStyle = true;
    m.style = exStyle;
    Send(m);
}

void Window::BringToFront()
{
    if (mWindow)
        SDL_RaiseWindow(mWindow);
}

void Window::SetCapture()
{
    if (!mWindow || gCaptureWindow == this)
        return;
    // The former holder lets go first and hears CaptureChanged. Its release switches SDL's capture
    // off, so it has to come before the switch-on below.
    if (gCaptureWindow)
        gCaptureWindow->ReleaseCapture();
    gCaptureWindow = this;
    mCaptured = true;
    // Best effort: drivers without a pointer refuse, and the flag alone still routes messages.
    SDL_CaptureMouse(SDL_TRUE);
}

void Window::ReleaseCapture()
{
    if (!mWindow || !mCaptured)
        return;
    // Cleared before the message goes out, so the procedure sees no capture and a second release
    // from inside it returns at once.
    mCaptured = false;
    if (gCaptureWindow == this)
        gCaptureWindow = nullptr;
    SDL_CaptureMouse(SDL_FALSE);
    Send(MakeMessage(MessageId::CaptureChanged));
}

}  // namespace platform
