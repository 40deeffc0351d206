// The composite step inside drovix on generated passes: two day passes 90
// minutes apart make the default azimuthal composites; a tight age limit
// leaves one pass and makes nothing.
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <string>

#include "TestSupport.h"
#include "MeteorElements.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const std::string& kTle = kMeteorTleFile;

bool haveTools() { return fs::exists(synthPath()) && fs::exists(drovixPath()); }

// Generates a 240-row pass starting at the onboard time and decodes it into out/.
ProcessResult decodePass(const TempDir& dir, const std::string& name, const std::string& start,
                         const std::string& drovixOptions = "") {
    // tle.txt and the out folder must be in place before the call, as only the .cadu file is made
    // here. The 30 lines give the 240 rows, 8 to a line.
    std::string generate = "'";
    generate += synthPath();
    generate += "' --output '" + dir.file(name) + "' --write cadu --lines 30 --start " + start;
    const ProcessResult gen = run(generate);
    EXPECT_EQ(gen.status, 0) << gen.err;
    return run("cd '" + dir.path().string() + "' && '" + drovixPath() + "' -i " + name +
               ".cadu -sat M2-3 -t tle.txt -d 07-05-2023 -o out/ " + drovixOptions);
}

std::set<std::string> composites(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path() / "out")) {
        const std::string name = e.path().filename().string();
        // The time in the name depends on when the test runs, so it is cut off. "equidistant_"
        // ends at index 11, so the search from 12 finds the underscore after the time, which
        // itself has only hyphens: equidistant_2023-05-07-13-05-09_68_composite.bmp becomes
        // 68_composite.bmp. For "mercator_" index 12 falls inside the time, with the same result.
        if (name.find("_composite.") != std::string::npos) names.insert(name.substr(name.find('_', 12) + 1));
    }
    return names;
}

// Dates every .dat file of out/ `age` seconds back.
void ageDatFiles(const TempDir& dir, std::time_t age) {
    const std::time_t then = std::time(nullptr) - age;
    for (const auto& e : fs::directory_iterator(dir.path() / "out")) {
        // The age limit goes by the .dat file's time, so the images can keep theirs.
        if (e.path().extension() != ".dat") continue;
        // Access time first, then modification time.
        const utimbuf times{then, then};
        ::utime(e.path().c_str(), &times);
    }
}

TEST(CompositeEndToEnd, TwoDayPassesMakeTheDefaultComposites) {
    if (!haveTools()) GTEST_SKIP() << "lrpt-synth or drovix not built";
    TempDir dir;
    writeText(dir.file("tle.txt"), kTle);
    fs::create_directories(dir.path() / "out");

    const ProcessResult first = decodePass(dir, "first", "10:55:00.000");
    ASSERT_EQ(first.status, 0) << first.out;
    EXPECT_NE(first.out.find("Generate composite images\nGenerate composite images done\n"), std::string::npos);
    EXPECT_TRUE(composites(dir).empty());
    // Has to come before the second decode, whose fresh .dat file must stay new. 90 minutes is
    // beyond the one-hour limit tried next.
    ageDatFiles(dir, 90 * 60);

    // With a one-hour limit the older pass is out: nothing is made.
    const ProcessResult tight = decodePass(dir, "second", "12:36:00.000", "-c 1");
    ASSERT_EQ(tight.status, 0) << tight.out;
    EXPECT_NE(tight.out.find("Generate composite images\nGenerate composite images done\n"), std::string::npos);
    EXPECT_TRUE(composites(dir).empty());

    // Decodes the same recording again without -c; the default limit lets the 90-minute-old pass
    // in, so two passes are found.
    const ProcessResult second = decodePass(dir, "second", "12:36:00.000");
    ASSERT_EQ(second.status, 0) << second.out;
    EXPECT_NE(second.out.find("Calculate Composite Equidistant TPS done"), std::string::npos);
    EXPECT_EQ(composites(dir), (std::set<std::string>{"221_composite.bmp", "125_composite.bmp", "68_composite.bmp",
                                                      "68_thermal_composite.bmp", "68_rain_composite.bmp"}));
    // Composite names go on with the year, as in mercator_2023, while a single pass's map image
    // goes on with its product, as in mercator_221_. Only a Mercator composite would match.
    EXPECT_EQ(second.out.find("mercator_20"), std::string::npos);
    for (const auto& e : fs::directory_iterator(dir.path() / "out")) {
        const std::string name = e.path().filename().string();
        if (name.find("_composite.") == std::string::npos) continue;
        EXPECT_TRUE(name.starts_with("equidistant_")) << name;
        // imread gives an empty image when a file cannot be decoded, so each composite must be a
        // readable picture.
        EXPECT_FALSE(cv::imread(e.path().string()).empty()) << name;
    }
}

}  // namespace
