#pragma once
// Blending of passes projected into one common frame: each pass shows where
// it alone has content; where two overlap, every row fades linearly from the
// pass whose content starts further left to the other one.

#include <opencv2/core.hpp>
#include <vector>

namespace imaging {

// 8-bit, 3-channel images of one size, in pass order, to one 32-bit float
// 3-channel image (values of one pass 0 … 255; sums where only overlay
// lines meet on black). An empty list gives an empty image.
cv::Mat blend(const std::vector<cv::Mat>& images);

}  // namespace imaging
