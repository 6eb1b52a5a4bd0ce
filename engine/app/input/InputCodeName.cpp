/*
 * Builds the text a menu shows for an input code or a platform button code. An engine code first
 * gets a base name, looked for among digits and letters, then in the numbered runs, then in the
 * list of single names. The platform input mapper is then asked which platform buttons lead to
 * that code, and their names follow in parentheses. The tables are constant and nothing is cached,
 * so each call reflects the mapper's current assignments.
 */
#include "app/input/InputCodeName.h"

#include "app/input/PlatformInputMapper.h"

namespace {

constexpr const char kUnknown[] = " - UNKNOWN - ";

struct CodeName {
    uint32_t mCode;
    const char* mName;
};

// The names that do not come in numbered runs, by code.
constexpr CodeName kNames[] = {
    {0, "None"},
    {8, "Backspace"},
    {9, "Tab"},
    {12, "Clear"},
    {13, "Return"},
    {16, "Shift"},
    {17, "Control"},
    {18, "Alt"},
    {19, "Pause"},
    {20, "Caps Lock"},
    {27, "Escape"},
    {32, "Space Bar"},
    {33, "Page Up"},
    {34, "Page Down"},
    {35, "End"},
    {36, "Home"},
    {37, "Left"},
    {38, "Up"},
    {39, "Right"},
    {40, "Down"},
    {42, "Print Screen"},
    {44, "Snapshot"},
    {45, "Insert"},
    {46, "Delete"},
    {47, "Delp"},
    {91, "Left Windows"},
    {92, "Right Windows"},
    {93, "Application"},
    {106, "NumberPad *"},
    {107, "NumberPad +"},
    {109, "NumberPad -"},
    {110, "NumberPad ."},
    {111, "NumberPad /"},
    {144, "Num Lock"},
    {145, "Scroll Lock"},
    {160, "Left Shift"},
    {161, "Right Shift"},
    {162, "Left Control"},
    {163, "Right Control"},
    {164, "Left Menu"},
    {165, "Right Menu"},
    {186, "Colon"},
    {187, "Equals"},
    {188, "Comma"},
    {189, "Minus"},
    {190, "Period"},
    {191, "Slash"},
    {192, "Tilde"},
    {219, "Left Bracket"},
    {220, "Backslash"},
    {221, "Right Bracket"},
    {222, "Quote"},
    {256, "Enter"},
    {524, "D-Pad Up"},
    {525, "D-Pad Down"},
    {526, "D-Pad Right"},
    {527, "D-Pad Left"},
    {768, "Mouse Left Button"},
    {769, "Mouse Right Button"},
    {770, "Mouse Middle Button"},
    {771, "Mouse X Button"},
    {772, "Mouse Double Left Button"},
    {784, "Mouse Move"},
    {800, "Mouse Rollover"},
    {801, "Mouse Wheel Up"},
    {802, "Mouse Wheel Down"},
    {1024, "Left stick move"},
    {1025, "Right stick move"},
};

// Runs named by a prefix and the code's place in the run: "F" 1..12, "Button " 0..9 and so on.
struct CodeRun {
    uint32_t mFirst;
    uint32_t mLast;
    const char* mPrefix;
    // The number given to mFirst itself: function keys count from 1, the other runs from 0.
    uint32_t mFirstNumber;
};

// Both ends belong to a run. No run overlaps kNames or the digits and letters, so the order of the
// searches in BaseName does not affect the result; a new entry should keep it that way.
constexpr CodeRun kRuns[] = {
    {96, 105, "NumberPad ", 0},
    {112, 123, "F", 1},
    {512, 521, "Button ", 0},
};

// Platform buttons from 4352 and from 4608, in code order; null has no name. The first run is
// the player's game controller, whose buttons carry the gamepad layout's names.
constexpr const char* kFirstControllerButtons[] = {
    "Controller A", "Controller B", "Controller X", "Controller Y", "Controller L", "Controller R", nullptr, nullptr,
    "Controller Start", "Controller Back", "Controller Left Stick", "Controller Right Stick",
};
// The position is the code: 4608 is "Wii A" and 4620 is "Wii Z". An entry put in the middle
// renames all those after it.
constexpr const char* kSecondControllerButtons[] = {
    "Wii A", "Wii B", "Wii 1", "Wii 2", "Wii +", "Wii -", "Wii Home",
    "Wii Left", "Wii Right", "Wii Up", "Wii Down", "Wii C", "Wii Z",
};
constexpr int32_t kFirstControllerBase = 4352;
constexpr int32_t kSecondControllerBase = 4608;

// N comes from the array, so the upper bound follows the table's length. Null means either a code
// outside the table or a button without a name: 4358 gives index 6 of the first list, which is
// null.
template <size_t N>
const char* FromList(const char* const (&names)[N], int32_t base, int32_t code)
{
    return code >= base && code - base < int32_t(N) ? names[code - base] : nullptr;
}

String BaseName(uint32_t code)
{
    // Digits and capital letters are their own names.
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) {
        const char c = char(code);
        // The length is passed because c is a lone character without a terminator.
        return String(&c, 1);
    }
    for (const CodeRun& run : kRuns) {
        if (code >= run.mFirst && code <= run.mLast) {
            String name(run.mPrefix);
            // Code 101 gives 101 - 96 + 0, "NumberPad 5"; code 114 gives 114 - 112 + 1, "F3".
            name.Append(String::ConstructFromUnsigned(code - run.mFirst + run.mFirstNumber));
            return name;
        }
    }
    for (const CodeName& entry : kNames) {
        if (entry.mCode == code)
            return String(entry.mName);
    }
    return String(kUnknown);
}

} // namespace

String GetPlatformButtonName(int32_t platformCode)
{
    const char* name = FromList(kFirstControllerButtons, kFirstControllerBase, platformCode);
    if (name == nullptr)
        name = FromList(kSecondControllerButtons, kSecondControllerBase, platformCode);
    return String(name != nullptr ? name : kUnknown);
}

String GetInputCodeName(uint32_t code)
{
    String name = BaseName(code);
    DArray<int32_t> platformCodes;
    PlatformInputMapper::GetPlatformCodes(int32_t(code), platformCodes);
    for (int i = 0; i < platformCodes.GetSize(); ++i) {
        // The first button opens the parenthesis and later ones add a comma; the closing one below
        // depends on the same list not being empty.
        name.Append(i == 0 ? " (" : ", ");
        name.Append(GetPlatformButtonName(platformCodes[i]));
    }
    if (!platformCodes.IsEmpty())
        name.Append(')');
    return name;
}
