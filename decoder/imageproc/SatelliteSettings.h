#pragma once
// What the imaging of a pass needs to know of its satellite: its name in
// the TLE file, the imager's scan angle and the platform's attitude.

#include <string>

struct SatelliteSettings {
    std::string satNameInTle;
    float scanAngle = 110.8f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    float timeOffset = 0.0f;  // milliseconds
};
