/*
 * Finds the ground point seen by an image pixel. The row gives a time, at which the propagator
 * places the satellite; the column gives an angle across the track, which with roll, pitch and yaw
 * turns a ray that starts out pointing at the Earth's centre. The ray is cut with one ellipsoid
 * and the hit converted to latitude and longitude on another. Angles are in radians inside,
 * lengths in kilometres, and the attitude and scan angles come in as degrees.
 */
#include "imageproc/PassGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace imaging {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegToRad = kPi / 180.0;

// Ellipsoid of the satellite position and of the final latitude.
constexpr double kA = 6378.137;
constexpr double kB = 6356.752314245179;
// Ellipsoid that the line of sight hits.
constexpr double kHitA = 6371.0087714;
constexpr double kHitB = 6356.752314245;
constexpr double kMinDistanceToCentre = 2.220446049250313e-16;

using Vec = std::array<double, 3>;
using Mat = std::array<Vec, 3>;  // rows

Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double length(const Vec& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// v must not have zero length, as the division would give NaN.
Vec unit(const Vec& v) {
    const double n = length(v);
    return {v[0] / n, v[1] / n, v[2] / n};
}

Vec times(const Mat& m, const Vec& v) {
    Vec r{};
    for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return r;
}

Mat rotationX(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
Mat rotationY(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
Mat rotationZ(double a) {
    const double c = std::cos(a), s = std::sin(a);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

// Bearing of the track from a back to b.
double trackBearing(const GeodeticPoint& a, const GeodeticPoint& b) {
    // Great-circle bearing at a, clockwise from north: with both points on the equator and b
    // slightly east, atan2(sin dLon, 0) gives pi/2.
    const double dLon = b.longitude - a.longitude;
    return std::atan2(std::cos(b.latitude) * std::sin(dLon),
                      std::cos(a.latitude) * std::sin(b.latitude) -
                          std::sin(a.latitude) * std::cos(b.latitude) * std::cos(dLon));
}

// Earth-fixed position of a geodetic point on the a, b ellipsoid.
Vec earthFixed(const GeodeticPoint& g) {
    const double cosLat = std::cos(g.latitude), sinLat = std::sin(g.latitude);
    // Radius of curvature in the east-west plane. At the equator it is kA; at a pole it is kA²/kB,
    // which the factor kB²/kA² below turns into kB, the polar radius.
    const double n = kA * kA / std::sqrt(kA * kA * cosLat * cosLat + kB * kB * sinLat * sinLat);
    return {(n + g.altitude) * cosLat * std::cos(g.longitude), (n + g.altitude) * cosLat * std::sin(g.longitude),
            (kB * kB / (kA * kA) * n + g.altitude) * sinLat};
}

// Local frame at s: columns along the track-normal, up-ish and toward the Earth's centre.
Mat localFrame(const Vec& s) {
    // At the centre itself there is no direction to look in, so the axes stay unturned.
    if (length(s) < kMinDistanceToCentre) return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const Vec f = unit({-s[0], -s[1], -s[2]});
    // For s = (7000, 0, 0), f is (-1, 0, 0), side is (0, -1, 0), which is west, and up is (0, 0,
    // 1), north. s must lie off the polar axis, where this cross product is zero.
    const Vec side = unit(cross({0, 0, 1}, f));
    const Vec up = unit(cross(f, side));
    return {{{side[0], up[0], f[0]}, {side[1], up[1], f[1]}, {side[2], up[2], f[2]}}};
}

// First point of the ray s + t·d on the hit ellipsoid, or the origin when there is none ahead.
Vec hitPoint(const Vec& s, const Vec& d) {
    const double a2 = kHitA * kHitA, b2 = kHitB * kHitB;
    // Putting s + t·d into the ellipsoid equation gives qa·t² + qb·t + qc = 0.
    const double qa = (d[0] * d[0] + d[1] * d[1]) / a2 + d[2] * d[2] / b2;
    const double qb = 2.0 * ((s[0] * d[0] + s[1] * d[1]) / a2 + s[2] * d[2] / b2);
    const double qc = (s[0] * s[0] + s[1] * s[1]) / a2 + s[2] * s[2] / b2 - 1.0;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0) return {0, 0, 0};
    // The smaller root is the near side of the Earth; the larger one is where the ray would come
    // out again.
    const double t = (-qb - std::sqrt(disc)) / (2.0 * qa);
    if (t < 0.0) return {0, 0, 0};
    return {s[0] + t * d[0], s[1] + t * d[1], s[2] + t * d[2]};
}

// Latitude and longitude of an Earth-fixed point on the a, b ellipsoid (Bowring).
GeodeticPoint bowring(const Vec& p) {
    const double e2 = (kA * kA - kB * kB) / (kA * kA);
    const double ep2 = (kA * kA - kB * kB) / (kB * kB);
    const double rho = std::sqrt(p[0] * p[0] + p[1] * p[1]);
    // Closed form without iteration: psi is a first estimate, the parametric latitude, which the
    // latitude below corrects. The longitude needs no ellipsoid.
    const double psi = std::atan2(p[2] * kA, rho * kB);
    const double sinPsi = std::sin(psi), cosPsi = std::cos(psi);
    GeodeticPoint g;
    g.longitude = std::atan2(p[1], p[0]);
    g.latitude = std::atan2(p[2] + ep2 * kB * sinPsi * sinPsi * sinPsi, rho - e2 * kA * cosPsi * cosPsi * cosPsi);
    g.altitude = 0.0;
    return g;
}

}  // namespace

PassGeometry::PassGeometry(const TleRecord& tle, TimePoint passStart, TimeInterval passLength, double scanAngle,
                           double roll, double pitch, double yaw, int32_t width, int32_t height,
                           int32_t earthRadius, int32_t altitude)
    : m_tle(tle),
      m_propagator(tle),
      m_passStart(passStart),
      m_passLength(passLength),
      m_scanAngle(scanAngle),
      m_roll(roll),
      m_pitch(pitch),
      m_yaw(yaw),
      m_width(width),
      m_height(height),
      m_earthRadius(earthRadius),
      m_altitude(altitude) {
    // Must come after the members are set, since geodeticAt reads them.
    m_centre = geodeticAt(static_cast<uint32_t>(width / 2), static_cast<uint32_t>(height / 2));
}

GeodeticPoint PassGeometry::geodeticAt(uint32_t x, uint32_t y) const {
    // Width and height themselves are allowed, so the far edges of the image can be asked for.
    x = std::min(x, static_cast<uint32_t>(m_width));
    y = std::min(y, static_cast<uint32_t>(m_height));

    const TimePoint t = m_passStart + TimeInterval(static_cast<int64_t>(y) * kRowDurationUs);
    const TimePoint ahead = t + TimeInterval(kLookAheadUs);
    // A: the position ten rows ahead, seen with the Earth turned as at t.
    const GeodeticPoint a = m_propagator.positionAt(ahead).withTime(t).toGeodetic();
    const GeodeticPoint b = m_propagator.positionAt(t).toGeodetic();
    // Points backwards, from the position ahead to the one at t; b serves only for this, and the
    // ray starts from a.
    const double bearing = trackBearing(a, b);

    // Runs from plus to minus half the scan angle: with 110.8 degrees, x = 0 gives 55.4, the
    // middle column 0 and x = width -55.4.
    const double theta = (m_width * 0.5 - x) * (m_scanAngle / m_width) * kDegToRad;
    const Vec s = earthFixed(a);
    const Mat frame = localFrame(s);
    const double alpha = -(m_roll * kDegToRad + theta);
    const double beta = -(m_pitch * kDegToRad);
    const double gamma = -(m_yaw * kDegToRad + kPi / 2.0 - bearing);
    // Applied from right to left: scan and roll about x, pitch about y, yaw and track about z,
    // then into Earth axes. Another order would tilt the scan line. On a track due north the
    // bearing is pi and gamma pi/2, so a positive theta looks east.
    const Vec look = times(frame, times(rotationZ(gamma), times(rotationY(beta), times(rotationX(alpha), {0, 0, 1}))));
    return bowring(hitPoint(s, look));
}

// Both points are in column 0, so the track's motion decides and not the scan angle. Below 100
// rows the second point is clamped to the height.
bool PassGeometry::isNorthbound() const { return geodeticAt(0, 100).latitude > geodeticAt(0, 0).latitude; }

}  // namespace imaging
