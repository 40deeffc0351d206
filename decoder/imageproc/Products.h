#pragma once
// Channel images and colour products of a pass, and the queue of images
// that the projection stage turns into map files.

#include <opencv2/core.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "imageproc/ImageWriter.h"
#include "lrpt/Decoder.h"

namespace imaging {

struct ProductOptions {
    std::string outputFolder = "./";               // ends in "/"
    std::string resourcesFolder = "./resources/";  // the colour tables; ends in "/"
    bool fillBlackLines = true;
    bool addRainOverlay = true;
    float nightPassThreshold = 10.0f;
    WriterOptions writer;
};

struct QueuedProduct {
    std::string prefix;  // name prefix of the projected files, e.g. "221_"
    cv::Mat image;
};

// Front to back in the order products were made; entries are never removed
// or reordered, and no later step modifies an entry's pixels.
using ProductQueue = std::vector<QueuedProduct>;

// Which channels a pass has decides the products made from it.
enum class ProductCase { Channels125, Channels124, Channels123, Channels456, Channels12, Channel5, None };

ProductCase chooseProductCase(const decoder::protocol::lrpt::msumr::Image& image);

// Saves the channel and colour BMP files of the pass as output folder + base
// + suffix and returns the product queue; prints "No usable channel data
// found!" and returns nothing when no product set applies.
std::optional<ProductQueue> buildProducts(const decoder::protocol::lrpt::Decoder& decoder, const std::string& base,
                                          const ProductOptions& options, std::ostream& console);

// True (and the plane means printed) when threshold exceeds the mean of
// all three byte planes; an empty image is never a night image.
bool isNightPass(const cv::Mat& image, float threshold, std::ostream& console);

}  // namespace imaging
