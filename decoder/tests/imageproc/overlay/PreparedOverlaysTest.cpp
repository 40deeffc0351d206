// Projected images carry their map overlays worked out once per fit and
// reused: every image must come out exactly as if its overlays had been
// drawn on it directly. The overlay style of these tests enables every layer of
// the shipped resources, the receiver marker and all populated places.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <iostream>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <sstream>
#include <string>

#include "../PassFixtures.h"
#include "ShapeFixtures.h"
#include "TestSupport.h"
#include "imageproc/MapDecorations.h"
#include "imageproc/ProjectImage.h"
#include "imageproc/overlay/ReceiverMarker.h"

namespace {

using imaging::PassGeometry;
using imaging::ProjectImage;

constexpr int32_t kWidth = 1568;

// A pass over central Europe (descending, about 18° E) or France (ascending,
// about 2° E) crossing 48° N at its middle row.
PassGeometry europePass(bool northbound, int32_t height) {
    return fixtures::passAround(fixtures::crossing(48, northbound, northbound ? 6 : 13), kWidth, height);
}

// The shipped layers in colours of their own, the places of every rank
// and the receiver at 48° N 10° E, seen by both passes.
imaging::MapOverlayStyle overlayStyle() {
    const std::string shapes = fixtures::kStagedResources + "shapefiles/";
    imaging::MapOverlayStyle style;
    style.graticules = {shapes + "graticules.shp", cv::Scalar(0xA0, 0xA0, 0xA0, 0), 1};
    style.boundaryLines = {shapes + "boundaries.shp", cv::Scalar(0xE8, 0xE8, 0xE8, 0), 2};
    style.coastLines = {shapes + "coastlines.shp", cv::Scalar(0x40, 0xC0, 0xE0, 0), 3};
    style.places.path = shapes + "places.shp";
    style.places.colour = cv::Scalar(0xF5, 0x42, 0x5A, 0);
    style.places.pointRadius = 8;
    style.places.numericFilter = 0;
    style.receiver = {true, 48, 10, cv::Scalar(0x30, 0x30, 0xCC, 0), 12, 3, "STAR"};
    return style;
}

imaging::ProjectorOptions withOverlays() {
    imaging::ProjectorOptions options = fixtures::stagedKernel();
    options.overlays = overlayStyle();
    return options;
}

void fitQuietly(ProjectImage& p, int32_t width, int32_t height) {
    testing::internal::CaptureStdout();  // the processor path's lines
    p.calculateTransformation(width, height);
    testing::internal::GetCapturedStdout();
}

// What project must give: the input sampled through the tables, then the
// overlays and the marker drawn straight onto it, step by step.
cv::Mat drawnDirectly(const ProjectImage& p, const cv::Mat& input) {
    cv::Mat expected;
    cv::remap(input, expected, p.mapX(), p.mapY(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    const imaging::MapOverlayStyle style = overlayStyle();
    imaging::lineOverlays(style, p.toImage(), std::cout).drawOnInOrder(expected, std::cout);
    imaging::placeOverlay(style.places, p.toImage(), p.scale(), std::cout).drawOnInOrder(expected, std::cout);
    imaging::drawReceiverMarker(expected, p.toImage(), style.receiver);
    return expected;
}

cv::Mat noise(int32_t height, int type, int seed) {
    cv::Mat image(height, kWidth, type);
    cv::RNG rng(seed);
    rng.fill(image, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
    return image;
}

struct ImageCase {
    ProjectImage::Type type;
    bool northbound;
    const char* name;
};
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class PreparedOverlays : public testing::TestWithParam<ImageCase> {};

TEST_P(PreparedOverlays, EveryProjectedImageEqualsDirectDrawing) {
    const PassGeometry pass = europePass(GetParam().northbound, 700);
    ProjectImage p = fixtures::projector(GetParam().type, pass, 0.75f, withOverlays());
    fitQuietly(p, kWidth, 700);
    // Images of one fit in the types a run projects, one after the other;
    // then a refit for a shorter input (a shorter spread image), whose
    // overlays must not be those of the first fit.
    struct Step {
        int32_t height;
        int type;
    };
    int seed = 0;
    for (const Step step : {Step{700, CV_8UC3}, Step{700, CV_8UC1}, Step{700, CV_8UC3}, Step{500, CV_8UC3}}) {
        if (step.height != p.mapX().rows) fitQuietly(p, kWidth, step.height);
        const cv::Mat input = noise(step.height, step.type, ++seed);
        const cv::Mat projected = p.project(input);
        const cv::Mat expected = drawnDirectly(p, input);
        ASSERT_EQ(projected.size(), expected.size()) << "image " << seed;
        ASSERT_EQ(cv::norm(projected, expected, cv::NORM_INF), 0.0) << "image " << seed;
    }
}

size_t occurrences(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
    return n;
}

// What the layers cannot draw is printed on the projector's console, not
// on the process's output: a coast line file that is a pipe once, a deleted
// place with every image.
TEST_P(PreparedOverlays, NoticesGoToTheProjectorsConsole) {
    testsupport::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("coast.shp").c_str(), 0600), 0);
    testsupport::writeBytes(dir.file("places.shp"), fixtures::pointFile({{10, 48}, {11, 49}}));
    testsupport::writeBytes(dir.file("places.dbf"), fixtures::dbfFile({{"NAME", 'C', 12}, {"ADM0CAP", 'N', 4}},
                                                                      {{"Here", "1"}, {"Gone", "1"}}, {false, true}));
    imaging::ProjectorOptions options = fixtures::stagedKernel();
    options.overlays.coastLines = {dir.file("coast.shp"), cv::Scalar(0x40, 0xC0, 0xE0, 0), 3};
    options.overlays.places.path = dir.file("places.shp");
    std::ostringstream console;
    options.console = &console;
    const PassGeometry pass = europePass(GetParam().northbound, 300);
    ProjectImage p = fixtures::projector(GetParam().type, pass, 0.75f, options);
    testing::internal::CaptureStdout();
    p.calculateTransformation(kWidth, 300);
    for (int i = 0; i < 2; ++i) p.project(cv::Mat::zeros(300, kWidth, CV_8UC3));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(occurrences(console.str(), "Map layer " + dir.file("coast.shp") + " is not a regular file, not drawn\n"),
              1u);
    EXPECT_EQ(occurrences(console.str(), "Record 1 is deleted\n"), 2u);
}

// The layers and the marker do reach the images, the lines through a stamp.
TEST_P(PreparedOverlays, TheOverlaysAreDrawn) {
    const PassGeometry pass = europePass(GetParam().northbound, 700);
    ProjectImage p = fixtures::projector(GetParam().type, pass, 0.75f, withOverlays());
    fitQuietly(p, kWidth, 700);
    EXPECT_TRUE(imaging::PreparedMapOverlays({p.outputWidth(), p.outputHeight()}, p.toImage(), p.scale(),
                                             overlayStyle(), std::cout)
                    .stampsLines());
    const cv::Mat projected = p.project(cv::Mat::zeros(700, kWidth, CV_8UC3));
    auto pixelsOf = [&projected](const cv::Vec3b& bgr) {
        cv::Mat same;
        cv::inRange(projected, cv::Scalar(bgr[0], bgr[1], bgr[2]), cv::Scalar(bgr[0], bgr[1], bgr[2]), same);
        return cv::countNonZero(same);
    };
    EXPECT_GT(pixelsOf({0x40, 0xC0, 0xE0}), 2000);  // coast lines
    EXPECT_GT(pixelsOf({0xF5, 0x42, 0x5A}), 200);   // places
    EXPECT_GT(pixelsOf({0x30, 0x30, 0xCC}), 20);    // the receiver marker
}

INSTANTIATE_TEST_SUITE_P(Projections, PreparedOverlays,
                         testing::Values(ImageCase{ProjectImage::Spread, false, "SpreadSouthbound"},
                                         ImageCase{ProjectImage::Spread, true, "SpreadNorthbound"},
                                         ImageCase{ProjectImage::Mercator, false, "Mercator"},
                                         ImageCase{ProjectImage::AzimuthalEquidistant, true, "Azimuthal"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
