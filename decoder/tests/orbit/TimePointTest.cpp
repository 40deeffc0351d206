/*
 * Checks that calendar fields, tick counts and time arithmetic agree, with the weight on leap
 * years, month ends and rounding.
 */
#include <gtest/gtest.h>

#include "orbit/TimePoint.h"

namespace {

struct CalendarCase {
    int y, mo, d, h, mi, s, us;
};

TEST(TimePoint, FieldsRoundTripAcrossCalendarRules) {
    // 1600 and 2000 are leap years but 1900 and 2100 are not, so these rows cover the century
    // rule. The first and last rows are the ends of the four-digit years.
    const CalendarCase cases[] = {
        {1, 1, 1, 0, 0, 0, 0},           {1600, 2, 29, 23, 59, 59, 999999},
        {1900, 2, 28, 12, 0, 0, 0},      {1900, 3, 1, 0, 0, 0, 1},
        {2000, 2, 29, 6, 30, 15, 250},   {2000, 12, 31, 23, 59, 59, 0},
        {2023, 5, 7, 9, 3, 12, 0},       {2024, 12, 31, 0, 0, 0, 0},
        {2100, 3, 1, 1, 2, 3, 4},        {9999, 12, 31, 23, 59, 59, 999999},
    };
    for (const auto& c : cases) {
        const TimePoint t(c.y, c.mo, c.d, c.h, c.mi, c.s, c.us);
        const auto f = t.fields();
        EXPECT_EQ(f.year, c.y);
        EXPECT_EQ(f.month, c.mo);
        EXPECT_EQ(f.day, c.d) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(f.hour, c.h);
        EXPECT_EQ(f.minute, c.mi);
        EXPECT_EQ(f.second, c.s);
        EXPECT_EQ(f.microsecond, c.us);
    }
}

TEST(TimePoint, KnownDayCounts) {
    // Ticks are microseconds counted from the start of year 1.
    EXPECT_EQ(TimePoint(1, 1, 1).ticks(), 0);
    EXPECT_EQ(TimePoint(1, 1, 2).ticks(), 86'400'000'000LL);
    // 1970-01-01 is day 719 162 of the proleptic Gregorian calendar.
    EXPECT_EQ(TimePoint(1970, 1, 1).ticks(), 719'162LL * 86'400'000'000LL);
    EXPECT_EQ(TimePoint(2001, 1, 1) - TimePoint(2000, 1, 1), TimeInterval(366LL * 86'400'000'000LL));
}

TEST(TimePoint, DaysOverflowIntoNextMonth) {
    // 31 February 2023 is 3 March.
    const auto f = TimePoint(2023, 2, 31, 12).fields();
    EXPECT_EQ(f.month, 3);
    EXPECT_EQ(f.day, 3);
}

TEST(TimePoint, AddHoursTruncatesTowardZero) {
    const TimePoint t(2023, 5, 6, 23, 10);
    // 23:10 plus three hours is 02:10 on the next day.
    EXPECT_EQ(t.addHours(3).fields().day, 7);
    EXPECT_EQ(t.addHours(3).fields().hour, 2);
    EXPECT_EQ(t.addHours(-3).fields().hour, 20);
    // 1e-12 hours is 0.0036 microseconds, which is cut to nothing.
    EXPECT_EQ((t.addHours(1e-12) - t).microseconds(), 0);
    // The offset is -1.5 microseconds. Truncation gives -1, where rounding down would give -2.
    EXPECT_EQ((t.addHours(-0.5 / 3.6e9 * 3) - t).microseconds(), -1);
}

TEST(TimePoint, DayOfYear) {
    EXPECT_EQ(TimePoint(2023, 1, 1).dayOfYear(), 1);
    EXPECT_EQ(TimePoint(2024, 12, 31).dayOfYear(), 366);
    // 31 + 28 + 1 = 60 in a common year.
    EXPECT_EQ(TimePoint(2023, 3, 1).dayOfYear(), 60);
}

}  // namespace
