/*
 * Writes images to disk one at a time, whichever thread asks, and reports an exception from the
 * encoder instead of passing it on.
 */
#include "imageproc/ImageWriter.h"

#include <exception>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <vector>

namespace imaging {

namespace {
std::mutex& writerLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

void saveImage(const std::string& path, const cv::Mat& image, const WriterOptions& options, std::ostream& console) {
    const std::vector<int> parameters = {cv::IMWRITE_JPEG_QUALITY, options.jpgQuality};
    // Held through the catch block too, so failure messages of two writers do not mix.
    std::lock_guard<std::mutex> guard(writerLock());
    try {
        cv::imwrite(path, image, parameters);
    } catch (const std::exception& error) {
        console << "Saving image " << path << " failed. error: " << error.what() << std::endl;
    }
}

}  // namespace imaging
