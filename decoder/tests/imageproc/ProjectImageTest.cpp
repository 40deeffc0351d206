// Map projections on real pass geometries: the output frame, the tables,
// the spread columns, latLonToImage against the tables, and composites.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>

#include "PassFixtures.h"
#include "imageproc/ProjectImage.h"
#include "imageproc/tps/OpenClApply.h"
#include "imageproc/tps/ThinPlateSplineShapeTransformerImpl.h"
#include "imageproc/tps/TpsBasis.h"

namespace {

using fixtures::kDeg;
using imaging::PassGeometry;
using imaging::ProjectImage;

constexpr int32_t kWidth = 1568;

// Table value at a fractional output position, bilinearly.
double sampleTable(const cv::Mat& table, double x, double y) {
    cv::Mat out;
    cv::getRectSubPix(table, cv::Size(1, 1), cv::Point2f(static_cast<float>(x), static_cast<float>(y)), out);
    return out.at<float>(0, 0);
}

// Projectors print the processor path's lines; keep them out of the test log.
void calculateQuietly(ProjectImage& p, int32_t width, int32_t height) {
    testing::internal::CaptureStdout();
    p.calculateTransformation(width, height);
    testing::internal::GetCapturedStdout();
}

class Projection : public testing::Test {
protected:
};

struct SpreadCase {
    bool northbound;
};

class SpreadTables : public Projection, public testing::WithParamInterface<SpreadCase> {};

TEST_P(SpreadTables, ColumnsStretchTowardsTheEdgesAndRowsStay) {
    const bool north = GetParam().northbound;
    const int32_t height = 300;
    const PassGeometry pass = fixtures::passAround(fixtures::crossing(50, north), kWidth, height);
    ASSERT_EQ(pass.isNorthbound(), north);
    ProjectImage spread = fixtures::projector(ProjectImage::Spread, pass, 0.75f);
    calculateQuietly(spread, kWidth, height);

    ASSERT_EQ(spread.outputWidth(), 2695);
    ASSERT_EQ(spread.outputHeight(), height);
    EXPECT_EQ(spread.isNorthbound(), north);
    EXPECT_EQ(spread.halfInputWidth(), 784);
    const int32_t D = spread.halfOutputWidth(), S = spread.halfInputWidth(), W = spread.outputWidth();
    EXPECT_EQ(D, 1348);
    const std::vector<int32_t>& A = spread.spreadOffsets();
    EXPECT_EQ(A[1], 1);
    EXPECT_EQ(A[5], 5);
    EXPECT_EQ(A[1346], 783);
    EXPECT_EQ(A[D - 1], 0);
    for (int m = 2; m < D - 1; ++m) ASSERT_GE(A[m], A[m - 1]) << m;

    auto column = [&](int32_t c) { return north ? W - c : c; };
    for (int32_t k : {0, 1, 150, height - 1}) {
        const float row = static_cast<float>(north ? height - k : k);
        for (int32_t m : {1, 2, 700, 1346, 1347}) {
            EXPECT_EQ(spread.mapX().at<float>(k, column(D - 1 + m)), S - 1 + A[m]) << k << " " << m;
            EXPECT_EQ(spread.mapX().at<float>(k, column(D - m)), S - A[m]) << k << " " << m;
            EXPECT_EQ(spread.mapY().at<float>(k, column(D - 1 + m)), row);
        }
    }

    // Columns no rule writes, and for northbound passes the first output row
    // (one past the input), come out black.
    const cv::Mat image(height, kWidth, CV_8UC3, cv::Scalar(90, 120, 200));
    const cv::Mat out = spread.project(image);
    ASSERT_EQ(out.size(), cv::Size(W, height));
    const int32_t unwritten = 0;  // odd width: column 0 either way
    for (int32_t k : {5, 100, height - 2}) EXPECT_EQ(out.at<cv::Vec3b>(k, unwritten), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(out.at<cv::Vec3b>(100, D), cv::Vec3b(90, 120, 200));
    if (north) {
        EXPECT_EQ(out.at<cv::Vec3b>(0, D), cv::Vec3b(0, 0, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, SpreadTables, testing::Values(SpreadCase{false}, SpreadCase{true}),
                         [](const auto& info) { return info.param.northbound ? "Northbound" : "Southbound"; });

// The output pixel, within `radius` of (u, v), whose table entries come
// closest to input pixel (x, y), and how far (in input pixels) they are.
struct Nearest {
    double distance;      // output pixels from (u, v)
    double inputPixels;   // mismatch of the table entry
};
Nearest nearestTableEntry(const ProjectImage& p, double u, double v, double x, double y, int radius) {
    Nearest best{1e9, 1e9};
    for (int dv = -radius; dv <= radius; ++dv)
        for (int du = -radius; du <= radius; ++du) {
            const int cu = static_cast<int>(std::lround(u)) + du, cv = static_cast<int>(std::lround(v)) + dv;
            if (cu < 0 || cv < 0 || cu >= p.outputWidth() || cv >= p.outputHeight()) continue;
            const double miss = std::hypot(p.mapX().at<float>(cv, cu) - x, p.mapY().at<float>(cv, cu) - y);
            if (miss < best.inputPixels) best = {std::hypot(cu - u, cv - v), miss};
        }
    return best;
}

// Where latLonToImage puts the ground point of an input pixel, the tables
// must send that output pixel (or one next to it) back to the input pixel.
class TablesAgainstLatLon : public Projection, public testing::WithParamInterface<ProjectImage::Type> {};

TEST_P(TablesAgainstLatLon, GroundPointsLandWhereTheTablesSampleThem) {
    const int32_t height = 700;
    const PassGeometry pass = fixtures::passAround(fixtures::crossing(45, false), kWidth, height);
    ProjectImage p = fixtures::projector(GetParam(), pass, 0.3f);
    calculateQuietly(p, kWidth, height);
    ASSERT_EQ(p.mapX().size(), cv::Size(p.outputWidth(), p.outputHeight()));
    // Rows up to the last control row (600); later rows are extrapolated.
    for (uint32_t y : {0u, 130u, 350u, 555u, 600u}) {
        for (uint32_t x : {0u, 40u, 333u, 784u, 1200u, 1567u, 1568u}) {
            const GeodeticPoint g = pass.geodeticAt(x, y);
            double u = g.latitude / kDeg, v = g.longitude / kDeg;
            ASSERT_TRUE(p.latLonToImage(u, v));
            // The frame truncates both its offset and its size: corners may lie up to 2 px out.
            ASSERT_GE(u, -2.0);
            ASSERT_LE(u, p.outputWidth() + 2.0);
            ASSERT_GE(v, -2.0);
            ASSERT_LE(v, p.outputHeight() + 2.0);
            // Inside the outermost control cells of a row the ground distance
            // grows too steeply for the spline to follow closely (some 25 km
            // off at 40 pixels from the edge); the edge columns themselves
            // are control points, seen through a frame truncated at the border.
            const bool edgeCell = (x > 0 && x < 100) || (x > 1500 && x < 1568);
            const bool edgeColumn = x == 0 || x == 1568;
            const Nearest n = nearestTableEntry(p, u, v, x, y, 20);
            EXPECT_LE(n.distance, edgeCell ? 15.0 : edgeColumn ? 3.0 : 2.0) << "pixel " << x << "," << y;
            EXPECT_LE(n.inputPixels, 6.0) << "pixel " << x << "," << y;
            if (x > 200 && x < 1368) {  // away from the steep scan edges
                EXPECT_NEAR(sampleTable(p.mapX(), u, v), x, 1.5) << "pixel " << x << "," << y;
                EXPECT_NEAR(sampleTable(p.mapY(), u, v), y, 1.5) << "pixel " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, TablesAgainstLatLon,
                         testing::Values(ProjectImage::AzimuthalEquidistant, ProjectImage::Mercator),
                         [](const auto& info) { return info.param == ProjectImage::Mercator ? "Mercator" : "Azimuthal"; });

// The tables hold, bit for bit, the fitted spline evaluated at each output
// pixel (x, y) on its own.
class SplineTables : public Projection, public testing::WithParamInterface<ProjectImage::Type> {};

TEST_P(SplineTables, HoldTheSplineOfEveryOutputPixel) {
    const int32_t height = 300;
    const PassGeometry pass = fixtures::passAround(fixtures::crossing(45, false), kWidth, height);
    ProjectImage p = fixtures::projector(GetParam(), pass, 0.25f);
    calculateQuietly(p, kWidth, height);
    ASSERT_EQ(p.mapX().size(), cv::Size(p.outputWidth(), p.outputHeight()));
    ASSERT_EQ(p.mapY().size(), cv::Size(p.outputWidth(), p.outputHeight()));
    const cv::Mat& control = p.spline().controlPoints();
    const tps::SplineView spline{control.ptr<float>(), p.spline().parameters().ptr<float>(), control.rows};
    for (int32_t y = 0; y < p.outputHeight(); ++y)
        for (int32_t x = 0; x < p.outputWidth(); ++x) {
            const tps::Point2f expected = tps::evaluatePoint(spline, static_cast<float>(x), static_cast<float>(y));
            ASSERT_EQ(std::bit_cast<uint32_t>(p.mapX().at<float>(y, x)), std::bit_cast<uint32_t>(expected.x))
                << "pixel " << x << "," << y;
            ASSERT_EQ(std::bit_cast<uint32_t>(p.mapY().at<float>(y, x)), std::bit_cast<uint32_t>(expected.y))
                << "pixel " << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Types, SplineTables,
                         testing::Values(ProjectImage::AzimuthalEquidistant, ProjectImage::Mercator),
                         [](const auto& info) { return info.param == ProjectImage::Mercator ? "Mercator" : "Azimuthal"; });

TEST_F(Projection, SpreadLatLonFollowsTheStretchedColumns) {
    const int32_t height = 400;
    for (bool north : {false, true}) {
        const PassGeometry pass = fixtures::passAround(fixtures::crossing(20, north), kWidth, height);
        ProjectImage p = fixtures::projector(ProjectImage::Spread, pass, 0.75f);
        calculateQuietly(p, kWidth, height);
        for (uint32_t y : {50u, 200u, 350u}) {
            for (uint32_t x : {100u, 500u, 900u, 1400u}) {
                const GeodeticPoint g = pass.geodeticAt(x, y);
                double u = g.latitude / kDeg, v = g.longitude / kDeg;
                ASSERT_TRUE(p.latLonToImage(u, v));
                const int col = static_cast<int>(std::lround(u)), row = static_cast<int>(std::lround(v));
                ASSERT_TRUE(col >= 0 && col < p.outputWidth() && row >= 0 && row < p.outputHeight()) << u << " " << v;
                EXPECT_NEAR(p.mapX().at<float>(row, col), x, 3.0) << north << " pixel " << x << "," << y;
                EXPECT_NEAR(p.mapY().at<float>(row, col), y, 1.5) << north << " pixel " << x << "," << y;
            }
        }
    }
}

TEST_F(Projection, ProjectedImageSamplesTheInputAndIsBlackOutsideIt) {
    const int32_t height = 500;
    const PassGeometry pass = fixtures::passAround(fixtures::crossing(40, true), kWidth, height);
    ProjectImage p = fixtures::projector(ProjectImage::AzimuthalEquidistant, pass, 0.3f);
    calculateQuietly(p, kWidth, height);
    cv::Mat image(height, kWidth, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(20 + x / 8), static_cast<uchar>(20 + y / 3), 99);
    const cv::Mat out = p.project(image);
    ASSERT_EQ(out.size(), cv::Size(p.outputWidth(), p.outputHeight()));
    ASSERT_EQ(out.type(), CV_8UC3);
    int inside = 0, outside = 0;
    for (int v = 0; v < out.rows; v += 7) {
        for (int u = 0; u < out.cols; u += 7) {
            const float sx = p.mapX().at<float>(v, u), sy = p.mapY().at<float>(v, u);
            const cv::Vec3b got = out.at<cv::Vec3b>(v, u);
            if (sx < -1 || sy < -1 || sx > kWidth || sy > height) {
                ASSERT_EQ(got, cv::Vec3b(0, 0, 0)) << u << "," << v;
                ++outside;
            } else if (sx > 1 && sy > 1 && sx < kWidth - 2 && sy < height - 2) {
                ASSERT_NEAR(got[0], 20 + sx / 8, 1.5) << u << "," << v;
                ASSERT_NEAR(got[1], 20 + sy / 3, 1.5) << u << "," << v;
                ++inside;
            }
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 100);  // the swath does not fill its bounding box
}

TEST_F(Projection, VisibilityOfTheMapPoints) {
    const int32_t height = 200;
    const PassGeometry pass = fixtures::passAround(fixtures::crossing(0, true), kWidth, height);
    ASSERT_NEAR(pass.centre().latitude / kDeg, 0.0, 1.0);
    ProjectImage azimuthal = fixtures::projector(ProjectImage::AzimuthalEquidistant, pass, 0.2f);
    ProjectImage mercator = fixtures::projector(ProjectImage::Mercator, pass, 0.2f);
    calculateQuietly(azimuthal, kWidth, height);
    calculateQuietly(mercator, kWidth, height);
    const double lat0 = pass.centre().latitude / kDeg, lon0 = pass.centre().longitude / kDeg;

    struct Case {
        double lat, lon;
        bool azimuthalVisible;
    };
    for (const Case& c : {Case{lat0, lon0, true}, Case{0.0, lon0 + 80.0, true}, Case{0.0, lon0 - 80.0, true},
                          Case{0.0, lon0 + 120.0, false}, Case{0.0, lon0 - 120.0, false},
                          Case{-lat0, lon0 + 180.0, false}, Case{89.0, lon0, true}}) {
        double x = c.lat, y = c.lon;
        EXPECT_EQ(azimuthal.latLonToImage(x, y), c.azimuthalVisible) << c.lat << " " << c.lon;
        x = c.lat, y = c.lon;
        EXPECT_TRUE(mercator.latLonToImage(x, y)) << c.lat << " " << c.lon;
    }
    // Mercator draws the poles at the clamped latitude.
    for (double pole : {1.0, -1.0}) {
        double x1 = 89.9 * pole, y1 = 10.0, x2 = 85.05113 * pole, y2 = 10.0;
        mercator.latLonToImage(x1, y1);
        mercator.latLonToImage(x2, y2);
        EXPECT_DOUBLE_EQ(x1, x2);
        EXPECT_NEAR(y1, y2, 1e-3);
    }
    // The centre is drawn inside the frame.
    double cx = lat0, cy = lon0;
    azimuthal.latLonToImage(cx, cy);
    EXPECT_GT(cx, 0.0);
    EXPECT_LT(cx, azimuthal.outputWidth());
    EXPECT_GT(cy, 0.0);
    EXPECT_LT(cy, azimuthal.outputHeight());
}

TEST_F(Projection, CompositeProjectorsShareCentreAndFrame) {
    const int32_t height = 400;
    // The same descending pass on two consecutive orbits, about 25° of longitude apart.
    const PassGeometry first = fixtures::passAround(fixtures::crossing(50, false, 0), kWidth, height);
    const PassGeometry second = fixtures::passAround(fixtures::crossing(50, false, 1), kWidth, height);
    for (ProjectImage::Type type : {ProjectImage::AzimuthalEquidistant, ProjectImage::Mercator}) {
        std::vector<ProjectImage> set =
            ProjectImage::makeCompositeProjectors(type, {&first, &second}, 0.2f, 6378, 825, fixtures::stagedKernel());
        ASSERT_EQ(set.size(), 2u);
        const GeodeticPoint c = set[0].centre();
        EXPECT_DOUBLE_EQ(c.latitude, set[1].centre().latitude);
        EXPECT_DOUBLE_EQ(c.longitude, set[1].centre().longitude);
        EXPECT_EQ(c.altitude, 0.0);
        const double lo = std::min(first.centre().longitude, second.centre().longitude);
        const double hi = std::max(first.centre().longitude, second.centre().longitude);
        EXPECT_GT(c.longitude, lo);
        EXPECT_LT(c.longitude, hi);
        for (ProjectImage& p : set) calculateQuietly(p, kWidth, height);
        EXPECT_EQ(set[0].outputWidth(), set[1].outputWidth());
        EXPECT_EQ(set[0].outputHeight(), set[1].outputHeight());
        EXPECT_EQ(set[0].offsetX(), set[1].offsetX());
        EXPECT_EQ(set[0].offsetY(), set[1].offsetY());
        EXPECT_EQ(set[1].mapX().size(), cv::Size(set[1].outputWidth(), set[1].outputHeight()));

        // Each pass lands in its own part of the common frame, both inside it.
        double x1 = first.centre().latitude / kDeg, y1 = first.centre().longitude / kDeg;
        double x2 = second.centre().latitude / kDeg, y2 = second.centre().longitude / kDeg;
        set[0].latLonToImage(x1, y1);
        set[1].latLonToImage(x2, y2);
        for (double v : {x1, x2}) EXPECT_TRUE(v > 0 && v < set[0].outputWidth()) << v;
        EXPECT_GT(std::fabs(x1 - x2), 100.0);
        EXPECT_NEAR(sampleTable(set[0].mapX(), x1, y1), kWidth / 2, 2.0);
        EXPECT_NEAR(sampleTable(set[1].mapX(), x2, y2), kWidth / 2, 2.0);
    }
}

TEST_F(Projection, WorldWideMercatorFrameIsSampledInTiles) {
    // A pass across the antimeridian: with the longitude origin at −180° its
    // Mercator frame spans the whole world, wider than the image library's
    // remap takes at once at full scale. At this scale (20 000 pixels) one
    // remap still could, which makes it the reference for the tiles.
    const int32_t height = 200;
    const PassGeometry pass(fixtures::kMeteor, TimePoint(2023, 5, 7, 9, 0, 0), TimeInterval(0), 110.8, 0, 0, 0, kWidth,
                            height, 6378, 825);
    ProjectImage p = fixtures::projector(ProjectImage::Mercator, pass, 0.45f);
    calculateQuietly(p, kWidth, height);
    ASSERT_GT(p.outputWidth(), 16384 + 1000);
    cv::Mat image(height, kWidth, CV_8UC3);
    cv::randu(image, cv::Scalar::all(16), cv::Scalar::all(240));
    const cv::Mat out = p.project(image);
    cv::Mat reference;
    cv::remap(image, reference, p.mapX(), p.mapY(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    ASSERT_EQ(out.size(), reference.size());
    EXPECT_EQ(cv::norm(out, reference, cv::NORM_INF), 0.0);
    EXPECT_GT(cv::countNonZero(out.reshape(1).colRange(0, 16384)), 0);
    EXPECT_GT(cv::countNonZero(out.reshape(1).colRange(3 * 16384, out.cols * 3)), 0);
}

TEST_F(Projection, FramesBeyondTheTableLimitOrEmptyAreRefused) {
    using imaging::FrameRefused;
    // 2 floats per pixel and pass: 1 GB holds 2^27 pixels of one pass.
    EXPECT_NO_THROW(ProjectImage::checkFrame("Mercator projection", 1 << 14, 1 << 13));
    EXPECT_NO_THROW(ProjectImage::checkFrame("Mercator projection", 1 << 13, 1 << 13, 2));
    EXPECT_THROW(ProjectImage::checkFrame("Mercator projection", 1 << 14, (1 << 13) + 1), FrameRefused);
    EXPECT_THROW(ProjectImage::checkFrame("Mercator projection", 1 << 13, 1 << 13, 3), FrameRefused);
    for (const double empty : {0.0, -5.0, std::nan("")}) {
        EXPECT_THROW(ProjectImage::checkFrame("Mercator projection", empty, 100), FrameRefused);
        EXPECT_THROW(ProjectImage::checkFrame("Mercator projection", 100, empty), FrameRefused);
    }
    try {
        ProjectImage::checkFrame("Equidistant projection", 63000, 7000);
        ADD_FAILURE() << "not refused";
    } catch (const FrameRefused& e) {
        EXPECT_STREQ(e.what(), "Equidistant projection skipped: its frame of 63000 x 7000 pixels needs 3365 MB of "
                               "tables, more than the 1024 MB allowed");
    }

    // A projector refuses before it allocates anything, and says which one it is.
    const PassGeometry pass(fixtures::kMeteor, TimePoint(2023, 5, 7, 9, 3, 0), TimeInterval(0), 110.8, 0, 0, 0,
                            kWidth, 64, 6378, 825);
    ProjectImage azimuthal = fixtures::projector(ProjectImage::AzimuthalEquidistant, pass, 20.0f);
    try {
        azimuthal.calculateTransformation(kWidth, 64);
        ADD_FAILURE() << "not refused";
    } catch (const FrameRefused& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Equidistant projection skipped: its frame of ")) << e.what();
    }
    EXPECT_TRUE(azimuthal.mapX().empty());
    ProjectImage tiny = fixtures::projector(ProjectImage::Spread, pass, 0.75f);
    EXPECT_THROW(tiny.calculateTransformation(0, 64), FrameRefused);
}

TEST_F(Projection, FilePrefixes) {
    EXPECT_EQ(ProjectImage::filePrefix(ProjectImage::AzimuthalEquidistant), "equidistant_");
    EXPECT_EQ(ProjectImage::filePrefix(ProjectImage::Mercator), "mercator_");
    EXPECT_EQ(ProjectImage::filePrefix(ProjectImage::Spread), "spread_");
}

}  // namespace

namespace {

// Tables of a projector built by the kernel file on a processor OpenCL
// device against the processor path.
TEST(ProjectionOnOpenCl, TablesMatchTheProcessorPath) {
    const PassGeometry pass = fixtures::passAround(fixtures::crossing(35, true), kWidth, 300);
    ProjectImage processor = fixtures::projector(ProjectImage::AzimuthalEquidistant, pass, 0.2f);
    ProjectImage device = fixtures::projector(ProjectImage::AzimuthalEquidistant, pass, 0.2f);
    calculateQuietly(processor, kWidth, 300);
    tps::acceptCpuDevicesForTesting(true);
    testing::internal::CaptureStdout();
    device.calculateTransformation(kWidth, 300);
    const std::string console = testing::internal::GetCapturedStdout();
    tps::acceptCpuDevicesForTesting(false);
    if (console.find("OpenCL GPU Device not found") != std::string::npos) GTEST_SKIP() << "no OpenCL device";
    EXPECT_EQ(console, "");
    ASSERT_EQ(device.mapX().size(), processor.mapX().size());
    EXPECT_LT(cv::norm(device.mapX(), processor.mapX(), cv::NORM_INF), 1e-3);
    EXPECT_LT(cv::norm(device.mapY(), processor.mapY(), cv::NORM_INF), 1e-3);
}

}  // namespace
