/*
 * Keeps coordinates and thicknesses within what the drawing routines can take, and estimates where
 * a text may leave ink.
 */
#include "imageproc/overlay/DrawingLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace imaging {

namespace {
constexpr double kPixelLimit = 1 << 22;
constexpr int kMaxThickness = 32767;
}  // namespace

int toPixel(double value) {
    // Tested first because clamp passes NaN through, and converting NaN to int is undefined.
    if (std::isnan(value)) return static_cast<int>(-kPixelLimit);
    return static_cast<int>(std::nearbyint(std::clamp(value, -kPixelLimit, kPixelLimit)));
}

bool isDrawableThickness(int thickness) { return thickness > 0 && thickness <= kMaxThickness; }

InkBox textInkBox(cv::Point origin, cv::Size text, int baseline, int thickness) {
    // Height 20, baseline 5 and thickness 2 give 29; with the origin at y = 100 the box runs from
    // 51 to 134.
    const int64_t margin = int64_t{text.height} + baseline + thickness + 2;
    return {int64_t{origin.x} - margin, int64_t{origin.y} - text.height - margin,
            int64_t{origin.x} + text.width + margin, int64_t{origin.y} + baseline + margin};
}

bool textMayReach(cv::Size imageSize, cv::Point origin, cv::Size text, int baseline, int thickness) {
    return textInkBox(origin, text, baseline, thickness).meets(imageSize);
}

}  // namespace imaging
