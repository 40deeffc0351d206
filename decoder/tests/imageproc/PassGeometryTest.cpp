// Pixel geolocation checked geometrically: the ground points are turned back
// into Earth-fixed positions and the lines of sight measured at the satellite.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "imageproc/PassGeometry.h"
#include "orbit/OrbitExceptions.h"
#include "orbit/Sgp4Propagator.h"
#include "MeteorElements.h"

namespace {

using imaging::PassGeometry;
using Vec = std::array<double, 3>;

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
constexpr double kA = 6378.137, kB = 6356.752314245179;      // position ellipsoid
constexpr double kHitA = 6371.0087714, kHitB = 6356.752314245;  // surface the lines of sight hit

const TleRecord kMeteor{"METEOR-M 2", testsupport::kMeteorLine1, testsupport::kMeteorLine2};

// 10 pixels per degree across the scan.
constexpr int32_t kWidth = 1108;
constexpr double kScan = 110.8;
constexpr int32_t kHeight = 4000;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double angle(const Vec& a, const Vec& b) {
    const Vec c = cross(a, b);
    return std::atan2(std::sqrt(dot(c, c)), dot(a, b));
}

Vec onPositionEllipsoid(double lat, double lon, double h) {
    const double n = kA * kA / std::hypot(kA * std::cos(lat), kB * std::sin(lat));
    return {(n + h) * std::cos(lat) * std::cos(lon), (n + h) * std::cos(lat) * std::sin(lon),
            (kB * kB / (kA * kA) * n + h) * std::sin(lat)};
}

// The Earth-fixed point of a ground result: its latitude and longitude, at the
// height where it lies on the surface the lines of sight hit.
Vec groundPoint(const GeodeticPoint& g) {
    auto outside = [&](double h) {
        const Vec p = onPositionEllipsoid(g.latitude, g.longitude, h);
        return (p[0] * p[0] + p[1] * p[1]) / (kHitA * kHitA) + p[2] * p[2] / (kHitB * kHitB) - 1.0;
    };
    double lo = -40.0, hi = 40.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (outside(mid) > 0.0 ? hi : lo) = mid;
    }
    return onPositionEllipsoid(g.latitude, g.longitude, 0.5 * (lo + hi));
}

// Where the satellite is for row y: ten rows ahead, with the Earth as at the row's time.
Vec satellite(TimePoint passStart, uint32_t y) {
    Sgp4Propagator propagator(kMeteor);
    const TimePoint t = passStart + TimeInterval(int64_t{y} * PassGeometry::kRowDurationUs);
    const GeodeticPoint a =
        propagator.positionAt(t + TimeInterval(PassGeometry::kLookAheadUs)).withTime(t).toGeodetic();
    return onPositionEllipsoid(a.latitude, a.longitude, a.altitude);
}

Vec lineOfSight(const PassGeometry& g, uint32_t x, uint32_t y) {
    return sub(groundPoint(g.geodeticAt(x, y)), satellite(g.passStart(), y));
}

// A start time at which the satellite crosses 30° north going north (or south).
TimePoint crossingOf30North(bool northbound) {
    Sgp4Propagator p(kMeteor);
    TimePoint t = p.elements().epoch;
    double previous = p.positionAt(t).toGeodetic().latitude;
    for (int i = 0; i < 2000; ++i) {
        t = t + TimeInterval(10'000'000);
        const double lat = p.positionAt(t).toGeodetic().latitude;
        if ((northbound && previous < 30 * kDeg && lat >= 30 * kDeg) ||
            (!northbound && previous > 30 * kDeg && lat <= 30 * kDeg)) {
            return t;
        }
        previous = lat;
    }
    ADD_FAILURE() << "no crossing found";
    return t;
}

PassGeometry pass(TimePoint start, double roll = 0.0, double pitch = 0.0, double yaw = 0.0, double scan = kScan) {
    return PassGeometry(kMeteor, start, TimeInterval(kHeight * PassGeometry::kRowDurationUs), scan, roll, pitch,
                        yaw, kWidth, kHeight, 6378, 825);
}

TEST(PassGeometry, CentreColumnLooksStraightDown) {
    const TimePoint start = crossingOf30North(true);
    const PassGeometry level = pass(start);
    const PassGeometry yawed = pass(start, 0.0, 0.0, 7.0);  // yaw turns about the vertical only
    for (const uint32_t y : {0u, 1000u, 4000u}) {
        const Vec down = sub({0, 0, 0}, satellite(start, y));
        EXPECT_LT(angle(lineOfSight(level, kWidth / 2, y), down), 1e-7) << y;
        const GeodeticPoint a = level.geodeticAt(kWidth / 2, y), b = yawed.geodeticAt(kWidth / 2, y);
        EXPECT_NEAR(a.latitude, b.latitude, 1e-12);
        EXPECT_NEAR(a.longitude, b.longitude, 1e-12);
    }
    const GeodeticPoint c = level.geodeticAt(kWidth / 2, kHeight / 2);
    EXPECT_EQ(level.centre().latitude, c.latitude);
    EXPECT_EQ(level.centre().longitude, c.longitude);
}

TEST(PassGeometry, EdgeColumnsLookHalfTheScanAngleToEitherSide) {
    const TimePoint start = crossingOf30North(false);
    const PassGeometry g = pass(start);
    for (const uint32_t y : {0u, 2500u}) {
        const Vec down = sub({0, 0, 0}, satellite(start, y));
        const Vec left = lineOfSight(g, 0, y), right = lineOfSight(g, kWidth, y);
        EXPECT_NEAR(angle(left, down), kScan / 2 * kDeg, 1e-7);
        EXPECT_NEAR(angle(right, down), kScan / 2 * kDeg, 1e-7);
        EXPECT_NEAR(angle(left, right), kScan * kDeg, 1e-7);  // on opposite sides
    }
    // Coordinates beyond the image are taken at its edge.
    const GeodeticPoint edge = g.geodeticAt(kWidth, kHeight), beyond = g.geodeticAt(kWidth + 500, 1u << 31);
    EXPECT_EQ(edge.latitude, beyond.latitude);
    EXPECT_EQ(edge.longitude, beyond.longitude);
}

// The satellite's direction of flight at row y, in the Earth-fixed frame of the row's time.
Vec flightDirection(TimePoint passStart, uint32_t y) {
    Sgp4Propagator propagator(kMeteor);
    const TimePoint t = passStart + TimeInterval(int64_t{y} * PassGeometry::kRowDurationUs);
    const GeodeticPoint now = propagator.positionAt(t).toGeodetic();
    return sub(satellite(passStart, y), onPositionEllipsoid(now.latitude, now.longitude, now.altitude));
}

TEST(PassGeometry, ScanRunsAcrossTheTrack) {
    for (const bool northbound : {true, false}) {
        const TimePoint start = crossingOf30North(northbound);
        const PassGeometry g = pass(start);
        for (const uint32_t y : {0u, 3000u}) {
            const Vec flight = flightDirection(start, y);
            // Within the half degree by which a ten-row chord dips below the horizontal.
            EXPECT_NEAR(angle(lineOfSight(g, 0, y), flight), 90.0 * kDeg, 0.5 * kDeg);
            EXPECT_NEAR(angle(lineOfSight(g, kWidth, y), flight), 90.0 * kDeg, 0.5 * kDeg);
        }
    }
}

TEST(PassGeometry, RollTurnsTheLineOfSightOneDegreeAcrossTheTrack) {
    const TimePoint start = crossingOf30North(true);
    const PassGeometry level = pass(start), rolled = pass(start, 1.0);
    for (const uint32_t x : {10u, 300u, 554u, 1000u}) {
        EXPECT_NEAR(angle(lineOfSight(level, x, 800), lineOfSight(rolled, x, 800)), 1.0 * kDeg, 1e-7) << x;
        // At ten pixels per degree the rolled column x sees what column x − 10 sees unrolled.
        const GeodeticPoint a = rolled.geodeticAt(x, 800), b = level.geodeticAt(x - 10, 800);
        EXPECT_NEAR(a.latitude, b.latitude, 1e-12) << x;
        EXPECT_NEAR(a.longitude, b.longitude, 1e-12) << x;
    }
}

TEST(PassGeometry, PitchTiltsAtRightAnglesToRoll) {
    const TimePoint start = crossingOf30North(false);
    const PassGeometry rolled = pass(start, 1.0), pitched = pass(start, 0.0, 1.0);
    const uint32_t y = 1200;
    const Vec down = sub({0, 0, 0}, satellite(start, y));
    const Vec pitchedCentre = lineOfSight(pitched, kWidth / 2, y);
    EXPECT_NEAR(angle(pitchedCentre, down), 1.0 * kDeg, 1e-7);
    // Two one-degree tilts at right angles are acos(cos² 1°) apart.
    EXPECT_NEAR(angle(pitchedCentre, lineOfSight(rolled, kWidth / 2, y)),
                std::acos(std::cos(kDeg) * std::cos(kDeg)), 1e-7);
}

TEST(PassGeometry, NorthboundAndSouthboundPasses) {
    EXPECT_TRUE(pass(crossingOf30North(true)).isNorthbound());
    EXPECT_FALSE(pass(crossingOf30North(false)).isNorthbound());
}

TEST(PassGeometry, RowsFollowEachOtherEvery154Milliseconds) {
    const TimePoint start = crossingOf30North(true);
    const PassGeometry g = pass(start);
    for (const uint32_t y : {1u, 650u, 3999u}) {
        const PassGeometry later = pass(start + TimeInterval(int64_t{y} * 154'000));
        for (const uint32_t x : {0u, 554u, 1108u}) {
            EXPECT_EQ(g.geodeticAt(x, y).latitude, later.geodeticAt(x, 0).latitude);
            EXPECT_EQ(g.geodeticAt(x, y).longitude, later.geodeticAt(x, 0).longitude);
        }
    }
}

TEST(PassGeometry, LineOfSightPastTheLimbGivesTheOriginsPoint) {
    // From 825 km the limb is about 63° off nadir; 89° misses the Earth.
    const PassGeometry wide = pass(crossingOf30North(true), 0.0, 0.0, 0.0, 178.0);
    const GeodeticPoint miss = wide.geodeticAt(0, 0);
    EXPECT_EQ(miss.latitude, kPi);
    EXPECT_EQ(miss.longitude, 0.0);
    EXPECT_NE(wide.geodeticAt(kWidth / 2, 0).latitude, kPi);
    // 170° off nadir the line meets the Earth only behind the satellite.
    const PassGeometry backward = pass(crossingOf30North(true), 0.0, 0.0, 0.0, 340.0);
    EXPECT_EQ(backward.geodeticAt(0, 0).latitude, kPi);
    EXPECT_EQ(backward.geodeticAt(0, 0).longitude, 0.0);
}

TEST(PassGeometry, MalformedRecordRaisesTleException) {
    TleRecord bad = kMeteor;
    bad.line1.erase(10, 1);
    EXPECT_THROW(PassGeometry(bad, TimePoint(2023, 5, 7), TimeInterval(0), kScan, 0, 0, 0, kWidth, kHeight),
                 TleException);
}

}  // namespace
