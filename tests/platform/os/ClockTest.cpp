/*
 * Checks the clock functions against a real sleep and fixed stamps, and the critical section
 * against a second thread. Time zone cases change TZ for the whole process, so each change is
 * followed by tzset.
 */
#include "ScopedEnv.h"

#include "os/Clock.h"
#include "os/CriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <thread>

TEST(Clock, TicksAndCounterMoveForwardAcrossASleep)
{
    uint32_t tick = os::GetTickMs();
    int64_t counter = os::GetHighResCounter();
    os::SleepMs(5);
    // Unsigned subtraction stays right when the tick wraps: from 0xFFFFFFFE to 3 is 5. There is no
    // upper bound, as a sleep may overrun.
    EXPECT_GE(uint32_t(os::GetTickMs() - tick), 5u);
    EXPECT_GE(os::GetHighResCounter() - counter, 5 * os::GetHighResFrequency() / 1000);
}

TEST(Clock, LocalTimeSplitsStampsInTheHostsZone)
{
    ScopedEnv env;
    // Months count from 1, weekdays from Sunday as 0 and days of the year from 0, so 29 February
    // is 31 + 28 = 59. One millisecond before 1970 must round down to second 59 with 999 ms, not
    // to -1 ms. POSIX zones count westward, so JST-9 is nine hours ahead of UTC.
    struct Case {
        const char* zone;
        int64_t unixNs;
        // year, month, weekday, day, hour, minute, second, ms, day of the year, summer time
        os::LocalTime expected;
    } cases[] = {
        {"UTC", 0, {1970, 1, 4, 1, 0, 0, 0, 0, 0, false}},
        {"UTC", 951782400LL * 1000000000 + 250000000, {2000, 2, 2, 29, 0, 0, 0, 250, 59, false}},
        {"UTC", -1000000, {1969, 12, 3, 31, 23, 59, 59, 999, 364, false}},
        {"JST-9", 0, {1970, 1, 4, 1, 9, 0, 0, 0, 0, false}},
        // 1 July 2000 in a zone that keeps summer time from April to October.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 962409600LL * 1000000000, {2000, 7, 6, 1, 2, 0, 0, 0, 182, true}},
    };
    for (const auto& c : cases) {
        env.Set("TZ", c.zone);
        tzset();
        os::LocalTime t = os::ToLocalTime(c.unixNs);
        EXPECT_EQ(t.year, c.expected.year) << c.unixNs;
        EXPECT_EQ(t.month, c.expected.month) << c.unixNs;
        EXPECT_EQ(t.dayOfWeek, c.expected.dayOfWeek) << c.unixNs;
        EXPECT_EQ(t.day, c.expected.day) << c.unixNs;
        EXPECT_EQ(t.hour, c.expected.hour) << c.unixNs;
        EXPECT_EQ(t.minute, c.expected.minute) << c.unixNs;
        EXPECT_EQ(t.second, c.expected.second) << c.unixNs;
        EXPECT_EQ(t.milliseconds, c.expected.milliseconds) << c.unixNs;
        EXPECT_EQ(t.dayOfYear, c.expected.dayOfYear) << c.unixNs;
        EXPECT_EQ(t.daylightSaving, c.expected.daylightSaving) << c.unixNs;
    }
    // Without the second tzset the C library would keep the last case's summer time zone for later
    // tests.
    env.Set("TZ", nullptr);
    tzset();
}

TEST(Clock, FileTimesCountFrom1601InTenthsOfAMicrosecond)
{
    // 1970 lies 11644473600 seconds after 1601, at ten million units a second. Each stamp is a
    // multiple of 100 ns, so the way back is exact.
    struct Case {
        int64_t unixNs;
        uint64_t fileTime;
    } cases[] = {
        {0, 116444736000000000ULL},
        {1234567890LL * 1000000000 + 100, 128790414900000001ULL},
        {-100, 116444735999999999ULL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::UnixNsToFileTime(c.unixNs), c.fileTime);
        EXPECT_EQ(os::FileTimeToUnixNs(c.fileTime), c.unixNs);
    }
    // Stamps from files beyond what the host's nanoseconds hold are clamped, not wrapped.
    EXPECT_EQ(os::FileTimeToUnixNs(0), INT64_MIN);
    EXPECT_EQ(os::FileTimeToUnixNs(UINT64_MAX), INT64_MAX);
    // INT64_MIN nanoseconds falls in 1677, still after 1601, so the result must not wrap below
    // zero.
    EXPECT_GT(os::UnixNsToFileTime(INT64_MIN), 0u);
}

TEST(CriticalSection, TheOwnerMayEnterAgainAndOthersWaitUntilTheLastLeave)
{
    os::CriticalSection section;
    section.Enter();
    EXPECT_TRUE(section.TryEnter());  // the same thread, again
    std::atomic<int> tries{0};
    // Adds 10 when the thread gets in and 1 when it is refused. Held twice, then once, then free
    // gives 1 + 1 + 10 = 12; the scoped lock's refusal makes 13. Joining at once finishes each try
    // before the next Leave.
    auto other = [&] { tries += section.TryEnter() ? (section.Leave(), 10) : 1; };
    std::thread(other).join();
    section.Leave();
    std::thread(other).join();  // still held once
    section.Leave();
    std::thread(other).join();
    EXPECT_EQ(tries, 12);
    {
        os::CriticalSectionLock lock(section);
        std::thread(other).join();
    }
    EXPECT_EQ(tries, 13);
}
