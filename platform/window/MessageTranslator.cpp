/*
 * Turns SDL events into the messages Windows would send and appends them to the caller's queue.
 * Translate picks a handler by event type, and the handlers update the key state, the cursor and
 * the window's flags as they go, so each event has to be translated once and in order. Moves and
 * resizes also note the window's id, from which TakeExitSizeMove builds a closing message when the
 * pump has run dry. Mouse messages take their modifier flags from the state that earlier key
 * events left behind.
 */
#include "window/MessageTranslator.h"
#include "window/X11ErrorWatch.h"

#include "window/Cursor.h"
#include "window/InputState.h"
#include "window/VirtualKey.h"
#include "window/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

Message For(MessageId id, uint32_t windowId)
{
    Message m;
    m.id = id;
    m.windowId = windowId;
    return m;
}

// Buttons come from the caller's SDL mask, but Shift and Control come from InputState, the record
// that Key feeds, because SDL's mouse events carry no modifiers.
uint16_t KeyFlags(uint32_t sdlButtons)
{
    const InputState& in = InputState::Get();
    uint16_t f = 0;
    if (sdlButtons & SDL_BUTTON_LMASK) f |= mk::LButton;
    if (sdlButtons & SDL_BUTTON_RMASK) f |= mk::RButton;
    if (sdlButtons & SDL_BUTTON_MMASK) f |= mk::MButton;
    if (sdlButtons & SDL_BUTTON_X1MASK) f |= mk::XButton1;
    if (sdlButtons & SDL_BUTTON_X2MASK) f |= mk::XButton2;
    if (in.IsDown(vk::Shift)) f |= mk::Shift;
    if (in.IsDown(vk::Control)) f |= mk::Control;
    return f;
}

// Rebuilds an SDL button mask from InputState, for button and wheel events, which bring no mask of
// their own.
uint32_t ButtonsHeld()
{
    const InputState& in = InputState::Get();
    uint32_t b = 0;
    if (in.IsDown(vk::LButton)) b |= SDL_BUTTON_LMASK;
    if (in.IsDown(vk::RButton)) b |= SDL_BUTTON_RMASK;
    if (in.IsDown(vk::MButton)) b |= SDL_BUTTON_MMASK;
    if (in.IsDown(vk::XButton1)) b |= SDL_BUTTON_X1MASK;
    if (in.IsDown(vk::XButton2)) b |= SDL_BUTTON_X2MASK;
    return b;
}

// Decodes one UTF-8 sequence; returns its length (at least 1) and the code point, or U+FFFD for
// a malformed sequence so that bad text never stalls the loop.
int DecodeUtf8(const unsigned char* s, uint32_t& cp)
{
    unsigned char c = s[0];
    // The high bits of the leading byte give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is
    // 3, 11110xxx is 4. A stray continuation byte, or 0xF8 and above, gives 0 and is consumed
    // alone.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0) {
        cp = 0xFFFD;
        return 1;
    }
    // The mask keeps the payload bits of the leading byte, 0x7F >> 3 = 0x0F for three bytes. The
    // euro sign E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
    cp = len == 1 ? c : c & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        // The byte that breaks the sequence is not consumed, since it may begin the next
        // character. A terminating null fails this test too, which ends a truncated sequence here.
        if ((s[i] & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return i;
        }
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // The smallest code point each length may carry, indexed by length. C0 AF decodes to 0x2F,
    // below 0x80, so this overlong form is replaced; surrogates and values above 0x10FFFF are as
    // well. The whole sequence is still consumed.
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    return len;
}

}  // namespace

uint32_t MessageTranslator::QuitEventType()
{
    // A local static is initialised once even when threads race for it, so PostQuit on another
    // thread and the pump agree on the number.
    static uint32_t type = SDL_RegisterEvents(1);
    return type;
}

void MessageTranslator::Translate(const SDL_Event& e, std::deque<Message>& out)
{
    switch (e.type) {
    case SDL_WINDOWEVENT: Window(e.window, out); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: Key(e.key, out); break;
    case SDL_TEXTINPUT: Text(e.text, out); break;
    case SDL_MOUSEMOTION: Motion(e.motion, out); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: Button(e.button, out); break;
    case SDL_MOUSEWHEEL: Wheel(e.wheel, out); break;
    case SDL_APP_WILLENTERBACKGROUND: {
        Message m = For(MessageId::PowerBroadcast, 0);
        m.power = PowerEvent::Suspend;
        Broadcast(m, out);
        break;
    }
    case SDL_APP_DIDENTERFOREGROUND: {
        Message m = For(MessageId::PowerBroadcast, 0);
        m.power = PowerEvent::ResumeSuspend;
        Broadcast(m, out);
        break;
    }
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED: Broadcast(For(MessageId::DeviceChange, 0), out); break;
    case SDL_QUIT: {
        // A request from outside (a signal, the session ending): ask the window to close, so the
        // program ends the way it does when the user closes it. Without a window, quit.
        if (platform::Window::Count() > 0)
            out.push_back(For(MessageId::Close, platform::Window::At(0)->GetId()));
        else
            out.push_back(For(MessageId::Quit, 0));
        break;
    }
    default:
        // The number is handed out at run time, so it cannot be a case label above.
        if (e.type == QuitEventType()) {
            Message m = For(MessageId::Quit, 0);
            m.exitCode = e.user.code;
            out.push_back(m);
        }
        break;
    }
}

// The message is taken by value as a template: only its window id changes from one copy to the
// next. With no window open, nothing is queued.
void MessageTranslator::Broadcast(Message m, std::deque<Message>& out)
{
    for (size_t i = 0; i < platform::Window::Count(); ++i) {
        m.windowId = platform::Window::At(i)->GetId();
        out.push_back(m);
    }
}

void MessageTranslator::NoteMoved(uint32_t windowId)
{
    // A window is noted once however often it moves, so a drag of fifty steps still ends in one
    // ExitSizeMove.
    if (std::find(mMoved.begin(), mMoved.end(), windowId) == mMoved.end())
        mMoved.push_back(windowId);
}

bool MessageTranslator::TakeExitSizeMove(Message& out)
{
    if (mMoved.empty())
        return false;
    out = For(MessageId::ExitSizeMove, mMoved.front());
    mMoved.erase(mMoved.begin());
    return true;
}

void MessageTranslator::Window(const SDL_WindowEvent& e, std::deque<Message>& out)
{
    // Qualified because the member function Window hides the class here. The result is null when
    // the window is gone while its events are still queued; messages then go out by id alone and
    // the window's flags are left out.
    platform::Window* w = platform::Window::FromId(e.windowID);
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: out.push_back(For(MessageId::Close, e.windowID)); break;
    case SDL_WINDOWEVENT_MOVED: {
        Message m = For(MessageId::Move, e.windowID);
        m.x = e.data1;
        m.y = e.data2;
        out.push_back(m);
        NoteMoved(e.windowID);
        break;
    }
    // SDL also sends SIZE_CHANGED for the same resize, and that one gives the Size message; a
    // second one from here would be a duplicate.
    case SDL_WINDOWEVENT_RESIZED: NoteMoved(e.windowID); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        Message m = For(MessageId::Size, e.windowID);
        m.width = e.data1;
        m.height = e.data2;
        // Without this check, a size change of a window that stays maximized would go out with the
        // message's default kind.
        if (w && (SDL_GetWindowFlags(w->GetSdlWindow()) & SDL_WINDOW_MAXIMIZED))
            m.sizeKind = SizeKind::Maximized;
        out.push_back(m);
        break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
        Message m = For(MessageId::Size, e.windowID);
        // These events bring no size with them, so it is read from the window.
        if (w) {
            Rect r = w->GetClientRect();
            m.width = r.Width();
            m.height = r.Height();
        }
        m.sizeKind = e.event == SDL_WINDOWEVENT_MINIMIZED   ? SizeKind::Minimized
                     : e.event == SDL_WINDOWEVENT_MAXIMIZED ? SizeKind::Maximized
                                                            : SizeKind::Restored;
        // Windows reports a minimized window as 0 by 0, whatever its client area was before.
        if (m.sizeKind == SizeKind::Minimized)
            m.width = m.height = 0;
        out.push_back(m);
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: {
        bool active = e.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        // The flag may already hold this state; a repeated focus event then gives no second pair
        // of messages.
        if (w && w->mActive == active)
            break;
        if (w)
            w->mActive = active;
        Message app = For(MessageId::ActivateApp, e.windowID);
        app.active = active;
        Message win = For(MessageId::Activate, e.windowID);
        win.active = active;
        win.minimized = w && w->IsMinimized();
        // The two orders mirror each other: on gain the application hears first and then the
        // window, on loss the window first and the application last.
        if (active) {
            out.push_back(app);
            out.push_back(win);
        } else {
            // Losing activation cancels a capture, as switching away does on Windows.
            if (w && w->mCaptured) {
                w->mCaptured = false;
                SDL_CaptureMouse(SDL_FALSE);
                out.push_back(For(MessageId::CaptureChanged, e.windowID));
            }
            out.push_back(win);
            out.push_back(app);
        }
        break;
    }
    case SDL_WINDOWEVENT_SHOWN:
        // A window mapped again from outside on a bare X server takes back the focus it had: a
        // game without the focus waits for a message before each frame. A window manager hands
        // it over by itself.
        if (w && w->mShown && !w->mActive)
            X11ErrorWatch::TakeFocusUnmanaged(w->GetSdlWindow());
        break;
    case SDL_WINDOWEVENT_LEAVE:
        cursor::NoteLeave();
        if (w && w->mTrackLeave) {
            // One notice per request: later leaves stay silent until the flag is set again.
            w->mTrackLeave = false;
            out.push_back(For(MessageId::MouseLeave, e.windowID));
        }
        break;
    default: break;
    }
}

void MessageTranslator::Key(const SDL_KeyboardEvent& e, std::deque<Message>& out)
{
    const SDL_Keysym& k = e.keysym;
    bool down = e.type == SDL_KEYDOWN;
    int sided = VirtualKeyFromSdl(k.scancode, k.sym, k.mod);
    InputState& in = InputState::Get();
    // Lock states are refreshed before the early return, so even a key without a virtual code
    // brings them up to date.
    in.SetToggled(vk::Capital, k.mod & KMOD_CAPS);
    in.SetToggled(vk::NumLock, k.mod & KMOD_NUM);
    in.SetToggled(vk::Scroll, k.mod & KMOD_SCROLL);
    if (sided == 0)
        return;
    // Has to be read before SetKey overwrites it, because the repeat flag below depends on the
    // earlier state.
    bool wasDown = in.IsDown(sided);
    in.SetKey(sided, down);
    int key = MessageVirtualKey(sided);
    // Alt's own press counts as held whatever the modifier bits say; on a release the modifier
    // bits alone decide.
    bool alt = (k.mod & KMOD_ALT) != 0 || (down && key == vk::Menu);
    bool ctrl = (k.mod & KMOD_CTRL) != 0;
    // Windows sends the system variants while Alt is held without Ctrl (AltGr is Ctrl+Alt), for
    // Alt itself and for F10.
    bool sys = (alt && !ctrl) || key == vk::Menu || key == vk::F1 + 9;
    Message m = For(down ? (sys ? MessageId::SysKeyDown : MessageId::KeyDown) : (sys ? MessageId::SysKeyUp : MessageId::KeyUp),
                    e.windowID);
    m.virtualKey = key;
    m.sidedKey = sided;
    m.repeat = down && (e.repeat != 0 || wasDown);
    m.extended = IsExtendedKey(k.scancode);
    m.altDown = alt;
    out.push_back(m);
}

void MessageTranslator::Text(const SDL_TextInputEvent& e, std::deque<Message>& out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(e.text);
    size_t n = strnlen(e.text, sizeof e.text);
    size_t i = 0;
    // One Char per code point, not per byte or UTF-16 unit: a two-byte letter followed by the
    // three-byte euro sign gives two messages, and an emoji is one message with a value above
    // 0xFFFF.
    while (i < n) {
        Message m = For(MessageId::Char, e.windowID);
        i += DecodeUtf8(s + i, m.character);
        if (i > n)
            m.character = 0xFFFD;  // a sequence cut off by the end of the event's text
        out.push_back(m);
    }
}

void MessageTranslator::Motion(const SDL_MouseMotionEvent& e, std::deque<Message>& out)
{
    platform::Window* w = platform::Window::FromId(e.windowID);
    if (w)
        cursor::NoteMotion(*w, {e.x, e.y});
    Message m = For(MessageId::MouseMove, e.windowID);
    m.x = e.x;
    m.y = e.y;
    // A button counts as held when either the event's own mask or InputState says so.
    m.keyFlags = KeyFlags(e.state | ButtonsHeld());
    out.push_back(m);
}

void MessageTranslator::Button(const SDL_MouseButtonEvent& e, std::deque<Message>& out)
{
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    // Every second click of a series is the double click; a third is an ordinary press again.
    bool dbl = down && e.clicks >= 2 && e.clicks % 2 == 0;
    // The double click stands in for the second press, so double-clicking the left button gives
    // LButtonDown, LButtonUp, LButtonDblClk, LButtonUp.
    MessageId id;
    int key;
    uint8_t x = 0;
    switch (e.button) {
    case SDL_BUTTON_LEFT:
        id = dbl ? MessageId::LButtonDblClk : down ? MessageId::LButtonDown : MessageId::LButtonUp;
        key = vk::LButton;
        break;
    case SDL_BUTTON_RIGHT:
        id = dbl ? MessageId::RButtonDblClk : down ? MessageId::RButtonDown : MessageId::RButtonUp;
        key = vk::RButton;
        break;
    case SDL_BUTTON_MIDDLE:
        id = dbl ? MessageId::MButtonDblClk : down ? MessageId::MButtonDown : MessageId::MButtonUp;
        key = vk::MButton;
        break;
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
        id = dbl ? MessageId::XButtonDblClk : down ? MessageId::XButtonDown : MessageId::XButtonUp;
        x = e.button == SDL_BUTTON_X1 ? 1 : 2;
        key = x == 1 ? vk::XButton1 : vk::XButton2;
        break;
    // Further buttons have no virtual key; leaving here keeps them out of the key state too.
    default: return;
    }
    // Stored before ButtonsHeld is read below, so that a press appears in its own flags and a
    // release no longer does.
    InputState::Get().SetKey(key, down);
    platform::Window* w = platform::Window::FromId(e.windowID);
    if (w)
        cursor::NoteMotion(*w, {e.x, e.y});
    Message m = For(id, e.windowID);
    m.x = e.x;
    m.y = e.y;
    m.xButton = x;
    m.keyFlags = KeyFlags(ButtonsHeld());
    out.push_back(m);
}

void MessageTranslator::Wheel(const SDL_MouseWheelEvent& e, std::deque<Message>& out)
{
    // The precise value carries fractions of a notch; when it is zero the whole-notch count is
    // used.
    float notches = e.preciseY != 0.0f ? e.preciseY : static_cast<float>(e.y);
    // Flipped scrolling arrives with its sign reversed, so negating restores the usual direction.
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED)
        notches = -notches;
    // One notch is 120 units, as on Windows: 1.5 notches give 180, a quarter gives 30.
    int delta = static_cast<int>(std::lround(notches * 120.0f));
    if (delta == 0)
        return;  // horizontal scrolling: no message the engine reads
    Message m = For(MessageId::MouseWheel, e.windowID);
    // The limits are those of a signed 16-bit number, the width Windows gives the wheel delta in
    // its message.
    m.wheelDelta = std::clamp(delta, -32768, 32767);
    m.x = e.mouseX;
    m.y = e.mouseY;
    m.keyFlags = KeyFlags(ButtonsHeld());
    out.push_back(m);
}

}  // namespace platform
