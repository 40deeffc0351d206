#pragma once
// The one image writer of the program. Writes from any thread are
// serialised through a process-wide lock.

#include <opencv2/core.hpp>
#include <ostream>
#include <string>

namespace imaging {

struct WriterOptions {
    int jpgQuality = 90;  // 0 to 100
};

// Writes `image` in the format named by the extension of `path`. A writer
// error is printed to the console and the run goes on.
void saveImage(const std::string& path, const cv::Mat& image, const WriterOptions& options, std::ostream& console);

}  // namespace imaging
