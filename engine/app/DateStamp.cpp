/*
 * Narrows a local time to the C library's ranges: March 2024 is stored as month 2, year 124.
 */
#include "app/DateStamp.h"

#include "os/Clock.h"

#include <cstddef>

// Seven single bytes end at offset 7, so one padding byte aligns mYday at 8.
static_assert(sizeof(DateStamp) == 12 && offsetof(DateStamp, mYday) == 8 && offsetof(DateStamp, mIsdst) == 10);

DateStamp::DateStamp() : DateStamp(os::GetLocalTime()) {}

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
