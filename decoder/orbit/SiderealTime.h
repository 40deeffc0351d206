#pragma once
// Astronomical time scales of a calendar instant: the Julian date and the
// Greenwich mean sidereal angle that turns the inertial frame of the orbit
// model into the Earth-fixed one.

#include "orbit/TimePoint.h"

// Days since noon of 1 January 4713 BC (Julian calendar); 2000-01-01 12:00 is 2 451 545.0.
double julianDate(TimePoint t);

// Greenwich mean sidereal angle in radians, in [0, 2π).
double greenwichSiderealAngle(TimePoint t);
