#pragma once
// Constants of the orbit model: the WGS-72 Earth and the atmosphere of the
// SGP4 drag terms. Distances inside the model are in Earth radii, times in
// minutes.

namespace wgs72 {

inline constexpr double kEarthRadiusKm = 6378.135;
// √μ in Earth radii^1.5 per minute: 60 / √(6378.135³ / 398600.8).
inline constexpr double kKe = 0.07436691613317342;
inline constexpr double kJ2 = 1.082616e-3;
inline constexpr double kJ3 = -2.53881e-6;
inline constexpr double kJ4 = -1.65597e-6;
inline constexpr double kK2 = 5.41308e-4;      // ½ J2
inline constexpr double kK4 = 6.2098875e-7;    // −⅜ J4
inline constexpr double kA30OverK2 = 0.004690139440023056;  // −J3 / k2
// Atmospheric density parameter s (78 km above the surface) and (q0 − s)⁴ (q0 at 120 km).
inline constexpr double kDensityS = 1.0122292801892716;
inline constexpr double kQoms4 = 1.880279159015271e-9;
inline constexpr double kMinutesPerDay = 1440.0;
inline constexpr double kEarthRotationRadPerMin = 4.3752690880113e-3;
// First eccentricity squared of the ellipsoid (flattening 1/298.26).
inline constexpr double kEllipsoidE2 = 0.006694317778266723;

}  // namespace wgs72
