#pragma once
// Opaque drawing done once and copied onto many images. Strokes drawn with
// the library's 8-connected lines and fills in a solid colour replace the
// pixels they cover whatever was there, and which pixels they cover does
// not depend on the image's type or contents. So the drawing is done once
// on a one-byte mask, each colour as its own ink value, and copying the
// colours of the covered pixels onto an image of any type gives exactly
// what drawing on that image would.

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "imageproc/overlay/OverlayDrawing.h"

namespace imaging {

class OverlayStamp {
public:
    // Nothing when the drawing is not opaque or uses more colours than a
    // byte tells apart.
    static std::optional<OverlayStamp> of(cv::Size size, const OverlayDrawing& drawing);

    // The image must have the stamp's size.
    void applyTo(cv::Mat& image) const;

private:
    // Covered pixels of one row in one colour: [x, x + length) of row y.
    struct Run {
        int y;
        int x;
        int length;
        uint8_t colour;  // index into m_colours
    };
    OverlayStamp(cv::Size size, std::vector<cv::Scalar> colours, const cv::Mat& mask);

    cv::Size m_size;
    std::vector<cv::Scalar> m_colours;
    std::vector<Run> m_runs;
};

}  // namespace imaging
