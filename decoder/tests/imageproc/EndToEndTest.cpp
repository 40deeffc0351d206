// drovix on generated passes: every product case writes its channel BMPs
// with exactly the generator's pixels, the right file set and queue order,
// and a dark pass is a night pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <sstream>

#include "TestSupport.h"
#include "imageproc/Products.h"
#include "lrpt/Decoder.h"

using namespace testsupport;

namespace {

std::string expectedPgm(const TempDir& dir, const std::string& apid) {
    std::string name = "pass_";
    name += apid;
    name += ".pgm";
    return dir.file(name);
}

// Generates NAME.cadu (and the manifest and expected PGMs) in `dir`.
void synthesise(const TempDir& dir, const std::string& arguments) {
    std::string command = "'";
    command += synthPath();
    command += "' --output '" + dir.file("pass") + "' --write cadu " + arguments;
    const ProcessResult r = run(command);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
}

ProcessResult runDrovix(const TempDir& dir) {
    std::filesystem::create_directories(dir.path() / "out");
    return run("cd '" + dir.path().string() + "' && '" + drovixPath() + "' -i pass.cadu -sat M2-3 -o out/");
}

// Output files without the pass-time base: "_64.bmp", ".dat" ...
std::set<std::string> outputSuffixes(const TempDir& dir) {
    std::set<std::string> s;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "out")) {
        const std::string name = e.path().filename().string();
        const size_t cut = name.find_first_of("_.", name.rfind('-') + 1);
        s.insert(name.substr(cut));
    }
    return s;
}

std::string outputFile(const TempDir& dir, const std::string& suffix) {
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "out")) {
        const std::string name = e.path().filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return e.path().string();
    }
    return {};
}

void decodeCaduFile(const TempDir& dir, decoder::protocol::lrpt::Decoder& d) {
    std::ifstream in(dir.file("pass.cadu"), std::ios::binary);
    uint8_t frame[1024];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) d.processCadu(frame);
}

// The channel's pixels as stored, before black-line filling, against the
// generator's expected image.
void expectChannelPixels(const TempDir& dir, const decoder::protocol::lrpt::Decoder& d, uint16_t apid) {
    const cv::Mat expected = cv::imread(expectedPgm(dir, std::to_string(apid)), cv::IMREAD_GRAYSCALE);
    const cv::Mat rendered = d.renderChannel(apid, false);
    ASSERT_EQ(rendered.size(), expected.size()) << apid;
    cv::Mat plane;
    cv::extractChannel(rendered, plane, 0);
    EXPECT_EQ(cv::norm(plane, expected, cv::NORM_INF), 0) << apid;
}

// The product queue of the same .cadu file, built directly.
std::vector<std::string> queueOf(const TempDir& dir) {
    decoder::protocol::lrpt::Decoder d;
    decodeCaduFile(dir, d);
    TempDir scratch;
    imaging::ProductOptions options;
    options.outputFolder = scratch.path().string() + "/";
    options.resourcesFolder = std::string(SKYVANE_SOURCE_DIR) + "/decoder/resources/";
    std::ostringstream console;
    const auto queue = imaging::buildProducts(d, "q", options, console);
    std::vector<std::string> prefixes;
    if (queue)
        for (const auto& e : *queue) prefixes.push_back(e.prefix);
    return prefixes;
}

bool haveTools() { return std::filesystem::exists(synthPath()) && std::filesystem::exists(drovixPath()); }

}  // namespace

TEST(EndToEnd, EveryProductCaseFromACaduFile) {
    if (!haveTools()) GTEST_SKIP() << "lrpt-synth or drovix not built";
    struct Case {
        const char* channels;
        std::set<std::string> files;
        std::vector<std::string> queue;
    };
    const std::vector<Case> cases = {
        {"64,65,68", {".dat", "_64.bmp", "_65.bmp", "_68.bmp", "_221.bmp", "_125.bmp"},
         {"221_", "125_", "rain_221_", "rain_125_", "thermal_", "68_", "rain_68_"}},
        {"64,65,67", {".dat", "_64.bmp", "_65.bmp", "_67.bmp", "_221.bmp", "_224.bmp"},
         {"thermal_", "67_", "rain_67_", "221_", "224_", "rain_221_", "rain_224_"}},
        {"64,65,66", {".dat", "_64.bmp", "_65.bmp", "_66.bmp", "_321.bmp", "_221.bmp"}, {"321_", "221_"}},
        {"67,69,68", {".dat", "_67.bmp", "_68.bmp", "_69.bmp", "_654.bmp"}, {"654_", "thermal_", "68_", "rain_68_"}},
        {"64,65", {".dat", "_64.bmp", "_65.bmp", "_221.bmp"}, {"221_"}},
        {"68", {".dat", "_68.bmp"}, {"rain_68_", "68_", "thermal_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        TempDir dir;
        synthesise(dir, std::string("--lines 5 --channels ") + c.channels);
        const ProcessResult r = runDrovix(dir);
        EXPECT_EQ(r.status, 255) << r.out;  // no TLE file: the projection stage ends the run with −1
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(outputSuffixes(dir), c.files);
        for (const std::string& file : c.files) {
            if (file.size() != 7 || file[0] != '_') continue;  // channel images: "_NN.bmp"
            const std::string apid = file.substr(1, 2);
            const cv::Mat expected = cv::imread(expectedPgm(dir, apid), cv::IMREAD_GRAYSCALE);
            const cv::Mat saved = cv::imread(outputFile(dir, file), cv::IMREAD_UNCHANGED);
            ASSERT_FALSE(expected.empty()) << apid;
            ASSERT_EQ(saved.type(), CV_8UC3) << apid;
            ASSERT_EQ(saved.size(), expected.size()) << apid;
            cv::Mat planes[3];
            cv::split(saved, planes);
            for (const cv::Mat& plane : planes) EXPECT_EQ(cv::norm(plane, expected, cv::NORM_INF), 0) << apid;
        }
        EXPECT_EQ(queueOf(dir), c.queue);
    }
}

TEST(EndToEnd, DarkPassIsANightPass) {
    if (!haveTools()) GTEST_SKIP() << "lrpt-synth or drovix not built";
    TempDir dir;
    cv::imwrite(dir.file("dark.png"), cv::Mat(32, 1568, CV_8UC3, cv::Scalar(6, 6, 6)));
    synthesise(dir, "--picture '" + dir.file("dark.png") + "' --full-range --channels 64,65,68");
    const ProcessResult r = runDrovix(dir);
    EXPECT_EQ(r.status, 255);  // no TLE file: the projection stage ends the run with −1
    EXPECT_NE(r.out.find("Night pass mean calculation, CH1:6 CH2:6 CH3:6\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Night pass, RGB image skipped, threshold set to: 10\n"), std::string::npos) << r.out;
    EXPECT_EQ(outputSuffixes(dir), (std::set<std::string>{".dat", "_64.bmp", "_65.bmp", "_68.bmp"}));
    EXPECT_EQ(queueOf(dir), (std::vector<std::string>{"thermal_", "68_", "rain_68_"}));
}

TEST(EndToEnd, LostFramesAndLinesStillDecodeTheRest) {
    // Frames missing from the stream and a whole line left out: the other
    // rows equal the generator's expected pixels (0 where nothing arrived);
    // gaps of 8 rows are then filled, so compare the unfilled store.
    if (!haveTools()) GTEST_SKIP() << "lrpt-synth or drovix not built";
    TempDir dir;
    synthesise(dir, "--lines 8 --drop-frames 23,24 --drop-lines 5 --first-count 16300");
    decoder::protocol::lrpt::Decoder d;
    decodeCaduFile(dir, d);
    int missing = 0;
    for (uint16_t apid : {64, 65, 68}) {
        const cv::Mat expected = cv::imread(expectedPgm(dir, std::to_string(apid)), cv::IMREAD_GRAYSCALE);
        EXPECT_GE(cv::countNonZero(expected == 0), 8 * 1568) << "line 5 is missing";
        missing += cv::countNonZero(expected == 0);
        expectChannelPixels(dir, d, apid);
    }
    EXPECT_GT(missing, 3 * 8 * 1568) << "the lost frames took segments with them";
}

TEST(EndToEnd, QualityFactorsAndDetailDecodeExactly) {
    // Fine detail (checker pattern) at the quality rules' edges: 200 - 2q up
    // to 20, 5000 / q from 21 to 49, all-ones tables above 100.
    if (!haveTools()) GTEST_SKIP() << "lrpt-synth not built";
    for (int quality : {10, 20, 21, 49, 95, 101}) {
        SCOPED_TRACE(quality);
        TempDir dir;
        synthesise(dir, "--lines 3 --pattern checker --quality " + std::to_string(quality));
        decoder::protocol::lrpt::Decoder d;
        decodeCaduFile(dir, d);
        for (uint16_t apid : {64, 65, 68}) expectChannelPixels(dir, d, apid);
    }
}
