/*
 * Turns SDL key presses into Windows virtual-key numbers by asking three mappings in turn: the
 * numeric pad, where Num Lock decides the meaning, then the layout's character for the main typing
 * block, then the key's physical position. The result keeps left and right modifiers apart;
 * MessageVirtualKey folds them for the message, and the translator sends both forms. None of this
 * keeps state, so the answer depends on the arguments alone.
 */
#include "window/VirtualKey.h"

namespace platform {
namespace {

// The keys whose code follows the layout: letters and ASCII punctuation.
int FromLayout(SDL_Keycode keycode)
{
    // SDL names letter keys by their lower-case character while Windows uses the upper-case code,
    // so 'q' gives 0x41 + 16 = 0x51. On an AZERTY layout the key in the Q position yields 'a' and
    // so gives 0x41.
    if (keycode >= 'a' && keycode <= 'z')
        return vk::LetterA + (keycode - 'a');
    // SDL's keycode is the unshifted character, so on a US layout Shift+; still arrives as ';'. A
    // character outside this list gives 0, and the caller falls back to the key's position.
    switch (keycode) {
    case ';': return vk::Oem1;
    case '=': return vk::OemPlus;
    case ',': return vk::OemComma;
    case '-': return vk::OemMinus;
    case '.': return vk::OemPeriod;
    case '/': return vk::Oem2;
    case '`': return vk::Oem3;
    case '[': return vk::Oem4;
    case '\\': return vk::Oem5;
    case ']': return vk::Oem6;
    case '\'': return vk::Oem7;
    default: return 0;
    }
}

// Relies on SDL's scancode order, where MINUS to SLASH is one run holding the brackets, backslash,
// semicolon, apostrophe, grave, comma and period. The digit row lies outside it: on AZERTY, where
// the 1 key types '&', the key still gives the code of 1.
bool InLayoutBlock(SDL_Scancode s)
{
    // Only the main typing block takes its code from the layout; the numeric pad, function and
    // navigation keys keep theirs whatever character the layout gives them.
    return (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) || (s >= SDL_SCANCODE_MINUS && s <= SDL_SCANCODE_SLASH) ||
           s == SDL_SCANCODE_NONUSBACKSLASH;
}

// Gives -1 for keys whose meaning does not hang on Num Lock, among them the pad's Enter and
// operators, which FromPosition answers.
int NumericPad(SDL_Scancode s, bool numLock)
{
    // Num Lock off turns the digit keys of the pad into the navigation keys printed under them.
    static const int kDigits[10] = {vk::Insert, vk::End, vk::Down, vk::Next, vk::Left,
                                    vk::Clear,  vk::Right, vk::Home, vk::Up, vk::Prior};
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9) {
        // SDL orders the pad 1 to 9 and then 0, which is why 0 has a branch of its own. Pad 7
        // gives 0x60 + 7 = 0x67 with Num Lock on, and kDigits[7], Home, with it off.
        int digit = 1 + (s - SDL_SCANCODE_KP_1);
        return numLock ? vk::Numpad0 + digit : kDigits[digit];
    }
    if (s == SDL_SCANCODE_KP_0)
        return numLock ? vk::Numpad0 : kDigits[0];
    if (s == SDL_SCANCODE_KP_PERIOD)
        return numLock ? vk::Decimal : vk::Delete;
    return -1;
}

int FromPosition(SDL_Scancode s)
{
    // The digit row also runs 1 to 9 with 0 last, so 0 is left to the switch. The 5 key gives 0x30
    // + 1 + 4 = 0x35.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return vk::Digit0 + 1 + (s - SDL_SCANCODE_1);
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return vk::F1 + (s - SDL_SCANCODE_F1);
    // SDL keeps F13 to F24 in a separate run, while Windows numbers them straight after F12: F13
    // is 0x70 + 12 = 0x7C.
    if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24)
        return vk::F1 + 12 + (s - SDL_SCANCODE_F13);
    // Reached when the layout puts a character without a code on a letter key, as a Cyrillic
    // layout can; the key then counts as the Latin letter of that position.
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return vk::LetterA + (s - SDL_SCANCODE_A);
    switch (s) {
    case SDL_SCANCODE_0: return vk::Digit0;
    case SDL_SCANCODE_RETURN: return vk::Return;
    case SDL_SCANCODE_RETURN2: return vk::Return;
    case SDL_SCANCODE_ESCAPE: return vk::Escape;
    case SDL_SCANCODE_BACKSPACE: return vk::Back;
    case SDL_SCANCODE_TAB: return vk::Tab;
    case SDL_SCANCODE_SPACE: return vk::Space;
    case SDL_SCANCODE_MINUS: return vk::OemMinus;
    case SDL_SCANCODE_EQUALS: return vk::OemPlus;
    case SDL_SCANCODE_LEFTBRACKET: return vk::Oem4;
    case SDL_SCANCODE_RIGHTBRACKET: return vk::Oem6;
    case SDL_SCANCODE_BACKSLASH: return vk::Oem5;
    // Shares its code with Backslash, so the virtual key alone does not tell the two apart.
    case SDL_SCANCODE_NONUSHASH: return vk::Oem5;
    case SDL_SCANCODE_SEMICOLON: return vk::Oem1;
    case SDL_SCANCODE_APOSTROPHE: return vk::Oem7;
    case SDL_SCANCODE_GRAVE: return vk::Oem3;
    case SDL_SCANCODE_COMMA: return vk::OemComma;
    case SDL_SCANCODE_PERIOD: return vk::OemPeriod;
    case SDL_SCANCODE_SLASH: return vk::Oem2;
    // Reached when the layout's character has no code, such as '<' on a German layout. Where this
    // key types a backslash, FromLayout has already answered Oem5.
    case SDL_SCANCODE_NONUSBACKSLASH: return vk::Oem102;
    case SDL_SCANCODE_CAPSLOCK: return vk::Capital;
    case SDL_SCANCODE_PRINTSCREEN: return vk::Snapshot;
    case SDL_SCANCODE_SCROLLLOCK: return vk::Scroll;
    case SDL_SCANCODE_PAUSE: return vk::Pause;
    case SDL_SCANCODE_INSERT: return vk::Insert;
    case SDL_SCANCODE_HOME: return vk::Home;
    case SDL_SCANCODE_PAGEUP: return vk::Prior;
    case SDL_SCANCODE_DELETE: return vk::Delete;
    case SDL_SCANCODE_END: return vk::End;
    case SDL_SCANCODE_PAGEDOWN: return vk::Next;
    case SDL_SCANCODE_RIGHT: return vk::Right;
    case SDL_SCANCODE_LEFT: return vk::Left;
    case SDL_SCANCODE_DOWN: return vk::Down;
    case SDL_SCANCODE_UP: return vk::Up;
    case SDL_SCANCODE_NUMLOCKCLEAR: return vk::NumLock;
    case SDL_SCANCODE_KP_DIVIDE: return vk::Divide;
    case SDL_SCANCODE_KP_MULTIPLY: return vk::Multiply;
    case SDL_SCANCODE_KP_MINUS: return vk::Subtract;
    case SDL_SCANCODE_KP_PLUS: return vk::Add;
    // The same code as the main Enter key; in a message only the extended mark separates them.
    case SDL_SCANCODE_KP_ENTER: return vk::Return;
    case SDL_SCANCODE_KP_COMMA: return vk::Separator;
    case SDL_SCANCODE_APPLICATION: return vk::Apps;
    case SDL_SCANCODE_MENU: return vk::Apps;
    case SDL_SCANCODE_EXECUTE: return vk::Execute;
    case SDL_SCANCODE_HELP: return vk::Help;
    case SDL_SCANCODE_SELECT: return vk::Select;
    case SDL_SCANCODE_CANCEL: return vk::Cancel;
    case SDL_SCANCODE_CLEAR: return vk::Clear;
    case SDL_SCANCODE_SLEEP: return vk::Sleep;
    case SDL_SCANCODE_MUTE: return vk::VolumeMute;
    case SDL_SCANCODE_VOLUMEUP: return vk::VolumeUp;
    case SDL_SCANCODE_VOLUMEDOWN: return vk::VolumeDown;
    case SDL_SCANCODE_AUDIONEXT: return vk::MediaNextTrack;
    case SDL_SCANCODE_AUDIOPREV: return vk::MediaPrevTrack;
    case SDL_SCANCODE_AUDIOSTOP: return vk::MediaStop;
    case SDL_SCANCODE_AUDIOPLAY: return vk::MediaPlayPause;
    case SDL_SCANCODE_MEDIASELECT: return vk::LaunchMediaSelect;
    case SDL_SCANCODE_MAIL: return vk::LaunchMail;
    case SDL_SCANCODE_CALCULATOR: return vk::LaunchApp2;
    case SDL_SCANCODE_COMPUTER: return vk::LaunchApp1;
    case SDL_SCANCODE_AC_SEARCH: return vk::BrowserSearch;
    case SDL_SCANCODE_AC_HOME: return vk::BrowserHome;
    case SDL_SCANCODE_AC_BACK: return vk::BrowserBack;
    case SDL_SCANCODE_AC_FORWARD: return vk::BrowserForward;
    case SDL_SCANCODE_AC_STOP: return vk::BrowserStop;
    case SDL_SCANCODE_AC_REFRESH: return vk::BrowserRefresh;
    case SDL_SCANCODE_AC_BOOKMARKS: return vk::BrowserFavorites;
    case SDL_SCANCODE_LCTRL: return vk::LControl;
    case SDL_SCANCODE_LSHIFT: return vk::LShift;
    case SDL_SCANCODE_LALT: return vk::LMenu;
    case SDL_SCANCODE_LGUI: return vk::LWin;
    case SDL_SCANCODE_RCTRL: return vk::RControl;
    case SDL_SCANCODE_RSHIFT: return vk::RShift;
    case SDL_SCANCODE_RALT: return vk::RMenu;
    case SDL_SCANCODE_RGUI: return vk::RWin;
    // The translator drops a key with code 0: it stores no key state for it and queues no message.
    default: return 0;
    }
}

}  // namespace

int VirtualKeyFromSdl(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers)
{
    // Has to come first: FromPosition has no entry for the pad's digits and period and would
    // answer 0 for them.
    int pad = NumericPad(scancode, (modifiers & KMOD_NUM) != 0);
    if (pad >= 0)
        return pad;
    if (InLayoutBlock(scancode)) {
        int code = FromLayout(keycode);
        if (code != 0)
            return code;
    }
    return FromPosition(scancode);
}

// LMenu (0xA4) and RMenu (0xA5) both become Menu (0x12), while a letter passes through unchanged.
// The side is lost here, so code that needs it has to keep the sided key.
int MessageVirtualKey(int sidedKey)
{
    switch (sidedKey) {
    case vk::LShift: case vk::RShift: return vk::Shift;
    case vk::LControl: case vk::RControl: return vk::Control;
    case vk::LMenu: case vk::RMenu: return vk::Menu;
    default: return sidedKey;
    }
}

// Takes the scancode because the virtual key is no longer enough: with Num Lock off, pad 7 and the
// Home key both give Home, yet only the Home key is extended.
bool IsExtendedKey(SDL_Scancode s)
{
    switch (s) {
    case SDL_SCANCODE_RCTRL: case SDL_SCANCODE_RALT: case SDL_SCANCODE_INSERT: case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME: case SDL_SCANCODE_END: case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT: case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_UP: case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_NUMLOCKCLEAR: case SDL_SCANCODE_KP_ENTER: case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_PRINTSCREEN: case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI: case SDL_SCANCODE_APPLICATION:
        return true;
    default:
        return false;
    }
}

}  // namespace platform
