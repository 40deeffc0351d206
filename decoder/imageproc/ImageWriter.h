#pragma once
// The one image writer of the program. Writes from any thread are
// serialised through a process-wide lock.

#include <opencv2/core.hpp>
#include <string>

namespace imaging {

// Writes `image` in the format named by the extension of `path` (JPEG with
// the configured quality). A writer error is printed and the run goes on.
void saveImage(const std::string& path, const cv::Mat& image);

}  // namespace imaging
