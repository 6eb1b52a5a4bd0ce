/*
 * Reads the system clocks as nanosecond counts and converts wall-clock stamps to local calendar
 * fields and to 100-nanosecond file times counted from 1601. The readers share one helper, and the
 * conversions round down so that stamps before 1970 come out right.
 */
#include "os/Clock.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sched.h>

namespace os {

namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;

int64_t Now(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Floor division, so times before 1970 split into seconds and a positive remainder.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// Wraps to zero after about 49.7 days, so compare ticks by unsigned subtraction.
uint32_t GetTickMs() { return uint32_t(Now(CLOCK_MONOTONIC) / 1000000); }
int64_t GetHighResCounter() { return Now(CLOCK_MONOTONIC); }
int64_t GetHighResFrequency() { return 1000000000; }
int64_t GetWallClockNs() { return Now(CLOCK_REALTIME); }
int64_t GetThreadCpuNs() { return Now(CLOCK_THREAD_CPUTIME_ID); }

void SleepMs(uint32_t milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
    // An interrupted sleep stores the time remaining in left, so the loop sleeps only the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

LocalTime ToLocalTime(int64_t unixNs)
{
    // For -1 ns this gives second -1 and, below, 999 milliseconds; plain division would give
    // second 0 and a negative remainder.
    int64_t seconds = FloorDiv(unixNs, 1000000000);
    time_t whole = time_t(seconds);
    tm parts{};
    localtime_r(&whole, &parts);
    LocalTime out;
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.dayOfWeek = parts.tm_wday;
    out.day = parts.tm_mday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    out.milliseconds = int32_t((unixNs - seconds * 1000000000) / 1000000);
    out.dayOfYear = parts.tm_yday;
    // A negative tm_isdst means unknown and counts as no daylight saving.
    out.daylightSaving = parts.tm_isdst > 0;
    return out;
}

LocalTime GetLocalTime() { return ToLocalTime(GetWallClockNs()); }

uint64_t UnixNsToFileTime(int64_t unixNs)
{
    // Never negative: the earliest nanosecond stamp (1677) is long after 1601.
    return uint64_t(FloorDiv(unixNs, 100) + kSecondsFrom1601To1970 * 10000000);
}

// Works in 128 bits because a large stamp times 100 overflows 64. Results out of range are
// clamped, so file time 0 returns INT64_MIN.
int64_t FileTimeToUnixNs(uint64_t fileTime)
{
    // Stamps read from files may lie anywhere; nanoseconds since 1970 only reach 1677 to 2262.
    __int128 ns = (__int128(fileTime) - kSecondsFrom1601To1970 * 10000000) * 100;
    if (ns < INT64_MIN)
        return INT64_MIN;
    if (ns > INT64_MAX)
        return INT64_MAX;
    return int64_t(ns);
}

}  // namespace os
