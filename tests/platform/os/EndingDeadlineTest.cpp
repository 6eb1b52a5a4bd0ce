// The shut-down's one deadline: while an ending lives every wait keeps to the earlier of its own
// deadline and the ending's, so the waits of a shut-down add up to the ending's time at most;
// without one, each wait keeps its own. Read on the steady clock, no time is waited out here.
#include "os/EndingDeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(EndingDeadline, WaitsKeepTheirOwnDeadlineWithoutAnEnding)
{
    ASSERT_FALSE(os::IsEnding());
    const Clock::time_point own = Clock::now() + 10min;
    EXPECT_EQ(os::Bound(own), own);
    EXPECT_GE(os::BoundFromNow(10min), own - 1min);
    // A wait too long for the clock stays one without end rather than wrap around.
    EXPECT_EQ(os::BoundFromNow(std::chrono::nanoseconds::max()), Clock::time_point::max());
}

TEST(EndingDeadline, EveryWaitOfAnEndingSharesItsOneDeadline)
{
    const Clock::time_point before = Clock::now();
    Clock::time_point deadline;
    {
        const os::Ending ending(2s);
        ASSERT_TRUE(os::IsEnding());
        deadline = os::Bound(Clock::time_point::max());
        EXPECT_GE(deadline, before + 2s);
        EXPECT_LE(deadline, Clock::now() + 2s);
        // One wait after another: each ends by the same point, not its own time after the last.
        for (const auto own : {std::chrono::nanoseconds(5s), std::chrono::nanoseconds(3s), std::chrono::nanoseconds(1h)})
            EXPECT_EQ(os::BoundFromNow(own), deadline);
        // A shorter wait keeps its own.
        const Clock::time_point soon = Clock::now() + 1ms;
        EXPECT_EQ(os::Bound(soon), soon);
        // From another thread too.
        Clock::time_point seen;
        std::thread([&] { seen = os::Bound(Clock::time_point::max()); }).join();
        EXPECT_EQ(seen, deadline);
        {
            // A later ending inside keeps the earlier deadline; an earlier one brings it closer.
            const os::Ending later(1h);
            EXPECT_EQ(os::Bound(Clock::time_point::max()), deadline);
        }
        {
            const os::Ending sooner(1ms);
            EXPECT_LT(os::Bound(Clock::time_point::max()), deadline);
        }
        EXPECT_EQ(os::Bound(Clock::time_point::max()), deadline);
    }
    EXPECT_FALSE(os::IsEnding());
    EXPECT_EQ(os::Bound(Clock::time_point::max()), Clock::time_point::max());
}

} // namespace
