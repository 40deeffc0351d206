#pragma once
// The ground position seen by every pixel of a pass: the satellite's orbit at
// the time of the pixel's row, the flight direction, the imager's scan angle
// across the track and the attitude corrections.

#include <cstdint>

#include "orbit/EciState.h"
#include "orbit/Sgp4Propagator.h"
#include "orbit/TimePoint.h"
#include "orbit/TleReader.h"

namespace imaging {

class PassGeometry {
public:
    static constexpr int64_t kRowDurationUs = 154'000;
    static constexpr int64_t kLookAheadUs = 1'540'000;  // ten rows, for the flight direction

    // Angles in degrees. Raises the orbit exceptions of the record's elements
    // (TleException, SatelliteException) and of the centre's propagation.
    PassGeometry(const TleRecord& tle, TimePoint passStart, TimeInterval passLength, double scanAngle,
                 double roll, double pitch, double yaw, int32_t width, int32_t height,
                 int32_t earthRadius = 6378, int32_t altitude = 825);

    // Ground point (radians, altitude 0) of pixel column x of row y; x and y
    // beyond the image are taken at its edge. A line of sight that misses the
    // Earth gives latitude π and longitude 0.
    GeodeticPoint geodeticAt(uint32_t x, uint32_t y) const;

    const GeodeticPoint& centre() const { return m_centre; }
    // True when the satellite moves north over the first hundred rows.
    bool isNorthbound() const;

    const TleRecord& tle() const { return m_tle; }
    TimePoint passStart() const { return m_passStart; }
    TimeInterval passLength() const { return m_passLength; }
    double scanAngle() const { return m_scanAngle; }
    double roll() const { return m_roll; }
    double pitch() const { return m_pitch; }
    double yaw() const { return m_yaw; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t earthRadius() const { return m_earthRadius; }
    int32_t altitude() const { return m_altitude; }

private:
    TleRecord m_tle;
    // Propagation moves nothing observable (a deep-space cache at most), so a
    // geometry stays logically immutable.
    mutable Sgp4Propagator m_propagator;
    TimePoint m_passStart;
    TimeInterval m_passLength;
    double m_scanAngle;
    double m_roll;
    double m_pitch;
    double m_yaw;
    int32_t m_width;
    int32_t m_height;
    int32_t m_earthRadius;
    int32_t m_altitude;
    GeodeticPoint m_centre;
};

}  // namespace imaging
