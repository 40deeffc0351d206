#pragma once
// Repair of short runs of missing rows (lost packets) in an image.

#include <opencv2/core.hpp>

namespace decoder::protocol::lrpt::msumr {

// Width of one image packet: the strips that are probed and filled separately.
constexpr int kStripWidth = 112;

// Fills, strip by strip and in place, every run of black probe pixels that is
// between minGap and maxGap rows long by blending the rows around it.
// `image` must be 8-bit, 3-channel.
void fillBlackLines(cv::Mat& image, int minGap, int maxGap);

}  // namespace decoder::protocol::lrpt::msumr
