// The drovix program run end to end on small files in scratch folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <set>

#include "DrovixProcess.h"
#include "TestSupport.h"
#include "frontend/CommandLine.h"
#include "frontend/PassTime.h"

namespace {

namespace fs = std::filesystem;
using drovixtest::Drovix;
using testsupport::ProcessResult;
using testsupport::TempDir;

// The tests build the expected output by joining these pieces in print order: a missing .cadu file
// gives kCaduInput, then kInputFailed, then kNoData. They are compared character by character,
// line ends included, so rewording a message in the program means changing it here too.
const std::string kNoData = "No data received, try to make composite images\n";
const std::string kInputFailed = "Opening input file failed\n";
const std::string kCaduInput = "Input is a .cadu file, processing it...\n";
const std::string kWavInput = "Input is a .wav file, processing it...\n";

// The generator restarts from the seed on every call, and std::mt19937 yields the same sequence on
// every platform, so a failing run can be repeated with the same bytes. Each byte is the low eight
// bits of one generator output.
std::vector<uint8_t> pseudoRandomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Frames that begin with the attached sync marker, then noise.
std::vector<uint8_t> caduFrames(size_t frames, size_t trailingBytes) {
    // Noise fills the whole buffer first and the markers then overwrite the start of each frame.
    // caduFrames(3, 500) gives 3572 bytes with markers at 0, 1024 and 2048; the last 500 bytes
    // carry no marker. With zero frames the result is pure noise.
    std::vector<uint8_t> data = pseudoRandomBytes(frames * 1024 + trailingBytes, 7);
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t sync[] = {0x1A, 0xCF, 0xFC, 0x1D};
        std::copy(std::begin(sync), std::end(sync), data.begin() + static_cast<std::ptrdiff_t>(f * 1024));
    }
    return data;
}

// A canonical 44-byte header followed by 16-bit stereo samples of noise.
std::vector<uint8_t> wavFile(uint32_t sampleRate, size_t samples) {
    // One sample is two channels of two bytes, so 2000 samples make 8000 data bytes and a file of
    // 8044.
    const uint32_t dataSize = static_cast<uint32_t>(samples * 4);
    std::vector<uint8_t> w;
    // Exactly four characters are copied and no terminator, which is why the tag "fmt " needs its
    // trailing space.
    auto text = [&w](const char* s) { w.insert(w.end(), s, s + 4); };
    // RIFF numbers are stored low byte first: 8036, or 0x1F64, becomes 64 1F 00 00.
    auto u32 = [&w](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto u16 = [&w](uint16_t v) { w.push_back(static_cast<uint8_t>(v)); w.push_back(static_cast<uint8_t>(v >> 8)); };
    // The RIFF size leaves out the first eight bytes of the file, hence 36 rather than 44 plus the
    // data. In the format chunk, 16 is its length, 1 means PCM and 2 is the channel count.
    text("RIFF"); u32(36 + dataSize); text("WAVE"); text("fmt "); u32(16); u16(1); u16(2);
    u32(sampleRate); u32(sampleRate * 4); u16(4); u16(16); text("data"); u32(dataSize);
    const std::vector<uint8_t> noise = pseudoRandomBytes(dataSize, 3);
    w.insert(w.end(), noise.begin(), noise.end());
    return w;
}

// Starting rfind at position 0 allows a match only at the very beginning, so the rest of a long
// output is not searched.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(DrovixRun, StartUp) {
    const Drovix drovix;
    // The text comes from frontend::helpText() itself, so rewording the help does not break these
    // tests; only the closing newline is fixed here.
    const std::string help = frontend::helpText() + "\n";
    const std::string noSatellite = help + "Satellite name is not given in command line arguments!\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{}, 1, "Invalid number or arguments, at least one argument shall be provided!\n"},
        {{"-h"}, 0, help},
        {{"--help", "0"}, 0, help},
        {{"-i", "missing.s", "-sat", "M2-3", "-h"}, 0, help},  // help comes before everything else
        {{"-i", "x.s"}, 1, noSatellite},
        {{"-i", "x.s", "M2-3"}, 1, noSatellite},  // a trailing bare word is the output folder
        {{"-sat", ""}, 1, noSatellite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ProcessResult r = drovix(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        // All cases share one work folder, so a file left by one run would also fail the cases
        // after it.
        EXPECT_EQ(drovix.workFiles(), std::set<std::string>{});
    }
}

// Help needs neither input nor satellite, so anything printed ahead of it here comes from reading
// the settings. The status stays 0 even when that reading complains.
TEST(DrovixRun, SettingsFileIsReadBeforeHelp) {
    const std::string help = frontend::helpText() + "\n";
    {
        const Drovix withoutResources{std::nullopt};
        const ProcessResult r = withoutResources({"-h"});
        EXPECT_EQ(r.status, 0);
        // The folder and the file name are joined without a slash, so resourcesFolder() has to end
        // with its separator.
        EXPECT_EQ(r.out, "Unable to open settings.ini at: '" + withoutResources.resourcesFolder() +
                             "settings.ini' Program will use default settings.\n" + help);
    }
    {
        const Drovix badColours{std::string("[Watermark]\nColor=#GG0000\n[ReceiverLocation]\nColor=x\n")};
        const ProcessResult r = badColours({"-h"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "Unable to parse color code: #GG0000\nUnable to parse color code: x\n" + help);
    }
    {
        const Drovix shipped;
        EXPECT_EQ(shipped({"-h"}).out, help);  // the shipped file reads without a message
    }
}

// Inputs that cannot be decoded: messages, then composites only, status 0.
TEST(DrovixRun, UndecodableInputsEndNormally) {
    const Drovix drovix;
    const TempDir& work = drovix.work();
    // Folders named like recordings exist but cannot be read as files. They must give the same
    // messages as a missing file of that extension.
    fs::create_directories(work.path() / "folder.cadu");
    fs::create_directories(work.path() / "folder.s");
    testsupport::writeBytes(work.file("garbage.wav"), pseudoRandomBytes(5000, 1));
    testsupport::writeBytes(work.file("empty.wav"), {});
    testsupport::writeBytes(work.file("empty.cadu"), {});
    // 1023 bytes is one short of a whole 1024-byte frame.
    testsupport::writeBytes(work.file("short.cadu"), caduFrames(0, 1023));

    struct Case {
        std::string input;
        std::string out;
    };
    // The order matters because the cases share a folder: the missing.wav case leaves an empty
    // missing.s behind, so the missing.s case has to run before it to find no file.
    const std::vector<Case> cases = {
        {"missing.s", kInputFailed + kNoData},
        {"missing.cadu", kCaduInput + kInputFailed + kNoData},
        {"folder.s", kInputFailed + kNoData},
        {"folder.cadu", kCaduInput + kInputFailed + kNoData},
        {work.path().string(), kInputFailed + kNoData},
        {"", kInputFailed + kNoData},
        {"empty.cadu", kCaduInput + "\n" + kNoData},
        {"short.cadu", kCaduInput + "\n" + kNoData},  // a partial block is no frame
        {"missing.wav", kWavInput + "Opening .wav file failed, demodulating aborted\n" + kNoData},
        {"garbage.wav", kWavInput + "Opening .wav file failed, demodulating aborted\n" + kNoData},
        {"empty.wav", kWavInput + "Opening .wav file failed, demodulating aborted\n" + kNoData},
        {"no-such-folder/pass.wav", kWavInput + "Creating output .S file failed, demodulating aborted\n" + kNoData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const ProcessResult r = drovix({"-i", c.input, "-sat", "M2-3"});
        EXPECT_EQ(r.status, 0);
        // Only the beginning is compared, since the composite step may print more after these
        // messages.
        EXPECT_TRUE(startsWith(r.out, c.out)) << r.out;
    }
    // A WAV that does not open leaves its empty softbit file behind.
    for (const char* softbits : {"missing.s", "garbage.s", "empty.s"}) {
        SCOPED_TRACE(softbits);
        // This has to be an assertion that stops the test, because fs::file_size throws when the
        // file does not exist.
        ASSERT_TRUE(fs::exists(work.path() / softbits));
        EXPECT_EQ(fs::file_size(work.path() / softbits), 0u);
    }
}

TEST(DrovixRun, CaduFileFramesAndPassInformation) {
    const Drovix drovix{drovixtest::kNoProjections};
    const TempDir& work = drovix.work();
    fs::create_directories(work.path() / "out");
    // The 500 trailing bytes are not a whole frame, so the count expected below is 3.
    testsupport::writeBytes(work.file("pass.cadu"), caduFrames(3, 500));

    const ProcessResult r = drovix({"--input", "pass.cadu", "--satellite", "M2-4", "--date", "07-05-2023", "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(startsWith(r.out, kCaduInput + drovixtest::caduCountLines(3))) << r.out;

    // One pass information file named from the pass start it holds.
    std::vector<fs::path> dats;
    // Directory order is unspecified, so all .dat files are collected and their number checked
    // before the first is used.
    for (const auto& entry : fs::directory_iterator(work.path() / "out")) {
        if (entry.path().extension() == ".dat") dats.push_back(entry.path());
    }
    ASSERT_EQ(dats.size(), 1u);
    std::istringstream lines(testsupport::readText(dats[0].string()));
    std::string satellite, start, length, rest;
    // The && chain reads the three lines strictly in order. The read after it must fail, which
    // rules out a fourth line but allows a newline at the end of the length.
    ASSERT_TRUE(std::getline(lines, satellite) && std::getline(lines, start) && std::getline(lines, length));
    EXPECT_FALSE(std::getline(lines, rest));
    EXPECT_EQ(satellite, "M2-4");
    // The whole line must be a number before std::stoll sees it, as stoll would accept "12x" as 12
    // and throw on plain text.
    ASSERT_TRUE(std::regex_match(start, std::regex("-?[0-9]+")));
    ASSERT_TRUE(std::regex_match(length, std::regex("-?[0-9]+")));
    const TimePoint passStart(std::stoll(start));
    // The expected name is computed from the start stored inside the file, so name and content
    // have to agree.
    EXPECT_EQ(dats[0].filename().string(), frontend::fileNameBase(passStart) + ".dat");
    // Row times lie within the onboard day of the given date (UTC+3).
    const TimePoint onboard = passStart.addHours(3);
    // The date is checked on the onboard clock because the UTC date can be a day behind: 01:00
    // onboard on 7 May is 22:00 UTC on 6 May.
    EXPECT_EQ(onboard.year(), 2023);
    EXPECT_EQ(onboard.month(), 5);
    EXPECT_EQ(onboard.day(), 7);
}

TEST(DrovixRun, SoftbitInputsByExtension) {
    const Drovix drovix;
    const TempDir& work = drovix.work();
    const std::vector<uint8_t> noise = pseudoRandomBytes(20000, 2);
    testsupport::writeBytes(work.file("pass"), noise);
    testsupport::writeBytes(work.file("pass.WAV"), wavFile(144000, 2000));
    testsupport::writeBytes(work.file("rec.s"), noise);

    struct Case {
        std::string input;
        std::string cadu;  // the file the frames go to
    };
    const std::vector<Case> cases = {
        {"pass", "pass.cadu"},        // a path without "." is a softbit file
        {"pass.WAV", "pass.cadu"},    // the extension test is case-sensitive
        {"rec.s", "rec.cadu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Two cases write pass.cadu, so the old one is removed first; otherwise the existence
        // check below could be met by the earlier run. Removing a file that is not there is no
        // error.
        fs::remove(work.path() / c.cadu);
        const ProcessResult r = drovix({"-i", c.input, "-sat", "M2-3"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("Input is a"), std::string::npos);
        // Noise holds no frame: the frame search ends its (empty) status line
        // first; the composites may follow.
        EXPECT_TRUE(startsWith(r.out, "\n" + kNoData)) << r.out;
        EXPECT_TRUE(fs::exists(work.path() / c.cadu));
    }
    // The comparison is exact: the inputs and their two .cadu files, and nothing else in the work
    // folder.
    EXPECT_EQ(drovix.workFiles(), (std::set<std::string>{"pass", "pass.WAV", "pass.cadu", "rec.s", "rec.cadu"}));
}

// Out-of-range option values and dates never crash a run.
TEST(DrovixRun, ExtremeOptionValues) {
    const Drovix drovix;
    const TempDir& work = drovix.work();
    testsupport::writeBytes(work.file("pass.cadu"), caduFrames(2, 0));
    testsupport::writeBytes(work.file("pass.wav"), wavFile(144000, 20000));
    // The values include a number beyond the range of double, integers beyond 64 bits, dates that
    // do not exist and a 300-character name, longer than common file systems allow. The leading
    // space in " -72000" keeps that argument from starting with a dash.
    const std::vector<std::vector<std::string>> options = {
        {"-s", "1e999", "-c", "99999999999999999999", "-d", "99-99-9999"},
        {"-s", "0", "-c", "0", "-d", "00-00-0000", "--diff", "1", "--int", "1", "-b", "1"},
        {"-s", " -72000", "-c", " -99999999999999999999", "-m", "oqpsk", "-d", "31-02-2023"},
        {"-s", "1e-30", "--date", std::string(10000, '9'), "-o", std::string(300, 'x')},
    };
    // Each input meets each option set, eight runs in one folder. The .cadu runs come first
    // because decoding pass.wav can write its own frames to pass.cadu, which would change the
    // count of 2 expected below.
    for (const std::string input : {"pass.cadu", "pass.wav"}) {
        for (const auto& extra : options) {
            SCOPED_TRACE(input + " " + ::testing::PrintToString(extra));
            std::vector<std::string> args = {"-i", input, "-sat", "M2-3"};
            args.insert(args.end(), extra.begin(), extra.end());
            const ProcessResult r = drovix(args);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            // The frame count of a .cadu file must not depend on the options. For the WAV only the
            // first line is fixed, as what follows may vary with them.
            const std::string expected =
                input == "pass.cadu" ? kCaduInput + drovixtest::caduCountLines(2) : kWavInput;
            EXPECT_TRUE(startsWith(r.out, expected)) << r.out;
        }
    }
}

}  // namespace
