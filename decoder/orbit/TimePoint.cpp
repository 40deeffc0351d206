/*
 * Converts between calendar fields and a single count of microseconds. The constructor goes
 * through daysFromCivil, and fields() reverses it by peeling off 400-year, 100-year, 4-year and
 * single-year blocks before it looks for the month. Both directions count from day 0 = 0001-01-01
 * and must keep the same leap-year rule, or a round trip would shift dates.
 */
#include "orbit/TimePoint.h"

#include <chrono>
#include <cmath>

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Floor division, so that instants before year 1 still break down sensibly.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    // C++ division truncates toward zero, so an inexact negative quotient is lowered by one: -1 /
    // 12 gives -1, not 0.
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

bool TimePoint::isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64_t TimePoint::daysFromCivil(int year, int month, int day) {
    const int64_t y = year - 1;
    int64_t days = 365 * y + floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400);
    // Months outside 1..12 carry into the year, so day arithmetic never indexes out of range.
    int64_t m0 = month - 1;
    // Month 14 of 2023 has m0 = 13 and carry 1, so it becomes month 2 of 2024; month 0 becomes
    // December of the year before.
    if (m0 < 0 || m0 > 11) {
        const int64_t carry = floorDiv(m0, 12);
        return daysFromCivil(static_cast<int>(year + carry), static_cast<int>(m0 - carry * 12 + 1), day);
    }
    days += kDaysBeforeMonth[m0];
    if (m0 >= 2 && isLeapYear(year)) {
        days += 1;
    }
    // The day is simply added, so 32 January gives the same count as 1 February.
    return days + day - 1;
}

TimePoint::TimePoint(int year, int month, int day, int hour, int minute, int second, int microsecond) {
    const int64_t days = daysFromCivil(year, month, day);
    m_us = (days * 86'400 + int64_t{hour} * 3600 + int64_t{minute} * 60 + second) * kMicrosPerSecond +
           microsecond;
}

TimePoint TimePoint::nowUtc() {
    const auto now = std::chrono::system_clock::now();
    const int64_t unixSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    static const int64_t unixEpoch = TimePoint(1970, 1, 1).ticks();
    return TimePoint(unixEpoch + unixSeconds * kMicrosPerSecond);
}

TimePoint::Fields TimePoint::fields() const {
    int64_t days = floorDiv(m_us, kMicrosPerDay);
    int64_t rest = m_us - days * kMicrosPerDay;

    const int64_t n400 = floorDiv(days, 146'097);
    days -= n400 * 146'097;
    int64_t n100 = days / 36'524;
    // The last day of a 400-year cycle, 146096, divides to 4 because the fourth century is one day
    // longer. Capping at 3 keeps it in that century; the cap on n1 does the same for 31 December
    // of a leap year.
    if (n100 > 3) n100 = 3;
    days -= n100 * 36'524;
    const int64_t n4 = days / 1461;
    days -= n4 * 1461;
    int64_t n1 = days / 365;
    if (n1 > 3) n1 = 3;
    days -= n1 * 365;

    Fields f{};
    f.year = static_cast<int>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
    const bool leap = isLeapYear(f.year);
    // Searches back from December for the last month starting on or before the day; January needs
    // no subtraction, so the loop may end without a break.
    int month = 12;
    while (month > 1) {
        const int start = kDaysBeforeMonth[month - 1] + ((leap && month > 2) ? 1 : 0);
        if (days >= start) {
            days -= start;
            break;
        }
        --month;
    }
    f.month = month;
    f.day = static_cast<int>(days) + 1;
    f.hour = static_cast<int>(rest / (3600 * kMicrosPerSecond));
    rest %= 3600 * kMicrosPerSecond;
    f.minute = static_cast<int>(rest / (60 * kMicrosPerSecond));
    rest %= 60 * kMicrosPerSecond;
    f.second = static_cast<int>(rest / kMicrosPerSecond);
    f.microsecond = static_cast<int>(rest % kMicrosPerSecond);
    return f;
}

int TimePoint::dayOfYear() const {
    const Fields f = fields();
    return static_cast<int>(daysFromCivil(f.year, f.month, f.day) - daysFromCivil(f.year, 1, 1)) + 1;
}

TimePoint TimePoint::addHours(double hours) const {
    return TimePoint(m_us + static_cast<int64_t>(std::trunc(hours * 3'600'000'000.0)));
}
