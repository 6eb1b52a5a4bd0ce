#include "app/GameEngineState.h"

#include <gtest/gtest.h>

namespace {

uint32_t sNow = 0;
uint32_t FakeTicks() { return sNow; }

class FrameClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameClock::SetTickSourceForTest(FakeTicks);
        sNow = 1000;
        GameEngineState::ResetFrameClock();
        GameEngineState::InitFrameClock();
    }
    void TearDown() override
    {
        GameClock::SetTickSourceForTest(nullptr);
        GameEngineState::ResetFrameClock();
    }
    float Step(uint32_t ms)
    {
        sNow += ms;
        GameEngineState::UpdateFrameTime();
        return GameEngineState::GetFrameTime();
    }
};

}  // namespace

TEST_F(FrameClockTest, StepsAreClampedAndScaled)
{
    struct Case {
        uint32_t ms;
        float scale;
        float expected;
    };
    const Case cases[] = {
        {16, 1.0f, 0.016f},  {200, 1.0f, 0.2f}, {201, 1.0f, 0.2f},  {5000, 1.0f, 0.2f},
        {5001, 1.0f, 0.0f},  {0, 1.0f, 0.0f},   {100, 0.5f, 0.05f}, {100, 0.0f, 0.0f},
        {300, 2.0f, 0.4f},   // the clamp comes before the scale
    };
    for (const Case& c : cases) {
        GameEngineState::SetTimeScale(c.scale);
        EXPECT_NEAR(Step(c.ms), c.expected, 1e-6f) << c.ms << " ms at scale " << c.scale;
        EXPECT_NEAR(GameEngineState::GetRawFrameTime(), c.ms / 1000.0f, 1e-6f);
    }
}

TEST_F(FrameClockTest, TheTimerWrappingAroundGivesTheRightStep)
{
    sNow = 0xFFFFFFF0u;
    GameEngineState::InitFrameClock();
    EXPECT_NEAR(Step(0x20), 0.032f, 1e-6f);
}

TEST_F(FrameClockTest, FrameNumberTotalAndAverage)
{
    EXPECT_TRUE(GameEngineState::HasNoTimeYet());
    Step(10);  // the first frame with time only clears the history
    EXPECT_FLOAT_EQ(GameEngineState::GetAverageFrameTime(), 0.0f);
    EXPECT_FALSE(GameEngineState::HasNoTimeYet());
    Step(20);
    Step(40);
    EXPECT_NEAR(GameEngineState::GetAverageFrameTime(), 0.03f, 1e-6f);  // over the recorded ones only
    Step(6000);  // a stall advances nothing
    EXPECT_NEAR(GameEngineState::GetTotalTime(), 0.07f, 1e-6f);
    EXPECT_EQ(GameEngineState::GetFrameNumber(), 4);

    GameEngineState::SetTimeScale(1.0f);  // a new scale restarts the average
    Step(50);
    EXPECT_NEAR(GameEngineState::GetAverageFrameTime(), 0.03f, 1e-6f);
    Step(50);
    EXPECT_NEAR(GameEngineState::GetAverageFrameTime(), 0.05f, 1e-6f);
}

// A script that waits "until GetFrameNumber() >= start + 60" waits 60 frames it runs in: passes
// of the loop within one millisecond (hundreds of them while a new room draws nothing) are none.
TEST_F(FrameClockTest, OnlyFramesInWhichTimePassedAreCounted)
{
    Step(16);
    const int32_t start = GameEngineState::GetFrameNumber();
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(Step(0), 0.0f);
    EXPECT_EQ(GameEngineState::GetFrameNumber(), start);
    EXPECT_NEAR(GameEngineState::GetTotalTime(), 0.016f, 1e-6f);
    Step(1);
    EXPECT_EQ(GameEngineState::GetFrameNumber(), start + 1);
    EXPECT_NEAR(GameEngineState::GetFrameTime(), 0.001f, 1e-6f);
}
