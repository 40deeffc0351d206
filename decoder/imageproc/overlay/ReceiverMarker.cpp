/*
 * Looks up the image library's code for a marker name, converts the station's position to a pixel
 * and draws the symbol there twice, the wider black one first so that it shows as a rim around the
 * coloured one.
 */
#include "imageproc/overlay/ReceiverMarker.h"

#include <array>
#include <opencv2/imgproc.hpp>

#include "imageproc/overlay/DrawingLimits.h"

namespace imaging {

int markerCode(const std::string& name) {
    static const std::array<std::pair<const char*, int>, 7> kMarkers = {{
        {"CROSS", cv::MARKER_CROSS},
        {"TILTED_CROSS", cv::MARKER_TILTED_CROSS},
        {"STAR", cv::MARKER_STAR},
        {"DIAMOND", cv::MARKER_DIAMOND},
        {"SQUARE", cv::MARKER_SQUARE},
        {"TRIANGLE_UP", cv::MARKER_TRIANGLE_UP},
        {"TRIANGLE_DOWN", cv::MARKER_TRIANGLE_DOWN},
    }};
    for (const auto& [markerName, code] : kMarkers) {
        if (name == markerName) return code;
    }
    return cv::MARKER_TRIANGLE_UP;
}

void drawReceiverMarker(cv::Mat& image, const LatLonToImage& toImage, const ReceiverMarkerStyle& style) {
    // The black stroke is the wider of the two, so when its thickness is refused nothing is drawn.
    if (!style.draw || !isDrawableThickness(style.thickness + 1)) return;
    // Converted in place: x and y enter as latitude and longitude and leave as pixel coordinates.
    double x = style.latitude;
    double y = style.longitude;
    if (!toImage(x, y)) return;
    const cv::Point position(toPixel(x), toPixel(y));
    const int type = markerCode(style.markType);
    cv::drawMarker(image, position, cv::Scalar(0, 0, 0, 0), type, style.size, style.thickness + 1, cv::LINE_8);
    if (isDrawableThickness(style.thickness))
        cv::drawMarker(image, position, style.colour, type, style.size, style.thickness, cv::LINE_8);
}

}  // namespace imaging
