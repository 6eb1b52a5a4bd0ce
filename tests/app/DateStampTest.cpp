// The compact date stamp of notes: its fields from the C library's broken-down time, the round
// trips through calendar time, and its text form.
#include "app/notes/DateStamp.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Takes a full year and a month from 1 to 12, while tm counts years from 1900 and months from 0.
// Every test builds its stamps here, so the weekday and day of the year they check come from
// mktime.
std::tm MakeTm(int year, int month, int day, int hour, int minute, int second)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies; a wrong fixed value
    // could shift the hour.
    time.tm_isdst = -1;
    std::mktime(&time);  // fills the weekday and the day of the year
    return time;
}

TEST(DateStamp, FieldsAreTheBrokenDownTimeNarrowed)
{
    const DateStamp stamp(MakeTm(2009, 6, 30, 21, 49, 8));
    EXPECT_EQ(stamp.mYear, 109);
    EXPECT_EQ(stamp.mMon, 5);
    EXPECT_EQ(stamp.mMday, 30);
    EXPECT_EQ(stamp.mHour, 21);
    EXPECT_EQ(stamp.mMin, 49);
    EXPECT_EQ(stamp.mSec, 8);
    EXPECT_EQ(stamp.mWday, 2) << "a Tuesday";
    // Counted from 0: January to May 2009 have 151 days, and 29 more reach June 30.
    EXPECT_EQ(stamp.mYday, 180);

    const std::tm back = stamp.ToTm();
    EXPECT_EQ(back.tm_year, 109);
    EXPECT_EQ(back.tm_yday, 180);
    DateStamp again;
    again.SetFromTime(stamp.ToTime());
    EXPECT_EQ(again, stamp);
}

TEST(DateStamp, SecondsSinceAnotherStamp)
{
    const DateStamp earlier(MakeTm(2009, 6, 30, 21, 49, 8));
    // Crosses a month end: 21:49:08 plus 2 h 11 min is 00:00:08 on July 1, 7860 seconds.
    const DateStamp later(MakeTm(2009, 7, 1, 0, 0, 8));
    EXPECT_DOUBLE_EQ(later.SecondsSince(earlier), 2.0 * 3600 + 11 * 60);
    EXPECT_DOUBLE_EQ(earlier.SecondsSince(later), -(2.0 * 3600 + 11 * 60));
}

TEST(DateStamp, TextIsTheTwentyFourCharacterLineWithoutItsLineFeed)
{
    const struct {
        std::tm time;
        const char* text;
    } cases[] = {
        {MakeTm(2009, 6, 30, 21, 49, 8), "Tue Jun 30 21:49:08 2009"},
        {MakeTm(1999, 1, 1, 0, 0, 0), "Fri Jan  1 00:00:00 1999"},
    };
    for (const auto& c : cases) {
        const String text = DateStamp(c.time).ToText();
        EXPECT_STREQ(text.c_str(), c.text);
        EXPECT_EQ(text.Length(), 24u);
    }

    DateStamp damaged(MakeTm(2009, 6, 30, 21, 49, 8));
    // Weekdays end at 6 and months at 11, so both name lookups must fall back to question marks
    // while the other fields still print.
    damaged.mWday = 200;
    damaged.mMon = 255;
    EXPECT_STREQ(damaged.ToText().c_str(), "??? ??? 30 21:49:08 2009") << "a stamp from a damaged file";
}

}  // namespace
