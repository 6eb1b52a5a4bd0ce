#include "app/GameEngine.h"

#include <gtest/gtest.h>

#include <string>


TEST(HardwareExit, EnableCountNestsAndARequestWaitsUntilEnabledAgain)
{
    GameEngine::HardwareExit& reset = *GameEngine::GetHardwareExitReset();
    reset.mEnableCount = 1;
    reset.mbRequested = reset.mbConfirmed = false;

    reset.Enable(false);
    reset.Enable(false);
    reset.Enable(true);
    EXPECT_FALSE(reset.IsEnabled());
    reset.Request();
    GameEngine::PollHardwareExits();
    EXPECT_TRUE(reset.IsRequested());
    EXPECT_FALSE(GameEngine::IsRestarting());

    reset.Enable(true);
    GameEngine::PollHardwareExits();
    EXPECT_FALSE(reset.IsRequested());  // performing clears its own request
    EXPECT_TRUE(GameEngine::IsRestarting());
    GameEngine::CancelRestart();
}

TEST(HardwareExit, PerformingThePowerActionDoesNothing)
{
    GameEngine::HardwareExit& power = *GameEngine::GetHardwareExitPower();
    power.Request();
    EXPECT_TRUE(power.TryPerform());
    EXPECT_TRUE(power.IsConfirmed());
    EXPECT_TRUE(power.IsRequested());
    power.mbRequested = false;
}

TEST(ResetCode, ReasonAndUserBits)
{
    const uint32_t saved = GameEngine::GetResetCode();
    EXPECT_EQ(GameEngine::GetResetReasonForScripts(), (saved & 0x20) ? 2 : ((saved & 0x40) ? 3 : 1));

    GameEngine::SetResetReason(0x20, true);
    EXPECT_EQ(GameEngine::GetResetReasonForScripts(), 2);
    GameEngine::SetResetReason(0x40, true);  // replaces the reason bits
    EXPECT_EQ(GameEngine::GetResetReasonForScripts(), 3);
    GameEngine::SetResetReason(0x20, false);  // ORs in
    EXPECT_EQ(GameEngine::GetResetReasonForScripts(), 2);

    struct Case {
        int index;
        bool stored;
    };
    for (Case c : {Case{0, true}, Case{7, true}, Case{-1, false}, Case{8, false}}) {
        GameEngine::SetResetUserBit(c.index, true);
        EXPECT_EQ(GameEngine::GetResetUserBit(c.index), c.stored) << c.index;
        GameEngine::SetResetUserBit(c.index, false);
        EXPECT_FALSE(GameEngine::GetResetUserBit(c.index)) << c.index;
    }
    GameEngine::SetResetReason(saved & 0x70, true);
}

TEST(EngineNames, LongTextsAreCutToTheirBuffers)
{
    const std::string longText(2000, 'n');
    GameEngine::SetGameName(longText.c_str());
    GameEngine::SetSaveDataComment(longText.c_str());
    GameEngine::SetSaveDataGameName(longText.c_str());
    EXPECT_EQ(std::string(GameEngine::GetGameName()).size(), GameEngine::kGameNameBytes - 1);
    EXPECT_EQ(std::string(GameEngine::GetSaveDataComment()).size(), GameEngine::kSaveDataCommentBytes - 1);
    EXPECT_EQ(std::string(GameEngine::GetSaveDataGameName()).size(), GameEngine::kSaveDataGameNameBytes - 1);

    GameEngine::SetSaveDataGameName("");
    GameEngine::SetFriendlyName("");
    GameEngine::SetGameName("Game");
    EXPECT_STREQ(GameEngine::GetFriendlyName(), "Game");
    GameEngine::SetFriendlyName("Friendly");
    EXPECT_STREQ(GameEngine::GetFriendlyName(), "Friendly");
    EXPECT_STREQ(GameEngine::GetSaveDataGameName(), "Friendly");
    GameEngine::SetGameName(nullptr);
    GameEngine::SetFriendlyName(nullptr);
    GameEngine::SetSaveDataComment("by Corvane");
}
