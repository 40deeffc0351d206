// The lrpt-synth program as others call it: help, errors, the files each
// --write choice produces, the manifest, determinism and picture input.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "TestSupport.h"

using testsupport::readBytes;
using testsupport::run;
using testsupport::synthPath;
using testsupport::TempDir;

namespace {

// The arguments are appended as written and only the program path is quoted here, so callers put
// their own quotes around file names.
std::string synth(const std::string& args) {
    std::ostringstream command;
    command << '\'' << synthPath() << "' " << args;
    return command.str();
}

// A manifest that is empty or not valid JSON makes parse throw, which fails the calling test at
// once instead of returning an empty object.
nlohmann::json manifest(const std::string& path) { return nlohmann::json::parse(testsupport::readText(path)); }

}  // namespace

TEST(SynthCommandLine, HelpNamesEveryOption) {
    const auto r = run(synth("--help"));
    EXPECT_EQ(r.status, 0);
    // Each name is searched with two spaces before it and one after, so it has to stand in the
    // indented option column. A mention in running text after a single space does not count, nor
    // does a longer option that merely begins with the same letters.
    for (const char* option :
         {"--output", "--write", "--lines", "--channels", "--pattern", "--picture", "--quality", "--seed", "--start",
          "--satellite", "--rotation", "--diff", "--interleave", "--mode", "--symbolrate", "--samplerate", "--bits",
          "--carrier-offset", "--clock-ppm", "--esn0", "--ebn0", "--lead-in", "--drop-lines", "--drop-packets",
          "--drop-frames", "--pacing", "--first-count", "--first-frame", "--fill-frames", "--continuous-code",
          "--skew-pairs", "--amplitude", "--level", "--tail", "--dc-offset", "--carrier-phase", "--full-range",
          "--corrupt-frames", "--corrupt-bytes", "--preamble", "--spacecraft", "--day", "--channels"})
        EXPECT_NE(r.out.find(std::string("  ") + option + " "), std::string::npos) << option;
}

TEST(SynthCommandLine, BadCommandLinesAreRefusedWithAMessage) {
    TempDir dir;
    // The trailing space lets each case append its options directly. The first case leaves this
    // prefix out because the missing --output is what it tests.
    const std::string out = "--output '" + dir.file("x") + "' ";
    struct Case { std::string args; std::string message; };
    // Each message is a fragment of the expected error text, and each case should fail for its own
    // reason. The four channels 64 to 67 are all in range, so only their number is wrong. At the
    // default 72000 symbols per second, 100000 samples per second give about 1.39 samples per
    // symbol, below the limit of 2.
    const Case cases[] = {
        {"--lines 2", "--output DIR/NAME is required"},
        {out + "--bogus 1", "unknown option '--bogus'"},
        {out + "--lines", "--lines needs a value"},
        {out + "--lines zero", "not an integer"},
        {out + "--channels 64,71", "outside 64..69"},
        {out + "--channels 64,65,66,67", "1 to 3 channels"},
        {out + "--mode bpsk", "qpsk or oqpsk"},
        {out + "--samplerate 100000", "at least 2 samples per symbol"},
        {out + "--start 25:00:00", "HH:MM:SS.fff"},
        {out + "--write cadu,mp3", "unknown output 'mp3'"},
        {out + "--drop-packets 3", "LINE:APID"},
        {out + "--pattern plaid", "unknown pattern"},
        {out + "--picture '" + dir.file("missing.png") + "'", "cannot read picture"},
    };
    for (const auto& c : cases) {
        const auto r = run(synth(c.args));
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << " -> " << r.err;
    }
}

TEST(SynthCommandLine, WriteChoosesTheOutputsAndTheManifestDescribesThem) {
    TempDir dir;
    // The directory "new" does not exist yet, so the program has to create it. The channel choice
    // 12 is a short form that the manifest reports as 64 and 65.
    const auto r = run(synth("--output '" + dir.file("new/p") +
                             "' --write s --lines 3 --pacing dense --start 01:30:00.250 --satellite 4 --channels 12"));
    ASSERT_EQ(r.status, 0) << r.err;
    namespace fs = std::filesystem;
    // Only the .s stream was asked for, but the reference pictures of the chosen channels and the
    // manifest are written as well.
    EXPECT_TRUE(fs::exists(dir.file("new/p.s")));
    EXPECT_FALSE(fs::exists(dir.file("new/p.cadu")));
    EXPECT_FALSE(fs::exists(dir.file("new/p.wav")));
    EXPECT_TRUE(fs::exists(dir.file("new/p_64.pgm")));
    EXPECT_TRUE(fs::exists(dir.file("new/p_65.pgm")));
    EXPECT_FALSE(fs::exists(dir.file("new/p_68.pgm")));

    const auto m = manifest(dir.file("new/p.json"));
    EXPECT_EQ(m["lines"], 3);
    EXPECT_EQ(m["rows"], 24);
    EXPECT_EQ(m["channels"], nlohmann::json({64, 65}));
    // 250 ms is 62 whole steps of 4 ms with 2 ms left over, so the time is cut to 248 ms.
    EXPECT_EQ(m["onboard"]["first_row_time"], "01:30:00.248000") << "telemetry time is in 4 ms steps";
    EXPECT_EQ(m["onboard"]["satellite"], 4);
    EXPECT_EQ(m["line_times"][2]["onboard"], "01:30:02.714000");
    EXPECT_EQ(m["softbit_bytes"].get<size_t>(), fs::file_size(dir.file("new/p.s")));
    // A frame is 1024 bytes or 8192 bits, the rate 1/2 code doubles that to 16384, and each soft
    // bit takes one byte.
    EXPECT_EQ(m["softbit_bytes"].get<size_t>(), m["frames"]["transmitted"].get<size_t>() * 16384);
    // The two words are bitwise complements: 03 here faces FC in the correlator word, 5D faces A2,
    // and so on.
    EXPECT_EQ(m["encoded_marker"], "035D49C24FF2686B");
    EXPECT_EQ(m["correlator_word"], "FCA2B63DB00D9794");
    EXPECT_EQ(m["drovix"]["symbolrate"], 72000.0);
    EXPECT_EQ(m["parameters"]["start"], "01:30:00.250");
    const auto pgm = readBytes(dir.file("new/p_64.pgm"));
    const std::string header = "P5\n1568 24\n255\n";
    // This has to stop the test when the file is too short, because the next line builds a string
    // from the first header.size() bytes and would read past the end.
    ASSERT_GT(pgm.size(), header.size());
    EXPECT_EQ(std::string(pgm.begin(), pgm.begin() + static_cast<long>(header.size())), header);
    EXPECT_EQ(pgm.size(), header.size() + 1568 * 24);
}

TEST(SynthCommandLine, SameSeedSameFilesOtherSeedOtherNoise) {
    TempDir dir;
    // 144000 samples per second is exactly twice the default symbol rate, the lowest ratio
    // accepted. The noise asked for with --esn0 is what a different seed has to change.
    const std::string common = " --lines 2 --pacing dense --esn0 8 --write s,wav --samplerate 144000 --lead-in 0.05 --tail 0";
    ASSERT_EQ(run(synth("--output '" + dir.file("a") + "'" + common)).status, 0);
    ASSERT_EQ(run(synth("--output '" + dir.file("b") + "'" + common)).status, 0);
    ASSERT_EQ(run(synth("--output '" + dir.file("c") + "'" + common + " --seed 2")).status, 0);
    EXPECT_EQ(readBytes(dir.file("a.s")), readBytes(dir.file("b.s")));
    EXPECT_EQ(readBytes(dir.file("a.wav")), readBytes(dir.file("b.wav")));
    // Runs a and b use the default seed, so this also shows that the default is not 2.
    EXPECT_NE(readBytes(dir.file("a.s")), readBytes(dir.file("c.s")));
}

TEST(SynthCommandLine, PictureIsResizedToTheLineWidthAndFeedsTheChannelsByColour) {
    TempDir dir;
    // 392 x 40: four times narrower than a line, so 160 rows, 20 lines.
    cv::Mat picture(40, 392, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) picture.at<cv::Vec3b>(y, x) = {30, 130, 230};  // B, G, R
    // PNG is lossless, so the program reads back exactly the colour values set above.
    ASSERT_TRUE(cv::imwrite(dir.file("in.png"), picture));
    const auto r = run(synth("--output '" + dir.file("p") + "' --write cadu --pacing dense --picture '" +
                             dir.file("in.png") + "'"));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto m = manifest(dir.file("p.json"));
    EXPECT_EQ(m["lines"], 20);
    EXPECT_EQ(m["rows"], 160);
    // Red, green, blue into 64, 65, 68, each mapped into 16..240.
    const int expected[] = {16 + 230 * 224 / 255, 16 + 130 * 224 / 255, 16 + 30 * 224 / 255};
    const int apids[] = {64, 65, 68};
    for (int k = 0; k < 3; ++k) {
        const auto pgm = readBytes(dir.file("p_" + std::to_string(apids[k]) + ".pgm"));
        // Counting from the end avoids parsing the header: the last 80 of 160 rows begin at row
        // 80, and 700 is the column within it.
        const uint8_t middle = pgm[pgm.size() - 1568 * 80 + 700];
        EXPECT_NEAR(middle, expected[k], 1) << "APID " << apids[k];
    }
}
