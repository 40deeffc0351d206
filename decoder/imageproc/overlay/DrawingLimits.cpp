#include "imageproc/overlay/DrawingLimits.h"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {
constexpr double kPixelLimit = 1 << 22;
constexpr int kMaxThickness = 32767;
}  // namespace

int toPixel(double value) {
    if (std::isnan(value)) return static_cast<int>(-kPixelLimit);
    return static_cast<int>(std::nearbyint(std::clamp(value, -kPixelLimit, kPixelLimit)));
}

bool isDrawableThickness(int thickness) { return thickness > 0 && thickness <= kMaxThickness; }

}  // namespace imaging
