// The thin-plate spline: fitting, the three evaluation paths and their
// agreement, the console lines of the fallbacks, persistence and warping.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "imageproc/tps/OpenClApply.h"
#include "imageproc/tps/ThinPlateSplineShapeTransformerImpl.h"
#include "imageproc/tps/TpsBasis.h"
#include "imageproc/tps/TpsEvaluation.h"

namespace {

using cv::ThinPlateSplineShapeTransformerImpl;
using testsupport::TempDir;

// The kernel file as shipped.
const std::string kKernelFile = std::string(SKYVANE_SOURCE_DIR) + "/decoder/imageproc/tps/kernels/tps.cl";

// A bent map: what a pass's image coordinates look like against map pixels.
cv::Point2f bend(cv::Point2f p) {
    // Not affine, so the fit needs real bending: x grows with the square of y, and y follows a
    // sine of x. The point (100, 100) goes to about (125, 92.4).
    return {p.x + 0.002f * p.y * p.y - 0.1f * p.x + 15.0f, 0.8f * p.y + 20.0f * std::sin(p.x / 150.0f)};
}

// The input of one fit. The lists run in parallel: match i pairs source i with target i.
struct Fit {
    std::vector<cv::Point2f> sources, targets;
    std::vector<cv::DMatch> matches;
};

// Control points on a grid of step 100 over a 700 × 900 area.
Fit gridFit() {
    Fit f;
    for (int y = 0; y <= 900; y += 100)
        for (int x = 0; x <= 700; x += 100) {
            f.sources.emplace_back(static_cast<float>(x), static_cast<float>(y));
            f.targets.push_back(bend(f.sources.back()));
            // Both indexes are the length of the match list before this entry is added, which is
            // the position of the points just appended. The grid has 8 columns and 10 rows, so
            // they run from 0 to 79.
            f.matches.emplace_back(static_cast<int>(f.matches.size()), static_cast<int>(f.matches.size()), 0.0f);
        }
    return f;
}

// Turns the vector into one row of two-channel floats, the layout the transformer is given for
// shapes. The points are copied, so the matrix does not depend on the vector afterwards.
cv::Mat pointList(const std::vector<cv::Point2f>& points) { return cv::Mat(points, true).reshape(2, 1); }

// A spline fitted to the grid without regularization, so it passes through its control points up
// to rounding. Tests that want OpenCL to fail give the path of a kernel file that does not exist;
// the fit itself works with such a path.
std::shared_ptr<ThinPlateSplineShapeTransformerImpl> fitted(const std::string& kernel = kKernelFile) {
    auto tps = std::make_shared<ThinPlateSplineShapeTransformerImpl>(0.0, kernel);
    Fit f = gridFit();
    tps->estimateTransformation(pointList(f.sources), pointList(f.targets), f.matches);
    return tps;
}

// The same count and seed give the same list again, which lets a test build its input twice
// instead of keeping it. The range extends 50 units beyond the control grid on each side, so
// extrapolation is covered too.
std::vector<cv::Point2f> randomPoints(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> x(-50.0f, 750.0f), y(-50.0f, 950.0f);
    std::vector<cv::Point2f> points(n);
    for (auto& p : points) p = {x(rng), y(rng)};
    return points;
}

// Borrows pointers into the matrices of the transformer, so the transformer must outlive the view
// and must not be fitted again while the view is in use.
tps::SplineView viewOf(const ThinPlateSplineShapeTransformerImpl& t) {
    return {t.controlPoints().ptr<float>(), t.parameters().ptr<float>(), t.controlPoints().rows};
}

// The transformed points, with everything the call printed.
struct Applied {
    std::vector<cv::Point2f> points;
    std::string console;
};

// Runs one transformation with standard output captured, since the fallback messages and the task
// lines are printed there. Also checks that the result is a single row of float pairs with one
// entry per input point; the copy below relies on that row being contiguous.
Applied applyTo(ThinPlateSplineShapeTransformerImpl& t, const std::vector<cv::Point2f>& in) {
    cv::Mat out;
    testing::internal::CaptureStdout();
    t.applyTransformation(pointList(in), out);
    Applied a;
    a.console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rows, 1);
    EXPECT_EQ(out.cols, static_cast<int>(in.size()));
    EXPECT_EQ(out.type(), CV_32FC2);
    a.points.assign(out.ptr<cv::Point2f>(), out.ptr<cv::Point2f>() + out.cols);
    return a;
}

// The reference for the other paths: one plain evaluation per point, without lanes, tasks or
// OpenCL. The tests of the processor paths demand equality with it, not mere closeness.
std::vector<cv::Point2f> serial(const ThinPlateSplineShapeTransformerImpl& t, const std::vector<cv::Point2f>& in) {
    std::vector<cv::Point2f> out;
    for (const auto& p : in) {
        const tps::Point2f q = tps::evaluatePoint(viewOf(t), p.x, p.y);
        out.emplace_back(q.x, q.y);
    }
    return out;
}

// Searching backwards from position 0 can match at the start alone, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The test switch and the task count are process-wide; every test leaves them as found.
class Tps : public testing::Test {
protected:
    // An empty level name selects the best instruction set again. This also runs after a failed
    // assertion, so a test that stops half-way does not pass its level, task count or device
    // switch on to the next one.
    void TearDown() override {
        tps::acceptCpuDevicesForTesting(false);
        tps::setProcessorTaskCount(0);
        tps::useSimdLevel("");
    }
    // Runs the check once with each instruction set this processor has.
    template <typename Check>
    static void onEverySimdLevel(Check check) {
        for (const std::string& level : tps::simdLevels()) {
            SCOPED_TRACE(level);
            ASSERT_TRUE(tps::useSimdLevel(level));
            check();
            // A fatal assertion inside the check leaves just the check, so the loop has to ask for
            // it. Stopping here keeps one fault from being repeated for the remaining levels.
            if (testing::Test::HasFatalFailure()) break;
        }
        tps::useSimdLevel("");
    }
};

TEST_F(Tps, FastLogFollowsTheNaturalLogarithm) {
    // The values run from 2^-23 to 4e7 and include exact powers of two as well as values between
    // them, where the approximation of the mantissa counts.
    for (float v : {1.1920929e-07f, 1e-3f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 1000.0f, 123456.7f, 4e7f})
        EXPECT_NEAR(tps::fastLog(v), std::log(v), 2e-4) << v;
    EXPECT_FLOAT_EQ(tps::radialBasis(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(tps::radialBasis(-4.0f), 0.0f);  // clamped
    // The basis is v · log v, so the error of the logarithm is multiplied by v: 100 × 2e-4 gives
    // the tolerance of 0.02.
    EXPECT_NEAR(tps::radialBasis(100.0f), 100.0f * std::log(100.0f), 0.02);
}

TEST_F(Tps, ControlPointsMapOntoTheirTargets) {
    auto t = fitted();
    const Fit f = gridFit();
    // All 80 control points, few enough for the path that evaluates them inline.
    const Applied a = applyTo(*t, std::vector<cv::Point2f>(f.sources.begin(), f.sources.begin() + 80));
    // Targets reach about 2300: 0.02 is some 1e-5 of them, the rounding of
    // a single-precision solve of the 83 × 83 system.
    for (size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_NEAR(a.points[i].x, f.targets[i].x, 0.02) << i;
        EXPECT_NEAR(a.points[i].y, f.targets[i].y, 0.02) << i;
    }
    // Between control points the smooth bend is followed closely.
    const Applied mid = applyTo(*t, std::vector<cv::Point2f>{{350.0f, 450.0f}, {150.0f, 250.0f}});
    // The point lies in the middle of a grid cell, 50 units from the nearest grid lines. It should
    // land near (735, 374.5), and one unit of deviation is allowed.
    EXPECT_NEAR(mid.points[0].x, bend({350, 450}).x, 1.0);
    EXPECT_NEAR(mid.points[0].y, bend({350, 450}).y, 1.0);
}

TEST_F(Tps, TransformCostMeasuresBending) {
    Fit f = gridFit();
    ThinPlateSplineShapeTransformerImpl bent(0.0, kKernelFile), affine(0.0, kKernelFile);
    bent.estimateTransformation(pointList(f.sources), pointList(f.targets), f.matches);
    std::vector<cv::Point2f> shifted;
    // Scaling x by 2 and shifting both axes is affine, so the affine part of the spline can do it
    // alone and the bending weights are zero up to rounding.
    for (const auto& p : f.sources) shifted.emplace_back(2.0f * p.x + 3.0f, p.y - 7.0f);
    affine.estimateTransformation(pointList(f.sources), pointList(shifted), f.matches);
    const float bentCost = bent.applyTransformation(pointList(f.sources));
    const float affineCost = affine.applyTransformation(pointList(f.sources));
    EXPECT_GT(bentCost, 0.0f);
    // Compared with the cost of the bent map and not with zero, because rounding in the solve
    // leaves small weights behind.
    EXPECT_LT(affineCost, bentCost * 1e-6f);
}

TEST_F(Tps, MatchesOutsideEitherShapeAreLeftOut) {
    Fit f = gridFit();
    std::vector<cv::DMatch> matches = f.matches;
    // There are 80 points, so index 85 is outside. The first match is wrong on the source side and
    // the second on the target side; both sides have to be checked before the points are read.
    matches.emplace_back(static_cast<int>(f.sources.size()) + 5, 0, 0.0f);  // no such source point
    matches.emplace_back(0, static_cast<int>(f.targets.size()) + 5, 0.0f);  // no such target point
    ThinPlateSplineShapeTransformerImpl t(0.0, kKernelFile);
    t.estimateTransformation(pointList(f.sources), pointList(f.targets), matches);
    EXPECT_EQ(t.controlPoints().rows, static_cast<int>(f.sources.size()));
    // One row of weights per control point and three rows for the affine part: 83.
    EXPECT_EQ(t.parameters().rows, static_cast<int>(f.sources.size()) + 3);
}

TEST_F(Tps, MisuseRaisesTheAssertionTexts) {
    const Fit f = gridFit();
    const cv::Mat good = pointList(f.sources);
    // The same numbers as 80 rows of two single-channel columns, so it is the channel condition
    // that fails.
    const cv::Mat oneChannel = cv::Mat(f.sources, true).reshape(1);
    // Two channels but no columns, so it is the column condition that fails.
    const cv::Mat noColumns(1, 0, CV_32FC2);
    std::vector<cv::DMatch> one = {cv::DMatch(0, 0, 0.0f)};
    std::vector<cv::DMatch> all = f.matches;

    struct Case {
        const char* name;
        std::function<void()> call;
        std::string message;
    };
    const std::string shapes = "(pts1.channels() == 2) && (pts1.cols > 0) && (pts2.channels() == 2) && (pts2.cols > 0)";
    // One object serves several cases in turn. The rejected fits must leave it unfitted, or the
    // later cases that expect the missing fit to be noticed would find one.
    ThinPlateSplineShapeTransformerImpl unfitted(0.0, kKernelFile);
    const std::vector<Case> cases = {
        {"one-channel source", [&] { unfitted.estimateTransformation(oneChannel, good, all); }, shapes},
        {"empty target", [&] { unfitted.estimateTransformation(good, noColumns, all); }, shapes},
        {"single match", [&] { unfitted.estimateTransformation(good, good, one); }, "_matches.size() > 1"},
        {"apply before a fit", [&] { unfitted.applyTransformation(good); }, "tpsComputed"},
        {"warp before a fit", [&] { cv::Mat o; unfitted.warpImage(cv::Mat::zeros(4, 4, CV_8UC3), o); },
         "tpsComputed == true"},
        {"apply to one channel", [&] { fitted()->applyTransformation(oneChannel); },
         "(pts1.channels() == 2) && (pts1.cols > 0)"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const cv::Exception& e) {
            // The text is the asserted condition as written in the source, so rewording such a
            // condition in the implementation, even with the same meaning, changes what is
            // expected here.
            EXPECT_EQ(e.err, c.message) << c.name;
        }
    }
}

TEST_F(Tps, SimdLanesGiveTheScalarBits) {
    auto t = fitted();
    // Prepared once and then used with each instruction set, so its contents must not depend on
    // the level selected when it was built.
    const tps::PreparedSpline prepared(viewOf(*t));
    onEverySimdLevel([&] {
        // Lengths around every lane width, starting off a lane boundary.
        for (size_t n : {1, 3, 4, 7, 8, 15, 16, 17, 33, 250}) {
            const std::vector<cv::Point2f> in = randomPoints(n + 5, static_cast<unsigned>(n));
            // The output starts out as -1, so a write in front of the range shows. With n = 17
            // there are 22 points, and the range 5 to 22 holds two groups of eight and one left
            // over.
            std::vector<tps::Point2f> out(in.size(), {-1.0f, -1.0f});
            tps::evaluateRange(prepared, reinterpret_cast<const tps::Point2f*>(in.data()), out.data(), 5, n + 5);
            const std::vector<cv::Point2f> expected = serial(*t, in);
            for (size_t i = 0; i < 5; ++i) EXPECT_EQ(out[i].x, -1.0f) << "written outside the range";
            for (size_t i = 5; i < n + 5; ++i) {
                ASSERT_EQ(out[i].x, expected[i].x) << tps::simdLevelName() << " n=" << n << " i=" << i;
                ASSERT_EQ(out[i].y, expected[i].y) << tps::simdLevelName() << " n=" << n << " i=" << i;
            }
        }
    });
}

TEST_F(Tps, SimdLevelsAreListedBestFirstAndChosenByName) {
    const std::vector<std::string> levels = tps::simdLevels();
    ASSERT_FALSE(levels.empty());
    // With no level chosen the best one is in use, which holds here because each test of this
    // fixture restores that state at its end.
    EXPECT_EQ(levels.front(), tps::simdLevelName());
    EXPECT_EQ(levels.back(), "scalar");
    EXPECT_TRUE(tps::useSimdLevel("scalar"));
    EXPECT_STREQ(tps::simdLevelName(), "scalar");
    // An unknown name is refused and leaves the earlier choice in force, which is why scalar is
    // still reported.
    EXPECT_FALSE(tps::useSimdLevel("no such level"));
    EXPECT_STREQ(tps::simdLevelName(), "scalar");
    EXPECT_TRUE(tps::useSimdLevel(""));
    EXPECT_EQ(levels.front(), tps::simdLevelName());
}

// Output pixels as the projection lists them: rows of `width` points, x
// fastest, from (x0, y0) in steps of `step`.
std::vector<cv::Point2f> pixelRows(int width, int rows, float x0, float y0, float step = 1.0f) {
    // Each coordinate is computed from its index and not by adding up steps, so rounding does not
    // build up along a row, and all points of a row get exactly the same y.
    std::vector<cv::Point2f> points;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c) points.emplace_back(x0 + step * c, y0 + step * r);
    return points;
}

// Evaluates from begin to the end of the list and compares bit patterns with the serial reference.
// Comparing as integers tells -0 from +0, which compare equal as floats. The name identifies the
// case in the failure text.
void expectScalarBits(const ThinPlateSplineShapeTransformerImpl& t, const std::vector<cv::Point2f>& in,
                      size_t begin, const std::string& name) {
    const tps::PreparedSpline prepared(viewOf(t));
    std::vector<tps::Point2f> out(in.size(), {-1.0f, -1.0f});
    tps::evaluateRange(prepared, reinterpret_cast<const tps::Point2f*>(in.data()), out.data(), begin, in.size());
    const std::vector<cv::Point2f> expected = serial(t, in);
    for (size_t i = 0; i < begin; ++i) ASSERT_EQ(out[i].x, -1.0f) << name << ": written outside the range";
    for (size_t i = begin; i < in.size(); ++i) {
        ASSERT_EQ(std::bit_cast<uint32_t>(out[i].x), std::bit_cast<uint32_t>(expected[i].x))
            << name << " " << tps::simdLevelName() << " i=" << i << " at " << in[i];
        ASSERT_EQ(std::bit_cast<uint32_t>(out[i].y), std::bit_cast<uint32_t>(expected[i].y))
            << name << " " << tps::simdLevelName() << " i=" << i << " at " << in[i];
    }
}

TEST_F(Tps, RowsOfOutputPixelsGiveTheScalarBits) {
    // Runs of equal y take the one-row route, blocks that straddle rows and
    // short tails the general one; both must give the scalar bits.
    auto t = fitted();
    std::vector<cv::Point2f> signedZeroRow = pixelRows(40, 1, -3.0f, 0.0f);
    // Even positions get -0 and odd ones +0. They compare equal, so the list still counts as one
    // row by value although its y bits differ, and the results must not change for that.
    for (size_t i = 0; i < signedZeroRow.size(); i += 2) signedZeroRow[i].y = -0.0f;
    // The widths sit on and beside the vector length of 16 and the block length of 64, where the
    // main loop hands over to the tail. In the wide rows the middle one has y = 100 and meets
    // control points exactly, where the distance is 0. Width 1 changes y at each point, so no run
    // of equal y forms.
    struct Case {
        const char* name;
        std::vector<cv::Point2f> points;
        size_t begin;
    } cases[] = {
        {"one short row", pixelRows(5, 1, 10.0f, 20.0f), 0},
        {"rows of one vector", pixelRows(16, 5, 0.0f, 0.0f), 0},
        {"rows one longer than a vector", pixelRows(17, 9, 3.0f, 7.0f), 0},
        {"rows one shorter than a block", pixelRows(63, 3, 0.0f, 50.0f), 0},
        {"rows of one block", pixelRows(64, 3, 0.0f, 50.0f), 0},
        {"rows one longer than a block", pixelRows(65, 3, 0.0f, 50.0f), 0},
        {"wide rows through control points", pixelRows(701, 3, 0.0f, 99.0f), 0},
        {"range starting inside a row", pixelRows(150, 3, 0.0f, 300.0f), 37},
        {"fractional steps around the grid", pixelRows(97, 4, -20.5f, -10.25f, 0.37f), 3},
        {"far from every control point", pixelRows(70, 2, -1.0e5f, 4.0e5f, 13.0f), 0},
        {"one row with y = -0 and +0", signedZeroRow, 0},
        {"single points", pixelRows(1, 70, 5.0f, 5.0f), 0},
    };
    onEverySimdLevel([&] {
        for (const Case& c : cases) expectScalarBits(*t, c.points, c.begin, c.name);
    });
}

TEST_F(Tps, SimdLogarithmGivesTheScalarBits) {
    // Every mantissa of one binade, every power of two from the bias up with
    // its neighbours, and a stride through all finite floats above the bias.
    std::vector<float> v;
    // The bit patterns from 1.0 up to but not including 2.0, which are 2^23 = 8388608 values.
    for (uint32_t bits = 0x3f800000u; bits < 0x40000000u; ++bits) v.push_back(std::bit_cast<float>(bits));
    for (int e = -23; e <= 127; ++e) {
        const float p = std::ldexp(1.0f, e);
        // The neighbours lie just across the change of exponent, where splitting a float into
        // exponent and mantissa goes wrong most easily.
        v.insert(v.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, INFINITY)});
    }
    // The step is odd, so the low mantissa bits keep changing along the way. The upper end is the
    // bit pattern of infinity, which is left out.
    for (uint32_t bits = std::bit_cast<uint32_t>(tps::kLogBias); bits < 0x7f800000u; bits += 997)
        v.push_back(std::bit_cast<float>(bits));
    v.push_back(std::numeric_limits<float>::max());
    // The logarithm is compared from the bias upwards, so smaller values are dropped, such as a
    // lower neighbour that slipped below it. Written as a negation, the comparison would drop a
    // NaN as well.
    std::erase_if(v, [](float x) { return !(x >= tps::kLogBias) || std::isinf(x); });

    onEverySimdLevel([&] {
        std::vector<float> out(v.size());
        tps::fastLogLanes(v.data(), out.data(), v.size());
        for (size_t i = 0; i < v.size(); ++i)
            ASSERT_EQ(std::bit_cast<uint32_t>(out[i]), std::bit_cast<uint32_t>(tps::fastLog(v[i])))
                << " v=" << v[i] << " (bits " << std::hex << std::bit_cast<uint32_t>(v[i]) << ")";
    });
}

TEST_F(Tps, HundredPointsStayInlineAndOneMoreTriesOpenCl) {
    // A kernel file that cannot exist: any OpenCL attempt reports an error.
    TempDir dir;
    // Lets a processor device count too, so the attempt may get as far as the missing file.
    // Without a device it ends earlier, but with the same opening words.
    tps::acceptCpuDevicesForTesting(true);
    auto t = fitted(dir.file("missing.cl"));
    const Applied hundred = applyTo(*t, randomPoints(100, 1));
    // An empty console shows that OpenCL was not even tried: 100 points are the most that stay
    // inline.
    EXPECT_EQ(hundred.console, "");
    EXPECT_EQ(hundred.points, serial(*t, randomPoints(100, 1)));

    const Applied more = applyTo(*t, randomPoints(101, 2));
    EXPECT_TRUE(startsWith(more.console, "Failed to run Opencl, error: ")) << more.console;
    // The failed attempt must leave no trace in the result; all points are computed again on the
    // processor.
    EXPECT_EQ(more.points, serial(*t, randomPoints(101, 2)));
}

TEST_F(Tps, WithoutAGpuTheProcessorPathGivesTheSameResult) {
    tps::setProcessorTaskCount(4);
    auto t = fitted();
    const std::vector<cv::Point2f> in = randomPoints(1001, 3);
    const Applied a = applyTo(*t, in);
    const std::string fallback = "Failed to run Opencl, error: OpenCL GPU Device not found\n";
    // The expected lines belong to the fallback, so a machine where a GPU took the work has
    // nothing to check here.
    if (!startsWith(a.console, fallback)) GTEST_SKIP() << "this machine has an OpenCL GPU: " << a.console;
    const std::string rest = a.console.substr(fallback.size());
    EXPECT_TRUE(startsWith(rest, "numberofCores=4 cols=1001\n")) << rest;
    // ⌈1001 / 4⌉ = 251 points per task; the task lines may come in any order.
    for (const char* line : {"Start=0 end=251\n", "Start=251 end=502\n", "Start=502 end=753\n",
                             "Start=753 end=1001\n"})
        EXPECT_NE(rest.find(line), std::string::npos) << line;
    // Exact equality holds however the list is divided, since a point's result does not depend on
    // the other points in its task.
    EXPECT_EQ(a.points, serial(*t, in));
}

TEST_F(Tps, ListTransformedInPlaceGivesTheSameResult) {
    // No kernel file is written, so an OpenCL attempt fails and the longer list ends on the
    // processor path.
    auto t = fitted(TempDir().file("none.cl"));
    for (size_t n : {50, 1001}) {  // the serial and the processor path
        const std::vector<cv::Point2f> in = randomPoints(n, 5);
        cv::Mat list = pointList(in);
        testing::internal::CaptureStdout();
        // Input and output are the same matrix, so results overwrite the points they come from. No
        // point may be read again after its result is stored, and the comparison below uses the
        // untouched vector.
        t->applyTransformation(list, list);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(list.cols, static_cast<int>(n));
        EXPECT_EQ(std::vector<cv::Point2f>(list.ptr<cv::Point2f>(), list.ptr<cv::Point2f>() + n), serial(*t, in))
            << n << " points";
    }
}

TEST_F(Tps, MoreTasksThanPointsLeaveTheSurplusTasksEmpty) {
    // ⌈101 / 60⌉ = 2 points per task: tasks 0 to 49 take the first 100 points, task 50 the last
    // one, and the nine tasks after it get an empty range. Their start would be 102 or more and is
    // limited to 101.
    tps::setProcessorTaskCount(60);
    auto t = fitted(TempDir().file("none.cl"));
    const std::vector<cv::Point2f> in = randomPoints(101, 4);
    const Applied a = applyTo(*t, in);
    EXPECT_NE(a.console.find("numberofCores=60 cols=101\n"), std::string::npos);
    EXPECT_NE(a.console.find("Start=100 end=101\n"), std::string::npos);  // chunk of 2, last point alone
    EXPECT_NE(a.console.find("Start=101 end=101\n"), std::string::npos);  // nothing left for the rest
    EXPECT_EQ(a.points, serial(*t, in));
}

// The kernel file on a processor OpenCL driver (pocl in the test set-up).
class TpsOnOpenClCpu : public Tps {
protected:
    // The switch is turned off again by the TearDown of the base fixture.
    void SetUp() override { tps::acceptCpuDevicesForTesting(true); }
    // Skips when no OpenCL device at all is available.
    void requireDevice(const Applied& a) {
        // Judged by the message that the fallback printed, so this text has to stay in step with
        // the one in the implementation.
        if (a.console.find("OpenCL GPU Device not found") != std::string::npos)
            GTEST_SKIP() << "no OpenCL device (install pocl-opencl-icd)";
    }
};

TEST_F(TpsOnOpenClCpu, KernelMatchesTheProcessorPath) {
    auto t = fitted();
    // More points than one work item per point would cover at small global
    // sizes, and a count that is no multiple of any work-group size.
    const std::vector<cv::Point2f> in = randomPoints(30011, 5);
    const Applied a = applyTo(*t, in);
    requireDevice(a);
    // No output means no fallback, so the points compared below really come from the kernel.
    EXPECT_EQ(a.console, "");
    const std::vector<cv::Point2f> expected = serial(*t, in);
    double worst = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
        worst = std::max({worst, std::fabs(double{a.points[i].x} - expected[i].x),
                          std::fabs(double{a.points[i].y} - expected[i].y)});
    // A tolerance instead of equal bits: an OpenCL device may round or fuse operations differently
    // from the processor code.
    EXPECT_LT(worst, 1e-3);
}

TEST_F(TpsOnOpenClCpu, KernelThatDoesNotCompilePrintsItsLogAndFallsBack) {
    TempDir dir;
    // A kernel with the right name but an undeclared identifier, so the failure comes from the
    // build and not from the lookup of the kernel.
    testsupport::writeText(dir.file("tps.cl"), "__kernel void apply(__global float2* p) { p[0] = undefined_name; }\n");
    auto t = fitted(dir.file("tps.cl"));
    // Above the limit of 100 points, or the kernel file would not be used at all.
    const std::vector<cv::Point2f> in = randomPoints(500, 6);
    const Applied a = applyTo(*t, in);
    requireDevice(a);
    const std::string head = "Failed to run Opencl, error: OpenCV Build program error: ";
    ASSERT_TRUE(startsWith(a.console, head)) << a.console;
    EXPECT_NE(a.console.find("undefined_name"), std::string::npos) << "the build log names the fault";
    // The processor path announces itself after the build log, which shows that the work went on
    // after the error.
    EXPECT_NE(a.console.find("numberofCores="), std::string::npos);
    EXPECT_EQ(a.points, serial(*t, in));
}

TEST_F(TpsOnOpenClCpu, KernelWithoutApplyFallsBack) {
    TempDir dir;
    // Valid source that builds but has no kernel called apply, so the failure comes one step later
    // than a build error and has its own message.
    testsupport::writeText(dir.file("tps.cl"), "__kernel void other(__global float* p) { p[0] = 1.0f; }\n");
    auto t = fitted(dir.file("tps.cl"));
    const Applied a = applyTo(*t, randomPoints(200, 7));
    requireDevice(a);
    EXPECT_TRUE(startsWith(a.console, "Failed to run Opencl, error: Create kernel failed!\n")) << a.console;
}

TEST_F(Tps, ParametersSurviveWriteAndRead) {
    TempDir dir;
    const std::string path = dir.file("tps.yml");
    {
        // The block closes the storage, which completes the file on disk before it is opened for
        // reading.
        ThinPlateSplineShapeTransformerImpl t(0.25, kKernelFile);
        cv::FileStorage fs(path, cv::FileStorage::WRITE);
        t.write(fs);
    }
    // Starts with a different regularization, so 0.25 can have come from the file alone.
    ThinPlateSplineShapeTransformerImpl back(0.0, kKernelFile);
    {
        cv::FileStorage fs(path, cv::FileStorage::READ);
        back.read(fs.root());
    }
    EXPECT_DOUBLE_EQ(back.getRegularizationParameter(), 0.25);
    EXPECT_EQ(back.getDefaultName(), "my_object");  // the image library's default

    // The same layout with another name in it. Reading checks the name and raises an error instead
    // of taking the parameters of a different transformer.
    testsupport::writeText(path, "%YAML:1.0\n---\nname: \"ShapeTransformer.Other\"\nregularization: 1.\n");
    cv::FileStorage other(path, cv::FileStorage::READ);
    try {
        back.read(other.root());
        ADD_FAILURE() << "read a foreign name";
    } catch (const cv::Exception& e) {
        EXPECT_EQ(e.err, "(String)fn[\"name\"] == name_");
    }
}

TEST_F(Tps, WarpImageRemapsThroughTheSpline) {
    // Output pixel (x, y) takes input pixel (x + 3, y + 2).
    std::vector<cv::Point2f> from, to;
    std::vector<cv::DMatch> matches;
    for (int y = 0; y <= 40; y += 20)
        for (int x = 0; x <= 40; x += 20) {
            // The spline runs from output to input: sources are output positions and targets are
            // the places to fetch from. This is the direction a remap needs, as it asks for each
            // output pixel where its value lies.
            from.emplace_back(x, y);
            to.emplace_back(x + 3, y + 2);
            matches.emplace_back(static_cast<int>(matches.size()), static_cast<int>(matches.size()), 0.0f);
        }
    ThinPlateSplineShapeTransformerImpl t(0.0, kKernelFile);
    t.estimateTransformation(pointList(from), pointList(to), matches);
    cv::Mat image(40, 40, CV_8UC3);
    // The colour encodes the position, x in the first channel and y in the second, so a pixel
    // fetched from the wrong place is recognised. The largest value is 39 × 5 = 195 and fits into
    // a byte.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) image.at<cv::Vec3b>(y, x) = cv::Vec3b(x * 5, y * 5, 100);
    cv::Mat warped;
    // Nearest neighbour copies whole pixels, so the tiny rounding errors of the spline do not
    // blend colours and the results can be compared exactly.
    t.warpImage(image, warped, cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    EXPECT_EQ(warped.at<cv::Vec3b>(10, 10), image.at<cv::Vec3b>(12, 13));
    EXPECT_EQ(warped.at<cv::Vec3b>(30, 20), image.at<cv::Vec3b>(32, 23));
    // Output (39, 39) asks for input (42, 41), outside the 40 × 40 image, and gets the constant
    // border colour.
    EXPECT_EQ(warped.at<cv::Vec3b>(39, 39), cv::Vec3b(0, 0, 0));  // past the input
}

}  // namespace
