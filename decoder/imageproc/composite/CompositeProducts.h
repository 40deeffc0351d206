#pragma once
// The composite products: which product images each one blends, how every
// image is processed first, and the name of its file.

#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "imageproc/composite/PassGathering.h"

namespace imaging {

// Colour tables of the resources folder, read once per product that needs them.
struct ColourTables {
    std::function<cv::Mat()> thermal;
    std::function<cv::Mat()> rain;
};

// The processing of one image as read from its file.
using CompositeProcessing = std::function<cv::Mat(const cv::Mat&)>;

struct CompositeProduct {
    const char* suffix;  // e.g. "_68_thermal_composite."
    CompositeSource source;
    // Makes the product's processing, reading the colour tables it needs.
    CompositeProcessing (*makeProcessing)(const ColourTables&);
};

struct CompositeSwitches {
    bool composite221 = true;
    bool composite321 = true;
    bool composite125 = true;
    bool composite224 = true;
    bool composite68 = true;
    bool thermal = true;
    bool rain68 = true;
};

// The enabled products in the order they are made.
std::vector<CompositeProduct> enabledCompositeProducts(const CompositeSwitches& switches);

}  // namespace imaging
