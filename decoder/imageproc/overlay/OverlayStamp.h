#pragma once
// Opaque drawing done once and copied onto many images. Strokes drawn with
// the library's 8-connected lines and fills in a solid colour replace the
// pixels they cover whatever was there, so copying the covered pixels onto
// an image gives exactly what drawing on that image would.

#include <functional>
#include <opencv2/core.hpp>
#include <vector>

namespace imaging {

class OverlayStamp {
public:
    // Runs draw twice, on a black and on a white image of this size and
    // type: the pixels that come out alike are the covered ones.
    OverlayStamp(cv::Size size, int type, const std::function<void(cv::Mat&)>& draw);

    // The image must have the stamp's size and type.
    void applyTo(cv::Mat& image) const;

private:
    cv::Size m_size;
    int m_type;
    std::vector<cv::Point> m_covered;
    std::vector<uchar> m_values;  // the covered pixels' bytes, in the same order
};

}  // namespace imaging
