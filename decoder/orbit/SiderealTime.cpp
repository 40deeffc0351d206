/*
 * Turns a TimePoint into a Julian date and that into an angle, taking the sidereal time at the
 * preceding midnight and adding the time since then at the faster sidereal rate.
 */
#include "orbit/SiderealTime.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kMicrosPerDay = 86'400'000'000.0;
constexpr double kJulianDateOfTicksZero = 1'721'425.5;  // 0001-01-01 00:00 UTC
constexpr double kJ2000 = 2'451'545.0;
constexpr double kDaysPerCentury = 36'525.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

double julianDate(TimePoint t) {
    return static_cast<double>(t.ticks()) / kMicrosPerDay + kJulianDateOfTicksZero;
}

double greenwichSiderealAngle(TimePoint t) {
    const double jd = julianDate(t);
    // Julian days begin at noon, hence the half-day shift: 2451545.0 gives 2451544.5.
    const double jd0 = std::floor(jd + 0.5) - 0.5;  // the preceding 0 h
    const double T = (jd0 - kJ2000) / kDaysPerCentury;
    const double seconds = 24'110.54841 + 8'640'184.812866 * T + 0.093104 * T * T -
                           6.2e-6 * T * T * T + 1.00273790935 * 86'400.0 * (jd - jd0);
    const double angle = seconds / 240.0 * std::numbers::pi / 180.0;
    // Unlike fmod, floor also lifts negative angles into range: -1 becomes 2π - 1.
    return angle - kTwoPi * std::floor(angle / kTwoPi);
}
