/*
 * Pins down how SDL keys become Windows virtual-key codes, through plain function calls that need
 * no window and no SDL start. VirtualKeyFromSdl is given a key's position, what the layout types
 * there and the modifiers, and yields a code that tells left from right. MessageVirtualKey then
 * drops the side: left Shift gives 160, and from that 16. IsExtendedKey works on the position
 * alone.
 */
#include "window/VirtualKey.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Position and typed character are separate fields so that a row can make them disagree. A Latin
// letter typed by the layout wins: the Q position typing a gives 65. When the layout types
// something without a code of its own, such as 0x430, the position decides, and F gives 70.
struct VirtualKeyCase {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    // Matters for the numeric pad: pad 0 is 96 with KMOD_NUM and 45, Insert, without it. Shift
    // must not change a letter's code.
    uint16_t mod;
    // Written as a plain number, so a changed constant in the header cannot hide a wrong result. 0
    // means that the key has no code.
    int expected;
};

// The codes stored input maps use; a wrong entry here makes a game's key binding dead.
const VirtualKeyCase kKeys[] = {
    {"A", SDL_SCANCODE_A, SDLK_a, 0, 65},
    {"Z", SDL_SCANCODE_Z, SDLK_z, 0, 90},
    {"M with Shift held is still M", SDL_SCANCODE_M, SDLK_m, KMOD_LSHIFT, 77},
    {"letters follow the layout (Q position typing a)", SDL_SCANCODE_Q, SDLK_a, 0, 65},
    {"a letter position with a non-Latin layout falls back to its position", SDL_SCANCODE_F, 0x430, 0, 70},
    {"0", SDL_SCANCODE_0, SDLK_0, 0, 48},
    {"1", SDL_SCANCODE_1, SDLK_1, 0, 49},
    {"9", SDL_SCANCODE_9, SDLK_9, 0, 57},
    {"digit row on a layout that types symbols there", SDL_SCANCODE_2, 0xE9, 0, 50},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, 112},
    {"F4", SDL_SCANCODE_F4, SDLK_F4, 0, 115},
    {"F12", SDL_SCANCODE_F12, SDLK_F12, 0, 123},
    {"F13", SDL_SCANCODE_F13, SDLK_F13, 0, 124},
    {"F24", SDL_SCANCODE_F24, SDLK_F24, 0, 135},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, 8},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, 9},
    {"Return", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, 13},
    {"numeric-pad Enter is Return", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, 13},
    {"Pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0, 19},
    {"Caps Lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0, 20},
    {"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, 27},
    {"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, 0, 32},
    {"Page Up", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, 33},
    {"Page Down", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, 34},
    {"End", SDL_SCANCODE_END, SDLK_END, 0, 35},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, 0, 36},
    {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, 37},
    {"Up", SDL_SCANCODE_UP, SDLK_UP, 0, 38},
    {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, 39},
    {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, 0, 40},
    {"Print Screen is Snapshot", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, 0, 44},
    {"Insert", SDL_SCANCODE_INSERT, SDLK_INSERT, 0, 45},
    {"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, 46},
    {"Left Windows", SDL_SCANCODE_LGUI, SDLK_LGUI, 0, 91},
    {"Right Windows", SDL_SCANCODE_RGUI, SDLK_RGUI, 0, 92},
    {"Application", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, 0, 93},
    {"pad 0, Num Lock on", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, 96},
    {"pad 5, Num Lock on", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM, 101},
    {"pad 9, Num Lock on", SDL_SCANCODE_KP_9, SDLK_KP_9, KMOD_NUM, 105},
    {"pad 0, Num Lock off is Insert", SDL_SCANCODE_KP_0, SDLK_KP_0, 0, 45},
    {"pad 1, Num Lock off is End", SDL_SCANCODE_KP_1, SDLK_KP_1, 0, 35},
    {"pad 2, Num Lock off is Down", SDL_SCANCODE_KP_2, SDLK_KP_2, 0, 40},
    {"pad 5, Num Lock off is Clear", SDL_SCANCODE_KP_5, SDLK_KP_5, 0, 12},
    {"pad 8, Num Lock off is Up", SDL_SCANCODE_KP_8, SDLK_KP_8, 0, 38},
    {"pad 9, Num Lock off is Page Up", SDL_SCANCODE_KP_9, SDLK_KP_9, 0, 33},
    {"pad period, Num Lock on", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NUM, 110},
    {"pad period, Num Lock off is Delete", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0, 46},
    {"pad *", SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0, 106},
    {"pad +", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NUM, 107},
    {"pad -", SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0, 109},
    {"pad /", SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0, 111},
    {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0, 144},
    {"Scroll Lock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, 0, 145},
    {"Left Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0, 160},
    {"Right Shift", SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0, 161},
    {"Left Control", SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0, 162},
    {"Right Control", SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0, 163},
    {"Left Alt", SDL_SCANCODE_LALT, SDLK_LALT, 0, 164},
    {"Right Alt", SDL_SCANCODE_RALT, SDLK_RALT, 0, 165},
    {"; :", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0, 186},
    {"= +", SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0, 187},
    {", <", SDL_SCANCODE_COMMA, SDLK_COMMA, 0, 188},
    {"- _", SDL_SCANCODE_MINUS, SDLK_MINUS, 0, 189},
    {". >", SDL_SCANCODE_PERIOD, SDLK_PERIOD, 0, 190},
    {"/ ?", SDL_SCANCODE_SLASH, SDLK_SLASH, 0, 191},
    {"` ~", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0, 192},
    {"[ {", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 0, 219},
    {"\\ |", SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, 0, 220},
    {"] }", SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 0, 221},
    {"' \"", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 0, 222},
    {"the extra key of ISO keyboards", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, 0, 226},
    {"punctuation follows the layout (- typed at the / position)", SDL_SCANCODE_SLASH, SDLK_MINUS, 0, 189},
    {"a letter typed at a punctuation position", SDL_SCANCODE_SEMICOLON, SDLK_m, 0, 77},
    {"non-ASCII punctuation falls back to the position", SDL_SCANCODE_LEFTBRACKET, 0xFC, 0, 219},
    {"Volume Up", SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP, 0, 175},
    {"a key Windows has no code for", SDL_SCANCODE_KP_EQUALS, SDLK_KP_EQUALS, 0, 0},
    {"an unknown scancode", SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, 0, 0},
};

}  // namespace

TEST(VirtualKey, SdlKeysMapToWindowsVirtualKeyCodes)
{
    // EXPECT lets the loop go on after a mismatch, so one run names every wrong row.
    for (const VirtualKeyCase& c : kKeys)
        EXPECT_EQ(VirtualKeyFromSdl(c.scancode, c.keycode, c.mod), c.expected) << c.what;
}

TEST(VirtualKey, EveryLetterAndDigitFollowsItsAsciiCode)
{
    // This relies on SDL numbering the letter positions A to Z without gaps, as ASCII does the
    // letters. With i at 12, the M position typing m must give 77, the capital's code, though the
    // keycode is the small letter's.
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(VirtualKeyFromSdl(SDL_Scancode(SDL_SCANCODE_A + i), SDLK_a + i, 0), 'A' + i);
    // Only 1 to 9 fit this loop: SDL puts the position of 0 after 9, not before 1, so 0 has its
    // own row in the table above. The last step, i at 8, expects 57.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(VirtualKeyFromSdl(SDL_Scancode(SDL_SCANCODE_1 + i), SDLK_1 + i, 0), '1' + i);
}

TEST(VirtualKey, KeyMessagesCarryTheUnsidedModifier)
{
    // Each pair is a sided code and the code a message carries. Both Shifts become 16, both
    // Controls 17 and both Alts 18. Other codes pass through unchanged, even 91, the left Windows
    // key, which has a right-hand partner but no shared code.
    const int cases[][2] = {{160, 16}, {161, 16}, {162, 17}, {163, 17}, {164, 18}, {165, 18}, {65, 65}, {91, 91}};
    for (auto& c : cases)
        EXPECT_EQ(MessageVirtualKey(c[0]), c[1]) << c[0];
}

TEST(VirtualKey, ExtendedKeysAreThoseWindowsMarks)
{
    // The flag separates keys that share a virtual key. Return and pad Enter are both 13, and only
    // the pad's is extended. Delete and the pad period without Num Lock are both 46, and Left and
    // pad 4 both 37; there the pad key is the one not extended.
    const std::pair<SDL_Scancode, bool> cases[] = {
        {SDL_SCANCODE_RCTRL, true},  {SDL_SCANCODE_LCTRL, false}, {SDL_SCANCODE_RALT, true},
        {SDL_SCANCODE_KP_ENTER, true}, {SDL_SCANCODE_RETURN, false}, {SDL_SCANCODE_DELETE, true},
        {SDL_SCANCODE_KP_PERIOD, false}, {SDL_SCANCODE_LEFT, true}, {SDL_SCANCODE_KP_4, false},
        {SDL_SCANCODE_KP_DIVIDE, true}, {SDL_SCANCODE_A, false}};
    // The scancode's name goes into the failure text because the rows have no label of their own.
    for (auto& [sc, extended] : cases)
        EXPECT_EQ(IsExtendedKey(sc), extended) << SDL_GetScancodeName(sc);
}
