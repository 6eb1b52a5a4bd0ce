#pragma once
// Key codes as the engine and its stored input maps know them: the Windows virtual-key numbers.
// Translation from SDL keys lives here so that every caller sees the same numbers.

#include <SDL_keyboard.h>

#include <cstdint>

namespace platform {

namespace vk {
constexpr int LButton = 0x01, RButton = 0x02, Cancel = 0x03, MButton = 0x04, XButton1 = 0x05, XButton2 = 0x06;
constexpr int Back = 0x08, Tab = 0x09, Clear = 0x0C, Return = 0x0D;
constexpr int Shift = 0x10, Control = 0x11, Menu = 0x12, Pause = 0x13, Capital = 0x14;
constexpr int Escape = 0x1B, Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24;
constexpr int Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28;
constexpr int Select = 0x29, Print = 0x2A, Execute = 0x2B, Snapshot = 0x2C, Insert = 0x2D, Delete = 0x2E, Help = 0x2F;
constexpr int Digit0 = 0x30;  // '0'..'9'
constexpr int LetterA = 0x41; // 'A'..'Z'
constexpr int LWin = 0x5B, RWin = 0x5C, Apps = 0x5D, Sleep = 0x5F;
constexpr int Numpad0 = 0x60;  // ..Numpad9 0x69
constexpr int Multiply = 0x6A, Add = 0x6B, Separator = 0x6C, Subtract = 0x6D, Decimal = 0x6E, Divide = 0x6F;
constexpr int F1 = 0x70;  // ..F24 0x87
constexpr int NumLock = 0x90, Scroll = 0x91;
constexpr int LShift = 0xA0, RShift = 0xA1, LControl = 0xA2, RControl = 0xA3, LMenu = 0xA4, RMenu = 0xA5;
constexpr int BrowserBack = 0xA6, BrowserForward = 0xA7, BrowserRefresh = 0xA8, BrowserStop = 0xA9;
constexpr int BrowserSearch = 0xAA, BrowserFavorites = 0xAB, BrowserHome = 0xAC;
constexpr int VolumeMute = 0xAD, VolumeDown = 0xAE, VolumeUp = 0xAF;
constexpr int MediaNextTrack = 0xB0, MediaPrevTrack = 0xB1, MediaStop = 0xB2, MediaPlayPause = 0xB3;
constexpr int LaunchMail = 0xB4, LaunchMediaSelect = 0xB5, LaunchApp1 = 0xB6, LaunchApp2 = 0xB7;
constexpr int Oem1 = 0xBA, OemPlus = 0xBB, OemComma = 0xBC, OemMinus = 0xBD, OemPeriod = 0xBE, Oem2 = 0xBF, Oem3 = 0xC0;
constexpr int Oem4 = 0xDB, Oem5 = 0xDC, Oem6 = 0xDD, Oem7 = 0xDE, Oem102 = 0xE2;
}  // namespace vk

// The virtual key of one key press. Letters, digits and ASCII punctuation follow the keyboard
// layout (the SDL keycode), as Windows does; every other key follows its position (the scancode).
// Modifiers come out sided (LShift .. RMenu). Numeric-pad keys give the digit keys while Num Lock
// is on and the navigation keys while it is off. 0 for keys Windows has no code for.
int VirtualKeyFromSdl(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers);

// What a key message carries: the sided modifier codes fold to Shift, Control and Menu.
int MessageVirtualKey(int sidedKey);

// True for the keys Windows marks extended in a key message (right-hand Control and Alt, the
// navigation block, numeric-pad Enter and Divide, ...).
bool IsExtendedKey(SDL_Scancode scancode);

}  // namespace platform
