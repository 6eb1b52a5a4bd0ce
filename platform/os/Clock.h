#pragma once
// Clocks and local time: a millisecond tick for the frame clock, a high-resolution counter for
// timing, sleeping, and calendar time for file and save stamps.

#include <cstdint>

namespace os {

// Milliseconds on a steady clock; wraps after about 49 days, so callers take differences.
uint32_t GetTickMs();
// A steady counter and its ticks per second.
int64_t GetHighResCounter();
int64_t GetHighResFrequency();

// The processor time the calling thread has used, in nanoseconds: what a step of work beside
// others costs it, however a loaded machine stretches the wall clock.
int64_t GetThreadCpuNs();

// Sleeps at least this long (0 yields the processor).
void SleepMs(uint32_t milliseconds);

struct LocalTime {
    int32_t year = 0;
    int32_t month = 0;      // 1..12
    int32_t dayOfWeek = 0;  // 0 Sunday .. 6 Saturday
    int32_t day = 0;        // 1..31
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t milliseconds = 0;
    int32_t dayOfYear = 0;  // 0 for 1 January
    bool daylightSaving = false;
};

// The wall clock in nanoseconds since 1970-01-01 UTC.
int64_t GetWallClockNs();
// In the host's time zone.
LocalTime ToLocalTime(int64_t unixNs);
LocalTime GetLocalTime();

// File stamps as the engine stores them: 100-nanosecond units since 1601-01-01 UTC. Stamps
// outside what nanoseconds since 1970 can hold (1677 to 2262) are clamped to its ends.
uint64_t UnixNsToFileTime(int64_t unixNs);
int64_t FileTimeToUnixNs(uint64_t fileTime);

}  // namespace os
