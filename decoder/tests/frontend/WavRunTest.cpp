// drovix on generated IQ recordings, from the WAV file to frames and channel
// images: the softbit file beside the input, the frames the generator sent,
// and its pixels.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <cstring>
#include <set>

#include "TestSupport.h"
#include "WavFile.h"

namespace {

using namespace testsupport;

struct WavCase {
    const char* name;
    const char* synthOptions;
    const char* drovixOptions;
    double minFrames;  // fraction of the generated frames that must decode
};

// Joins the parts of a command line or a name (appending part by part, which
// also keeps GCC 12's -Wrestrict false positive on "literal" + string away).
std::string join(std::initializer_list<std::string> parts) {
    std::string joined;
    for (const std::string& p : parts) {
        joined += p;
    }
    return joined;
}

std::string drovixIn(const TempDir& dir, const std::string& options) {
    return join({"cd '", dir.path().string(), "' && '", drovixPath(), "' -i pass.wav -sat M2-3 -o out/ ", options});
}

std::string channelImage(const TempDir& dir, int apid) {
    const std::string suffix = join({"_", std::to_string(apid), ".bmp"});
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "out")) {
        const std::string name = e.path().filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return e.path().string();
        }
    }
    return {};
}

std::set<std::string> framesOf(const std::vector<uint8_t>& cadu) {
    std::set<std::string> frames;
    for (size_t i = 0; i + 1024 <= cadu.size(); i += 1024) {
        frames.emplace(cadu.begin() + static_cast<std::ptrdiff_t>(i), cadu.begin() + static_cast<std::ptrdiff_t>(i + 1024));
    }
    return frames;
}

class WavRun : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavRun, DecodesTheGeneratedFramesAndPixels) {
    const WavCase& c = GetParam();
    if (!std::filesystem::exists(synthPath()) || !std::filesystem::exists(drovixPath())) {
        GTEST_SKIP() << "lrpt-synth or drovix not built";
    }
    TempDir dir;
    const ProcessResult made = run(join({"'", synthPath(), "' --output '", dir.file("gen"),
                                         "' --write cadu,wav --lines 16 --clock-ppm 50 --esn0 10 ", c.synthOptions}));
    ASSERT_EQ(made.status, 0) << made.err;
    std::filesystem::rename(dir.file("gen.wav"), dir.file("pass.wav"));
    std::filesystem::create_directories(dir.path() / "out");
    const ProcessResult r = run(drovixIn(dir, c.drovixOptions));
    // No TLE file: the projection stage ends the run with −1.
    EXPECT_EQ(r.status, 255) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
    EXPECT_EQ(r.out.rfind("Input is a .wav file, processing it...\n", 0), 0u) << r.out.substr(0, 200);

    // One softbit pair per symbol of the whole recording, lead-in and tail included.
    const nlohmann::json manifest = nlohmann::json::parse(readText(dir.file("gen.json")));
    const double seconds = manifest["wav"]["samples"].get<double>() / manifest["parameters"]["samplerate"].get<double>();
    const double symbolRate = manifest["drovix"]["symbolrate"].get<double>();
    EXPECT_NEAR(static_cast<double>(std::filesystem::file_size(dir.file("pass.s"))), 2 * symbolRate * seconds,
                2 * symbolRate * seconds * 1e-3);

    // Every decoded frame is one the generator sent, and nearly all arrive.
    const std::set<std::string> sent = framesOf(readBytes(dir.file("gen.cadu")));
    const std::vector<uint8_t> decodedBytes = readBytes(dir.file("pass.cadu"));
    size_t decoded = 0;
    for (const std::string& frame : framesOf(decodedBytes)) {
        EXPECT_TRUE(sent.count(frame)) << "a frame the generator did not send";
        ++decoded;
    }
    EXPECT_EQ(decoded, decodedBytes.size() / 1024) << "a frame decoded twice";
    EXPECT_GE(static_cast<double>(decoded), c.minFrames * static_cast<double>(sent.size()))
        << decoded << " of " << sent.size() << " frames";

    // Channel images: the generator's pixels, except for what was lost while
    // the carrier loop pulled in at the start.
    for (const int apid : manifest["channels"].get<std::vector<int>>()) {
        SCOPED_TRACE(apid);
        const cv::Mat expected = cv::imread(dir.file(join({"gen_", std::to_string(apid), ".pgm"})), cv::IMREAD_GRAYSCALE);
        const cv::Mat image = cv::imread(channelImage(dir, apid), cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(expected.empty());
        ASSERT_FALSE(image.empty());
        ASSERT_EQ(image.cols, expected.cols);
        ASSERT_LE(image.rows, expected.rows);
        EXPECT_GE(image.rows, static_cast<int>(c.minFrames * expected.rows) - 8);
        // Aligned at the end; only the first line (8 rows) may be incomplete.
        const int offset = expected.rows - image.rows;
        for (int row = 8; row < image.rows; ++row) {
            ASSERT_EQ(cv::norm(image.row(row), expected.row(row + offset), cv::NORM_INF), 0.0) << "row " << row;
        }
    }
}

// 20 s recordings (16 image lines) at Es/N0 = 10 dB with a 50 ppm clock.
// 8-bit recordings start with the generator's lead-in of 3 × 262 144
// samples of noise. The carrier acquisition retunes the loop to the offset
// before the signal starts, up to ±12 kHz and on 8-bit recordings as on
// 16-bit ones, so all but the first frame or two arrive.
INSTANTIATE_TEST_SUITE_P(
    Recordings, WavRun,
    ::testing::Values(
        WavCase{"qpsk_144k_16bit", "--bits 16 --samplerate 144000 --carrier-offset 1500", "", 0.98},
        WavCase{"qpsk_288k_16bit", "--bits 16 --samplerate 288000 --carrier-offset 1500", "", 0.98},
        // Seconds of noise first: the loop wanders off meanwhile, and the
        // gain control's start-up must not blind the acquisition.
        WavCase{"qpsk_288k_16bit_noise_lead_in", "--bits 16 --samplerate 288000 --carrier-offset 1500 --lead-in 8", "",
                0.98},
        WavCase{"qpsk_144k_8bit", "--bits 8 --samplerate 144000 --carrier-offset 1500", "", 0.98},
        WavCase{"qpsk_288k_8bit", "--bits 8 --samplerate 288000 --carrier-offset 1500", "", 0.98},
        WavCase{"qpsk_144k_8bit_small_offset", "--bits 8 --samplerate 144000 --carrier-offset 100", "", 0.98},
        WavCase{"qpsk_288k_8bit_10k", "--bits 8 --samplerate 288000 --carrier-offset 10000", "", 0.98},
        WavCase{"qpsk_144k_8bit_minus_7k", "--bits 8 --samplerate 144000 --carrier-offset -7000", "", 0.98},
        WavCase{"oqpsk_256k_8bit_differential_minus_12k",
                "--bits 8 --samplerate 256000 --mode oqpsk --diff --carrier-offset -12000", "--mode oqpsk --diff 1",
                0.98},
        WavCase{"oqpsk_80k_interleaved_differential",
                "--bits 16 --mode oqpsk --interleave --diff --carrier-offset 1500",
                "--mode oqpsk --symbolrate 80000 --int 1 --diff 1", 0.98}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WavRunTest, MalformedRecordingsGiveTheMessageOrNothing) {
    if (!std::filesystem::exists(drovixPath())) {
        GTEST_SKIP() << "drovix not built";
    }
    const std::string failed = "Opening .wav file failed, demodulating aborted\n";
    auto withHeader = [](auto change, size_t payloadBytes) {
        dsptest::WavHeader h;
        h.dataSize = 400000;
        change(h);
        return dsptest::wavBytes(h, std::vector<uint8_t>(payloadBytes, 0x55));
    };
    std::vector<uint8_t> extended = withHeader([](dsptest::WavHeader& h) { h.formatSize = 18; }, 4000);
    extended.insert(extended.begin() + 36, {0, 0});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool opens;  // else the open failure message
    };
    const std::vector<Case> cases = {
        {"extended_format_chunk", extended, false},
        {"zero_channels", withHeader([](dsptest::WavHeader& h) { h.channels = 0; }, 4000), false},
        {"wrong_tag", withHeader([](dsptest::WavHeader& h) { std::memcpy(h.wave, "WAVF", 4); }, 4000), false},
        {"24_bit_samples", withHeader([](dsptest::WavHeader& h) { h.bits = 24; }, 30000), true},
        {"truncated_data", withHeader([](dsptest::WavHeader&) {}, 30001), true},
        {"header_only", withHeader([](dsptest::WavHeader&) {}, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeBytes(dir.file("pass.wav"), c.bytes);
        std::filesystem::create_directories(dir.path() / "out");
        const ProcessResult r = run(drovixIn(dir, ""));
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.find(failed) != std::string::npos, !c.opens) << r.out.substr(0, 300);
        // Noise or nothing: no frame, but never a crash.
        EXPECT_FALSE(std::filesystem::exists(dir.file("pass.cadu")) && std::filesystem::file_size(dir.file("pass.cadu")) > 0);
        if (c.opens) {
            EXPECT_NE(r.out.find("No data received"), std::string::npos) << r.out.substr(0, 300);
        }
    }
}

}  // namespace
