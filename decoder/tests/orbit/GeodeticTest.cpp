/*
 * Checks the conversion of an inertial position to latitude, longitude and altitude on the WGS-72
 * ellipsoid. The reference runs the other way: a closed form places a known ground point in
 * inertial space, EciState::toGeodetic has to recover it, and both directions turn by the sidereal
 * angle of the same time. Further tests cover a state given a new time, the polar axis, and the
 * model constants recomputed from their definitions. Angles are in radians and lengths in
 * kilometres unless a name says degrees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "orbit/EciState.h"
#include "orbit/SiderealTime.h"
#include "orbit/Wgs72.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;

// The inertial position of a ground point, by the closed form on the same ellipsoid.
Vector3 inertialFromGeodetic(double lat, double lon, double altKm, TimePoint t) {
    const double e2 = wgs72::kEllipsoidE2;
    // Distance from the surface to the polar axis along the ellipsoid's normal. It equals the
    // equatorial radius at latitude 0 and grows towards the poles.
    const double n = wgs72::kEarthRadiusKm / std::sqrt(1.0 - e2 * std::sin(lat) * std::sin(lat));
    const double x = (n + altKm) * std::cos(lat) * std::cos(lon);
    const double y = (n + altKm) * std::cos(lat) * std::sin(lon);
    // The factor 1 - e2 accounts for the flattening. At the pole n * (1 - e2) becomes the
    // equatorial radius times sqrt(1 - e2), the polar radius used in the PolarAxis test.
    const double z = (n * (1.0 - e2) + altKm) * std::sin(lat);
    const double g = greenwichSiderealAngle(t);
    // x and y so far turn with the Earth; rotating them by the sidereal angle about the z axis
    // gives inertial coordinates, and z is unaffected.
    return {x * std::cos(g) - y * std::sin(g), x * std::sin(g) + y * std::cos(g), z};
}

// A time at which the Greenwich sidereal angle is as close to 0 as a microsecond allows.
TimePoint siderealMidnight() {
    const TimePoint j2000(2000, 1, 1, 12);
    const double rate = 2.0 * kPi * 1.00273790935 / 86'400e6;  // radians per microsecond
    // The angle left to a full turn, divided by the rate, is the wait in microseconds. With an
    // angle near 280.5 degrees at J2000, about 79.5 degrees remain, or some 5.3 hours at 15.04
    // degrees per hour.
    const double toGo = 2.0 * kPi - greenwichSiderealAngle(j2000);
    return j2000 + TimeInterval(std::llround(toGo / rate));
}

TEST(Geodetic, PointAboveTheEquatorAndGreenwich) {
    const TimePoint t = siderealMidnight();
    const double g = greenwichSiderealAngle(t);
    // The angle may land just below a full turn instead of just above 0, so the shorter way round
    // is measured. The Earth turns about 7.3e-5 radians per second, so 40 µs amount to 3e-9,
    // inside the bound.
    ASSERT_LT(std::min(g, 2.0 * kPi - g), 5e-9);  // a Julian date resolves about 40 µs
    const GeodeticPoint p = EciState(t, {6478.135, 0.0, 0.0}, {}).toGeodetic();
    EXPECT_NEAR(p.latitude, 0.0, 1e-12);
    EXPECT_NEAR(p.longitude, 0.0, 5e-9);
    EXPECT_NEAR(p.altitude, 100.0, 1e-9);
}

TEST(Geodetic, RecoversGroundPointsOfTheClosedForm) {
    struct Case {
        double latDeg, lonDeg, altKm;
    };
    // The points include both sides of the 180 degree meridian, both polar regions and one point
    // below the ellipsoid.
    const Case cases[] = {
        {0.0, 0.0, 0.0},        {45.0, 7.5, 825.0},    {-33.9, 151.2, 0.05}, {71.0, -156.8, 820.0},
        {89.9, 30.0, 825.0},    {-89.9, -60.0, 10.0},  {12.0, 179.999, 400.0}, {-5.0, -179.999, 36'000.0},
        {60.0, -90.0, -5.0},
    };
    const TimePoint times[] = {TimePoint(2023, 5, 7, 9, 3, 12), TimePoint(1999, 12, 31, 23, 59, 59, 999'999)};
    for (const TimePoint& t : times) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.latDeg) + " " + std::to_string(c.lonDeg) + " " + std::to_string(c.altKm));
            const Vector3 r = inertialFromGeodetic(c.latDeg * kDeg, c.lonDeg * kDeg, c.altKm, t);
            const GeodeticPoint p = EciState(t, r, {}).toGeodetic();
            // 1e-10 radians is less than a millimetre on the ground; the altitude bound below is
            // one centimetre.
            EXPECT_NEAR(p.latitude, c.latDeg * kDeg, 1e-10);
            EXPECT_NEAR(p.longitude, c.lonDeg * kDeg, 1e-10);
            // Longitude is kept in the half-open range from -π up to, but not including, π.
            EXPECT_GE(p.longitude, -kPi);
            EXPECT_LT(p.longitude, kPi);
            EXPECT_NEAR(p.altitude, c.altKm, 1e-5);
        }
    }
}

TEST(Geodetic, RestampedStateTurnsWithTheEarth) {
    const TimePoint t(2023, 5, 7, 9, 3, 12);
    const EciState s(t, inertialFromGeodetic(50.0 * kDeg, 20.0 * kDeg, 825.0, t), {1.0, 2.0, 3.0});
    // Only the time changes: position and velocity are carried over as they are, with no
    // propagation along the orbit. The inertial point stays put while the Earth turns beneath it.
    const EciState later = s.withTime(t.addHours(1.0));
    EXPECT_EQ(later.time(), t.addHours(1.0));
    EXPECT_EQ(later.position().x, s.position().x);
    EXPECT_EQ(later.velocity().z, 3.0);

    const GeodeticPoint before = s.toGeodetic();
    const GeodeticPoint after = later.toGeodetic();
    EXPECT_NEAR(after.latitude, before.latitude, 1e-12);
    EXPECT_NEAR(after.altitude, before.altitude, 1e-9);
    // One hour of rotation moves the point 15.04 degrees west.
    EXPECT_NEAR((before.longitude - after.longitude) / kDeg, 15.0 * 1.00273790935, 1e-6);

    // Changing the time in place must give the same result as the copy made by withTime.
    EciState copy = s;
    copy.setTime(later.time());
    EXPECT_EQ(copy.toGeodetic().longitude, after.longitude);
}

// On the axis x and y are both 0, so longitude has no meaning and is not checked, while latitude
// must still come out as plus or minus a quarter turn and altitude must be measured from the polar
// radius, about 6356.75 km.
TEST(Geodetic, PolarAxis) {
    const double polarRadius = wgs72::kEarthRadiusKm * std::sqrt(1.0 - wgs72::kEllipsoidE2);
    const TimePoint t(2023, 1, 1);
    const GeodeticPoint north = EciState(t, {0.0, 0.0, polarRadius + 825.0}, {}).toGeodetic();
    EXPECT_DOUBLE_EQ(north.latitude, kPi / 2);
    EXPECT_NEAR(north.altitude, 825.0, 1e-9);
    const GeodeticPoint south = EciState(t, {0.0, 0.0, -polarRadius}, {}).toGeodetic();
    EXPECT_DOUBLE_EQ(south.latitude, -kPi / 2);
    EXPECT_NEAR(south.altitude, 0.0, 1e-9);
}

TEST(Geodetic, ModelConstantsAgreeWithTheirDefinitions) {
    using namespace wgs72;
    // The square root of mu / a³ is a rate per second; the factor 60 makes it per minute, about
    // 0.0743669.
    EXPECT_NEAR(kKe, 60.0 / std::sqrt(std::pow(kEarthRadiusKm, 3) / 398'600.8), 1e-16);
    EXPECT_DOUBLE_EQ(kK2, 0.5 * kJ2);
    EXPECT_DOUBLE_EQ(kK4, -0.375 * kJ4);
    EXPECT_DOUBLE_EQ(kA30OverK2, -kJ3 / kK2);
    EXPECT_DOUBLE_EQ(kDensityS, 1.0 + 78.0 / kEarthRadiusKm);
    EXPECT_DOUBLE_EQ(kQoms4, std::pow((120.0 - 78.0) / kEarthRadiusKm, 4));
    const double f = 1.0 / 298.26;
    EXPECT_DOUBLE_EQ(kEllipsoidE2, f * (2.0 - f));
}

}  // namespace
