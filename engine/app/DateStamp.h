#pragma once
// A compact local date and time, as notes stamp their entries: the fields of the C library's
// broken-down time (month 0 to 11, years since 1900, day of the year from 0), each narrowed to
// its width. Twelve bytes with the day of the year at offset 8.

#include <cstdint>

namespace os {
struct LocalTime;
}

struct DateStamp {
    // The current local time.
    DateStamp();
    explicit DateStamp(const os::LocalTime& time);

    uint8_t mSec = 0;
    uint8_t mMin = 0;
    uint8_t mHour = 0;
    uint8_t mMday = 0;
    uint8_t mMon = 0;
    uint8_t mYear = 0;
    uint8_t mWday = 0;
    uint16_t mYday = 0;
    uint8_t mIsdst = 0;

    friend bool operator==(const DateStamp&, const DateStamp&) = default;
};
