// A pass rendered over an Earth picture with marks at known latitudes and
// longitudes, sent through the generator and decoded: in every projected
// image each mark lies where latLonToImage puts it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "PassFixtures.h"
#include "TestSupport.h"
#include "imageproc/ProjectImage.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

using fixtures::kDeg;
using imaging::ProjectImage;

std::string viewPath() { return std::string(SKYVANE_BINARY_DIR) + "/tools/lrpt-view"; }

constexpr int32_t kLines = 40, kRows = kLines * 8, kWidth = 1568;

// Two passes of the fixtures' orbit on 7 May 2023 over the picture below:
// the morning descent over central Europe and the evening ascent over the
// western Mediterranean. The generator takes onboard time, UTC + 3 h.
struct PassCase {
    const char* name;
    TimePoint start;
    const char* utc;
    const char* onboard;
    bool northbound;
};
const PassCase kPasses[] = {
    {"Southbound", TimePoint(2023, 5, 7, 7, 55, 0), "2023-05-07T07:55:00", "10:55:00.000", false},
    {"Northbound", TimePoint(2023, 5, 7, 19, 19, 0), "2023-05-07T19:19:00", "22:19:00.000", true},
};

// The Earth picture: a grey box of Europe, 0.02° per pixel.
const double kSouth = 36, kWest = -14, kNorth = 56, kEast = 38, kStep = 0.02;

struct Mark {
    double lat, lon;
};

// Drawing coordinates of a mark: pixel (c, r) covers longitudes from
// west + c·step to west + (c + 1)·step, its centre is half a pixel in.
cv::Point2d toPicture(const Mark& m) { return {(m.lon - kWest) / kStep - 0.5, (kNorth - m.lat) / kStep - 0.5}; }

// Brightness centre of the bright pixels within `radius` of (u, v); nothing
// when there are none.
std::optional<cv::Point2d> brightCentre(const cv::Mat& image, double u, double v, int radius) {
    double sx = 0, sy = 0, n = 0;
    for (int y = static_cast<int>(v) - radius; y <= static_cast<int>(v) + radius; ++y)
        for (int x = static_cast<int>(u) - radius; x <= static_cast<int>(u) + radius; ++x) {
            if (x < 0 || y < 0 || x >= image.cols || y >= image.rows) continue;
            const cv::Vec3b p = image.at<cv::Vec3b>(y, x);
            if (std::min({p[0], p[1], p[2]}) < 170) continue;
            sx += x;
            sy += y;
            n += 1;
        }
    if (n == 0) return std::nullopt;
    return cv::Point2d(sx / n, sy / n);
}

std::string fileOf(const TempDir& dir, const std::string& prefix) {
    for (const auto& e : fs::directory_iterator(dir.path() / "out"))
        if (e.path().filename().string().rfind(prefix, 0) == 0) return e.path().string();
    return {};
}

}  // namespace

class Landmarks : public testing::TestWithParam<PassCase> {};

TEST_P(Landmarks, MarksOfTheEarthPictureLandWhereLatLonToImageSays) {
    if (!fs::exists(viewPath()) || !fs::exists(synthPath()) || !fs::exists(drovixPath()))
        GTEST_SKIP() << "lrpt-view, lrpt-synth or drovix not built";
    TempDir dir;
    const PassCase& c = GetParam();

    // Marks spread over the swath, away from its outermost control cells.
    const imaging::PassGeometry pass(fixtures::kMeteor, c.start, TimeInterval(kRows * 154'000LL), 110.8, 0, 0, 0,
                                     kWidth, kRows, 6378, 825);
    ASSERT_EQ(pass.isNorthbound(), c.northbound);
    std::vector<Mark> marks;
    for (uint32_t y : {90u, 230u})
        for (uint32_t x : {180u, 480u, 784u, 1090u, 1390u}) {
            const GeodeticPoint g = pass.geodeticAt(x, y);
            marks.push_back({std::round(g.latitude / kDeg * 100) / 100, std::round(g.longitude / kDeg * 100) / 100});
        }
    cv::Mat earth(static_cast<int>((kNorth - kSouth) / kStep), static_cast<int>((kEast - kWest) / kStep), CV_8UC3,
                  cv::Scalar(80, 80, 80));
    constexpr int kShift = 8;  // sub-pixel drawing: centres to 1/256 pixel
    auto fixed = [](double v) { return static_cast<int>(std::lround(v * (1 << kShift))); };
    for (const Mark& m : marks) {
        const cv::Point2d at = toPicture(m);
        cv::ellipse(earth, cv::Point(fixed(at.x), fixed(at.y)),
                    cv::Size(fixed(0.1 / kStep / std::cos(m.lat * kDeg)), fixed(0.1 / kStep)), 0, 0, 360,
                    cv::Scalar(235, 235, 235), cv::FILLED, cv::LINE_AA, kShift);
    }
    ASSERT_TRUE(cv::imwrite(dir.file("earth.png"), earth));

    // The fixtures' elements under the name the M2-3 settings look up.
    const std::string tle = "METEOR-M2 3\n" + fixtures::kMeteor.line1 + "\n" + fixtures::kMeteor.line2 + "\n";
    writeText(dir.file("tle.txt"), tle);
    fs::create_directories(dir.path() / "out");
    std::string commands = "cd '" + dir.path().string() + "' && '";
    commands += viewPath() + "' --tle tle.txt --name 'METEOR-M2 3' --start " + c.utc + " --lines 40";
    commands += " --earth earth.png --bounds 36,-14,56,38 --output view.png && '";
    commands += synthPath() + "' --output '" + dir.file("pass") + "' --write cadu --picture view.png";
    commands += " --channels 64,65 --start " + std::string(c.onboard) + " && '";
    commands += drovixPath() + "' -i pass.cadu -sat M2-3 -t tle.txt -d 07-05-2023 -o out/";
    const ProcessResult r = run(commands);
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    // Measured: within half a pixel near nadir, up to about 2 pixels near the
    // scan edges (the spline between its outermost control columns, and the
    // spread image's whole-column steps).
    constexpr double kTolerance = 3.0;
    for (ProjectImage::Type type : {ProjectImage::Mercator, ProjectImage::AzimuthalEquidistant, ProjectImage::Spread}) {
        SCOPED_TRACE(ProjectImage::filePrefix(type));
        const cv::Mat image = cv::imread(fileOf(dir, ProjectImage::filePrefix(type) + "221_"));
        ASSERT_FALSE(image.empty());
        ProjectImage projector = fixtures::projector(type, pass, 0.75f);
        testing::internal::CaptureStdout();
        projector.calculateTransformation(kWidth, kRows);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(image.size(), cv::Size(projector.outputWidth(), projector.outputHeight()));
        for (const Mark& m : marks) {
            double u = m.lat, v = m.lon;
            ASSERT_TRUE(projector.latLonToImage(u, v));
            const std::optional<cv::Point2d> found = brightCentre(image, u, v, 25);
            ASSERT_TRUE(found.has_value()) << "no mark near " << u << "," << v << " for " << m.lat << "," << m.lon;
            EXPECT_LE(std::hypot(found->x - u, found->y - v), kTolerance)
                << "mark " << m.lat << "," << m.lon << " expected at " << u << "," << v << ", found at " << found->x
                << "," << found->y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Passes, Landmarks, testing::ValuesIn(kPasses), [](const auto& info) { return info.param.name; });
