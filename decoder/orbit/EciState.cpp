/*
 * Turns an inertial position into latitude, longitude and height: the sidereal angle at the
 * state's time gives the longitude, and a fixed-point iteration gives the latitude and then the
 * height.
 */
#include "orbit/EciState.h"

#include <cmath>
#include <numbers>

#include "orbit/SiderealTime.h"
#include "orbit/Wgs72.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kMaxLatitudeEvaluations = 10;
constexpr double kLatitudeTolerance = 1e-10;

// Reduces an angle to [−π, π).
double wrapToPlusMinusPi(double angle) {
    const double twoPi = 2.0 * kPi;
    // floor also handles angles below the range: 3π/2 becomes −π/2, and π itself becomes −π.
    return angle - twoPi * std::floor((angle + kPi) / twoPi);
}

}  // namespace

GeodeticPoint EciState::toGeodetic() const {
    const double e2 = wgs72::kEllipsoidE2;
    const double re = wgs72::kEarthRadiusKm;
    const double x = m_position.x, y = m_position.y, z = m_position.z;

    GeodeticPoint g;
    const double theta = std::atan2(y, x);
    g.longitude = wrapToPlusMinusPi(theta - greenwichSiderealAngle(m_time));

    const double r = std::sqrt(x * x + y * y);
    if (r == 0.0) {  // on the polar axis: a pole, height above the polar radius
        g.latitude = z >= 0.0 ? kPi / 2.0 : -kPi / 2.0;
        g.altitude = std::fabs(z) - re * std::sqrt(1.0 - e2);
        return g;
    }

    // Fixed-point iteration of the geodetic latitude.
    double phi = std::atan(z / r);
    double next = phi;
    double n = 1.0;
    for (int i = 0; i < kMaxLatitudeEvaluations; ++i) {
        const double sinPhi = std::sin(phi);
        n = 1.0 / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
        next = std::atan((z + re * n * e2 * sinPhi) / r);
        // n belongs to phi, not next; at convergence the two differ by less than the tolerance, so
        // the height may combine them. After ten rounds the last iterate is used without an error.
        if (std::fabs(next - phi) < kLatitudeTolerance) break;
        phi = next;
    }
    g.latitude = next;
    g.altitude = r / std::cos(next) - re * n;
    return g;
}
