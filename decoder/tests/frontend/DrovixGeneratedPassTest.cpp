// drovix on passes made by the signal generator, whose manifest says what
// went in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>
#include <nlohmann/json.hpp>

#include "DrovixProcess.h"
#include "TestSupport.h"
#include "orbit/TimePoint.h"

namespace {

namespace fs = std::filesystem;
using drovixtest::Drovix;
using nlohmann::json;
using testsupport::ProcessResult;
using testsupport::TempDir;

constexpr int64_t kHour = 3'600'000'000;

// A short generated pass: its files are folder/p.*, its manifest is returned.
json generatePass(const TempDir& folder, const std::string& options) {
    const ProcessResult r = testsupport::run(testsupport::synthPath() + " --output " +
                                             drovixtest::quoted(folder.file("p")) + " " + options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return json::parse(testsupport::readText(folder.file("p.json")));
}

// The pass information file the run must write for a pass of the onboard
// date (7 May 2023 for --date 07-05-2023) whose onboard times the manifest
// gives, with the satellite's clock offset.
struct ExpectedPass {
    int64_t startTicks;
    std::string base;
    std::string fileName;
    std::string content;
};

ExpectedPass expectedPass(const json& manifest, const std::string& satellite, int64_t offsetUs,
                          TimePoint onboardDate = TimePoint(2023, 5, 7)) {
    const int64_t first = manifest["onboard"]["first_row_time_us"].get<int64_t>();
    const int64_t end = manifest["onboard"]["end_time_us"].get<int64_t>();
    // The onboard clock runs at UTC+3.
    const TimePoint start = onboardDate + TimeInterval(first + offsetUs - 3 * kHour);
    const TimePoint::Fields f = start.fields();
    const std::string base = std::to_string(f.year) + "-" + std::to_string(f.month) + "-" + std::to_string(f.day) +
                             "-" + std::to_string(f.hour) + "-" + std::to_string(f.minute) + "-" +
                             std::to_string(f.second);
    return {start.ticks(), base, base + ".dat", satellite + "\n" + std::to_string(start.ticks()) + "\n" +
                               std::to_string(end - first + offsetUs) + "\n"};
}

// Imaging got the file name base: some image of the folder is named from it.
bool hasImageNamedFrom(const fs::path& folder, const std::string& base) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(base + "_", 0) == 0 && entry.path().extension() == ".bmp") return true;
    }
    return false;
}

TEST(DrovixGeneratedPass, CaduFile) {
    const TempDir generated;
    const json manifest = generatePass(generated, "--lines 3 --start 01:30:00.000 --write cadu");
    const Drovix drovix{drovixtest::kNoProjections + "[M2-3]\nTimeOffset=-250.5\n"};
    fs::create_directories(drovix.work().path() / "out");

    const ProcessResult r =
        drovix({"-i", generated.file("p.cadu"), "-sat", "M2-3", "-d", "07-05-2023", "-o", drovix.work().file("out")});
    EXPECT_EQ(r.status, 255) << r.out;  // no TLE file: the projection stage's orbit look-up ends the run
    const int frames = manifest["frames"]["transmitted"].get<int>();
    const std::string counted = "Input is a .cadu file, processing it...\n" + drovixtest::caduCountLines(frames);
    EXPECT_EQ(r.out.rfind(counted, 0), 0u) << r.out;

    const ExpectedPass pass = expectedPass(manifest, "M2-3", -250'500);
    EXPECT_EQ(testsupport::readText(drovix.work().file("out/" + pass.fileName)), pass.content);
    EXPECT_TRUE(hasImageNamedFrom(drovix.work().path() / "out", pass.base));
}

// A date that does not read as dd-mm-yyyy gives its message once and the
// pass falls on today's onboard date.
TEST(DrovixGeneratedPass, MalformedDateMeansToday) {
    const TempDir generated;
    const json manifest = generatePass(generated, "--lines 2 --start 01:30:00.000 --write cadu");
    const Drovix drovix{drovixtest::kNoProjections};
    const TimePoint before = TimePoint::nowUtc().addHours(3);
    const ProcessResult r = drovix({"-i", generated.file("p.cadu"), "-sat", "M2-3", "-d", "5-7-2023"});
    const TimePoint after = TimePoint::nowUtc().addHours(3);
    EXPECT_EQ(r.status, 255) << r.out;  // no TLE file: the projection stage's orbit look-up ends the run
    const std::string message = "Invalid given Date format, using today's date\n";
    const size_t at = r.out.find(message);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(message, at + 1), std::string::npos);

    bool found = false;
    for (const TimePoint& onboardNow : {before, after}) {
        const ExpectedPass pass = expectedPass(manifest, "M2-3", 0,
                                               TimePoint(onboardNow.year(), onboardNow.month(), onboardNow.day()));
        found = found || testsupport::readText(drovix.work().file(pass.fileName)) == pass.content;
    }
    EXPECT_TRUE(found);
}

// A softbit file gives the frames that went into it, stored beside it.
TEST(DrovixGeneratedPass, SoftbitFile) {
    const TempDir generated;
    const json manifest = generatePass(generated, "--lines 2 --start 23:59:50.000 --write cadu,s");
    const Drovix drovix{drovixtest::kNoProjections};
    fs::copy_file(generated.file("p.s"), drovix.work().file("rec.s"));

    const ProcessResult r = drovix({"-i", "rec.s", "-sat", "M2-3", "--date", "07-05-2023"});
    EXPECT_EQ(r.status, 255) << r.out;  // no TLE file: the projection stage's orbit look-up ends the run
    EXPECT_EQ(r.out.find("Input is a"), std::string::npos);
    EXPECT_EQ(testsupport::readBytes(drovix.work().file("rec.cadu")), testsupport::readBytes(generated.file("p.cadu")));

    // Onboard 23:59:50 on 7 May is 20:59:50 UTC the same day.
    const ExpectedPass pass = expectedPass(manifest, "M2-3", 0);
    EXPECT_EQ(pass.base, "2023-5-7-20-59-50");
    EXPECT_EQ(testsupport::readText(drovix.work().file(pass.fileName)), pass.content);
}

std::vector<std::string> framesOf(const std::string& caduPath) {
    const std::string bytes = testsupport::readText(caduPath);
    std::vector<std::string> frames;
    for (size_t at = 0; at + 1024 <= bytes.size(); at += 1024) frames.push_back(bytes.substr(at, 1024));
    return frames;
}

// How many frames of the pass come out of the run, in their order.
size_t framesInOrder(const std::vector<std::string>& pass, const std::vector<std::string>& decoded) {
    size_t found = 0;
    auto next = pass.begin();
    for (const std::string& frame : decoded) {
        const auto at = std::find(next, pass.end(), frame);
        if (at != pass.end()) {
            ++found;
            next = at + 1;
        }
    }
    return found;
}

// A clean recording is demodulated into the softbit file beside it, which
// gives the frames of the pass (but for the first few, while the carrier
// loop locks) and their pass time.
TEST(DrovixGeneratedPass, WavRecording) {
    const TempDir generated;
    const json manifest = generatePass(generated, "--lines 4 --start 01:30:00.000 --write cadu,wav --bits 16");
    const Drovix drovix{drovixtest::kNoProjections};
    fs::copy_file(generated.file("p.wav"), drovix.work().file("rec.wav"));
    fs::create_directories(drovix.work().path() / "out");

    const ProcessResult r = drovix({"-i", "rec.wav", "-sat", "M2-3", "-d", "07-05-2023", "-o", "out"});
    EXPECT_EQ(r.status, 255) << r.out;  // no TLE file: the projection stage's orbit look-up ends the run
    EXPECT_EQ(r.out.rfind("Input is a .wav file, processing it...\n", 0), 0u) << r.out;
    const auto softbitSize = fs::file_size(drovix.work().path() / "rec.s");
    EXPECT_GT(softbitSize, 0u);
    EXPECT_EQ(softbitSize % 2, 0u);
    const std::vector<std::string> pass = framesOf(generated.file("p.cadu"));
    const size_t found = framesInOrder(pass, framesOf(drovix.work().file("rec.cadu")));
    EXPECT_GE(found + 4, pass.size());

    // The pass start, from the telemetry that came through, is within a second of the truth.
    const ExpectedPass expected = expectedPass(manifest, "M2-3", 0);
    std::vector<fs::path> dats;
    for (const auto& entry : fs::directory_iterator(drovix.work().path() / "out")) {
        if (entry.path().extension() == ".dat") dats.push_back(entry.path());
    }
    ASSERT_EQ(dats.size(), 1u);
    std::istringstream lines(testsupport::readText(dats[0].string()));
    std::string satellite, start;
    ASSERT_TRUE(std::getline(lines, satellite) && std::getline(lines, start));
    EXPECT_EQ(satellite, "M2-3");
    EXPECT_LT(std::abs(std::stoll(start) - expected.startTicks), 1'000'000);
}

}  // namespace
