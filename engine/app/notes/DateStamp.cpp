/*
 * Packs a broken-down local time into small fields and converts it back. Every way in ends in the
 * same nine fields, and a calendar time passes through the C library's local-time conversion
 * first. On the way out ToTm widens the fields again, ToTime builds on it and SecondsSince on
 * that, while ToText reads the fields directly.
 */
#include "app/notes/DateStamp.h"

#include "os/Clock.h"

#include <cstddef>
#include <cstdio>

// Seven single bytes and one of padding put the two-byte day of the year at 8; the flag at 10 and
// a last padding byte make twelve.
static_assert(sizeof(DateStamp) == 12 && offsetof(DateStamp, mYday) == 8 && offsetof(DateStamp, mIsdst) == 10);

DateStamp::DateStamp() : DateStamp(os::GetLocalTime()) {}

// Month and year are shifted to the C library's bases: June 1993 comes in as 6 and 1993 and is
// kept as 5 and 93.
DateStamp::DateStamp(const os::LocalTime& time)
    : mSec(uint8_t(time.second)),
      mMin(uint8_t(time.minute)),
      mHour(uint8_t(time.hour)),
      mMday(uint8_t(time.day)),
      mMon(uint8_t(time.month - 1)),
      mYear(uint8_t(time.year - 1900)),
      mWday(uint8_t(time.dayOfWeek)),
      mYday(uint16_t(time.dayOfYear)),
      mIsdst(uint8_t(time.daylightSaving ? 1 : 0))
{
}

void DateStamp::SetToNow() { *this = DateStamp(os::GetLocalTime()); }

void DateStamp::SetFromTm(const std::tm& time)
{
    mSec = uint8_t(time.tm_sec);
    mMin = uint8_t(time.tm_min);
    mHour = uint8_t(time.tm_hour);
    mMday = uint8_t(time.tm_mday);
    mMon = uint8_t(time.tm_mon);
    mYear = uint8_t(time.tm_year);
    mWday = uint8_t(time.tm_wday);
    mYday = uint16_t(time.tm_yday);
    mIsdst = uint8_t(time.tm_isdst);
}

std::tm DateStamp::ToTm() const
{
    std::tm time{};
    time.tm_sec = mSec;
    time.tm_min = mMin;
    time.tm_hour = mHour;
    time.tm_mday = mMday;
    time.tm_mon = mMon;
    time.tm_year = mYear;
    time.tm_wday = mWday;
    time.tm_yday = mYday;
    time.tm_isdst = mIsdst;
    return time;
}

std::time_t DateStamp::ToTime() const
{
    // mktime normalizes the structure it is given, so it works on a copy; it ignores the weekday
    // and day of the year.
    std::tm time = ToTm();
    return std::mktime(&time);
}

void DateStamp::SetFromTime(std::time_t time)
{
    std::tm local{};
    // A time that cannot be converted leaves the stamp as it was.
    if (localtime_r(&time, &local) != nullptr)
        SetFromTm(local);
}

double DateStamp::SecondsSince(const DateStamp& other) const { return std::difftime(ToTime(), other.ToTime()); }

String DateStamp::ToText() const
{
    static const char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof(text), "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", mWday < 7 ? kDays[mWday] : "???",
                  mMon < 12 ? kMonths[mMon] : "???", mMday, mHour, mMin, mSec, 1900 + mYear);
    String result(text);
    result.Trim();
    return result;
}
