// The batch conversion of the projectors against their point conversion:
// the same visibility and pixels for every point, and the same drawn
// overlays when the shipped layers go through one or the other; and the
// opaque layers copied from a stamp against drawing them on the image.

#include <gtest/gtest.h>

#include <iostream>
#include <opencv2/core.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "PassFixtures.h"
#include "imageproc/ProjectImage.h"
#include "imageproc/overlay/OverlayDrawing.h"
#include "imageproc/overlay/OverlayStamp.h"
#include "imageproc/overlay/ShapeRenderer.h"

namespace {

using imaging::LatLon;
using imaging::MapPixel;
using imaging::PassGeometry;
using imaging::ProjectImage;

constexpr int32_t kWidth = 1568;
constexpr int32_t kHeight = 600;

struct BatchCase {
    ProjectImage::Type type;
    bool northbound;
    const char* name;
};
// GoogleTest finds this function by argument-dependent lookup and prints the case by its name
// instead of as raw bytes.
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

// Builds a pass whose middle row crosses 45° north in the direction of the case, and a projector
// for it with its transformation calculated before a test body runs. The bodies only read the
// projector, through a const reference.
class BatchConversion : public testing::TestWithParam<BatchCase> {
protected:

    void SetUp() override {
        m_pass.emplace(fixtures::passAround(fixtures::crossing(45, GetParam().northbound), kWidth, kHeight));
        m_projector.emplace(fixtures::projector(GetParam().type, *m_pass, 0.75f));
        testing::internal::CaptureStdout();  // the processor path's lines
        m_projector->calculateTransformation(kWidth, kHeight);
        testing::internal::GetCapturedStdout();
    }

    // Both are optional because the parameter is first read in SetUp. The projector is declared
    // after the pass it is built from and so is destroyed before it.
    std::optional<PassGeometry> m_pass;
    std::optional<ProjectImage> m_projector;
};

TEST_P(BatchConversion, EveryPointMatchesThePointConversion) {
    const ProjectImage& p = *m_projector;
    // The whole globe every 1.5°, near and far side, inside and outside the swath.
    std::vector<LatLon> points;
    // The grid has 120 latitudes by 240 longitudes, 28,800 points. Its quarter-degree offset keeps
    // it off the poles, the equator and the 180° meridian.
    for (double lat = -89.25; lat < 90; lat += 1.5)
        for (double lon = -179.25; lon < 180; lon += 1.5) points.push_back({lat, lon});
    const std::vector<MapPixel> batch = p.latLonToImage(points);
    ASSERT_EQ(batch.size(), points.size());
    int visible = 0, hidden = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // The point conversion takes latitude and longitude and overwrites them with x and y, so
        // it works on copies. The coordinates are compared exactly, and only for visible points;
        // for hidden ones the flag alone counts.
        double x = points[i].latitude, y = points[i].longitude;
        const bool shows = p.latLonToImage(x, y);
        ASSERT_EQ(batch[i].visible, shows) << points[i].latitude << " " << points[i].longitude;
        if (!shows) {
            ++hidden;
            continue;
        }
        ++visible;
        ASSERT_EQ(batch[i].x, x) << points[i].latitude << " " << points[i].longitude;
        ASSERT_EQ(batch[i].y, y) << points[i].latitude << " " << points[i].longitude;
    }
    // Without these minimums the test could pass with next to no point on one side of the
    // visibility decision. The Mercator case is not held to a number of hidden points.
    EXPECT_GT(visible, 100);
    if (GetParam().type != ProjectImage::Mercator) {
        EXPECT_GT(hidden, 100);
    }
}

TEST_P(BatchConversion, ShippedLayersDrawTheSamePixels) {
    const ProjectImage& p = *m_projector;
    const std::string resources = std::string(SKYVANE_SOURCE_DIR) + "/decoder/resources/shapefiles/";
    // This wraps the conversion of a single point as a plain callable, so the renderer gets no
    // batch conversion from it. It refers to the projector and must not outlive it.
    const imaging::LatLonToImage pointByPoint = [&p](double& latitude, double& longitude) {
        return p.latLonToImage(latitude, longitude);
    };
    const cv::Mat blank(p.outputHeight(), p.outputWidth(), CV_8UC3, cv::Scalar(40, 80, 120));
    cv::Mat batched = blank.clone(), single = blank.clone();
    for (const char* layer : {"graticules.shp", "boundaries.shp", "coastlines.shp", "places.shp"}) {
        imaging::ShapeRenderer renderer(resources + layer, std::cout);
        renderer.setColour(cv::Scalar(10, 200, 250));
        renderer.setThickness(2);
        if (std::string(layer) == "places.shp") {
            renderer.addFilter("ADM0CAP", 0);
            renderer.setTextColumn("NAME");
            renderer.setFontSize(30);
            renderer.setPointRadius(6);
        }
        // Both images keep the layers drawn so far, and the assertion stops at the first
        // difference, so the layer it names is the one that introduced it.
        renderer.draw(batched, p.toImage());
        renderer.draw(single, pointByPoint);
        ASSERT_EQ(cv::norm(batched, single, cv::NORM_INF), 0.0) << layer;
    }
    // The comparison gives 0 or 255 per channel, and countNonZero needs a single channel, hence
    // the reshape. The count is of channel values, so one changed pixel can add up to three.
    EXPECT_GT(cv::countNonZero(cv::Mat(batched != blank).reshape(1)), 1000);  // the layers did draw
}

TEST_P(BatchConversion, StampedLayersEqualDrawnOnes) {
    const ProjectImage& p = *m_projector;
    const std::string resources = std::string(SKYVANE_SOURCE_DIR) + "/decoder/resources/shapefiles/";
    // Overlapping layers in different colours, some not whole numbers (the
    // stamp converts them as the drawing routines do), and the places
    // unfiltered: dots in a colour with a black rim.
    imaging::OverlayDrawing layers;
    int thickness = 1;
    for (const char* layer : {"graticules.shp", "boundaries.shp", "coastlines.shp", "places.shp"}) {
        imaging::ShapeRenderer renderer(resources + layer, std::cout);
        // The third value runs through 85, 170, 255 and 340 as the thickness goes from 1 to 4. The
        // last exceeds 8 bits but fits in 16, so the conversion depends on the image type. The
        // fourth value, 77.4, matters only to the four-channel image.
        renderer.setColour(cv::Scalar(0, 255, 255.0 * thickness / 3, 77.4));
        renderer.setThickness(thickness++);
        renderer.setPointRadius(5);
        layers.append(renderer.drawing(p.toImage()));
    }
    const cv::Size size(p.outputWidth(), p.outputHeight());
    // The stamp is made once, from the size and the layers without an image type, and then has to
    // serve all four types below.
    const std::optional<imaging::OverlayStamp> stamp = imaging::OverlayStamp::of(size, layers);
    ASSERT_TRUE(stamp.has_value());
    for (const int type : {CV_8UC3, CV_8UC1, CV_8UC4, CV_16UC3}) {
        cv::Mat drawn(size, type);
        // Over random pixels, one that the stamp wrongly changes or leaves out is very likely to
        // show. The copies are taken before drawing, so both methods start from the same
        // background.
        cv::randu(drawn, cv::Scalar::all(0), cv::Scalar::all(256));
        cv::Mat stamped = drawn.clone();
        const cv::Mat background = drawn.clone();
        layers.drawOn(drawn, std::cout);
        stamp->applyTo(stamped);
        ASSERT_EQ(cv::norm(drawn, stamped, cv::NORM_INF), 0.0) << type;
        EXPECT_GT(cv::norm(drawn, background, cv::NORM_L1), 1000.0) << type;  // the layers did draw
    }
}

// Spread is run in both flight directions, the other two projections in one each. The last
// argument names the tests, and GoogleTest needs these names to be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(Projections, BatchConversion,
                         testing::Values(BatchCase{ProjectImage::Spread, false, "SpreadSouthbound"},
                                         BatchCase{ProjectImage::Spread, true, "SpreadNorthbound"},
                                         BatchCase{ProjectImage::Mercator, false, "Mercator"},
                                         BatchCase{ProjectImage::AzimuthalEquidistant, true, "Azimuthal"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
