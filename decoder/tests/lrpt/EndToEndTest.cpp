// drovix on softbit files made by the signal generator: the CADU file it
// writes holds exactly the frames that went in.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "Fixtures.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

struct PassRun {
    std::vector<uint8_t> sentCadu, decodedCadu;
    std::string console;
    int status = -1;
};

// A command line of quoted paths and ready-made option text (built with
// appends: GCC 12 warns falsely about chains of string +).
std::string commandLine(const std::string& program, std::initializer_list<std::string> quotedArgs,
                        const std::string& options) {
    std::string line = "'";
    line += program;
    line += '\'';
    for (const std::string& a : quotedArgs) {
        line += " '";
        line += a;
        line += '\'';
    }
    line += ' ';
    line += options;
    return line;
}

std::string drovixOn(const TempDir& dir, const std::string& input, const std::string& options) {
    std::string args = "-sat M2-3 ";
    args += options;
    args += " </dev/null";
    return commandLine(testsupport::drovixPath(), {"-i", dir.file(input), "-o", dir.file("out/")}, args);
}

// Generates NAME.s and NAME.cadu with the generator's options, then decodes
// a copy of the softbits in a folder of its own (drovix writes its CADU file
// beside the input).
PassRun generateAndDecode(const TempDir& dir, const std::string& synthOptions, const std::string& drovixOptions) {
    fs::create_directories(dir.path() / "gen");
    fs::create_directories(dir.path() / "run");
    std::string generatorOptions = "--write cadu,s --lines 2 ";
    generatorOptions += synthOptions;
    const auto gen =
        testsupport::run(commandLine(testsupport::synthPath(), {"--output", dir.file("gen/pass")}, generatorOptions));
    EXPECT_EQ(gen.status, 0) << gen.err;
    fs::copy_file(dir.file("gen/pass.s"), dir.file("run/pass.s"), fs::copy_options::overwrite_existing);
    const auto r = testsupport::run(drovixOn(dir, "run/pass.s", drovixOptions));
    return {testsupport::readBytes(dir.file("gen/pass.cadu")), testsupport::readBytes(dir.file("run/pass.cadu")), r.out,
            r.status};
}

TEST(EndToEnd, GeneratedPassesDecodeToTheFramesThatWentIn) {
    struct Case {
        std::string synth, drovix;
        std::set<long> phases;  // the sync patterns the status lines report
    } cases[] = {
        {"", "", {0}},
        {"--rotation 1", "", {5}},
        {"--rotation 2", "", {2}},
        {"--rotation 3", "", {7}},
        {"--rotation 4", "", {4}},
        {"--rotation 5", "", {1}},
        {"--rotation 6", "", {6}},
        {"--rotation 7", "", {3}},
        // One component a symbol late: the delayed patterns, including the
        // exchanged ones 12..15.
        {"--skew-pairs", "-m oqpsk", {8}},
        {"--skew-pairs --rotation 1", "-m oqpsk", {13}},
        {"--skew-pairs --rotation 4", "-m oqpsk", {12}},
        {"--skew-pairs --rotation 6", "-m oqpsk", {14}},
        {"--skew-pairs --rotation 7", "-m oqpsk", {11}},
        {"--skew-pairs --rotation 3", "-m oqpsk", {15}},
        {"--interleave", "--int 1", {0}},
        {"--diff --rotation 2", "--diff 1", {2}},
        {"--amplitude 50 --esn0 6 --seed 4", "", {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.synth);
        SCOPED_TRACE(c.drovix);
        TempDir dir;
        const PassRun r = generateAndDecode(dir, c.synth, c.drovix);
        EXPECT_EQ(r.status, 255);  // no TLE file: the projection stage ends the run with −1
        ASSERT_GT(r.sentCadu.size(), 10u * 1024u);
        EXPECT_TRUE(r.decodedCadu == r.sentCadu) << r.decodedCadu.size() << " bytes decoded of " << r.sentCadu.size();
        const auto phases = fixtures::statusValues(r.console, " | Phase:");
        EXPECT_EQ(std::set<long>(phases.begin(), phases.end()), c.phases);
    }
}

TEST(EndToEnd, GarbageFilesGiveNoFrame) {
    std::mt19937 rng(9);
    std::vector<uint8_t> random(200000);
    for (auto& b : random) b = static_cast<uint8_t>(rng());
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs = {
        {"empty", {}}, {"one byte", {0x42}}, {"zeros", std::vector<uint8_t>(100000, 0)}, {"random", random}};
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        TempDir dir;
        testsupport::writeBytes(dir.file("pass.s"), bytes);
        const auto r = testsupport::run(drovixOn(dir, "pass.s", ""));
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("No data received"), std::string::npos) << r.out;
        EXPECT_TRUE(fs::exists(dir.file("pass.cadu")));
        EXPECT_EQ(fs::file_size(dir.file("pass.cadu")), 0u);
    }
}

}  // namespace
