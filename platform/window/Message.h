#pragma once
// One window message as the engine's window procedure sees it: what happened (the id is named
// after the Windows message of the same meaning) and its parameters already decoded.

#include <cstdint>

namespace platform {

enum class MessageId : uint8_t {
    None,
    Create,          // sent while the window is being created
    Destroy,         // sent while the window is being destroyed
    Close,           // the user (or the system) asks the window to close; unhandled, it destroys it
    Size,            // client size changed: width, height, sizeKind
    Move,            // client origin moved: x, y in screen coordinates
    ExitSizeMove,    // a move or resize has finished
    Activate,        // the window became active or inactive: active
    ActivateApp,     // the application became active or inactive: active
    KeyDown,         // virtualKey, sidedKey, repeat, extended
    KeyUp,
    SysKeyDown,      // a key pressed with Alt held (or Alt or F10 itself)
    SysKeyUp,
    Char,            // character: one Unicode code point of typed text
    MouseMove,       // x, y in client pixels; keyFlags
    LButtonDown, LButtonUp, LButtonDblClk,
    RButtonDown, RButtonUp, RButtonDblClk,
    MButtonDown, MButtonUp, MButtonDblClk,
    XButtonDown, XButtonUp, XButtonDblClk,  // xButton: 1 or 2
    MouseWheel,      // wheelDelta: +120 per notch away from the user
    MouseLeave,      // the cursor left the client area (after TrackMouseLeave)
    CaptureChanged,  // the window lost the mouse capture
    PowerBroadcast,  // power: suspend or resume
    DeviceChange,    // a game controller was attached or removed
    StyleChanged,    // SetFrameStyle or SetFrameExStyle wrote a frame word: style, exStyle
    Quit,            // exitCode; ends the message loop
};

enum class SizeKind : uint8_t { Restored = 0, Minimized = 1, Maximized = 2 };

// The power events the engine reacts to, with their Windows numbers.
enum class PowerEvent : uint8_t { None = 0, Suspend = 4, ResumeSuspend = 7 };

// Mouse-message key flags, with their Windows values.
namespace mk {
constexpr uint16_t LButton = 0x01, RButton = 0x02, Shift = 0x04, Control = 0x08, MButton = 0x10, XButton1 = 0x20,
                   XButton2 = 0x40;
}

struct Message {
    MessageId id = MessageId::None;
    uint32_t windowId = 0;       // the receiving window (Window::GetId); 0 for Quit
    int32_t x = 0, y = 0;        // mouse: client pixels; Move: screen position of the client origin
    int32_t width = 0, height = 0;  // Size: new client size
    int32_t virtualKey = 0;      // key messages: the code a key message carries (Shift, not LShift)
    int32_t sidedKey = 0;        // key messages: left/right code for modifiers, else as virtualKey
    uint32_t character = 0;      // Char
    int32_t wheelDelta = 0;      // MouseWheel
    int32_t exitCode = 0;        // Quit
    uint16_t keyFlags = 0;       // mouse messages: mk:: flags of buttons and modifiers held
    uint8_t xButton = 0;         // X-button messages
    bool repeat = false;         // KeyDown/SysKeyDown: the key was already down (auto-repeat)
    bool extended = false;       // key messages: an extended key (right Ctrl/Alt, navigation block, ...)
    bool altDown = false;        // key messages: Alt was held
    bool active = false;         // Activate, ActivateApp
    bool exStyle = false;        // StyleChanged: the extended word (FrameExStyle) was written
    uint32_t style = 0;          // StyleChanged: the value written
    bool minimized = false;      // Activate: the window is minimised
    SizeKind sizeKind = SizeKind::Restored;
    PowerEvent power = PowerEvent::None;
};

// The message id's name ("KeyDown"), for logs and test output.
const char* MessageName(MessageId id);

}  // namespace platform
