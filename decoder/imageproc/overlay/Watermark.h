#pragma once
// The watermark of single-pass map images: a text with placeholders for the
// pass date, the satellite and the program version, one or more lines
// stacked from one of six places, drawn with a black outline.

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "imageproc/overlay/OverlayStyles.h"

namespace imaging {

struct WatermarkLine {
    std::string text;
    cv::Point origin;  // bottom-left of the text
};

// 0 top_left, 1 top_center, 2 top_right, 3 bottom_left, 4 bottom_center,
// 5 bottom_right; any other name (case-sensitive) gives 1.
int placeCode(const std::string& name);

// The text with "%date%", "%sat%" and "%version%" replaced, in this order,
// and every two-character "\n" turned into a line feed.
std::string expandWatermarkText(const std::string& text, const std::string& dateText,
                                const std::string& satelliteText);

// trunc(size × projection scale): the height of a line in pixels.
int watermarkPixelHeight(const WatermarkStyle& style);

// The lines of the expanded text and where each is drawn on an image of this size.
std::vector<WatermarkLine> layoutWatermark(cv::Size image, const std::string& expandedText,
                                           const WatermarkStyle& style);

void drawWatermark(cv::Mat& image, const std::string& dateText, const std::string& satelliteText,
                   const WatermarkStyle& style);

}  // namespace imaging
