// A .wav input demodulated and decoded one stage after the other, and with
// frame decoding overlapped on a second thread: both give byte for byte the
// same softbit file, CADU file, frames (in order) and console text.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

#include "TestSupport.h"
#include "frontend/WavDecoding.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

struct Outcome {
    uint32_t count = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> softbits;
    std::vector<uint8_t> cadu;
    std::string console;
};

// Runs one way of decoding on a copy of the recording, with standard output
// captured and its format as at program start.
template <typename Decode>
Outcome decodeCopy(const std::string& wav, const std::string& folder, Decode decode) {
    fs::create_directories(folder);
    const std::string input = folder + "/pass.wav";
    fs::copy_file(wav, input, fs::copy_options::overwrite_existing);
    std::ostringstream captured;
    std::ios startFormat(nullptr);
    startFormat.copyfmt(std::cout);
    std::streambuf* console = std::cout.rdbuf(captured.rdbuf());
    Outcome o;
    const frontend::FrameSink keep = [&](const uint8_t* f) { o.frames.emplace_back(f, f + 1024); };
    try {
        o.count = decode(input, keep);
    } catch (const std::exception& e) {
        captured << "raised: " << e.what();
    }
    std::cout.rdbuf(console);
    std::cout.copyfmt(startFormat);
    o.console = captured.str();
    o.softbits = testsupport::readBytes(folder + "/pass.s");
    o.cadu = testsupport::readBytes(folder + "/pass.cadu");
    return o;
}

struct Case {
    const char* name;
    const char* synthOptions;
    frontend::DecodingOptions options;
    size_t truncateTo;  // bytes of the recording kept, 0 for all
};

frontend::DecodingOptions oqpsk80k(bool deinterleave, bool differential) {
    frontend::DecodingOptions o;
    o.oqpsk = true;
    o.symbolRate = 80000.0f;
    o.deinterleave = deinterleave;
    o.differential = differential;
    return o;
}

frontend::DecodingOptions qpsk(bool differential) {
    frontend::DecodingOptions o;
    o.differential = differential;
    return o;
}

class WavDecoding : public ::testing::TestWithParam<Case> {};

TEST_P(WavDecoding, OverlappedDecodingGivesWhatOneAfterTheOtherGives) {
    const Case& c = GetParam();
    if (!fs::exists(testsupport::synthPath())) {
        GTEST_SKIP() << "lrpt-synth not built";
    }
    TempDir dir;
    const std::string base = dir.file("gen");
    const auto made = testsupport::run(testsupport::synthPath() + " --output '" + base + "' --write wav " +
                                       c.synthOptions);
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const std::string wav = base + ".wav";
    if (c.truncateTo > 0) {
        fs::resize_file(wav, c.truncateTo);  // the header still announces the whole recording
    }

    const Outcome sequential = decodeCopy(wav, dir.file("sequential"), [&](const std::string& in, auto& sink) {
        return frontend::decodeSoftbitFile(frontend::demodulateWav(in, c.options), c.options, sink);
    });
    const Outcome overlapped = decodeCopy(wav, dir.file("overlapped"), [&](const std::string& in, auto& sink) {
        return frontend::demodulateAndDecode(in, c.options, sink);
    });

    ASSERT_GT(sequential.count, 0u) << "the recording decodes at all\n" << sequential.console.substr(0, 300);
    EXPECT_EQ(overlapped.count, sequential.count);
    EXPECT_EQ(overlapped.frames.size(), sequential.frames.size());
    EXPECT_TRUE(overlapped.frames == sequential.frames) << "frames differ or come in another order";
    EXPECT_TRUE(overlapped.softbits == sequential.softbits) << "softbit files differ";
    EXPECT_TRUE(overlapped.cadu == sequential.cadu) << "CADU files differ";
    EXPECT_TRUE(overlapped.console == sequential.console) << "console text differs";
    EXPECT_EQ(sequential.cadu.size(), 1024u * sequential.count);
}

// 16-bit recordings of a few seconds; the interleaved format needs its
// padding of about 9 s in front and 7 s behind.
INSTANTIATE_TEST_SUITE_P(
    Recordings, WavDecoding,
    ::testing::Values(
        Case{"Qpsk", "--lines 3 --bits 16 --samplerate 144000 --esn0 12 --carrier-offset 800", qpsk(false), 0},
        Case{"QpskDifferential", "--lines 3 --bits 16 --samplerate 144000 --esn0 12 --diff", qpsk(true), 0},
        Case{"Oqpsk", "--lines 3 --bits 16 --mode oqpsk --symbolrate 80000 --samplerate 160000 --esn0 12",
             oqpsk80k(false, false), 0},
        Case{"OqpskInterleavedDifferential",
             "--lines 2 --bits 16 --mode oqpsk --symbolrate 80000 --samplerate 160000 --esn0 12 --interleave --diff",
             oqpsk80k(true, true), 0},
        // Cut inside a frame and inside a sample: the last frame is incomplete.
        Case{"Truncated", "--lines 3 --bits 16 --samplerate 144000 --esn0 12", qpsk(false), 44 + 4 * 144000 * 3 + 3}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(WavDecoding, MissingRecordingFailsAlikeWithoutACaduFile) {
    TempDir dir;
    const std::string wav = dir.file("missing.wav");
    for (bool overlapped : {false, true}) {
        try {
            if (overlapped) {
                frontend::demodulateAndDecode(wav, {}, [](const uint8_t*) {});
            } else {
                frontend::demodulateWav(wav, {});
            }
            ADD_FAILURE() << "no error raised";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Opening .wav file failed, demodulating aborted");
        }
        EXPECT_TRUE(fs::exists(dir.file("missing.s"))) << "the empty softbit file stays";
        EXPECT_FALSE(fs::exists(dir.file("missing.cadu")));
    }
}

}  // namespace

namespace {

// Every file of a folder by name, with its bytes.
std::map<std::string, std::vector<uint8_t>> filesOf(const fs::path& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        files[e.path().filename().string()] = testsupport::readBytes(e.path().string());
    }
    return files;
}

// The whole program: a .wav run (overlapped on a machine with more than one
// core) makes the images a run on its softbit file makes.
TEST(WavDecoding, ProgramMakesTheImagesOfItsSoftbitFile) {
    if (!fs::exists(testsupport::synthPath())) {
        GTEST_SKIP() << "lrpt-synth not built";
    }
    TempDir dir;
    const auto made = testsupport::run(testsupport::synthPath() + " --output '" + dir.file("gen") +
                                       "' --write wav --lines 3 --bits 16 --samplerate 144000 --esn0 12");
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    auto runIn = [&](const std::string& name, const std::string& input) {
        const fs::path folder = dir.path() / name;
        const std::string passFile = "pass" + fs::path(input).extension().string();
        fs::create_directories(folder / "out");
        fs::copy_file(input, folder / passFile);
        // Without a TLE file the projections are skipped (with status -1); the
        // channel images and products come first.
        testsupport::run("cd '" + folder.string() + "' && '" + testsupport::drovixPath() + "' -i " + passFile +
                         " -sat M2-3 -o out/ -d 07-05-2023");
        return folder;
    };
    const fs::path fromWav = runIn("wav", dir.file("gen.wav"));
    const fs::path fromSoftbits = runIn("s", (fromWav / "pass.s").string());
    const auto images = filesOf(fromWav / "out");
    EXPECT_GE(images.size(), 3u) << "channel images were written";
    EXPECT_TRUE(images == filesOf(fromSoftbits / "out")) << "the two runs' images differ";
    EXPECT_TRUE(testsupport::readBytes((fromWav / "pass.cadu").string()) ==
                testsupport::readBytes((fromSoftbits / "pass.cadu").string()));
}

}  // namespace
