#include "foundation/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {
// Hand-driven time: the tests move the cycle counter and the performance counter themselves.
uint64_t gTicks = 0;
int64_t gCounter = 0;
int gFrequencyReads = 0;

uint64_t FakeTicks() { return gTicks; }
int64_t FakeCounter() { return gCounter; }
int64_t FakeFrequency()
{
    ++gFrequencyReads;
    return 1000;  // counts per second
}

const Timer::Sources kFake{FakeTicks, FakeCounter, FakeFrequency, 0.5};

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gTicks = 1000;
        gCounter = 5000;
        gFrequencyReads = 0;
        Timer::SetSources(&kFake);
    }
    void TearDown() override { Timer::SetSources(nullptr); }
};
}

TEST_F(TimerTest, CalibratesOnTheFirstCallAndThenOnEverySixtyFourth)
{
    Timer timer;
    gTicks += 1000;
    gCounter += 2000;  // 2 s over 1000 ticks
    EXPECT_NEAR(timer.GetSecondsPerTick(), 0.002, 1e-12);

    gTicks += 1000;
    gCounter += 1000;  // 3 s over 2000 ticks since the reset
    for (int call = 2; call <= 64; ++call)
        ASSERT_NEAR(timer.GetSecondsPerTick(), 0.002, 1e-12) << "call " << call;
    EXPECT_NEAR(timer.GetSecondsPerTick(), 0.0015, 1e-12);  // call 65
    EXPECT_EQ(timer.GetCallCount(), 65u);
}

TEST_F(TimerTest, ResetRestartsTheAverageAndCalibratesAtOnce)
{
    Timer timer;
    gTicks += 1000;
    gCounter += 1000;
    EXPECT_NEAR(timer.GetSecondsPerTick(), 0.001, 1e-12);
    const int readsBefore = gFrequencyReads;
    timer.Reset();
    EXPECT_EQ(gFrequencyReads, readsBefore + 1);  // the reset's own calibration
    EXPECT_EQ(timer.GetCallCount(), 0u);

    gTicks += 100;
    gCounter += 400;  // only the time since the reset counts
    EXPECT_NEAR(timer.GetSecondsPerTick(), 0.004, 1e-12);
}

// With no time passed since the reset, the calibration has nothing to divide; the factor must
// stay usable (never 0, infinite or NaN).
TEST_F(TimerTest, NoTimeSinceTheResetKeepsAUsableFactor)
{
    Timer fresh;
    EXPECT_NEAR(fresh.GetSecondsPerTick(), 0.5, 1e-12);  // nothing known yet: the nominal factor

    Timer used;
    gTicks += 10;
    gCounter += 30;
    EXPECT_NEAR(used.GetSecondsPerTick(), 0.003, 1e-12);
    used.Reset();
    EXPECT_NEAR(used.GetSecondsPerTick(), 0.003, 1e-12);  // the last good factor

    gTicks += 10;  // ticks moved, the counter did not
    used.Reset();
    gTicks += 10;
    EXPECT_NEAR(used.GetSecondsPerTick(), 0.003, 1e-12);
}

TEST(TimerClock, ElapsedSecondsFollowTheMonotonicClock)
{
    Timer timer;
    const uint64_t start = Timer::ReadCycleCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double factor = timer.GetSecondsPerTick();
    EXPECT_NEAR(factor, 1e-9, 1e-12);
    const double elapsed = double(Timer::ReadCycleCounter() - start) * factor;
    EXPECT_GE(elapsed, 0.005);
    EXPECT_GE(Timer::ElapsedSeconds(start), 0.005);
}
