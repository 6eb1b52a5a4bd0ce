/*
 * Exercises process-wide host state through its static accessors: the two hardware exits, the
 * reset code and the stored names. The state outlives a test, so the tests set their own starting
 * values or put back what they changed. A request only raises a flag; polling acts on it once the
 * exit is enabled.
 */
#include "app/host/EngineRestart.h"
#include "app/host/ExitActions.h"
#include "app/host/GameNames.h"

#include <gtest/gtest.h>

#include <string>


TEST(HardwareExit, EnableCountNestsAndARequestWaitsUntilEnabledAgain)
{
    ExitActions::HardwareExit& reset = *ExitActions::GetHardwareExitReset();
    // One is the enabled level. Two disables and one enable give 1 - 1 - 1 + 1 = 0, still
    // disabled; the next enable returns it to 1.
    reset.mEnableCount = 1;
    reset.mbRequested = reset.mbConfirmed = false;

    reset.Enable(false);
    reset.Enable(false);
    reset.Enable(true);
    EXPECT_FALSE(reset.IsEnabled());
    reset.Request();
    // Polling while disabled must keep the request, since the poll after re-enabling acts on that
    // same one.
    ExitActions::PollHardwareExits();
    EXPECT_TRUE(reset.IsRequested());
    EXPECT_FALSE(EngineRestart::IsRestarting());

    reset.Enable(true);
    ExitActions::PollHardwareExits();
    EXPECT_FALSE(reset.IsRequested());  // performing clears its own request
    EXPECT_TRUE(EngineRestart::IsRestarting());
    // Otherwise the pending restart would carry over into later tests.
    EngineRestart::CancelRestart();
}

TEST(HardwareExit, PerformingThePowerActionDoesNothing)
{
    ExitActions::HardwareExit& power = *ExitActions::GetHardwareExitPower();
    power.Request();
    EXPECT_TRUE(power.TryPerform());
    EXPECT_TRUE(power.IsConfirmed());
    EXPECT_TRUE(power.IsRequested());
    // Unlike the reset exit, performing this one leaves its request standing, so it is cleared by
    // hand.
    power.mbRequested = false;
}

TEST(ResetCode, ReasonAndUserBits)
{
    const uint32_t saved = EngineRestart::GetResetCode();
    // Bit 0x20 is looked at before 0x40, and 1 means neither is set.
    EXPECT_EQ(EngineRestart::GetResetReasonForScripts(), (saved & 0x20) ? 2 : ((saved & 0x40) ? 3 : 1));

    EngineRestart::SetResetReason(0x20, true);
    EXPECT_EQ(EngineRestart::GetResetReasonForScripts(), 2);
    EngineRestart::SetResetReason(0x40, true);  // replaces the reason bits
    EXPECT_EQ(EngineRestart::GetResetReasonForScripts(), 3);
    // With false the old bits stay: 0x40 | 0x20 holds both, and 0x20 wins, hence 2.
    EngineRestart::SetResetReason(0x20, false);  // ORs in
    EXPECT_EQ(EngineRestart::GetResetReasonForScripts(), 2);

    struct Case {
        int index;
        bool stored;
    };
    // User bits run from 0 to 7. An index outside that range is ignored on writing and reads as
    // false.
    for (Case c : {Case{0, true}, Case{7, true}, Case{-1, false}, Case{8, false}}) {
        EngineRestart::SetResetUserBit(c.index, true);
        EXPECT_EQ(EngineRestart::GetResetUserBit(c.index), c.stored) << c.index;
        EngineRestart::SetResetUserBit(c.index, false);
        EXPECT_FALSE(EngineRestart::GetResetUserBit(c.index)) << c.index;
    }
    EngineRestart::SetResetReason(saved & 0x70, true);
}

TEST(EngineNames, LongTextsAreCutToTheirBuffers)
{
    const std::string longText(2000, 'n');
    GameNames::SetGameName(longText.c_str());
    GameNames::SetSaveDataComment(longText.c_str());
    GameNames::SetSaveDataGameName(longText.c_str());
    EXPECT_EQ(std::string(GameNames::GetGameName()).size(), GameNames::kGameNameBytes - 1);
    EXPECT_EQ(std::string(GameNames::GetSaveDataComment()).size(), GameNames::kSaveDataCommentBytes - 1);
    EXPECT_EQ(std::string(GameNames::GetSaveDataGameName()).size(), GameNames::kSaveDataGameNameBytes - 1);

    GameNames::SetSaveDataGameName("");
    GameNames::SetFriendlyName("");
    GameNames::SetGameName("Game");
    EXPECT_STREQ(GameNames::GetFriendlyName(), "Game");
    GameNames::SetFriendlyName("Friendly");
    EXPECT_STREQ(GameNames::GetFriendlyName(), "Friendly");
    // No call gave the save data this name: the getter falls back to the friendly name.
    EXPECT_STREQ(GameNames::GetSaveDataGameName(), "Friendly");
    GameNames::SetGameName(nullptr);
    GameNames::SetFriendlyName(nullptr);
    GameNames::SetSaveDataComment("by Corvane");
}
