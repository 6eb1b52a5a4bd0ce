#pragma once
// The application window over SDL. It sends its messages to one window procedure: Create and
// Destroy synchronously from Create() and Destroy(), everything else when the message pump
// dispatches it. A message the procedure leaves unhandled gets the default treatment (Close
// destroys the window; Alt+F4 closes it).

#include "window/Geometry.h"
#include "window/Message.h"

#include <cstdint>
#include <functional>
#include <string>

struct SDL_Window;

namespace platform {

class Window;

// Returns true when it handled the message.
using WindowProc = std::function<bool(Window& window, const Message& message)>;

enum class WindowStyle : uint8_t {
    Windowed,    // border and title bar
    Borderless,  // a pop-up over the desktop
    FullScreen,  // exclusive full screen at the client size (see SetFullScreenSize)
};

// The frame of a window as two words of bits, as windowed and full-screen play switch them: a
// caption is both of its bits; a framed window has a caption and a minimise box, a pop-up has
// none of them.
namespace FrameStyle {
enum : uint32_t {
    kBorder = 0x1,
    kDialogFrame = 0x2,
    kCaption = kBorder | kDialogFrame,
    kMinimizeBox = 0x4,
    kPopup = 0x8,
};
}
namespace FrameExStyle {
enum : uint32_t {
    kAppWindow = 0x1,  // listed among the running applications
    kWindowEdge = 0x2, // a raised edge
    kTopmost = 0x4,    // above the windows that are not
};
}

struct WindowDesc {
    std::string title;
    int32_t x = 0, y = 0;                   // outer top-left corner on the screen
    int32_t clientWidth = 800, clientHeight = 450;
    WindowStyle style = WindowStyle::Windowed;
    bool visible = false;                   // shown at once (otherwise Show(true) later)
    bool topmost = false;
    bool resizable = false;
    bool openGL = false;                    // the window will carry an OpenGL context
};

class Window {
public:
    Window() = default;
    // Destroys the window as Destroy() does, so the procedure still hears Destroy.
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // False, with one line in `error`, when video is unavailable or SDL refuses the window.
    bool Create(const WindowDesc& desc, WindowProc proc, std::string* error = nullptr);
    // Sends Destroy, then removes the window. Safe to call twice and from inside the procedure.
    void Destroy();
    bool Exists() const { return mWindow != nullptr; }
    uint32_t GetId() const { return mId; }
    SDL_Window* GetSdlWindow() const { return mWindow; }
    // Another program destroyed the window under us (it still exists here until Destroy).
    bool WasLost() const;
    static Window* FromId(uint32_t id);
    // The windows that exist, in creation order.
    static size_t Count();
    static Window* At(size_t index);

    // Runs the procedure now, then the default treatment when unhandled; returns "handled".
    bool Send(const Message& message);
    void Close();

    void SetTitle(const std::string& title);
    std::string GetTitle() const;
    // Pixels are width × height RGBA bytes, rows top first. False for an empty or absurd size.
    bool SetIcon(const uint8_t* rgba, int width, int height);

    void Show(bool show);
    bool IsVisible() const;
    bool IsMinimized() const;
    // The active window: the one that receives keyboard input.
    bool IsActive() const { return mWindow && mActive; }

    Rect GetClientRect() const;   // {0, 0, width, height}
    Rect GetWindowRect() const;   // outer rectangle in screen coordinates
    void SetWindowPos(int32_t x, int32_t y);  // moves the outer top-left corner
    void SetClientSize(int32_t width, int32_t height);
    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;

    bool SetStyle(WindowStyle style);
    WindowStyle GetStyle() const { return mStyle; }
    // The display mode used by WindowStyle::FullScreen; 0 × 0 means the client size.
    void SetFullScreenSize(int32_t width, int32_t height);
    void SetTopmost(bool topmost);
    void BringToFront();

    // The frame words. Setting them shows what SDL can: a border and title bar while both caption
    // bits are set, always-on-top with kTopmost; the other bits are kept for reading back. A window
    // that is not in exclusive full screen becomes Windowed with a caption, else Borderless. Each
    // write is then sent to the procedure as StyleChanged, whether or not the word changed.
    uint32_t GetFrameStyle() const { return mFrameStyle; }
    uint32_t GetFrameExStyle() const { return mFrameExStyle; }
    void SetFrameStyle(uint32_t style);
    void SetFrameExStyle(uint32_t exStyle);

    // Mouse capture: while captured, mouse messages keep coming when the cursor leaves the window.
    // Releasing it (or losing activation) sends CaptureChanged.
    void SetCapture();
    void ReleaseCapture();
    bool HasCapture() const { return mWindow && mCaptured; }
    // Asks for one MouseLeave when the cursor next leaves the client area.
    void TrackMouseLeave() { mTrackLeave = true; }

private:
    // SDL's frame change, which waits on the window system, only while the window is there.
    void SetBordered(bool bordered);
    static constexpr uint32_t kWindowedFrame = FrameStyle::kCaption | FrameStyle::kMinimizeBox;
    static constexpr uint32_t kWindowedFrameEx = FrameExStyle::kAppWindow | FrameExStyle::kWindowEdge;

    friend class MessageTranslator;
    bool DefaultProcedure(const Message& message);
    Message MakeMessage(MessageId id) const;

    SDL_Window* mWindow = nullptr;
    uint32_t mId = 0;
    WindowProc mProc;
    WindowStyle mStyle = WindowStyle::Windowed;
    uint32_t mFrameStyle = kWindowedFrame;
    uint32_t mFrameExStyle = kWindowedFrameEx;
    int32_t mFullWidth = 0, mFullHeight = 0;
    // The last frame (top, left, bottom, right) a window manager drew around the framed window.
    mutable int32_t mLastFrame[4] = {0, 0, 0, 0};
    bool mActive = false;
    bool mCaptured = false;
    bool mTrackLeave = false;
    bool mDestroying = false;
    bool mShown = false;
};

}  // namespace platform
