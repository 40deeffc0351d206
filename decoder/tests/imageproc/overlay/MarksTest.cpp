// The watermark and the receiver marker.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "imageproc/overlay/ReceiverMarker.h"
#include "imageproc/overlay/Watermark.h"

namespace {

using imaging::WatermarkStyle;

// Text is measured here with the same face the expected positions rely on; another face would
// change heights and baselines.
constexpr int kMeasureFont = cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC;

// With a projection scale of 1 the size of 40 is also the line height in pixels.
WatermarkStyle style(const std::string& text, const std::string& place) {
    WatermarkStyle s;
    s.text = text;
    s.place = place;
    s.colour = cv::Scalar(12, 136, 173);
    s.size = 40;
    s.width = 2;
    s.projectionScale = 1.0f;
    return s;
}

TEST(Watermark, PlaceholdersAndLineBreaksAreReplaced) {
    struct Case {
        std::string text;
        std::string expanded;
    };
    // A line break is written as a backslash followed by n, two characters that become one
    // newline. A percent sign that does not belong to a complete placeholder stays as it is, so
    // "%sa%t% 100%" comes back unchanged.
    const std::vector<Case> cases = {
        {"%sat% %date%", "METEOR M2-3 07/05/2023 09:03:12 UTC"},
        {"v%version%\\n%sat%", "v2.6.5\nMETEOR M2-3"},
        {"%date%%date%", "07/05/2023 09:03:12 UTC07/05/2023 09:03:12 UTC"},
        {"%sa%t% 100%", "%sa%t% 100%"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imaging::expandWatermarkText(c.text, "07/05/2023 09:03:12 UTC", "METEOR M2-3"), c.expanded)
            << c.text;
    }
    // A satellite text holding a placeholder is not expanded again.
    EXPECT_EQ(imaging::expandWatermarkText("%sat%", "D", "%date%"), "%date%");
}

TEST(Watermark, PlaceNamesAreExactWithTopCentreForAnythingElse) {
    // Case and spaces count: "Top_left" and " top_left" both fall back to 1, the code of
    // top_center.
    const std::vector<std::pair<std::string, int>> cases = {
        {"top_left", 0},    {"top_center", 1},    {"top_right", 2}, {"bottom_left", 3}, {"bottom_center", 4},
        {"bottom_right", 5}, {"Top_left", 1},     {"", 1},          {"left", 1},        {" top_left", 1},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(imaging::placeCode(name), code) << name;
}

TEST(Watermark, LineHeightIsTheSizeTimesTheProjectionScale) {
    WatermarkStyle s = style("X", "top_left");
    s.size = 80;
    s.width = 3;
    s.projectionScale = 0.75f;
    // 80 * 0.75 = 60 pixels.
    EXPECT_EQ(imaging::watermarkPixelHeight(s), 60);
    const double scale = cv::getFontScaleFromHeight(kMeasureFont, 60, 3);
    int baseline = 0;
    const cv::Size size = cv::getTextSize("X", kMeasureFont, scale, 3, &baseline);
    // Half the stroke width is added to the measured height, and the tolerance of 2 leaves room
    // for rounding to whole pixels.
    EXPECT_NEAR(size.height + 3 / 2.0, 60, 2);
}

TEST(Watermark, BottomPlacesStackLinesUpwardFromTheBottomEdge) {
    const WatermarkStyle s = style("first\\nsecond", "bottom_left");
    const cv::Size image(400, 300);
    // Expansion has to come first, because the layout splits at real newlines and the style still
    // holds the two-character form.
    const auto lines = imaging::layoutWatermark(image, imaging::expandWatermarkText(s.text, "", ""), s);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "first");
    EXPECT_EQ(lines[1].text, "second");
    int baseline = 0;
    const double scale = cv::getFontScaleFromHeight(kMeasureFont, 40, 2);
    const int h = cv::getTextSize("second", kMeasureFont, scale, 2, &baseline).height;
    // One line takes its text height plus a baseline gap above and below.
    const int step = h + 2 * baseline;
    // The last line is the anchor: it starts one text height from the left edge and as far above
    // the bottom, and earlier lines move up from it.
    EXPECT_EQ(lines[1].origin, cv::Point(h, image.height - h));
    EXPECT_EQ(lines[0].origin.y, lines[1].origin.y - step);

    // The text to lay out is the argument; the style's own text is empty here and two lines still
    // result.
    const auto top = imaging::layoutWatermark(image, "first\nsecond", style("", "top_right"));
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[1].origin.y - top[0].origin.y, step);
    EXPECT_EQ(top[0].origin.y, step);
}

TEST(Watermark, IsDrawnWithABlackOutlineAtItsPlace) {
    cv::Mat image(300, 400, CV_8UC3, cv::Scalar::all(255));
    imaging::drawWatermark(image, "07/05/2023", "METEOR", style("%sat%", "bottom_left"));
    const cv::Mat top = image(cv::Rect(0, 0, 400, 200));
    const cv::Mat bottom = image(cv::Rect(0, 200, 400, 100));
    // On white, 255 minus the image is zero wherever nothing was drawn. The reshape to one channel
    // is needed because countNonZero takes no others.
    EXPECT_EQ(cv::countNonZero(255 - top.reshape(1)), 0);
    std::vector<cv::Mat> planes;
    cv::split(bottom, planes);
    // The text colour has 136 in green and 173 in red, so it cannot pass these limits and only
    // dark outline pixels are counted.
    EXPECT_GT(cv::countNonZero((planes[0] < 60) & (planes[1] < 60) & (planes[2] < 60)), 20);  // outline
    EXPECT_GT(cv::countNonZero((planes[0] == 12) & (planes[1] == 136) & (planes[2] == 173)), 20);  // colour

    cv::Mat untouched(300, 400, CV_8UC3, cv::Scalar::all(255));
    imaging::drawWatermark(untouched, "d", "s", style("", "bottom_left"));
    EXPECT_EQ(cv::countNonZero(255 - untouched.reshape(1)), 0);
}

// Latitude and longitude are replaced in place by x and y, so both results are worked out before
// either is stored. Longitudes below -50 give a negative x and count as hidden.
bool centredMap(double& latitude, double& longitude) {
    const double x = 50 + longitude;
    const double y = 50 - latitude;
    latitude = x;
    longitude = y;
    return x >= 0;
}

cv::Mat marker(const std::string& type, bool draw = true, double longitude = 0.4) {
    imaging::ReceiverMarkerStyle s;
    s.draw = draw;
    s.latitude = 0;
    s.longitude = longitude;
    s.colour = cv::Scalar(48, 48, 204);
    s.size = 20;
    s.thickness = 1;
    s.markType = type;
    cv::Mat image(100, 100, CV_8UC3, cv::Scalar::all(255));
    imaging::drawReceiverMarker(image, centredMap, s);
    return image;
}

TEST(ReceiverMarker, MarkerNamesGiveTheirSymbols) {
    // Names are case-sensitive: "star" and the empty name both get 5, the upward triangle.
    const std::vector<std::pair<std::string, int>> codes = {
        {"CROSS", 0},       {"TILTED_CROSS", 1},  {"STAR", 2},  {"DIAMOND", 3}, {"SQUARE", 4},
        {"TRIANGLE_UP", 5}, {"TRIANGLE_DOWN", 6}, {"star", 5}, {"", 5},
    };
    for (const auto& [name, code] : codes) EXPECT_EQ(imaging::markerCode(name), code) << name;

    const cv::Vec3b colour(48, 48, 204);
    // The receiver at (50, 50) (0.4 rounds down): the star has both crosses.
    const cv::Mat star = marker("STAR");
    // The indices are row, then column, so this pixel lies 7 to the right of the centre, within an
    // arm of the size 20 marker.
    EXPECT_EQ(star.at<cv::Vec3b>(50, 57), colour);  // upright arm
    EXPECT_EQ(star.at<cv::Vec3b>(56, 56), colour);  // diagonal arm
    const cv::Mat cross = marker("CROSS");
    EXPECT_EQ(cross.at<cv::Vec3b>(50, 57), colour);
    // The diagonal pixel is what tells STAR from CROSS.
    EXPECT_NE(cross.at<cv::Vec3b>(56, 56), colour);
    // Black under the colour, one unit wider.
    EXPECT_EQ(cross.at<cv::Vec3b>(49, 57), cv::Vec3b(0, 0, 0));
}

TEST(ReceiverMarker, DrawsNothingWhenOffOrHidden) {
    EXPECT_EQ(cv::countNonZero(255 - marker("STAR", false).reshape(1)), 0);
    // Longitude -80 maps to x = -30, so the map function returns false.
    EXPECT_EQ(cv::countNonZero(255 - marker("STAR", true, -80).reshape(1)), 0);
    // The unknown name still draws its fallback symbol, which shows that the zeros above come from
    // the switch and the hidden position.
    EXPECT_GT(cv::countNonZero(255 - marker("").reshape(1)), 0);
}

}  // namespace
