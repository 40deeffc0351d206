/*
 * Works out the UTC start of a pass from a calendar date and onboard row times. passDateFrom
 * supplies the day, computePassTime puts the corrected time of day of the first row on it, and
 * fileNameBase turns the resulting start into a name. The arithmetic is done in whole
 * microseconds, and the two clocks are kept three hours apart.
 */
#include "frontend/PassTime.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

namespace frontend {

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerMinute = 60 * kMicrosPerSecond;
constexpr int64_t kMicrosPerHour = 60 * kMicrosPerMinute;
constexpr int64_t kMicrosPerDay = 24 * kMicrosPerHour;
constexpr double kOnboardUtcOffsetHours = 3.0;

// A clock correction beyond a thousand years is nonsense; bounding it keeps
// the microsecond sums far from overflow.
constexpr double kMaxOffsetMicros = 1000.0 * 366 * kMicrosPerDay;

}  // namespace

TimePoint passDateFrom(const std::string& dateText, TimePoint now, std::ostream& messages) {
    if (dateText.empty()) {
        return now;
    }
    std::smatch match;
    try {
        // Built once, at the first text that is not empty. The constructor may throw regex_error,
        // so it stands inside the try; a failed construction is tried again at the next call.
        static const std::regex pattern(R"(\d{2}-\d{2}-\d{4})");
        if (!std::regex_search(dateText, match, pattern)) {
            messages << "Invalid given Date format, using today's date" << std::endl;
            return now;
        }
    } catch (const std::regex_error&) {
        messages << "Extracting date parameter failed, regex might not be supported on your system. "
                    "GCC version >=4.9.2 is required. Using default Date"
                 << std::endl;
        return now;
    }
    // The numbers are read from the date that was found (the start of the
    // text whenever the text begins with it), so the year has four digits at
    // most and the calendar arithmetic cannot overflow.
    std::string date = match.str(0);
    // The dashes have to go before extraction: in 07-05-2023 the month would otherwise be read as
    // -5.
    std::replace(date.begin(), date.end(), '-', ' ');
    std::istringstream in(date);
    int day = 0, month = 0, year = 0;
    in >> day >> month >> year;
    return TimePoint(year, month, day, 12, 0, 0, 0);
}

PassTime computePassTime(TimePoint passDate, int64_t firstRowTime, int64_t endTime, float timeOffsetMs) {
    // NaN is replaced first because clamp would let it through to the integer cast, where it is
    // undefined. An infinity ends at the bound, and 1.5 ms becomes 1500 microseconds.
    const double offsetMicros =
        std::isnan(timeOffsetMs) ? 0.0
                                 : std::clamp(double{std::trunc(timeOffsetMs * 1000.0f)}, -kMaxOffsetMicros,
                                              kMaxOffsetMicros);
    const int64_t offset = static_cast<int64_t>(offsetMicros);

    PassTime pass;
    pass.length = TimeInterval(endTime - firstRowTime + offset);

    const int64_t t = firstRowTime + offset;
    // The remainders drop larger units, whole days included: a t of 90,061,000,005 gives 1 h, 1
    // min, 1 s and 5 microseconds.
    const int hours = static_cast<int>((t % kMicrosPerDay) / kMicrosPerHour);
    const int minutes = static_cast<int>((t % kMicrosPerHour) / kMicrosPerMinute);
    const int seconds = static_cast<int>((t % kMicrosPerMinute) / kMicrosPerSecond);
    const int micros = static_cast<int>(t % kMicrosPerSecond);

    // The row times count from onboard midnight, so the day must come from the onboard calendar:
    // 22:30 UTC already belongs to the next onboard day.
    const TimePoint onboardDate = passDate.addHours(kOnboardUtcOffsetHours);
    const TimePoint onboardStart(onboardDate.year(), onboardDate.month(), onboardDate.day(), hours, minutes,
                                 seconds, micros);
    // Back to UTC, which may change the date: an onboard start at 01:00 becomes 22:00 of the day
    // before.
    pass.start = onboardStart.addHours(-kOnboardUtcOffsetHours);
    return pass;
}

std::string fileNameBase(TimePoint passStart) {
    const TimePoint::Fields f = passStart.fields();
    std::ostringstream base;
    base << f.year << '-' << f.month << '-' << f.day << '-' << f.hour << '-' << f.minute << '-' << f.second;
    return base.str();
}

}  // namespace frontend
