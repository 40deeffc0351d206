#pragma once
// The passes of the output folder that take part in the composites: every
// recent pass information file (.dat) with the product images saved beside it.

#include <array>
#include <ctime>
#include <functional>
#include <opencv2/core.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "imageproc/PassGeometry.h"
#include "imageproc/SatelliteSettings.h"

namespace imaging {

// The product images a composite can be made of, in this order.
enum CompositeSource : size_t { Source221, Source321, Source125, Source224, Source67, Source68, kSourceCount };

// "_221.bmp", "_321.bmp", "_125.bmp", "_224.bmp", "_67.bmp", "_68.bmp".
const char* sourceSuffix(CompositeSource source);

struct PassImage {
    cv::Mat image;
    size_t pass;  // index into CompositeInput::geometries
};

struct CompositeInput {
    std::vector<PassGeometry> geometries;  // oldest pass first
    std::vector<cv::Size> sizes;
    std::array<std::vector<PassImage>, kSourceCount> products;
};

using SatelliteLookup = std::function<SatelliteSettings(const std::string& section)>;

// Passes whose .dat file was modified less than maxAgeHours before `now`,
// oldest first. A pass with no product image or an unreadable .dat file is
// skipped; a satellite missing from the TLE file ends the gathering.
// Skipped passes are reported to the console.
CompositeInput gatherPasses(const std::string& folder, const std::string& tlePath, int maxAgeHours, std::time_t now,
                            const SatelliteLookup& satellites, std::ostream& console);

}  // namespace imaging
