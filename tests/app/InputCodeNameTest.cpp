// Display names of input codes and platform buttons, with the platform buttons that the platform
// input mapper turns into a code.
#include "app/input/InputCodeName.h"
#include "app/input/PlatformInputMapper.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the text that GetInputCodeName and GetPlatformButtonName return for a numeric code, both
// with no platform mapper and with one installed. Tables of sample codes cover the ends of the
// runs and the gaps between them, and a count over a wide range catches names the tables do not
// list. The installed mapper is shared by the whole process and adds a button list to input code
// names, so the tests of those names set it up before they compare.
constexpr const char* kUnknown = " - UNKNOWN - ";

struct NameCase {
    uint32_t code;
    const char* name;
};

class InputCodeName : public ::testing::Test {
protected:
    // An installed mapper outlives the test, so without this release its button lists would turn
    // up in a later test's names.
    void TearDown() override { PlatformInputMapper::Release(); }

    // Installs a mapper of (platform code, input code) rows.
    static void InstallMapper(std::initializer_list<PlatformInputMapper::EventMapping> rows)
    {
        auto* mapper = new PlatformInputMapper();
        for (const PlatformInputMapper::EventMapping& row : rows)
            mapper->AddMapping(row.mPlatformInputCode, row.mInputCode);
        PlatformInputMapper::Install(mapper);
    }
};

TEST_F(InputCodeName, EveryKindOfCodeHasItsNameAndOthersAreUnknown)
{
    PlatformInputMapper::Release();
    const NameCase cases[] = {
        {0, "None"}, {8, "Backspace"}, {13, "Return"}, {16, "Shift"}, {32, "Space Bar"}, {42, "Print Screen"},
        {44, "Snapshot"}, {47, "Delp"}, {48, "0"}, {57, "9"}, {65, "A"}, {90, "Z"}, {91, "Left Windows"},
        {93, "Application"}, {96, "NumberPad 0"}, {105, "NumberPad 9"}, {106, "NumberPad *"}, {111, "NumberPad /"},
        {112, "F1"}, {123, "F12"}, {144, "Num Lock"}, {160, "Left Shift"}, {165, "Right Menu"}, {186, "Colon"},
        {192, "Tilde"}, {219, "Left Bracket"}, {222, "Quote"}, {256, "Enter"}, {512, "Button 0"},
        {521, "Button 9"}, {524, "D-Pad Up"}, {527, "D-Pad Left"}, {768, "Mouse Left Button"},
        {771, "Mouse X Button"}, {772, "Mouse Double Left Button"}, {784, "Mouse Move"}, {800, "Mouse Rollover"},
        {802, "Mouse Wheel Down"}, {1024, "Left stick move"}, {1025, "Right stick move"},
        // Gaps in the runs and codes past the table.
        {1, kUnknown}, {41, kUnknown}, {58, kUnknown}, {64, kUnknown}, {108, kUnknown},
        {124, kUnknown}, {255, kUnknown}, {522, kUnknown}, {523, kUnknown}, {773, kUnknown}, {1026, kUnknown},
        {4352, kUnknown}, {0xFFFFFFFFu, kUnknown},
    };
    // The std::string on the right makes this a comparison of text; two plain char pointers would
    // be compared by address.
    for (const NameCase& c : cases)
        EXPECT_EQ(GetInputCodeName(c.code).c_str(), std::string(c.name)) << "code " << c.code;

    int named = 0;
    // The range takes in platform button codes too, such as 4352, which is Controller A as a
    // button but has no name as an input code.
    for (uint32_t code = 0; code < 5000; ++code)
        named += GetInputCodeName(code) != kUnknown;
    EXPECT_EQ(named, 136);
}

TEST_F(InputCodeName, PlatformButtonsHaveTheirNamesAndOthersAreUnknown)
{
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {
        {4352, "Controller A"}, {4357, "Controller R"}, {4358, kUnknown}, {4359, kUnknown}, {4360, "Controller Start"},
        {4363, "Controller Right Stick"}, {4364, kUnknown}, {4351, kUnknown}, {4607, kUnknown}, {4608, "Wii A"},
        {4612, "Wii +"}, {4620, "Wii Z"}, {4621, kUnknown}, {0, kUnknown}, {-1, kUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPlatformButtonName(c.code).c_str(), std::string(c.name)) << "code " << c.code;
}

TEST_F(InputCodeName, PlatformButtonsMappedToTheCodeFollowInMappingOrder)
{
    // The two rows for 13 are not adjacent, so the list must be gathered from all rows. Button
    // 4358 and code 108 have no name, yet each still takes its place in the text.
    InstallMapper({{4352, 13}, {4353, 108}, {4360, 13}, {4358, 9}, {4608, 9}});
    const NameCase cases[] = {
        {13, "Return (Controller A, Controller Start)"},
        {9, "Tab ( - UNKNOWN - , Wii A)"},
        {108, " - UNKNOWN -  (Controller B)"},
        {65, "A"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(GetInputCodeName(c.code).c_str(), std::string(c.name)) << "code " << c.code;

    PlatformInputMapper::CreateDefault();
    // The player's controller clicks the mouse too; no other platform's buttons are named.
    EXPECT_STREQ(GetInputCodeName(768).c_str(), "Mouse Left Button (Controller A)");
    // Controller A is listed here and for 768 as well: one platform button can stand for several
    // input codes.
    EXPECT_STREQ(GetInputCodeName(512).c_str(), "Button 0 (Controller A)");
}

} // namespace
