// The product sets of a pass: files written, queue order, night passes and
// unusable colour tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <set>
#include <sstream>

#include "LrptStream.h"
#include "TestSupport.h"
#include "imageproc/ImageOps.h"
#include "imageproc/ImageWriter.h"
#include "imageproc/Products.h"
#include "lrpt/Decoder.h"

using decoder::protocol::lrpt::Decoder;
using namespace imaging;
using namespace testsupport;

namespace {

// Ends in a slash like the other folder strings these tests put into ProductOptions.
const std::string kResources = std::string(SKYVANE_SOURCE_DIR) + "/decoder/resources/";

int dayValue(uint16_t apid, int line, int block) { return 60 + 2 * ((apid * 7 + line * 3 + block) % 70); }
// Flat and below the threshold of 10, so the mean is exactly the 6 that the night test looks for
// in the console text.
int nightValue(uint16_t, int, int) { return 6; }

// A decoder holding a few lines of the given channel slots (0 = empty slot).
void fill(Decoder& d, std::array<uint16_t, 3> slots, FlatPass::ValueFn value, int lines = 6) {
    FlatPass pass(slots, value);
    FrameStream stream;
    // All lines go into one stream before its frames are taken, and the decoder then gets those
    // frames in order.
    for (int line = 0; line < lines; ++line) pass.addLine(stream, line);
    for (const Bytes& f : stream.frames()) d.processCadu(f.data());
}

// The products' options writing into `folder` with the colour tables of `resources`.
ProductOptions optionsFor(const TempDir& folder, const std::string& resources = kResources) {
    ProductOptions options;
    options.outputFolder = folder.path().string() + "/";
    options.resourcesFolder = resources;
    return options;
}

// Runs buildProducts into a scratch folder with the default settings and
// collects what it left behind.
struct Outcome {
    // Empty when no channel was usable, which differs from a queue that is present but has no
    // entries, as for channels 1-2-3 at night.
    std::optional<ProductQueue> queue;
    std::set<std::string> files;
    std::string out;
    std::vector<std::string> prefixes() const {
        // Keeps queue order. A missing queue also gives an empty list, so tests check has_value
        // separately.
        std::vector<std::string> p;
        if (queue)
            for (const QueuedProduct& e : *queue) p.push_back(e.prefix);
        return p;
    }
};

Outcome build(const Decoder& d, const std::string& resources = kResources) {
    TempDir dir;
    Outcome o;
    std::ostringstream console;
    o.queue = buildProducts(d, "base", optionsFor(dir, resources), console);
    o.out = console.str();
    // Keeps bare names in a set, because directory_iterator promises no order and the scratch path
    // must not enter the comparison.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) o.files.insert(entry.path().filename());
    return o;
}

// The base_ part must match the base name that build passes on.
std::set<std::string> bmps(std::initializer_list<const char*> suffixes) {
    std::set<std::string> s;
    for (const char* suffix : suffixes) s.insert(std::string("base_") + suffix + ".bmp");
    return s;
}

using Prefixes = std::vector<std::string>;

}  // namespace

TEST(Products, EachChannelSetMakesItsFilesAndQueue) {
    // Default settings: rain overlays on, night threshold 10.
    struct Case {
        const char* name;
        std::array<uint16_t, 3> slots;
        std::set<std::string> files;
        Prefixes queue;
    };
    // Files compare as a set, the queue in exact order. Rain and thermal products appear only in
    // the queue. Channel 5 with 1 but without 2 gives the same result as channel 5 alone, so no
    // file for 64 is expected.
    const std::vector<Case> cases = {
        {"1-2-5", {64, 65, 68}, bmps({"221", "125", "64", "65", "68"}),
         {"221_", "125_", "rain_221_", "rain_125_", "thermal_", "68_", "rain_68_"}},
        {"1-2-4", {64, 65, 67}, bmps({"64", "65", "67", "221", "224"}),
         {"thermal_", "67_", "rain_67_", "221_", "224_", "rain_221_", "rain_224_"}},
        {"1-2-3", {64, 65, 66}, bmps({"321", "221", "64", "65", "66"}), {"321_", "221_"}},
        {"4-5-6", {67, 69, 68}, bmps({"67", "68", "69", "654"}), {"654_", "thermal_", "68_", "rain_68_"}},
        {"1-2", {64, 65, 0}, bmps({"221", "64", "65"}), {"221_"}},
        {"5", {0, 0, 68}, bmps({"68"}), {"rain_68_", "68_", "thermal_"}},
        {"1-5 without 2", {64, 0, 68}, bmps({"68"}), {"rain_68_", "68_", "thermal_"}},
    };
    for (const Case& c : cases) {
        // A fresh decoder for each case, since channels already decoded would otherwise carry over
        // into the next set.
        Decoder d;
        fill(d, c.slots, dayValue);
        const Outcome o = build(d);
        ASSERT_TRUE(o.queue.has_value()) << c.name;
        EXPECT_EQ(o.files, c.files) << c.name;
        EXPECT_EQ(o.prefixes(), c.queue) << c.name;
        // Silence shows that neither the night message nor a colour table warning was raised.
        EXPECT_EQ(o.out, "") << c.name;
        for (const QueuedProduct& e : *o.queue) {
            // 196 blocks of 8 pixels make 1568 columns, and 6 lines of 8 rows make 48.
            EXPECT_EQ(e.image.size(), cv::Size(1568, 48)) << c.name << " " << e.prefix;
            EXPECT_EQ(e.image.type(), CV_8UC3) << c.name << " " << e.prefix;
        }
    }
}

TEST(Products, ChannelFilesHoldTheDecodedPixels) {
    Decoder d;
    fill(d, {64, 65, 68}, dayValue);
    TempDir dir;
    std::ostringstream console;
    const auto queue = buildProducts(d, "2024-1-2-3-4-5", optionsFor(dir), console);
    for (uint16_t apid : {64, 65, 68}) {
        const cv::Mat saved = cv::imread(dir.file("2024-1-2-3-4-5_" + std::to_string(apid) + ".bmp"), cv::IMREAD_COLOR);
        ASSERT_EQ(saved.size(), cv::Size(1568, 48));
        for (int line = 0; line < 6; ++line)
            for (int block : {0, 57, 195}) {
                const int v = dayValue(apid, line, block);
                EXPECT_EQ(saved.at<cv::Vec3b>(line * 8 + 4, block * 8 + 2), cv::Vec3b(v, v, v)) << apid;
            }
    }
    // 221: red and green from APID 65, blue from APID 64, then sharpened.
    const cv::Mat p221 = cv::imread(dir.file("2024-1-2-3-4-5_221.bmp"), cv::IMREAD_COLOR);
    const cv::Mat expected = sharpen(d.renderRgb(65, 65, 64, true));
    // A maximum norm of 0 means that every pixel matches. The queued image is held to the same
    // standard below, so file and queue must both carry the sharpened picture.
    EXPECT_EQ(cv::norm(p221, expected, cv::NORM_INF), 0);
    ASSERT_TRUE(queue.has_value());
    EXPECT_EQ(cv::norm((*queue)[0].image, expected, cv::NORM_INF), 0);
}

TEST(Products, AllSixChannelsAreCase125) {
    Decoder d;
    fill(d, {64, 65, 68}, dayValue);
    SegmentEncoder encoder;
    const Bytes segment = encoder.segment(0, 50, std::vector<Block>(14, flatBlock(10)));
    // One more line (counts go on after the six lines) with channels 3, 4 and 6.
    uint16_t count = 6 * 43;
    // The counts are 258, 259 and 260. One segment of 14 blocks is enough to make a channel
    // present.
    for (uint16_t apid : {66, 67, 69}) d.decodeSegment(apid, count++, segment.data(), segment.size());
    // Without this check, rejected segments would leave a plain 1-2-5 pass and the test would
    // succeed without testing six channels.
    ASSERT_TRUE(d.hasChannel(66) && d.hasChannel(67) && d.hasChannel(69));
    const Outcome o = build(d);
    EXPECT_EQ(o.files, bmps({"221", "125", "64", "65", "68"}));
    EXPECT_EQ(o.prefixes(), (Prefixes{"221_", "125_", "rain_221_", "rain_125_", "thermal_", "68_", "rain_68_"}));
}

TEST(Products, NightPassesSkipTheColourProducts) {
    struct Case {
        std::array<uint16_t, 3> slots;
        std::set<std::string> files;
        Prefixes queue;
    };
    // Sets starting with 64 lose their colour composites at night, while thermal, rain and single
    // channel products stay. Set 4-5-6 keeps 654 even at this brightness.
    for (const Case& c : {Case{{64, 65, 68}, bmps({"64", "65", "68"}), {"thermal_", "68_", "rain_68_"}},
                          Case{{64, 65, 67}, bmps({"64", "65", "67"}), {"thermal_", "67_", "rain_67_"}},
                          Case{{64, 65, 66}, bmps({"64", "65", "66"}), {}},
                          Case{{64, 65, 0}, bmps({"64", "65"}), {}},
                          Case{{67, 69, 68}, bmps({"67", "68", "69", "654"}), {"654_", "thermal_", "68_", "rain_68_"}}}) {
        Decoder d;
        fill(d, c.slots, nightValue);
        const Outcome o = build(d);
        ASSERT_TRUE(o.queue.has_value());
        EXPECT_EQ(o.files, c.files) << c.slots[2];
        EXPECT_EQ(o.prefixes(), c.queue) << c.slots[2];
        const bool colourCase = c.slots[0] == 64;
        // Comparing the search result with colourCase demands the line for sets starting with 64
        // and forbids it for 4-5-6. CH3:6 is expected even when the third slot is empty.
        EXPECT_EQ(o.out.find("Night pass mean calculation, CH1:6 CH2:6 CH3:6\n") != std::string::npos, colourCase) << o.out;
        EXPECT_EQ(o.out.find("Night pass, RGB image skipped, threshold set to: 10\n") != std::string::npos, colourCase)
            << o.out;
    }
}

TEST(Products, NoUsableChannel) {
    // Each set lacks APID 68 and also lacks the pair 64 and 65.
    for (std::array<uint16_t, 3> slots : {std::array<uint16_t, 3>{0, 0, 0}, {66, 0, 0}, {67, 69, 0}, {0, 65, 66}}) {
        Decoder d;
        fill(d, slots, dayValue);
        const Outcome o = build(d);
        EXPECT_FALSE(o.queue.has_value());
        EXPECT_TRUE(o.files.empty());
        EXPECT_EQ(o.out, "No usable channel data found!\n");
    }
}

TEST(Products, UnusableColourTablesSkipTheirProducts) {
    TempDir resources;
    // Covers both ways a table can be unusable: rain.bmp exists but is 200 pixels wide, and
    // thermal_ref.bmp is never created.
    cv::imwrite(resources.file("rain.bmp"), cv::Mat(1, 200, CV_8UC3, cv::Scalar(0, 0, 255)));  // wrong width
    Decoder d;
    fill(d, {64, 65, 68}, dayValue);
    const Outcome o = build(d, resources.path().string() + "/");
    // Four products drop out and the rest keep their order. The file set stays complete because
    // the dropped ones write no files.
    EXPECT_EQ(o.prefixes(), (Prefixes{"221_", "125_", "68_"}));
    EXPECT_EQ(o.files, bmps({"221", "125", "64", "65", "68"}));
    for (const char* line : {"Colour table rain.bmp is missing or not 256 pixels wide, product rain_221_ skipped\n",
                             "Colour table thermal_ref.bmp is missing or not 256 pixels wide, product thermal_ skipped\n",
                             "Colour table rain.bmp is missing or not 256 pixels wide, product rain_68_ skipped\n"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line;
}

TEST(Products, SavingFailureIsReported) {
    std::ostringstream console;
    // An exception leaving saveImage would fail the test, so the error has to come back as console
    // text.
    saveImage("/nonexistent-folder/x.unknownformat", cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)), WriterOptions{},
              console);
    const std::string out = console.str();
    // rfind from position 0 matches only at the start, leaving the error text after the prefix
    // open.
    EXPECT_EQ(out.rfind("Saving image /nonexistent-folder/x.unknownformat failed. error: ", 0), 0u) << out;
}
