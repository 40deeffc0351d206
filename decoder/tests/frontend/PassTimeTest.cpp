#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "frontend/PassTime.h"

namespace {

using frontend::computePassTime;
using frontend::fileNameBase;
using frontend::passDateFrom;

constexpr int64_t kHour = 3'600'000'000;
constexpr int64_t kMinute = 60'000'000;

const TimePoint kNow(2023, 5, 6, 23, 10, 0);
const char* const kInvalid = "Invalid given Date format, using today's date\n";

TEST(PassDate, FromText) {
    struct Case {
        const char* text;
        TimePoint expected;
        const char* message;
    };
    const Case cases[] = {
        {"", kNow, ""},
        {"07-05-2023", TimePoint(2023, 5, 7, 12), ""},
        {"31-02-2023", TimePoint(2023, 3, 3, 12), ""},  // counts on from the end of February
        {"29-02-2024", TimePoint(2024, 2, 29, 12), ""},
        {"07-05-2023 and more", TimePoint(2023, 5, 7, 12), ""},
        {"07-05-20231", TimePoint(2023, 5, 7, 12), ""},  // four digits of year
        {"pass of 07-05-2023", TimePoint(2023, 5, 7, 12), ""},  // read where the date is found
        {"99-99-9999", TimePoint(9999, 99, 99, 12), ""},
        {"00-00-0000", TimePoint(0, 0, 0, 12), ""},
        {"5-7-2023", kNow, kInvalid},
        {"07/05/2023", kNow, kInvalid},
        {"2023-05-07", kNow, kInvalid},
        {"true", kNow, kInvalid},  // -d given as a switch
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ostringstream messages;
        EXPECT_EQ(passDateFrom(c.text, kNow, messages), c.expected);
        EXPECT_EQ(messages.str(), c.message);
    }
}

TEST(PassTime, GivenDateAndOnboardFirstRow) {
    // --date 07-05-2023, first row at 01:30:00 onboard (UTC+3).
    const frontend::PassTime pass =
        computePassTime(TimePoint(2023, 5, 7, 12), 90 * kMinute, 90 * kMinute + 10 * kMinute, 0.0f);
    EXPECT_EQ(pass.start, TimePoint(2023, 5, 6, 22, 30, 0));
    EXPECT_EQ(pass.length.microseconds(), 10 * kMinute);
    EXPECT_EQ(fileNameBase(pass.start), "2023-5-6-22-30-0");
}

TEST(PassTime, TodayIsTakenOnTheOnboardClock) {
    // No --date: run at 23:10 UTC on 6 May, first row at 01:30 onboard; the
    // onboard date is already 7 May.
    std::ostringstream messages;
    const TimePoint passDate = passDateFrom("", kNow, messages);
    const frontend::PassTime pass = computePassTime(passDate, 90 * kMinute, 100 * kMinute, 0.0f);
    EXPECT_EQ(pass.start, TimePoint(2023, 5, 6, 22, 30, 0));
    EXPECT_EQ(fileNameBase(pass.start), "2023-5-6-22-30-0");
}

TEST(PassTime, ClockOffsetMovesStartAndLength) {
    const TimePoint noon(2023, 5, 7, 12);
    const int64_t first = 9 * kHour + 3 * kMinute + 12'000'000 + 3;  // 09:03:12.000003 onboard
    // 1500.0007 ms truncates to 1 500 000 microseconds.
    const frontend::PassTime shifted = computePassTime(noon, first, first + kHour, 1500.0007f);
    EXPECT_EQ(shifted.start, TimePoint(2023, 5, 7, 6, 3, 13, 500'003));
    EXPECT_EQ(shifted.length.microseconds(), kHour + 1'500'000);
    EXPECT_EQ(fileNameBase(shifted.start), "2023-5-7-6-3-13");

    const frontend::PassTime back = computePassTime(noon, first, first + kHour, -250.0f);
    EXPECT_EQ(back.start, TimePoint(2023, 5, 7, 6, 3, 11, 750'003));
    EXPECT_EQ(back.length.microseconds(), kHour - 250'000);
}

TEST(PassTime, RowTimesPastMidnightWrapIntoTheDay) {
    const TimePoint noon(2023, 5, 7, 12);
    // 25:00 onboard is 01:00 of the onboard date.
    EXPECT_EQ(computePassTime(noon, 25 * kHour, 25 * kHour, 0.0f).start, TimePoint(2023, 5, 6, 22, 0, 0));
    // An offset that crosses onboard midnight backwards goes to the day before.
    EXPECT_EQ(computePassTime(noon, 0, 0, -1000.0f).start, TimePoint(2023, 5, 6, 20, 59, 59));
}

TEST(PassTime, AbsurdOffsetsStayDefined) {
    const TimePoint noon(2023, 5, 7, 12);
    for (float offset : {1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(offset);
        const frontend::PassTime pass = computePassTime(noon, kHour, 2 * kHour, offset);
        // The date stays the onboard date of the pass date; only the time of day moves.
        const TimePoint::Fields f = pass.start.addHours(3).fields();
        EXPECT_EQ(f.year, 2023);
        EXPECT_EQ(f.month, 5);
        EXPECT_LE(std::abs(f.day - 7), 1);
    }
}

TEST(FileNameBase, PlainNumbers) {
    EXPECT_EQ(fileNameBase(TimePoint(2023, 5, 7, 9, 3, 12, 999'999)), "2023-5-7-9-3-12");
    EXPECT_EQ(fileNameBase(TimePoint(2024, 12, 31, 23, 59, 59)), "2024-12-31-23-59-59");
    EXPECT_EQ(fileNameBase(TimePoint(1, 1, 1)), "1-1-1-0-0-0");
}

}  // namespace
