// The projection stage inside drovix runs on generated passes: file names,
// console lines, formats, the missing-satellite status, disabled
// projections and the empty product queue.

#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <set>

#include "TestSupport.h"
#include "MeteorElements.h"
#include "imageproc/ProjectionStage.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Meteor-M2 elements of 7 May 2023; at 07:55 UTC the satellite comes down
// over central Europe.
const std::string& kTle = kMeteorTleFile;
// The generated pass starts at 10:55:00 onboard time and is named 7-55-0, three hours earlier. Its
// fields carry no leading zeros, and the expected file names are built on it.
const char* const kBase = "2023-5-7-7-55-0";
// The composite step's lines of a run whose output folder holds one pass.
const std::string kNoComposites = "Generate composite images\nGenerate composite images done\n";

// The same file naming only another satellite.
std::string otherSatelliteTle() {
    std::string tle = kTle;
    // Both names have 11 characters, so the line keeps its length. Only the first occurrence
    // changes, and a name that is not found would make replace throw.
    tle.replace(tle.find("METEOR-M2 3"), 11, "METEOR-M2 2");
    return tle;
}

bool haveTools() { return fs::exists(synthPath()) && fs::exists(drovixPath()); }

// A drovix of its own, with its own resources folder whose settings.ini can
// be changed.
std::string privateDrovix(const TempDir& dir) {
    const fs::path home = dir.path() / "bin";
    fs::create_directories(home);
    // The folder must exist by now, since copying a file does not create its parent.
    fs::copy(drovixPath(), home / "drovix");
    fs::copy(fs::path(SKYVANE_STAGE_DIR) / "resources", home / "resources", fs::copy_options::recursive);
    return (home / "drovix").string();
}

// Call it after privateDrovix, which makes the file it edits, and before the decode that is to see
// the keys. The keys text has to end with a newline, or its last value runs into the next line of
// the file. ASSERT_NE needs the void return type.
void setProgramKeys(const TempDir& dir, const std::string& keys) {
    const std::string path = (dir.path() / "bin" / "resources" / "settings.ini").string();
    std::string text = readText(path);
    const size_t section = text.find("[Program]\n");
    ASSERT_NE(section, std::string::npos);
    // The 10 is the length of "[Program]" and its newline, so the keys land at the start of the
    // line after the heading.
    text.insert(section + 10, keys);  // the first value of a key is the one read
    writeText(path, text);
}

// A 320-row pass of the given channels (and picture), decoded by `drovix`.
ProcessResult decode(const TempDir& dir, const std::string& drovix, const std::string& synthOptions,
                     const std::string& drovixOptions, const std::string& tle = kTle) {
    std::string generate = "'";  // built step by step: GCC 12 misreads a chain of + here
    generate += synthPath();
    // A shell reads the command, so paths stand in single quotes. The 40 lines give 320 rows, 8
    // rows to a line. synthOptions goes in unquoted to carry several arguments, so a path inside
    // it brings its own quotes.
    generate += "' --output '" + dir.file("pass") + "' --write cadu --lines 40 --start 10:55:00.000 " + synthOptions;
    const ProcessResult gen = run(generate);
    // ASSERT_EQ cannot be used in a function that returns a value, so drovix is still started
    // after a failed generation and the test judges its result.
    EXPECT_EQ(gen.status, 0) << gen.err;
    writeText(dir.file("tle.txt"), tle);
    fs::create_directories(dir.path() / "out");
    // Changing into the folder lets drovix take relative paths; the console then reads "Saving
    // out/...", free of the temporary folder's name.
    return run("cd '" + dir.path().string() + "' && '" + drovix +
               "' -i pass.cadu -sat M2-3 -t tle.txt -d 07-05-2023 -o out/ " + drovixOptions);
}

// A set of bare names makes the comparisons independent of the order in which the directory is
// read.
std::set<std::string> outputFiles(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path() / "out")) names.insert(e.path().filename().string());
    return names;
}

// The console without the processor path's task lines, which come in any order.
std::string withoutTaskLines(const std::string& out) {
    std::istringstream lines(out);
    std::string kept;
    // Each kept line gets a newline back, so a last line that had none gains one.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Start=", 0) != 0) kept += line + "\n";
    return kept;
}

// Gives the text from the first occurrence of the start text up to its newline, which is left out;
// with no newline after it, substr runs to the end of the output.
std::string lineOf(const std::string& out, const std::string& start) {
    const size_t at = out.find(start);
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

}  // namespace

TEST(ProjectionStage, EveryQueuedProductThroughEveryProjection) {
    if (!haveTools()) GTEST_SKIP() << "lrpt-synth or drovix not built";
    TempDir dir;
    const ProcessResult r = decode(dir, drovixPath(), "--channels 64,65,68", "");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> queue = {"221_", "125_", "rain_221_", "rain_125_", "thermal_", "68_", "rain_68_"};
    // One .dat file, five plain BMPs and 7 products × 3 projections = 21 map images: 27 files in
    // all.
    std::set<std::string> expected = {std::string(kBase) + ".dat"};
    for (const char* apid : {"_64", "_65", "_68", "_221", "_125"}) expected.insert(kBase + std::string(apid) + ".bmp");
    std::string saving;
    // Products form the outer loop, so all three projections of 221_ are saved before spread_125_
    // begins.
    for (const std::string& prefix : queue)
        for (const char* projection : {"spread_", "mercator_", "equidistant_"}) {
            const std::string name = projection + prefix + kBase + ".bmp";
            expected.insert(name);
            saving += "Saving out/" + name + "\n";
        }
    EXPECT_EQ(outputFiles(dir), expected);

    // The fits are announced, then every file in queue order, then the end.
    // Each fit prints the processor path's lines unless a GPU took it.
    const std::string console = withoutTaskLines(r.out);
    const size_t stage = console.find("Calculate Mercator TPS\n");
    ASSERT_NE(stage, std::string::npos) << console;
    // Whether a GPU took the fit depends on the machine, so the expectation follows the console:
    // it looks at what comes straight after the heading and adds the two fallback lines only if
    // they start there. The core count line is copied from the output because it varies too.
    auto fallback = [&](const std::string& after) {
        const std::string rest = console.substr(console.find(after) + after.size());
        if (rest.rfind("Failed to run Opencl", 0) != 0) return std::string();
        return "Failed to run Opencl, error: OpenCL GPU Device not found\n" + lineOf(rest, "numberofCores=") + "\n";
    };
    // Compared to the very end of the console, so an extra or missing line after the first heading
    // fails the test.
    EXPECT_EQ(console.substr(stage), "Calculate Mercator TPS\n" + fallback("Calculate Mercator TPS\n") +
                                         "Calculate Mercator TPS Done\n"
                                         "Calculate Equidistant TPS\n" +
                                         fallback("Calculate Equidistant TPS\n") + "Calculate Equidistant Done\n" +
                                         saving + "Save images done\n" + kNoComposites);

    // imread returns an empty image for a missing or unreadable file, so the size checks also
    // prove that the file can be read. The spread image is 2695 pixels wide and keeps the 320 rows
    // of the pass.
    const cv::Mat spread = cv::imread(dir.file("out/spread_221_" + std::string(kBase) + ".bmp"));
    EXPECT_EQ(spread.size(), cv::Size(2695, 320));
    const cv::Mat equidistant = cv::imread(dir.file("out/equidistant_68_" + std::string(kBase) + ".bmp"));
    EXPECT_GT(equidistant.cols, 1500);
    // countNonZero takes a single channel only; reshape(1) lays the three colours side by side as
    // one.
    EXPECT_GT(cv::countNonZero(equidistant.reshape(1)), 0);
}

TEST(ProjectionStage, JpegFormatAppliesToTheMapImagesOnly) {
    if (!haveTools()) GTEST_SKIP() << "lrpt-synth or drovix not built";
    TempDir dir;
    const ProcessResult r = decode(dir, drovixPath(), "--channels 64,65", "-f jpg");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::set<std::string> files = outputFiles(dir);
    const std::string base = kBase;
    EXPECT_EQ(files, (std::set<std::string>{base + ".dat", base + "_64.bmp", base + "_65.bmp", base + "_221.bmp",
                                            "spread_221_" + base + ".jpg", "mercator_221_" + base + ".jpg",
                                            "equidistant_221_" + base + ".jpg"}));
    // The bytes FF D8 open a JPEG stream, so this shows that the encoding changed and not just the
    // extension.
    const std::vector<uint8_t> jpeg = readBytes(dir.file("out/mercator_221_" + base + ".jpg"));
    ASSERT_GT(jpeg.size(), 3u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
}

TEST(ProjectionStage, SatelliteMissingFromTheTleFileEndsTheRunWithMinusOne) {
    if (!haveTools()) GTEST_SKIP() << "lrpt-synth or drovix not built";
    TempDir dir;
    const ProcessResult r = decode(dir, drovixPath(), "--channels 64,65", "", otherSatelliteTle());
    // The parent process sees only the low eight bits of the exit status, so -1 arrives as 255.
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("TLE data not found in TLE file, unable to create projected images...\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Save images done"), std::string::npos);
    // Map images carry the product between two underscores, as in spread_221_2023-5-7; the plain
    // product ends in _221.bmp and does not match, so it may be there.
    for (const std::string& f : outputFiles(dir)) EXPECT_EQ(f.find("_221_"), std::string::npos) << f;
}

TEST(ProjectionStage, DisabledProjectionsWriteNothing) {
    if (!haveTools()) GTEST_SKIP() << "lrpt-synth or drovix not built";
    TempDir dir;
    const std::string drovix = privateDrovix(dir);
    setProgramKeys(dir, "SpreadImage=false\nMercatorProjection=false\nAzimuthalEquidistantProjection=false\n");
    const ProcessResult r = decode(dir, drovix, "--channels 64,65", "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Calculate"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Saving"), std::string::npos) << r.out;
    // The closing line still comes, so the stage ran with nothing to write, unlike with an empty
    // queue.
    EXPECT_NE(r.out.find("Save images done\n"), std::string::npos) << r.out;
    EXPECT_EQ(outputFiles(dir).size(), 4u);  // .dat and the three BMPs of the products
}

TEST(ProjectionStage, OnlyTheSpreadImage) {
    if (!haveTools()) GTEST_SKIP() << "lrpt-synth or drovix not built";
    TempDir dir;
    const std::string drovix = privateDrovix(dir);
    // SpreadImage is not set here, so its value comes from the copied settings.ini.
    setProgramKeys(dir, "MercatorProjection=false\nAzimuthalEquidistantProjection=false\n");
    const ProcessResult r = decode(dir, drovix, "--channels 64,65", "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(withoutTaskLines(r.out).substr(r.out.find("Saving")),
              "Saving out/spread_221_" + std::string(kBase) + ".bmp\nSave images done\n" + kNoComposites);
}

TEST(ProjectionStage, EmptyQueueSkipsTheStage) {
    if (!haveTools()) GTEST_SKIP() << "lrpt-synth or drovix not built";
    // A night pass of channels 1 and 2 queues nothing; without any image the
    // stage neither needs the orbit nor prints anything.
    TempDir dir;
    cv::imwrite(dir.file("dark.png"), cv::Mat(320, 1568, CV_8UC3, cv::Scalar(5, 5, 5)));
    // The TLE text lacks the satellite on purpose: were the orbit looked up, the run would end
    // with 255 as in the missing-satellite test.
    const ProcessResult r =
        decode(dir, drovixPath(), "--channels 64,65 --full-range --picture '" + dir.file("dark.png") + "'", "",
               otherSatelliteTle());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Night pass, RGB image skipped"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("TLE data not found"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Save images done"), std::string::npos) << r.out;
}

// Needs neither tool, so it is not skipped when they are absent.
TEST(ProjectionStage, WatermarkDateText) {
    EXPECT_EQ(imaging::watermarkDateText(TimePoint(2023, 5, 7, 9, 3, 12)), "07/05/2023 09:03:12 UTC");
    // The last argument leaves no trace in the text: the seconds are cut, since rounding up would
    // give 01/01/2025 00:00:00.
    EXPECT_EQ(imaging::watermarkDateText(TimePoint(2024, 12, 31, 23, 59, 59, 999'999)), "31/12/2024 23:59:59 UTC");
}
