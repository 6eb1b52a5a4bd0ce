#pragma once
// A compact local date and time, as notes stamp their entries: the fields of the C library's
// broken-down time (month 0 to 11, years since 1900, day of the year from 0), each narrowed to
// its width. Twelve bytes with the day of the year at offset 8.

#include "foundation/String.h"

#include <cstdint>
#include <ctime>

namespace os {
struct LocalTime;
}

struct DateStamp {
    // The current local time.
    DateStamp();
    explicit DateStamp(const os::LocalTime& time);
    explicit DateStamp(const std::tm& time) { SetFromTm(time); }

    // SetToNow stays with the rest of this interface, though nothing in the engine calls it.
    void SetToNow();
    void SetFromTm(const std::tm& time);
    std::tm ToTm() const;
    // The calendar time of the stamp, read as local time.
    std::time_t ToTime() const;
    void SetFromTime(std::time_t time);
    // This stamp's calendar time less the other's.
    double SecondsSince(const DateStamp& other) const;
    // The 24 characters of the C library's text form ("Wed Jun 30 21:49:08 1993"), without its
    // line feed. Stamps read from files may hold any bytes: a weekday or month out of range reads
    // "???" rather than anything past the name tables.
    String ToText() const;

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
