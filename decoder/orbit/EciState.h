#pragma once
// A satellite state in the orbit model's inertial frame (true equator, mean
// equinox) and its ground point on the WGS-72 ellipsoid.

#include "orbit/TimePoint.h"

struct Vector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct GeodeticPoint {
    double latitude = 0.0;   // radians, positive north
    double longitude = 0.0;  // radians, positive east, in [−π, π)
    double altitude = 0.0;   // km above the ellipsoid
};

class EciState {
public:
    EciState() = default;
    EciState(TimePoint time, Vector3 positionKm, Vector3 velocityKmPerSecond)
        : m_time(time), m_position(positionKm), m_velocity(velocityKmPerSecond) {}

    TimePoint time() const { return m_time; }
    const Vector3& position() const { return m_position; }  // km
    const Vector3& velocity() const { return m_velocity; }  // km/s

    // Keeps position and velocity; the Earth's rotation of toGeodetic follows the new stamp.
    void setTime(TimePoint time) { m_time = time; }
    EciState withTime(TimePoint time) const { return EciState(time, m_position, m_velocity); }

    // Latitude, longitude and height of the position, with the Earth turned to the state's time.
    GeodeticPoint toGeodetic() const;

private:
    TimePoint m_time;
    Vector3 m_position;
    Vector3 m_velocity;
};
