/*
 * Draws point layers from small generated shape files and their attribute tables, and checks which
 * places get a dot and a label and where notices about deleted records go. Places writes the
 * files, sets up a renderer and collects its notices, while flatMap uses longitude and latitude
 * directly as pixel x and y. Two tests also work a drawing out in advance and compare its pixels
 * with those of direct drawing or of drawing in order.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ShapeFixtures.h"
#include "TestSupport.h"
#include "imageproc/overlay/ShapeRenderer.h"

namespace {

using fixtures::LonLat;
using imaging::ShapeRenderer;

// The coordinates are exchanged in place, latitude receiving x. Only x is tested for visibility; y
// may be anything.
bool flatMap(double& latitude, double& longitude) {
    const double x = longitude;
    const double y = latitude;
    latitude = x;
    longitude = y;
    return x >= 0 && x < 200;
}

// Pure green on black lets the helpers below find drawn pixels in the green plane alone.
const cv::Scalar kPlaceColour(0, 255, 0);
constexpr int kRadius = 3;
constexpr int kFontSize = 14;
const std::vector<fixtures::Field> kFields = {{"NAME", 'C', 12}, {"ADM0CAP", 'N', 4}};

// Three places on the row y = 100 at x = 30, 100 and 170.
struct Places {
    // Must stay declared before shp, whose initialiser uses it, since members are initialised in
    // order of declaration.
    testsupport::TempDir dir;
    std::string shp = dir.file("places.shp");
    // Where the layer's notices go; taken and emptied by printed().
    mutable std::ostringstream console;

    // Rows match points by position, so each test gives three. The table shares the base name of
    // the .shp file, which is all that links the two.
    explicit Places(const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& deleted = {}) {
        testsupport::writeBytes(shp, fixtures::pointFile({{30, 100}, {100, 100}, {170, 100}}));
        testsupport::writeBytes(dir.file("places.dbf"), fixtures::dbfFile(kFields, rows, deleted));
    }

    ShapeRenderer renderer(const std::string& textColumn = "NAME") const {
        ShapeRenderer renderer(shp, console);
        renderer.setColour(kPlaceColour);
        renderer.setPointRadius(kRadius);
        renderer.setFontSize(kFontSize);
        renderer.setFontWidth(1);
        renderer.addFilter("ADM0CAP", 1);
        renderer.setTextColumn(textColumn);
        return renderer;
    }

    cv::Mat draw(const std::string& textColumn = "NAME") const {
        cv::Mat image(160, 200, CV_8UC3, cv::Scalar::all(0));
        renderer(textColumn).draw(image, flatMap);
        return image;
    }

    std::string printed() const {
        // The text is copied before the stream is emptied, so each call returns only what came
        // since the last one.
        const std::string text = console.str();
        console.str("");
        return text;
    }
};

bool hasDot(const cv::Mat& image, int x) { return image.at<cv::Vec3b>(100, x) == cv::Vec3b(0, 255, 0); }

// Coloured pixels of the label area above the dot at x.
int labelPixels(const cv::Mat& image, int x) {
    // The area covers rows 58 to 94 (100 - 42, then 42 - 3 - 2 = 37 rows), and the dot starts at
    // row 97, so it is never counted. With a width of 60 the areas at x = 30, 100 and 170 stay
    // inside the image and apart.
    const cv::Mat area = image(cv::Rect(x - 30, 100 - 3 * kFontSize, 60, 3 * kFontSize - kRadius - 2));
    std::vector<cv::Mat> planes;
    cv::split(area, planes);
    return cv::countNonZero(planes[1]);
}

TEST(Places, TheNumericFilterDrawsAndLabelsPlacesAtOrAboveItsMinimum) {
    const Places places({{"ONE", "1"}, {"ZERO", "0"}, {"TWO", "2"}});
    const cv::Mat image = places.draw();
    EXPECT_TRUE(hasDot(image, 30));
    EXPECT_GT(labelPixels(image, 30), 10);
    EXPECT_FALSE(hasDot(image, 100));
    EXPECT_EQ(labelPixels(image, 100), 0);
    EXPECT_TRUE(hasDot(image, 170));
    EXPECT_GT(labelPixels(image, 170), 10);
}

TEST(Places, FilterValuesReadAsLeadingIntegers) {
    // "  3x" reads as 3 and passes the minimum of 1; "abc" and the empty value yield no number
    // that reaches it.
    const Places places({{"A", "  3x"}, {"B", "abc"}, {"C", ""}});
    const cv::Mat image = places.draw();
    EXPECT_TRUE(hasDot(image, 30));
    EXPECT_FALSE(hasDot(image, 100));
    EXPECT_FALSE(hasDot(image, 170));
}

TEST(Places, WithoutTheTextColumnPlacesAreDrawnUnlabelled) {
    const Places places({{"ONE", "1"}, {"TWO", "1"}, {"SIX", "1"}});
    // The table has no LABEL column, but the filter column is there, so the dots remain.
    const cv::Mat image = places.draw("LABEL");
    EXPECT_TRUE(hasDot(image, 30));
    EXPECT_EQ(labelPixels(image, 30), 0);
}

TEST(Places, ADeletedRecordIsReportedAndNotDrawn) {
    const Places places({{"ONE", "1"}, {"GONE", "1"}, {"SIX", "1"}}, {false, true, false});
    testing::internal::CaptureStdout();
    const cv::Mat image = places.draw();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the notice goes to the console given";
    // Records are counted from 0, so the second row is number 1.
    EXPECT_EQ(places.printed(), "Record 1 is deleted\n");
    EXPECT_TRUE(hasDot(image, 30));
    EXPECT_FALSE(hasDot(image, 100));
    EXPECT_TRUE(hasDot(image, 170));
}

TEST(Places, AWorkedOutDrawingReportsADeletedRecordEachTimeItIsDrawn) {
    const Places places({{"ONE", "1"}, {"GONE", "1"}, {"SIX", "1"}}, {false, true, false});
    const cv::Mat direct = places.draw();
    // Discards the notice of the direct drawing; otherwise the check that preparing prints nothing
    // would fail.
    places.printed();
    // The renderer is a temporary that is gone after this line, so the drawing has to work without
    // it.
    const imaging::OverlayDrawing drawing = places.renderer().drawing(flatMap);
    EXPECT_EQ(places.printed(), "");
    for (int i = 0; i < 2; ++i) {
        cv::Mat image(160, 200, CV_8UC3, cv::Scalar::all(0));
        std::ostringstream console;
        testing::internal::CaptureStdout();
        drawing.drawOn(image, console);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(console.str(), "Record 1 is deleted\n");
        EXPECT_EQ(cv::norm(image, direct, cv::NORM_INF), 0.0);
    }
}

// Many labelled places, crowded so that labels and dots overlap in chains
// across the image, some partly or wholly off it, and one deleted record:
// drawn on worker threads they must come out as drawn one after the other.
TEST(Places, CrowdedLabelsDrawnOnThreadsEqualDrawingInOrder) {
    testsupport::TempDir dir;
    std::vector<LonLat> points;
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> deleted;
    for (int i = 0; i < 120; ++i) {
        // x runs from -40 to 259 and y from -20 to 199 on an image of 260 by 200, so some places
        // fall outside to the left and above. The multipliers scatter neighbouring records, which
        // makes overlaps depend on drawing order.
        points.push_back({-40.0 + (i * 37) % 300, -20.0 + (i * 53) % 220});
        rows.push_back({i % 3 == 0 ? "Kuala Lumpur" : i % 3 == 1 ? "Oslo" : "Wqgjy", "1"});
        deleted.push_back(i == 17);
    }
    testsupport::writeBytes(dir.file("crowd.shp"), fixtures::pointFile(points));
    testsupport::writeBytes(dir.file("crowd.dbf"), fixtures::dbfFile(kFields, rows, deleted));
    std::ostringstream console;
    ShapeRenderer renderer(dir.file("crowd.shp"), console);
    renderer.setColour(cv::Scalar(30, 220, 90));
    renderer.setPointRadius(4);
    renderer.setFontSize(18);
    renderer.setFontWidth(2);
    renderer.addFilter("ADM0CAP", 1);
    renderer.setTextColumn("NAME");
    // Every point is reported visible, even those off the image, so clipping is left to the
    // drawing itself.
    const imaging::OverlayDrawing drawing = renderer.drawing([](double& latitude, double& longitude) {
        std::swap(latitude, longitude);
        return true;
    });

    cv::Mat inOrder(200, 260, CV_8UC3);
    // Over noise, a blended edge pixel depends on what lay beneath it, so a changed order is more
    // likely to show than on a plain background.
    cv::randu(inOrder, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::Mat onThreads = inOrder.clone();
    const cv::Mat background = inOrder.clone();
    for (const bool threads : {false, true}) {
        std::ostringstream printed;
        testing::internal::CaptureStdout();
        threads ? drawing.drawOn(onThreads, printed) : drawing.drawOnInOrder(inOrder, printed);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << threads;
        EXPECT_EQ(printed.str(), "Record 17 is deleted\n") << threads;
    }
    EXPECT_EQ(cv::norm(onThreads, inOrder, cv::NORM_INF), 0.0);
    // Guards against two equal images on which nothing was drawn. The count is of changed channel
    // values, up to three for a pixel.
    EXPECT_GT(cv::countNonZero(cv::Mat(inOrder != background).reshape(1)), 5000);
}

TEST(Places, WithoutTheTableNothingIsDrawn) {
    Places places({{"ONE", "1"}, {"TWO", "1"}, {"SIX", "1"}});
    // The .shp file stays, yet the dots vanish along with the labels.
    std::filesystem::remove(places.dir.file("places.dbf"));
    EXPECT_EQ(cv::countNonZero(places.draw().reshape(1)), 0);
}

}  // namespace
