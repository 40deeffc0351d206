/*
 * Turns a style's text template into positioned lines and paints them over the image, black first
 * and then in the style's colour. drawWatermark expands the placeholders, has layoutWatermark
 * place the lines and draws them at the font scale used for measuring. Nothing is kept between
 * calls: height, place and stroke width come from the style each time.
 */
#include "imageproc/overlay/Watermark.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "imageproc/overlay/DrawingLimits.h"

namespace imaging {

namespace {

// Lines are measured in the simplex italic font and drawn in the complex one.
constexpr int kMeasureFont = cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC;
constexpr int kDrawFont = cv::FONT_HERSHEY_COMPLEX;
constexpr const char* kVersionText = "2.6.5";

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// expanded again in the same call. The pattern must not be empty, since that matches at every
// position.
void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

double fontScale(const WatermarkStyle& style) {
    return cv::getFontScaleFromHeight(kMeasureFont, watermarkPixelHeight(style), style.width);
}

}  // namespace

int placeCode(const std::string& name) {
    // The index is the code, so the order here must match the cases in layoutWatermark.
    static const std::array<const char*, 6> kPlaces = {"top_left",    "top_center",    "top_right",
                                                        "bottom_left", "bottom_center", "bottom_right"};
    for (size_t i = 0; i < kPlaces.size(); ++i) {
        if (name == kPlaces[i]) return static_cast<int>(i);
    }
    return 1;
}

std::string expandWatermarkText(const std::string& text, const std::string& dateText,
                                const std::string& satelliteText) {
    std::string result = text;
    replaceAll(result, "%date%", dateText);
    replaceAll(result, "%sat%", satelliteText);
    replaceAll(result, "%version%", kVersionText);
    // Coming last, this also breaks lines at a backslash and n that arrived with the date or
    // satellite text.
    replaceAll(result, "\\n", "\n");
    return result;
}

int watermarkPixelHeight(const WatermarkStyle& style) {
    // A size of 30 at a projection scale of 0.75 gives 22.5, hence 22 pixels.
    return static_cast<int>(std::trunc(static_cast<float>(style.size) * style.projectionScale));
}

std::vector<WatermarkLine> layoutWatermark(cv::Size image, const std::string& expandedText,
                                           const WatermarkStyle& style) {
    const double scale = fontScale(style);
    const int place = placeCode(style.place);
    const int lineFeeds = static_cast<int>(std::count(expandedText.begin(), expandedText.end(), '\n'));
    std::vector<WatermarkLine> lines;
    std::istringstream in(expandedText);
    std::string line;
    int k = 1;
    // m rises to 0 at the last line, so a bottom block grows upwards. With image height 1000, h =
    // 20 and b = 8 the step is 36, and two lines lie at 944 and 980. A closing line feed yields no
    // extra line and leaves the block one step higher.
    int m = -lineFeeds;
    for (; std::getline(in, line); ++k, ++m) {
        int baseline = 0;
        const cv::Size size = cv::getTextSize(line, kMeasureFont, scale, style.width, &baseline);
        const int w = size.width;
        const int h = size.height;
        const int b = baseline;
        const int lineStep = h + 2 * b;
        const int top = lineStep * k;
        const int bottom = image.height + lineStep * m - h;
        cv::Point origin;
        switch (place) {
            case 0: origin = {h, top}; break;
            case 2: origin = {image.width - w - h, top}; break;
            case 3: origin = {h, bottom}; break;
            case 4: origin = {(image.width - w) / 2, bottom}; break;
            // The right margin is 2h + b here but h at the top: 48 against 20 pixels for h = 20
            // and b = 8.
            case 5: origin = {image.width - w - 2 * h - b, bottom}; break;
            default: origin = {(image.width - w) / 2, top}; break;
        }
        lines.push_back({line, origin});
    }
    return lines;
}

void drawWatermark(cv::Mat& image, const std::string& dateText, const std::string& satelliteText,
                   const WatermarkStyle& style) {
    if (watermarkPixelHeight(style) <= 0 || !isDrawableThickness(style.width + 1)) return;
    const double scale = fontScale(style);
    const std::string text = expandWatermarkText(style.text, dateText, satelliteText);
    for (const WatermarkLine& line : layoutWatermark(image.size(), text, style)) {
        // The black stroke is one wider and must come first, so that the coloured text covers its
        // middle and leaves a rim.
        cv::putText(image, line.text, line.origin, kDrawFont, scale, cv::Scalar(0, 0, 0, 0), style.width + 1,
                    cv::LINE_AA);
        if (isDrawableThickness(style.width))
            cv::putText(image, line.text, line.origin, kDrawFont, scale, style.colour, style.width, cv::LINE_AA);
    }
}

}  // namespace imaging
