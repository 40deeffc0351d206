/*
 * Checks the conversion from a calendar time to a Julian date and on to the Greenwich angle, first
 * against known values, then by its range and its rate of advance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "orbit/SiderealTime.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

TEST(SiderealTime, JulianDateOfKnownInstants) {
    // Julian days begin at noon, so midnight ends in .5. Halves are exact in a double, which
    // permits EXPECT_EQ.
    EXPECT_EQ(julianDate(TimePoint(2000, 1, 1, 12)), 2'451'545.0);
    EXPECT_EQ(julianDate(TimePoint(2000, 1, 1)), 2'451'544.5);
    EXPECT_EQ(julianDate(TimePoint(1900, 1, 1, 12)), 2'415'021.0);
    EXPECT_EQ(julianDate(TimePoint(1, 1, 1)), 1'721'425.5);
}

TEST(SiderealTime, GreenwichAngleMatchesPublishedValues) {
    struct Case {
        TimePoint t;
        double degrees;
        double toleranceDeg;
    };
    const Case cases[] = {
        // J2000.0, where the series is evaluated at T = 0.
        {TimePoint(2000, 1, 1, 12), 280.4606183748569, 1e-10},
        // Vallado, Fundamentals of Astrodynamics and Applications, example 3-5.
        {TimePoint(1992, 8, 20, 12, 14), 152.578787810, 1e-6},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(greenwichSiderealAngle(c.t) / kDeg, c.degrees, c.toleranceDeg);
    }
    // The J2000.0 angle again, directly in radians and without going through kDeg.
    EXPECT_NEAR(greenwichSiderealAngle(TimePoint(2000, 1, 1, 12)), 4.894961212820561, 1e-12);
}

TEST(SiderealTime, AngleStaysInOneTurnAndAdvancesAtTheSiderealRate) {
    const TimePoint starts[] = {TimePoint(1957, 10, 4, 19, 28, 34), TimePoint(2000, 1, 1, 23, 59, 59),
                                TimePoint(2023, 5, 7, 9, 3, 12), TimePoint(2056, 12, 31, 6)};
    for (const TimePoint& t : starts) {
        const double a = greenwichSiderealAngle(t);
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2.0 * kPi);
        // One hour later the Earth has turned 15.041 degrees, across midnight as well.
        const double b = greenwichSiderealAngle(t.addHours(1.0));
        // Brings the difference into half a turn either way: from 350 to 5.04 degrees it is
        // -344.96, which becomes 15.04.
        const double advance = std::remainder(b - a, 2.0 * kPi);
        EXPECT_NEAR(advance / kDeg, 15.0 * 1.00273790935, 1e-6);
    }
}

}  // namespace
