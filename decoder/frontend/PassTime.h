#pragma once
// The time of a pass: the pass date of the command line, the onboard row
// times (microseconds since midnight of the onboard clock, UTC+3) and the
// satellite's clock correction give the UTC start and the length.

#include <cstdint>
#include <ostream>
#include <string>

#include "orbit/TimePoint.h"

namespace frontend {

// Noon of the first dd-mm-yyyy found in the text (day and month may run
// over: 31-02 is 3 March); now when the text is empty or holds no such date
// (then with a message on messages).
TimePoint passDateFrom(const std::string& dateText, TimePoint now, std::ostream& messages);

struct PassTime {
    TimePoint start;  // UTC time of image row 0
    TimeInterval length;
};

// timeOffsetMs is the satellite's onboard clock correction in milliseconds.
PassTime computePassTime(TimePoint passDate, int64_t firstRowTime, int64_t endTime, float timeOffsetMs);

// year-month-day-hour-minute-second, plain numbers without leading zeros.
std::string fileNameBase(TimePoint passStart);

}  // namespace frontend
