// The platform and online-service script functions: the fixed answers of this platform, the
// content-size warning, the controller's dead zones, switch and cursor limits, the player's global
// data in the registry and the network-error state.
#include "EngineScriptFixture.h"

#include "app/input/GameController.h"
#include "app/host/PlatformScriptFunctions.h"

#include <cstring>
#include <string>

namespace {

// Script calls are run as text and their results compared as text, then checked against the state
// they leave in the engine. The online-service functions have fixed answers, so only the number
// and value of their results count. Dead zones, cursor limits and the joystick switch are read
// back through C++ accessors, and global data through the registry itself. Controller settings
// would outlast a test, so TearDown resets them before the base fixture goes down.
class PlatformScriptFunctionsTest : public EngineScriptFixture {
protected:
    void TearDown() override
    {
        ResetGameController();
        EngineScriptFixture::TearDown();
    }
};

TEST_F(PlatformScriptFunctionsTest, StubsGiveThisPlatformsFixedAnswers)
{
    // "0" stands for a call that returns no value at all, not for the number zero. "nil" means
    // exactly one result, which is nil. Anything else is a Lua literal the single result must
    // equal.
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {"StartPlayingGame(0)", "0"},        {"StopPlayingGame()", "0"},
        {"SetMessagesWhileLoading(true)", "0"}, {"IsStorageSelected()", "true"},
        {"IsUserSignedIn(1)", "true"},       {"IsUserOnline()", "false"},
        {"GetCurrentUserXUID()", "''"},      {"StorageDeviceErrorOnRemoval(true)", "0"},
        {"IsSaveGameCorrupt()", "false"},    {"IsSystemUIShowing()", "false"},
        {"GetPrefsLoaded()", "true"},        {"ShowStorageDeviceSelectionUI()", "0"},
        {"ShowAchievementsUI()", "0"},       {"ShowSignInUI()", "0"},
        {"ShowSystemMessageUI()", "false"},  {"GameRelaunched()", "false"},
        {"SetRichPresenceGameState(3)", "0"}, {"WriteAchievement(12)", "0"},
        {"WriteGamerPicture(1)", "0"},       {"UpdateStatsAndWait()", "0"},
        {"GetStats()", "nil"},               {"GetStatsMeta()", "nil"},
        {"UpdateStatInt64('0x10', 7, 'Score', 5)", "0"},
        {"UpdateAchievementsAndWait(1, 2)", "0"}, {"GetAchievements()", "nil"},
        {"UpdateProfileAndWait()", "0"},     {"GetProfile()", "nil"},
        {"UpdateFriendsAndWait()", "0"},     {"GetFriends()", "nil"},
        {"GetConnectionStatus()", "'Unknown'"}, {"SetContentName('Pack 1')", "0"},
        {"ShowMarketplaceUI('offer', 1)", "0"}, {"ShowGamerCardUI('someone')", "0"},
        {"SetNotifyPositionUI('top')", "0"}, {"ScreenBurnInProtectionEnable(true)", "0"},
        {"SetSystemInterruptionDelayTime(5)", "0"}, {"SetSystemInterruptionDelayTimeToDefault()", "0"},
        {"SystemInterruptionEnable(true)", "0"}, {"PointerEnable(true, 1)", "0"},
        {"GetDateTimeWii()", "''"},
    };
    // A table holding a single nil has length 0, the same as an empty one, so the nil cases make
    // the call a second time inside select('#', ...) to count its results. IsUserOnline() becomes
    // "return n == 1 and r[1] == false", which yields "true".
    for (const auto& c : cases) {
        // A value gives its count and, when there is one, whether it is the expected one.
        const std::string chunk = std::string("local r = {") + c.call + "}; local n = table.getn(r); " +
                                  (std::string(c.expected) == "0" ? "return n"
                                   : std::string(c.expected) == "nil"
                                       ? "return select('#', " + std::string(c.call) + ") == 1 and r[1] == nil"
                                       : std::string("return n == 1 and r[1] == ") + c.expected);
        // "true" is the chunk's own verdict here, not the function's answer.
        const std::string expected = std::string(c.expected) == "0" ? "0" : "true";
        EXPECT_EQ(Run(chunk), expected) << c.call;
    }
    EXPECT_EQ(Run("return IsStorageSelected({}, 'x'), GetStats('anything')"), "true,nil") << "arguments are ignored";
    EXPECT_FALSE(console.Contains("ScriptError"));
}

TEST_F(PlatformScriptFunctionsTest, StatisticIdentifiersReadInCNotation)
{
    // A leading 0 means octal, so "010" is 8, and 0x means hexadecimal in either case. Text that
    // is no number gives 0, and so does "-1", which does not wrap round to the largest value. The
    // last case is the largest 64-bit number and must come through whole.
    const struct {
        const char* text;
        uint64_t value;
    } cases[] = {{"0x10", 16}, {"16", 16}, {"010", 8}, {"0XfF", 255}, {"Score", 0}, {"", 0}, {"-1", 0},
                 {"18446744073709551615", 18446744073709551615ull}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseStatIdentifier(c.text), c.value) << c.text;
}

TEST_F(PlatformScriptFunctionsTest, ASmallContentSizeIsWarnedAbout)
{
    // The size is cut to a whole number before the comparison, so 2097151.9 counts as 2097151 and
    // is still too small. Sizes beyond 32 bits are held at the limit and do not wrap: 1e12 wrapped
    // to a signed 32-bit number would be -727379968 and would draw a warning. Text that is no
    // number counts as 0.
    const struct {
        const char* call;
        const char* warning;
    } cases[] = {
        {"SetContentSize(1048576)",
         " WARNING!! - Content size of 1048576 is below minimun.  Setting size to 2097152"},
        {"SetContentSize(2097151.9)",
         " WARNING!! - Content size of 2097151 is below minimun.  Setting size to 2097152"},
        {"SetContentSize('x')", " WARNING!! - Content size of 0 is below minimun.  Setting size to 2097152"},
        {"SetContentSize(2097152)", nullptr},
        {"SetContentSize(1e12)", nullptr},
        {"SetContentSize(-1e12)",
         " WARNING!! - Content size of -2147483648 is below minimun.  Setting size to 2097152"},
    };
    for (const auto& c : cases) {
        // Without this the lines of earlier cases would be counted with this call's.
        console.Clear();
        Run(c.call);
        const auto lines = console.Lines();
        if (c.warning == nullptr) {
            EXPECT_TRUE(lines.empty()) << c.call;
            continue;
        }
        // One line; the console ends it with the warning's own line feed.
        ASSERT_EQ(lines.size(), 1u) << c.call;
        EXPECT_EQ(lines[0].text, c.warning) << c.call;
        EXPECT_EQ(lines[0].channel, "") << c.call;
    }
}

TEST_F(PlatformScriptFunctionsTest, JoystickSwitchAndDeadZones)
{
    // One argument sets both zones, and no argument restores the default. Values are held between
    // 0 and 1, so 2 and -1 become 1 and 0. Text and 0/0 both end as 0; the latter is not a number
    // and compares false with everything, so a plain pair of range checks would let it through.
    const struct {
        const char* call;
        float first, second;
    } cases[] = {
        {"InputSetJoystickDeadzone(0.5)", 0.5f, 0.5f},
        {"InputSetJoystickDeadzone()", 0.27466658f, 0.27466658f},
        {"InputSetJoystickDeadzone(2, -1)", 1.0f, 0.0f},
        {"InputSetJoystickDeadzone(0.1, 0.2)", 0.1f, 0.2f},
        {"InputSetJoystickDeadzone('x', 0/0)", 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        Run(c.call);
        // No case expects -1, so a value GetDeadZones failed to fill in would show.
        float first = -1, second = -1;
        GetDeadZones(first, second);
        EXPECT_FLOAT_EQ(first, c.first) << c.call;
        EXPECT_FLOAT_EQ(second, c.second) << c.call;
    }
    // EXPECT_FLOAT_EQ accepts a few neighbouring values; comparing the bits fixes the default
    // exactly.
    Run("InputSetJoystickDeadzone()");
    float first = 0, second = 0;
    GetDeadZones(first, second);
    uint32_t bits = 0;
    std::memcpy(&bits, &first, 4);
    EXPECT_EQ(bits, 0x3E8CA119u);

    // The switch is read both from the script and from C++, so the two must share one state.
    EXPECT_EQ(Run("InputEnableJoystick(false); return InputIsJoystickEnabled()"), "false");
    EXPECT_FALSE(IsJoystickEnabled());
    EXPECT_EQ(Run("InputEnableJoystick(true); return InputIsJoystickEnabled()"), "true");
    EXPECT_TRUE(IsJoystickEnabled());
}

TEST_F(PlatformScriptFunctionsTest, CursorLimitsAreFractionsOfTheFullscreenSize)
{
    // Fractions are held between 0 and 1 and then multiplied by the size: 0.25 of 1280 is 320, 0.5
    // of 720 is 360, 0.75 of 720 is 540, and 1.5 counts as 1. Text and missing arguments count as
    // 0.
    const struct {
        const char* call;
        float minX, minY, maxX, maxY;
    } cases[] = {
        {"InputSetCursorLimits(0, 0, 1, 1)", 0, 0, 1280, 720},
        {"InputSetCursorLimits(0.25, 0.5, 1.5, 0.75)", 320, 360, 1280, 540},
        {"InputSetCursorLimits(-1, 'x')", 0, 0, 0, 0},
    };
    GameEngine::GetPrefs()->SetValue("Fullscreen Size", PrefVector2{1280.0f, 720.0f});
    for (const auto& c : cases) {
        Run(c.call);
        float minX, minY, maxX, maxY;
        GetCursorLimits(minX, minY, maxX, maxY);
        EXPECT_FLOAT_EQ(minX, c.minX) << c.call;
        EXPECT_FLOAT_EQ(minY, c.minY) << c.call;
        EXPECT_FLOAT_EQ(maxX, c.maxX) << c.call;
        EXPECT_FLOAT_EQ(maxY, c.maxY) << c.call;
    }
    // With the preference gone the size counts as nothing, so even full fractions leave both
    // maxima at 0.
    GameEngine::GetPrefs()->RemoveKey("Fullscreen Size");
    Run("InputSetCursorLimits(0, 0, 1, 1)");
    float minX, minY, maxX, maxY;
    GetCursorLimits(minX, minY, maxX, maxY);
    EXPECT_EQ(maxX + maxY, 0.0f) << "no size, no room";
}

TEST_F(PlatformScriptFunctionsTest, GlobalDataIsKeptAsTextInTheUsersRegistry)
{
    // The first column is Lua source and the second the text it is kept as; a number is stored as
    // its printed form.
    const struct {
        const char* value;
        const char* stored;
    } cases[] = {{"3", "3"}, {"0.5", "0.5"}, {"'gold'", "gold"}, {"''", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(Run(std::string("return PlatformGlobalData_Set('Lantern', 'Progress', ") + c.value + ")"), "true")
            << c.value;
        // The type is returned as well, because the number 3 and the text "3" would look the same
        // in the result.
        EXPECT_EQ(Run("local v = PlatformGlobalData_Get('Lantern', 'Progress'); return type(v), v"),
                  std::string("string,") + c.stored)
            << c.value;
        std::string stored;
        // Reading the registry directly shows where the value went; Set and Get could otherwise
        // agree on a wrong place.
        ASSERT_EQ(registry->ReadString(os::RegistryHive::CurrentUser, "Software\\Corvane Games\\Lantern\\", "Progress",
                                       stored),
                  os::OsError::Ok);
        EXPECT_EQ(stored, c.stored);
    }

    Run("PlatformGlobalData_Set('Lantern', 'Progress', 'kept')");
    // Comparing the whole file later proves both that "kept" was not overwritten and that no key
    // was made for "Other".
    const std::string before = ReadHost(home / "registry.cfg");
    // Only strings and numbers are accepted, and of strings only those up to 259 characters: 260
    // is refused here, and 259 is stored whole below.
    for (const char* refused : {"true", "{}", "nil", "print", "string.rep('x', 260)"}) {
        EXPECT_EQ(Run(std::string("return PlatformGlobalData_Set('Lantern', 'Progress', ") + refused + ")"), "false")
            << refused;
        EXPECT_EQ(Run(std::string("return PlatformGlobalData_Set('Other', 'Value', ") + refused + ")"), "false")
            << refused;
    }
    EXPECT_EQ(ReadHost(home / "registry.cfg"), before) << "nothing refused is written";
    EXPECT_EQ(Run("return PlatformGlobalData_Set('Lantern', 'Long', string.rep('x', 259))"), "true");
    EXPECT_EQ(Run("return string.len(PlatformGlobalData_Get('Lantern', 'Long'))"), "259");

    // The lone comma joins two empty strings; nil would appear as the word. A script therefore
    // cannot tell a missing value from a stored empty one.
    EXPECT_EQ(Run("return PlatformGlobalData_Get('Lantern', 'Never'), PlatformGlobalData_Get('Nowhere', 'x')"), ",");
    // These two go in through the registry itself, since Set stores text only and refuses a string
    // this long.
    ASSERT_EQ(registry->WriteDword(os::RegistryHive::CurrentUser, "Software\\Corvane Games\\Lantern", "Count", 4),
              os::OsError::Ok);
    ASSERT_EQ(registry->WriteString(os::RegistryHive::CurrentUser, "Software\\Corvane Games\\Lantern", "Huge",
                                    std::string(1023, 'h')),
              os::OsError::Ok);
    EXPECT_EQ(Run("return PlatformGlobalData_Get('Lantern', 'Count'), PlatformGlobalData_Get('Lantern', 'Huge')"),
              ",")
        << "a value of another type or too long reads as none";
    // The doubled backslash leaves \n for Lua to read, so the key name holds a real line feed. It
    // is refused with false and raises no script error.
    EXPECT_EQ(Run("return PlatformGlobalData_Set('Bad\\nKey', 'v', 'x')"), "false");
    EXPECT_FALSE(console.Contains("ScriptError"));
}

TEST_F(PlatformScriptFunctionsTest, NoNetworkErrorEverOccurs)
{
    // The brackets make an empty text visible, and joining would raise an error if the function
    // returned nil.
    const char* const chunk = "return NetworkErrorOccurred(), '[' .. NetworkGetLastErrorText() .. ']'";
    EXPECT_EQ(Run(chunk), "false,[]");
    // Resetting returns no value at all, and the state read afterwards is the same as before.
    EXPECT_EQ(Run("return select('#', NetworkResetErrorStatus())"), "0");
    EXPECT_EQ(Run(chunk), "false,[]");
}

}  // namespace
