#pragma once
// Passes of a real orbit for the projection tests.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "MeteorElements.h"
#include "imageproc/PassGeometry.h"
#include "imageproc/ProjectImage.h"
#include "orbit/Sgp4Propagator.h"

namespace fixtures {

constexpr double kDeg = std::numbers::pi / 180.0;

inline const TleRecord kMeteor{"METEOR-M 2", testsupport::kMeteorLine1, testsupport::kMeteorLine2};

// The first time after the epoch (plus `skipOrbits` revolutions) at which
// the sub-satellite point crosses `latitude` degrees going north or south.
inline TimePoint crossing(double latitude, bool northbound, int skipOrbits = 0) {
    Sgp4Propagator p(kMeteor);
    TimePoint t = p.elements().epoch + TimeInterval(int64_t{skipOrbits} * 6'065'000'000);
    double previous = p.positionAt(t).toGeodetic().latitude;
    for (int i = 0; i < 4000; ++i) {  // more than one revolution
        t = t + TimeInterval(2'000'000);
        const double lat = p.positionAt(t).toGeodetic().latitude;
        if (northbound ? (previous < latitude * kDeg && lat >= latitude * kDeg)
                       : (previous > latitude * kDeg && lat <= latitude * kDeg))
            return t;
        previous = lat;
    }
    ADD_FAILURE() << "no crossing found";
    return t;
}

// A pass of `height` rows whose middle row is at `middle`.
inline imaging::PassGeometry passAround(TimePoint middle, int32_t width, int32_t height) {
    const TimePoint start = middle - TimeInterval(int64_t{height} / 2 * imaging::PassGeometry::kRowDurationUs);
    return imaging::PassGeometry(kMeteor, start, TimeInterval(int64_t{height} * imaging::PassGeometry::kRowDurationUs),
                                 110.8, 0.0, 0.0, 0.0, width, height, 6378, 825);
}

// The resources folder of the build, with the spline's kernel file.
inline const std::string kStagedResources = std::string(SKYVANE_STAGE_DIR) + "/resources/";

// Options of a projector that finds the kernel file where a run finds it
// and draws no decorations.
inline imaging::ProjectorOptions stagedKernel() {
    imaging::ProjectorOptions options;
    options.kernelPath = kStagedResources + "kernels/tps.cl";
    return options;
}

inline imaging::ProjectImage projector(imaging::ProjectImage::Type type, const imaging::PassGeometry& pass, float scale,
                                       imaging::ProjectorOptions options = stagedKernel()) {
    return imaging::ProjectImage(type, pass, scale, 6378, 825, std::move(options));
}

}  // namespace fixtures
