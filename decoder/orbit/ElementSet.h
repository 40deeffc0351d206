#pragma once
// The orbital elements of one two-line element set, parsed column by column.

#include <string>

#include "orbit/TimePoint.h"
#include "orbit/TleReader.h"

struct ElementSet {
    ElementSet() = default;
    // Validates and parses the record's lines; raises TleException on a malformed field.
    explicit ElementSet(const TleRecord& record);

    std::string name;
    int catalogNumber = 0;
    std::string internationalDesignator;
    TimePoint epoch;
    double meanMotionDot = 0.0;   // first derivative of the mean motion (as written)
    double meanMotionDdot = 0.0;  // second derivative of the mean motion (as written)
    double bstar = 0.0;           // drag term, per Earth radius
    double inclinationDeg = 0.0;
    double raanDeg = 0.0;         // right ascension of the ascending node
    double eccentricity = 0.0;
    double argPerigeeDeg = 0.0;
    double meanAnomalyDeg = 0.0;
    double meanMotionRevPerDay = 0.0;
    int revolutionNumber = 0;
};
