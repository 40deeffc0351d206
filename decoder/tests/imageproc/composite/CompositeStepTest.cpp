/*
 * Runs imaging::runCompositeStep in-process on folders of small made-up passes and checks what it
 * prints, fits and writes. runStep passes the step a fixed current time, a satellite lookup and a
 * projector factory, then gathers the console text, the projector log and the composite file names
 * into a StepRun. ShiftProjector stands in for a map projection by moving each pass sideways, so
 * the overlap columns and blended values can be worked out by hand. The factory and its projectors
 * write to the same log, which therefore shows the order of their calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PassFolder.h"
#include "imageproc/ImageOps.h"
#include "imageproc/ProjectImage.h"
#include "imageproc/composite/CompositeStep.h"

namespace {

using fixtures::kDayPass;
using fixtures::kNightPass;
using fixtures::PassFolder;
using imaging::CompositeProjection;
using imaging::CompositeStepSettings;

// With pass images 160 pixels wide, neighbours share 100 columns: pass 0 covers 0 to 159 and pass
// 1 starts at 60.
constexpr int kShift = 60;

// Places pass i at x = kShift × i of a frame wide enough for all passes, so
// that neighbouring passes overlap; records its fitting.
class ShiftProjector : public imaging::CompositeProjector {
public:
    // The log is kept by reference and must outlive the projector; runStep passes the one in its
    // StepRun.
    ShiftProjector(size_t index, size_t count, std::vector<std::string>& log)
        : m_index(index), m_count(count), m_log(log) {}
    // Has to run before project, which sizes its frame from the width and height stored here.
    void calculateTransformation(int32_t width, int32_t height) override {
        m_log.push_back("fit " + std::to_string(m_index) + " " + std::to_string(width) + "x" + std::to_string(height));
        m_size = {width, height};
    }
    cv::Mat project(const cv::Mat& image) const override {
        // Each projector of a set builds the same frame size whatever its index: two passes of 160
        // columns give 160 + 60 × 1 = 220.
        cv::Mat frame(m_size.height, m_size.width + kShift * static_cast<int>(m_count - 1), CV_8UC3, cv::Scalar::all(0));
        // The rectangle is a view into the frame, so copyTo writes through it. An image larger
        // than the fitted size would reach outside the frame and throw.
        image.copyTo(frame(cv::Rect(kShift * static_cast<int>(m_index), 0, image.cols, image.rows)));
        return frame;
    }

private:
    size_t m_index;
    size_t m_count;
    std::vector<std::string>& m_log;
    cv::Size m_size;
};

struct StepRun {
    std::string printed;
    std::vector<std::string> log;
    std::set<std::string> written;  // names of the composite files
};

// Sets the paths only. Projections, products, age limit, scale and format keep the values
// CompositeStepSettings starts with, so the tests that change nothing also pin those defaults.
CompositeStepSettings defaults(const PassFolder& folder) {
    CompositeStepSettings s;
    s.outputFolder = folder.folder();
    s.tlePath = folder.tlePath();
    s.resourcesFolder = std::string(SKYVANE_SOURCE_DIR) + "/decoder/resources/";
    return s;
}

// A projection whose projector set is refused (its frame too large) makes no composite.
StepRun runStep(const PassFolder& folder, const CompositeStepSettings& settings,
                std::optional<CompositeProjection> refused = std::nullopt) {
    StepRun run;
    const auto makeProjectors = [&run, refused](CompositeProjection type,
                                                const std::vector<const imaging::PassGeometry*>& g, float scale) {
        // An empty optional equals no projection, so by default nothing is refused. The throw
        // comes before the log entry, and a refused set leaves no trace in the log.
        if (type == refused) throw imaging::FrameRefused("Composite projection skipped: its frame is too large");
        // Entries read like "set 0 2 0.750000": the projection's enum value, the number of passes
        // and the scale, which to_string prints with six decimals.
        run.log.push_back("set " + std::to_string(static_cast<int>(type)) + " " + std::to_string(g.size()) + " " +
                          std::to_string(scale));
        imaging::CompositeProjectors set;
        for (size_t i = 0; i < g.size(); ++i) set.push_back(std::make_unique<ShiftProjector>(i, g.size(), run.log));
        return set;
    };
    std::ostringstream console;
    imaging::runCompositeStep(settings, fixtures::kNow, fixtures::satelliteSection, makeProjectors, console);
    run.printed = console.str();
    // The pass files lie in the same folder, so only names with "_composite." count as written.
    for (const auto& entry : std::filesystem::directory_iterator(folder.folder())) {
        const std::string name = entry.path().filename().string();
        if (name.find("_composite.") != std::string::npos) run.written.insert(name);
    }
    return run;
}

TEST(CompositeStep, TwoDayPassesMakeTheDefaultAzimuthalComposites) {
    PassFolder folder;
    folder.addPass("2023-5-7-9-3-12", 90 * 60, kDayPass);
    folder.addPass("2023-5-7-10-33-12", 60, kDayPass, "M2-3", "", {160, 120}, 200);
    const StepRun run = runStep(folder, defaults(folder));

    const std::string time = imaging::compositeTimeText(fixtures::kNow);
    const std::vector<std::string> products = {"221", "125", "68", "68_thermal", "68_rain"};
    std::string expected = "Generate composite images\n";
    // One pair of lines for each of the two passes, as each pass has its own fit.
    for (int i = 0; i < 2; ++i)
        expected += "Calculate Composite Equidistant TPS\nCalculate Composite Equidistant TPS done\n";
    std::set<std::string> names;
    for (const std::string& p : products) {
        const std::string name = "equidistant_" + time + "_" + p + "_composite.bmp";
        expected += "Saving composite: " + folder.folder() + name + "\n";
        names.insert(name);
    }
    expected += "Generate composite images done\n";
    EXPECT_EQ(run.printed, expected);
    EXPECT_EQ(run.written, names);
    // A single set and one fit per pass, although five products are made: the fitted projectors
    // are reused from product to product.
    EXPECT_EQ(run.log, (std::vector<std::string>{"set 0 2 0.750000", "fit 0 160x120", "fit 1 160x120"}));

    // The plain 125 product: pass 0 alone, the overlap fading into pass 1, pass 1 alone.
    const cv::Mat composite = cv::imread(folder.folder() + "equidistant_" + time + "_125_composite.bmp");
    // The overlap spans columns 60 to 159. Column 110 has o = 50 / 100, so 120 × 0.5 + 200 × 0.5 =
    // 160. Column 159 has o = 0.99, so 1.2 + 198 = 199.2, stored as 199 in the 8-bit file.
    ASSERT_EQ(composite.size(), cv::Size(160 + kShift, 120));
    EXPECT_EQ(composite.at<cv::Vec3b>(60, 10), cv::Vec3b(120, 120, 120));
    EXPECT_EQ(composite.at<cv::Vec3b>(60, 60), cv::Vec3b(120, 120, 120));
    EXPECT_EQ(composite.at<cv::Vec3b>(60, 110), cv::Vec3b(160, 160, 160));
    EXPECT_EQ(composite.at<cv::Vec3b>(60, 159), cv::Vec3b(199, 199, 199));
    EXPECT_EQ(composite.at<cv::Vec3b>(60, 210), cv::Vec3b(200, 200, 200));
}

TEST(CompositeStep, EveryProductProcessesItsSourceImages) {
    PassFolder folder;
    const std::vector<std::string> all = {"_221.bmp", "_321.bmp", "_125.bmp", "_224.bmp", "_67.bmp", "_68.bmp"};
    folder.addPass("a", 600, all);
    folder.addPass("b", 300, all);
    // A picture whose processing shows: a ramp with a bright square.
    cv::Mat picture(120, 160, CV_8UC3);
    // The ramps reach 179, 159 and 121 at the far corner, so the casts to 8 bits lose nothing but
    // the half steps of x / 2.
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(20 + x), static_cast<uint8_t>(40 + y),
                                                   static_cast<uint8_t>(200 - x / 2));
    // Columns 10 to 39 lie inside the strip compared below, so the square's sharp edges take part
    // in the check.
    picture(cv::Rect(10, 40, 30, 30)).setTo(cv::Scalar(250, 240, 230));
    for (const char* pass : {"a", "b"})
        for (const std::string& suffix : all) cv::imwrite(folder.file(std::string(pass) + suffix), picture);

    const CompositeStepSettings settings = defaults(folder);
    const StepRun run = runStep(folder, settings);
    const cv::Mat thermal = imaging::loadColourTable(settings.resourcesFolder + "thermal_ref.bmp");
    const cv::Mat rain = imaging::loadColourTable(settings.resourcesFolder + "rain.bmp");
    // A missing table would make the expected images meaningless, so the test stops here.
    ASSERT_FALSE(thermal.empty());
    ASSERT_FALSE(rain.empty());
    struct Case {
        std::string product;
        cv::Mat expected;
    };
    // The differences matter: 125 stays as it is, the 67 thermal image is equalised before
    // colouring while the 68 one is not, and the rain colours are taken from the raw picture and
    // laid over the enhanced one.
    const std::vector<Case> cases = {
        {"221", imaging::sharpen(picture)},
        {"321", imaging::sharpen(picture)},
        {"125", picture},
        {"224", imaging::sharpen(picture)},
        {"68", imaging::enhance68(picture)},
        {"67", imaging::enhance67(picture)},
        {"68_thermal", imaging::colourise(picture, thermal)},
        {"67_thermal", imaging::colourise(imaging::equalizeLuma(picture), thermal)},
        {"68_rain", imaging::overlay(imaging::enhance68(picture), imaging::colouriseMasked(picture, rain))},
        {"67_rain", imaging::overlay(imaging::enhance67(picture), imaging::colouriseMasked(picture, rain))},
    };
    // Together with the reads by name below, an equal count proves that no further product was
    // written.
    EXPECT_EQ(run.written.size(), cases.size());
    const std::string time = imaging::compositeTimeText(fixtures::kNow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        const cv::Mat composite = cv::imread(folder.folder() + "equidistant_" + time + "_" + c.product + "_composite.bmp");
        ASSERT_FALSE(composite.empty());
        // Columns where the first pass alone has content show its processed image.
        const cv::Rect alone(0, 0, kShift - 4, 120);
        EXPECT_EQ(cv::norm(composite(alone), c.expected(alone), cv::NORM_INF), 0);
    }
}

TEST(CompositeStep, FewerThanTwoPassesMakeNothing) {
    PassFolder folder;
    folder.addPass("a", 90 * 60, kDayPass);
    folder.addPass("b", 60, kDayPass);
    CompositeStepSettings settings = defaults(folder);
    // Pass a is 90 minutes old and drops out; pass b, one minute old, is left alone.
    settings.maxAgeHours = 1;
    const StepRun run = runStep(folder, settings);
    EXPECT_EQ(run.printed, "Generate composite images\nGenerate composite images done\n");
    EXPECT_TRUE(run.written.empty());
    // An empty log means that no projector set was even requested.
    EXPECT_TRUE(run.log.empty());
}

TEST(CompositeStep, EachProductBlendsThePassesThatHaveIt) {
    PassFolder folder;
    folder.addPass("a", 3 * 3600, kDayPass);
    folder.addPass("b", 2 * 3600, kNightPass);
    folder.addPass("c", 3600, kDayPass);
    CompositeStepSettings settings = defaults(folder);
    // The azimuthal projection is on by default and has to be switched off to get Mercator alone.
    settings.azimuthal = false;
    settings.mercator = true;
    settings.imageFormat = "jpg";
    settings.products.thermal = false;
    settings.products.rain68 = false;
    const StepRun run = runStep(folder, settings);
    const std::string time = imaging::compositeTimeText(fixtures::kNow);
    // The disabled thermal and rain products are missing even though the passes have the images
    // for them.
    EXPECT_EQ(run.written, (std::set<std::string>{"mercator_" + time + "_221_composite.jpg",
                                                  "mercator_" + time + "_125_composite.jpg",
                                                  "mercator_" + time + "_68_composite.jpg"}));
    EXPECT_NE(run.printed.find("Calculate Composite Mercator TPS done\n"), std::string::npos);
    // The set covers all three passes, including the night pass that 221 and 125 do not use.
    EXPECT_EQ(run.log.front(), "set 1 3 0.750000");
    // 68 spans all three passes; 221 only the two day passes (pass 0 and pass 2).
    EXPECT_EQ(cv::imread(folder.folder() + "mercator_" + time + "_68_composite.jpg").cols, 160 + 2 * kShift);
}

TEST(CompositeStep, AProjectionWhoseFrameIsRefusedLeavesTheOther) {
    PassFolder folder;
    folder.addPass("a", 600, kDayPass);
    folder.addPass("b", 300, kDayPass);
    CompositeStepSettings settings = defaults(folder);
    settings.mercator = true;
    // A single product keeps the expected console text short.
    settings.products = {.composite221 = false, .composite321 = false, .composite125 = true, .composite224 = false,
                         .composite68 = false, .thermal = false, .rain68 = false};
    const StepRun run = runStep(folder, settings, CompositeProjection::AzimuthalEquidistant);
    const std::string time = imaging::compositeTimeText(fixtures::kNow);
    // The text of the FrameRefused exception is printed as a line of its own, and the step goes on
    // with Mercator instead of ending.
    EXPECT_EQ(run.printed, "Generate composite images\nComposite projection skipped: its frame is too large\n"
                           "Calculate Composite Mercator TPS\nCalculate Composite Mercator TPS done\n"
                           "Calculate Composite Mercator TPS\nCalculate Composite Mercator TPS done\n"
                           "Saving composite: " + folder.folder() + "mercator_" + time + "_125_composite.bmp\n"
                           "Generate composite images done\n");
    EXPECT_EQ(run.written, (std::set<std::string>{"mercator_" + time + "_125_composite.bmp"}));
}

TEST(CompositeStep, NoProjectionOnMakesNothing) {
    PassFolder folder;
    folder.addPass("a", 600, kDayPass);
    folder.addPass("b", 300, kDayPass);
    CompositeStepSettings settings = defaults(folder);
    // Mercator is off by default, so no projection remains, although two passes would be enough
    // for a composite.
    settings.azimuthal = false;
    const StepRun run = runStep(folder, settings);
    EXPECT_EQ(run.printed, "Generate composite images\nGenerate composite images done\n");
    EXPECT_TRUE(run.written.empty());
}

TEST(CompositeStep, TimeTextIsTheLocalTimeWithTwoDigitFields) {
    const char* previous = std::getenv("TZ");
    // Copied before setenv, which may overwrite the text getenv points to. From here on the
    // pointer only tells whether TZ was set.
    const std::string saved = previous ? previous : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Month, day, hour and second are padded to two digits. EXPECT rather than ASSERT lets the
    // test reach the restoring code below even when a check fails.
    EXPECT_EQ(imaging::compositeTimeText(1683464709), "2023-05-07-13-05-09");
    ::setenv("TZ", "Europe/Paris", 1);  // UTC+2 in May
    ::tzset();
    EXPECT_EQ(imaging::compositeTimeText(1683464709), "2023-05-07-15-05-09");
    // Later tests in the same process must see the former time zone. An unset TZ is removed again,
    // because an empty one would mean UTC and not the system's zone.
    if (previous) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

}  // namespace
