/*
 * Builds temporary folders of earlier passes, runs gatherPasses on them at the fixed time kNow,
 * and checks which passes come back, in which order, with which product lists and with which
 * console text. PassFolder writes each pass as a .dat file with a chosen modification time plus
 * its BMPs. The gather helper captures what is printed next to the result, and productCounts
 * reduces the product lists to their lengths so that one comparison covers all of them.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PassFolder.h"
#include "imageproc/composite/PassGathering.h"

namespace {

using fixtures::kDayPass;
using fixtures::kNightPass;
using fixtures::PassFolder;
using imaging::CompositeInput;

struct Gathered {
    CompositeInput input;
    std::string printed;
};

// The input member is filled first and printed stays empty until gatherPasses has returned,
// because only then does the stream hold the whole text.
Gathered gather(const PassFolder& folder, int maxAgeHours = 6) {
    std::ostringstream console;
    Gathered g{imaging::gatherPasses(folder.folder(), folder.tlePath(), maxAgeHours, fixtures::kNow,
                                     fixtures::satelliteSection, console),
               ""};
    g.printed = console.str();
    return g;
}

// A day pass adds {1, 0, 1, 0, 0, 1}, its _64 and _65 images reaching none of these lists, and a
// night pass adds {0, 0, 0, 0, 1, 1}. The expected counts are sums of these.
std::vector<size_t> productCounts(const CompositeInput& input) {
    std::vector<size_t> counts;
    for (const auto& list : input.products) counts.push_back(list.size());
    return counts;  // 221, 321, 125, 224, 67, 68
}

TEST(GatherPasses, RecentPassesOldestFirstWithTheirProducts) {
    PassFolder folder;
    // The newer pass is added first and its name also sorts first ('1' before '9'), so neither
    // order of creation nor order of names can give the expected result.
    folder.addPass("2023-5-7-10-33-12", 60, kDayPass, "M2-3", "", {200, 150});
    folder.addPass("2023-5-7-9-3-12", 90 * 60, kDayPass);
    const Gathered g = gather(folder);
    EXPECT_EQ(g.printed, "");
    ASSERT_EQ(g.input.geometries.size(), 2u);
    EXPECT_EQ(g.input.sizes, (std::vector<cv::Size>{{160, 120}, {200, 150}}));
    EXPECT_EQ(g.input.geometries[1].width(), 200);
    EXPECT_EQ(g.input.geometries[1].height(), 150);
    // The start comes from the text of the .dat file, not from its modification time, which lies
    // months later.
    EXPECT_EQ(g.input.geometries[0].passStart(), TimePoint(2023, 5, 7, 9, 3, 12));
    EXPECT_EQ(g.input.geometries[0].passLength().microseconds(), 120 * 154'000);
    EXPECT_EQ(productCounts(g.input), (std::vector<size_t>{2, 0, 2, 0, 0, 2}));
    // The pass member is an index into geometries, so it must follow the same oldest-first order.
    EXPECT_EQ(g.input.products[imaging::Source221][0].pass, 0u);
    EXPECT_EQ(g.input.products[imaging::Source221][1].pass, 1u);
}

TEST(GatherPasses, WhichPassesTakePart) {
    struct Case {
        const char* name;
        std::function<void(PassFolder&)> setUp;
        int maxAgeHours;
        size_t passes;
        // Left empty, it skips the comparison of the counts.
        std::vector<size_t> products;
        // Only the end of the output is compared; an empty string demands that nothing at all was
        // printed.
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"the age limit counts the .dat modification time",
         [](PassFolder& f) {
             // 5400 seconds is over the limit of one hour and 60 seconds is under it. Both files
             // hold the same start, so only the modification time tells them apart.
             f.addPass("a", 90 * 60, kDayPass);
             f.addPass("b", 60, kDayPass);
         },
         1, 1, {1, 0, 1, 0, 0, 1}, ""},
        {"a night pass joins the channel lists only",
         [](PassFolder& f) {
             f.addPass("a", 3 * 3600, kDayPass);
             f.addPass("b", 2 * 3600, kNightPass);
             f.addPass("c", 3600, kDayPass);
         },
         6, 3, {2, 0, 2, 0, 1, 3}, ""},
        {"capital letters are not the pass information extension",
         [](PassFolder& f) {
             f.addPass("a", 600, kDayPass);
             // The file has a matching BMP, so only its extension keeps it out. Nothing is printed
             // about its start of 1 either.
             f.setDat("b.DAT", "M2-3\n1\n2\n", 300);
             cv::imwrite(f.file("b_221.bmp"), cv::Mat(120, 160, CV_8UC3, cv::Scalar::all(9)));
         },
         6, 1, {1, 0, 1, 0, 0, 1}, ""},
        {"a pass without product images is skipped",
         [](PassFolder& f) {
             f.addPass("a", 600, kDayPass);
             f.addPass("b", 300, {});
         },
         6, 1, {1, 0, 1, 0, 0, 1}, ""},
        {"a pass information file that does not read as numbers is skipped",
         [](PassFolder& f) {
             f.addPass("a", 900, kDayPass);
             f.addPass("b", 600, kDayPass, "M2-3", "M2-3\n12x\n5\n");
             f.addPass("c", 300, kDayPass);
         },
         6, 2, {2, 0, 2, 0, 0, 2}, "is malformed, pass skipped\n"},
        {"a pass information file with a NUL inside a number is skipped",
         [](PassFolder& f) {
             f.addPass("a", 900, kDayPass);
             // The NUL is appended as a std::string of length 1, since inside the literal it would
             // end the text early.
             f.addPass("b", 600, kDayPass, "M2-3", "M2-3\n63819046992000000" + std::string(1, '\0') + "7\n5\n");
             f.addPass("c", 300, kDayPass);
         },
         6, 2, {2, 0, 2, 0, 0, 2}, "is malformed, pass skipped\n"},
        {"a pass thousands of years out is skipped",
         [](PassFolder& f) {
             f.addPass("a", 900, kDayPass);
             // The number parses, so it is the range check that rejects this pass, with a message
             // of its own.
             f.addPass("b", 600, kDayPass, "M2-3", "M2-3\n133601001366560688\n0\n");
             f.addPass("c", 300, kDayPass);
         },
         6, 2, {2, 0, 2, 0, 0, 2},
         "holds no plausible pass (a start from 2000 to 2100 and a length up to 2 hours), pass skipped\n"},
        {"a satellite missing from the TLE file ends the gathering",
         [](PassFolder& f) {
             f.addPass("a", 900, kDayPass);
             // Passes are handled oldest first: "a" is already gathered when "b" fails, and "c" is
             // never reached, which leaves one pass.
             f.addPass("b", 600, kDayPass, "M2-9");
             f.addPass("c", 300, kDayPass);
         },
         6, 1, {1, 0, 1, 0, 0, 1}, "TLE data not found in TLE file, unable to create composite images...\n"},
        {"of two files of the same second the later listed one counts",
         [](PassFolder& f) {
             // The two passes would give different counts, and which one is listed later is not
             // fixed here, so the products stay unchecked.
             f.addPass("a", 300, kDayPass);
             f.addPass("b", 300, kNightPass);
         },
         6, 1, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassFolder folder;
        c.setUp(folder);
        const Gathered g = gather(folder, c.maxAgeHours);
        EXPECT_EQ(g.input.geometries.size(), c.passes);
        EXPECT_EQ(g.input.sizes.size(), c.passes);
        if (!c.products.empty()) {
            EXPECT_EQ(productCounts(g.input), c.products);
        }
        EXPECT_TRUE(g.printed.ends_with(c.printed)) << g.printed;
        // Every string ends with an empty one, so the check above proves nothing for silent cases.
        if (c.printed.empty()) {
            EXPECT_EQ(g.printed, "");
        }
    }
}

TEST(GatherPasses, AnUnreadableFolderOrTleFileGathersNothing) {
    PassFolder folder;
    folder.addPass("a", 600, kDayPass);
    folder.addPass("b", 300, kDayPass);
    std::ostringstream console;
    // Each call has one bad path and one good one, so neither failure can hide the other.
    const CompositeInput missingFolder = imaging::gatherPasses("/nonexistent/", folder.tlePath(), 6, fixtures::kNow,
                                                               fixtures::satelliteSection, console);
    const CompositeInput missingTle = imaging::gatherPasses(folder.folder(), folder.file("none.tle"), 6, fixtures::kNow,
                                                            fixtures::satelliteSection, console);
    const std::string printed = console.str();
    EXPECT_TRUE(missingFolder.geometries.empty());
    EXPECT_TRUE(missingTle.geometries.empty());
    EXPECT_NE(printed.find("TLE data not found in TLE file, unable to create composite images..."),
              std::string::npos);
}

}  // namespace
