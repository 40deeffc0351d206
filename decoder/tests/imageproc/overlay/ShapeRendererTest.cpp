/*
 * Draws small generated shapefile layers onto an image through a flat projection and checks single
 * pixels, so that a map coordinate can be read directly as a pixel position. The line cases run
 * from a table of records with pixels that must be coloured and pixels that must stay black.
 * Further tests call the drawing limits directly: the conversion to pixels, the accepted
 * thicknesses and the quick test for whether a label can touch the image, which is compared with
 * what OpenCV really paints.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "ShapeFixtures.h"
#include "TestSupport.h"
#include "imageproc/overlay/DrawingLimits.h"
#include "imageproc/overlay/ShapeRenderer.h"

namespace {

using fixtures::LonLat;
using imaging::ShapeRenderer;

// Longitude becomes x and latitude y; only longitudes 0 … 99 are visible.
bool flatMap(double& latitude, double& longitude) {
    // Both arguments are read before either is written, because they are inputs and outputs at
    // once: latitude returns the pixel x and longitude the pixel y. Longitude 150 gives x = 150
    // and false, which marks the point as hidden.
    const double x = longitude;
    const double y = latitude;
    latitude = x;
    longitude = y;
    return x >= 0 && x < 100;
}

// Works on a black background, where a change in one channel is enough. The matrix is addressed by
// row first, so y comes before x.
bool isDrawn(const cv::Mat& image, int x, int y) { return image.at<cv::Vec3b>(y, x) != cv::Vec3b(0, 0, 0); }

// Draws one layer in white on black and returns the canvas. Its 120 columns reach past the visible
// longitudes, which end below 100.
cv::Mat render(const std::string& path, int thickness = 1) {
    cv::Mat image(120, 120, CV_8UC3, cv::Scalar::all(0));
    ShapeRenderer renderer(path, std::cout);
    renderer.setColour(cv::Scalar(255, 255, 255));
    renderer.setThickness(thickness);
    renderer.draw(image, flatMap);
    return image;
}

// The blank pixels matter as much as the drawn ones: they lie where a wrongly joined stretch or an
// unwanted closing edge would run.
struct LineCase {
    const char* name;
    int32_t shapeType;
    std::vector<std::vector<LonLat>> records;
    std::vector<cv::Point> drawn;
    std::vector<cv::Point> blank;
};

TEST(ShapeRenderer, PolyLinesAndPolygonsFollowTheVisibleStretches) {
    const std::vector<LineCase> cases = {
        {"a line leaving the visible area and coming back is two lines", 3,
         {{{10, 20}, {30, 20}, {150, 20}, {40, 20}, {60, 20}}},
         {{20, 20}, {30, 20}, {40, 20}, {50, 20}},
         {{35, 20}}},
        {"a single visible point between hidden stretches joins the next stretch", 3,
         {{{150, 60}, {10, 60}, {150, 60}, {30, 60}, {50, 60}}},
         {{20, 60}, {40, 60}},
         {}},
        {"a hidden record draws nothing", 3, {{{150, 60}, {160, 60}}}, {}, {{0, 60}, {99, 60}}},
        {"a closed five-point square is three edges", 5,
         {{{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}}},
         {{30, 10}, {50, 30}, {30, 50}},
         {{10, 30}}},
        {"a ring not closed by the end of the record is dropped", 5,
         {{{10, 70}, {50, 70}, {50, 100}}},
         {},
         {{30, 70}, {50, 85}}},
        {"after a closing point the next point starts a new ring", 5,
         {{{10, 10}, {30, 10}, {10, 10}, {60, 60}, {90, 60}, {90, 90}, {60, 60}}},
         {{20, 10}, {75, 60}, {90, 75}},
         {{75, 75}}},
        {"a ring hidden half-way draws its visible stretches", 5,
         {{{10, 30}, {50, 30}, {150, 30}, {60, 80}, {90, 80}, {10, 30}}},
         {{30, 30}, {75, 80}},
         {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        testsupport::writeBytes(dir.file("layer.shp"), fixtures::polyFile(c.shapeType, c.records));
        const cv::Mat image = render(dir.file("layer.shp"));
        for (const cv::Point& p : c.drawn) EXPECT_TRUE(isDrawn(image, p.x, p.y)) << p;
        for (const cv::Point& p : c.blank) EXPECT_FALSE(isDrawn(image, p.x, p.y)) << p;
    }
}

TEST(ShapeRenderer, LinesUseTheLayerColourAndThickness) {
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("layer.shp"), fixtures::polyFile(3, {{{10, 50}, {90, 50}}}));
    cv::Mat image(120, 120, CV_8UC3, cv::Scalar::all(0));
    ShapeRenderer renderer(dir.file("layer.shp"), std::cout);
    renderer.setColour(cv::Scalar(10, 20, 30));
    renderer.setThickness(5);
    renderer.draw(image, flatMap);
    EXPECT_EQ(image.at<cv::Vec3b>(50, 50), cv::Vec3b(10, 20, 30));
    EXPECT_EQ(image.at<cv::Vec3b>(52, 50), cv::Vec3b(10, 20, 30));
    EXPECT_EQ(image.at<cv::Vec3b>(56, 50), cv::Vec3b(0, 0, 0));
}

TEST(ShapeRenderer, UnfilteredPointsAreDotsWithABlackRim) {
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("dots.shp"), fixtures::pointFile({{30, 30}, {150, 30}}));
    // The background is grey so that the black rim can be told from untouched pixels. With radius
    // 6 around column 30, the rim is at column 36 and column 38 is outside.
    cv::Mat image(120, 120, CV_8UC3, cv::Scalar::all(40));
    ShapeRenderer renderer(dir.file("dots.shp"), std::cout);
    renderer.setColour(cv::Scalar(0, 0, 255));
    renderer.setPointRadius(6);
    renderer.draw(image, flatMap);
    EXPECT_EQ(image.at<cv::Vec3b>(30, 30), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(image.at<cv::Vec3b>(30, 36), cv::Vec3b(0, 0, 0));  // the rim
    EXPECT_EQ(image.at<cv::Vec3b>(30, 38), cv::Vec3b(40, 40, 40));
}

TEST(ShapeRenderer, ShapeTypesWithoutARuleDrawNothing) {
    testsupport::TempDir dir;
    fixtures::Bytes file = fixtures::polyFile(8, {{{10, 50}, {90, 50}}});  // multipoint
    testsupport::writeBytes(dir.file("multi.shp"), file);
    // countNonZero takes a single channel, hence the reshape. A layer whose file is absent is also
    // drawn without an error and leaves the canvas black.
    EXPECT_EQ(cv::countNonZero(render(dir.file("multi.shp")).reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(render(dir.file("absent.shp")).reshape(1)), 0);
}

TEST(DrawingLimits, PixelsRoundTiesToEvenWithinTheDrawableRange) {
    // Ties go to the even neighbour, 2.5 to 2 and 3.5 to 4. Values out of range are clamped to
    // ±4194304, and a NaN, which has no order, ends at the lower bound.
    const std::vector<std::pair<double, int>> cases = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {2.4999, 2}, {1e30, 1 << 22}, {-1e30, -(1 << 22)}, {std::nan(""), -(1 << 22)},
    };
    for (const auto& [value, pixel] : cases) EXPECT_EQ(imaging::toPixel(value), pixel) << value;
    EXPECT_FALSE(imaging::isDrawableThickness(0));
    EXPECT_TRUE(imaging::isDrawableThickness(1));
    EXPECT_FALSE(imaging::isDrawableThickness(40000));
}

// Every origin around a small image where the label would leave ink must
// pass the test; origins far away must not.
TEST(DrawingLimits, TextThatLeavesInkIsNeverRuledOut) {
    constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC;
    const cv::Size image(60, 40);
    struct Case {
        const char* text;
        int height;
        int width;
    };
    for (const Case& c : {Case{"Wq", 30, 2}, Case{"Kuala Lumpur", 40, 3}, Case{"gjy", 12, 1}}) {
        // Finds the font scale at which the text is c.height pixels high. The size is measured
        // with the plain width, but painted and tested with one more, so the margin of the test
        // has to cover the thicker stroke.
        const double scale = cv::getFontScaleFromHeight(kFont, c.height, c.width);
        int baseline = 0;
        const cv::Size size = cv::getTextSize(c.text, kFont, scale, c.width, &baseline);
        int inked = 0, ruledOut = 0;
        for (int y = -3 * size.height; y < image.height + 3 * size.height; y += 3) {
            for (int x = -size.width - 2 * size.height; x < image.width + 2 * size.height; x += 3) {
                cv::Mat canvas(image, CV_8UC1, cv::Scalar(0));
                cv::putText(canvas, c.text, {x, y}, kFont, scale, cv::Scalar(255), c.width + 1, cv::LINE_AA);
                const bool reaches = imaging::textMayReach(image, {x, y}, size, baseline, c.width + 1);
                // The test may err in one direction: saying that a label reaches the image when it
                // leaves no ink is accepted and not counted, but ruling out a label that leaves
                // ink fails.
                if (cv::countNonZero(canvas) > 0) {
                    ++inked;
                    ASSERT_TRUE(reaches) << c.text << " at " << x << "," << y;
                } else if (!reaches) {
                    ++ruledOut;
                }
            }
        }
        // Both counters must have moved, or the scan would have passed without testing one of the
        // two outcomes.
        EXPECT_GT(inked, 0) << c.text;
        EXPECT_GT(ruledOut, 0) << c.text;  // the scan reaches beyond the margin
        EXPECT_FALSE(imaging::textMayReach(image, {-5000, 20}, size, baseline, c.width + 1));
        EXPECT_FALSE(imaging::textMayReach(image, {20, 5000}, size, baseline, c.width + 1));
    }
}

TEST(ShapeRenderer, ThicknessesTheLibraryRefusesDrawNothing) {
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("layer.shp"), fixtures::polyFile(3, {{{10, 50}, {90, 50}}}));
    EXPECT_EQ(cv::countNonZero(render(dir.file("layer.shp"), 0).reshape(1)), 0);
    EXPECT_EQ(cv::countNonZero(render(dir.file("layer.shp"), -3).reshape(1)), 0);
}

}  // namespace
