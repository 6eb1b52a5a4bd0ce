#include "app/GameEngineState.h"

#include <gtest/gtest.h>

#include <string>


TEST(HardwareExit, EnableCountNestsAndARequestWaitsUntilEnabledAgain)
{
    GameEngineState::HardwareExit& reset = *GameEngineState::GetHardwareExitReset();
    reset.mEnableCount = 1;
    reset.mbRequested = reset.mbConfirmed = false;

    reset.Enable(false);
    reset.Enable(false);
    reset.Enable(true);
    EXPECT_FALSE(reset.IsEnabled());
    reset.Request();
    GameEngineState::PollHardwareExits();
    EXPECT_TRUE(reset.IsRequested());
    EXPECT_FALSE(GameEngineState::IsRestarting());

    reset.Enable(true);
    GameEngineState::PollHardwareExits();
    EXPECT_FALSE(reset.IsRequested());  // performing clears its own request
    EXPECT_TRUE(GameEngineState::IsRestarting());
    GameEngineState::CancelRestart();
}

TEST(HardwareExit, PerformingThePowerActionDoesNothing)
{
    GameEngineState::HardwareExit& power = *GameEngineState::GetHardwareExitPower();
    power.Request();
    EXPECT_TRUE(power.TryPerform());
    EXPECT_TRUE(power.IsConfirmed());
    EXPECT_TRUE(power.IsRequested());
    power.mbRequested = false;
}

TEST(ResetCode, ReasonAndUserBits)
{
    const uint32_t saved = GameEngineState::GetResetCode();
    EXPECT_EQ(GameEngineState::GetResetReasonForScripts(), (saved & 0x20) ? 2 : ((saved & 0x40) ? 3 : 1));

    GameEngineState::SetResetReason(0x20, true);
    EXPECT_EQ(GameEngineState::GetResetReasonForScripts(), 2);
    GameEngineState::SetResetReason(0x40, true);  // replaces the reason bits
    EXPECT_EQ(GameEngineState::GetResetReasonForScripts(), 3);
    GameEngineState::SetResetReason(0x20, false);  // ORs in
    EXPECT_EQ(GameEngineState::GetResetReasonForScripts(), 2);

    struct Case {
        int index;
        bool stored;
    };
    for (Case c : {Case{0, true}, Case{7, true}, Case{-1, false}, Case{8, false}}) {
        GameEngineState::SetResetUserBit(c.index, true);
        EXPECT_EQ(GameEngineState::GetResetUserBit(c.index), c.stored) << c.index;
        GameEngineState::SetResetUserBit(c.index, false);
        EXPECT_FALSE(GameEngineState::GetResetUserBit(c.index)) << c.index;
    }
    GameEngineState::SetResetReason(saved & 0x70, true);
}

TEST(EngineNames, LongTextsAreCutToTheirBuffers)
{
    const std::string longText(2000, 'n');
    GameEngineState::SetGameName(longText.c_str());
    GameEngineState::SetSaveDataComment(longText.c_str());
    GameEngineState::SetSaveDataGameName(longText.c_str());
    EXPECT_EQ(std::string(GameEngineState::GetGameName()).size(), GameEngineState::kGameNameBytes - 1);
    EXPECT_EQ(std::string(GameEngineState::GetSaveDataComment()).size(), GameEngineState::kSaveDataCommentBytes - 1);
    EXPECT_EQ(std::string(GameEngineState::GetSaveDataGameName()).size(), GameEngineState::kSaveDataGameNameBytes - 1);

    GameEngineState::SetSaveDataGameName("");
    GameEngineState::SetFriendlyName("");
    GameEngineState::SetGameName("Game");
    EXPECT_STREQ(GameEngineState::GetFriendlyName(), "Game");
    GameEngineState::SetFriendlyName("Friendly");
    EXPECT_STREQ(GameEngineState::GetFriendlyName(), "Friendly");
    EXPECT_STREQ(GameEngineState::GetSaveDataGameName(), "Friendly");
    GameEngineState::SetGameName(nullptr);
    GameEngineState::SetFriendlyName(nullptr);
    GameEngineState::SetSaveDataComment("by Corvane");
}
