#include "app/FrameClock.h"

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
        FrameClock::ResetClock();
        FrameClock::InitFrameClock();
    }
    void TearDown() override
    {
        GameClock::SetTickSourceForTest(nullptr);
        FrameClock::ResetClock();
    }
    float Step(uint32_t ms)
    {
        sNow += ms;
        FrameClock::UpdateFrameTime();
        return FrameClock::GetFrameTime();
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
        FrameClock::SetTimeScale(c.scale);
        EXPECT_NEAR(Step(c.ms), c.expected, 1e-6f) << c.ms << " ms at scale " << c.scale;
        EXPECT_NEAR(FrameClock::GetRawFrameTime(), c.ms / 1000.0f, 1e-6f);
    }
}

TEST_F(FrameClockTest, TheTimerWrappingAroundGivesTheRightStep)
{
    sNow = 0xFFFFFFF0u;
    FrameClock::InitFrameClock();
    EXPECT_NEAR(Step(0x20), 0.032f, 1e-6f);
}

TEST_F(FrameClockTest, FrameNumberTotalAndAverage)
{
    EXPECT_TRUE(FrameClock::HasNoTimeYet());
    Step(10);  // the first frame with time only clears the history
    EXPECT_FLOAT_EQ(FrameClock::GetAverageFrameTime(), 0.0f);
    EXPECT_FALSE(FrameClock::HasNoTimeYet());
    Step(20);
    Step(40);
    EXPECT_NEAR(FrameClock::GetAverageFrameTime(), 0.03f, 1e-6f);  // over the recorded ones only
    Step(6000);  // a stall advances nothing
    EXPECT_NEAR(FrameClock::GetTotalTime(), 0.07f, 1e-6f);
    EXPECT_EQ(FrameClock::GetFrameNumber(), 4);

    FrameClock::SetTimeScale(1.0f);  // a new scale restarts the average
    Step(50);
    EXPECT_NEAR(FrameClock::GetAverageFrameTime(), 0.03f, 1e-6f);
    Step(50);
    EXPECT_NEAR(FrameClock::GetAverageFrameTime(), 0.05f, 1e-6f);
}

// A script that waits "until GetFrameNumber() >= start + 60" waits 60 frames it runs in: passes
// of the loop within one millisecond (hundreds of them while a new room draws nothing) are none.
TEST_F(FrameClockTest, OnlyFramesInWhichTimePassedAreCounted)
{
    Step(16);
    const int32_t start = FrameClock::GetFrameNumber();
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(Step(0), 0.0f);
    EXPECT_EQ(FrameClock::GetFrameNumber(), start);
    EXPECT_NEAR(FrameClock::GetTotalTime(), 0.016f, 1e-6f);
    Step(1);
    EXPECT_EQ(FrameClock::GetFrameNumber(), start + 1);
    EXPECT_NEAR(FrameClock::GetFrameTime(), 0.001f, 1e-6f);
}
