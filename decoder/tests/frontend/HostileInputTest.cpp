// drovix on corrupted recordings, careless settings and hostile files: every
// run ends in bounded time (the helper's 60 s limit, on inputs of a few
// seconds of pass) and bounded memory (the peak resident memory of the
// whole run), says what it skipped, and keeps what decoded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <random>
#include <string>
#include <vector>

#include "DrovixProcess.h"
#include "LrptStream.h"
#include "MeteorElements.h"
#include "TestSupport.h"
#include "imageproc/PassGeometry.h"
#include "imageproc/ProjectImage.h"
#include "lrpt/msumr/Image.h"
#include "orbit/OrbitExceptions.h"
#include "orbit/Sgp4Propagator.h"

namespace {

namespace fs = std::filesystem;
using drovixtest::Drovix;
using testsupport::ProcessResult;
using testsupport::TempDir;

// Peak resident memory a run may take: the blow-ups these inputs once
// caused took 2.5 to 17 GB.
constexpr long kMemoryBoundKb = 1L << 20;
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves terabytes of address space for its shadow.
constexpr rlim_t kAddressSpaceCap = 0;
#else
// A run gone wrong again fails its test here rather than taking the
// machine's memory (threads and allocator arenas reserve far more address
// space than they use, hence the room).
constexpr rlim_t kAddressSpaceCap = rlim_t{8} << 30;
#endif

const std::string kTle = std::string(SKYVANE_SOURCE_DIR) + "/tools/lrpt-view/meteor-m2-3.tle";
const std::string kShippedSettings =
    testsupport::readText(std::string(SKYVANE_SOURCE_DIR) + "/decoder/resources/settings.ini");

// Settings that add to the shipped ones: the first value of a key wins,
// so keys given here come first.
std::string shippedSettingsWith(const std::string& before) { return before + "\n" + kShippedSettings; }

// A run of the program beside the shipped resources and these settings.
struct Station {
    explicit Station(const std::string& settings = kShippedSettings)
        : drovix(settings, Drovix::Resources::Shipped), out(drovix.work().file("out")) {
        fs::create_directories(out);
    }

    ProcessResult decode(const std::string& input, const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args = {"-i", input, "-sat", "M2-3", "-t", kTle, "-d", "07-05-2023", "-o", out};
        args.insert(args.end(), more.begin(), more.end());
        return drovix(args, kAddressSpaceCap);
    }
    std::string file(const std::string& name) const { return out + "/" + name; }
    std::string resources() const { return drovix.resourcesFolder(); }

    Drovix drovix;
    std::string out;
};

void expectBounded(const ProcessResult& r) {
    testing::Test::RecordProperty("peak_rss_kb", std::to_string(r.peakRssKb));
    EXPECT_EQ(r.status, 0) << r.out << r.err;  // 124 when the time limit ended it
    EXPECT_GT(r.peakRssKb, 0);
    EXPECT_LT(r.peakRssKb, kMemoryBoundKb) << "peak resident memory in kB";
}

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A pass from the signal generator: folder/p.cadu (and what else options write).
void generate(const TempDir& folder, const std::string& options) {
    const ProcessResult r = testsupport::run(testsupport::synthPath() + " --output " +
                                             drovixtest::quoted(folder.file("p")) + " " + options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// 8 lines of 64 rows whose onboard start 12:03 puts them over Europe on 7 May 2023.
constexpr const char* kSmallPass = "--lines 8 --start 12:03:00.000 --write cadu";
const std::string kSmallPassBase = "2023-5-7-9-3-0";

int rowsOf(const std::string& image) { return cv::imread(image, cv::IMREAD_COLOR).rows; }

// The image of the folder whose name ends so; empty when there is none.
std::string imageEndingWith(const std::string& folder, const std::string& ending) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().ends_with(ending)) return entry.path().string();
    return {};
}

// The channel and colour products, and every projection of each, that a day
// pass of the default settings writes.
const std::vector<std::string> kProducts = {"125_", "221_", "68_", "rain_125_", "rain_221_", "rain_68_", "thermal_"};

void expectProductsAndProjections(const Station& s, const std::vector<std::string>& prefixes) {
    for (const char* channel : {"_64.bmp", "_65.bmp", "_68.bmp", "_221.bmp"})
        EXPECT_TRUE(fs::exists(s.file(kSmallPassBase + channel))) << channel;
    for (const std::string& prefix : prefixes)
        for (const std::string& product : kProducts)
            EXPECT_TRUE(fs::exists(s.file(prefix + product + kSmallPassBase + ".bmp"))) << prefix << product;
}

TEST(HostileInput, CountsSwingingBetweenTopAndBottomAddNoLines) {
    // Twelve frames of image lines whose packet counts swing between 16000
    // and 10: once every swing back was a wrap, and the pass grew by 3 048
    // rows each time (8 GB of memory, 4.8 GB of images, 79 s).
    testsupport::FrameStream stream;
    for (int line = 0; line < 8; ++line) {
        testsupport::FlatPass pass({64, 65, 68}, [](uint16_t, int, int) { return 120; },
                                   line % 2 == 0 ? 16000 : 10);
        pass.addLine(stream, line, 12, 0, line);
    }
    std::vector<uint8_t> bytes;
    for (const testsupport::Bytes& f : stream.frames()) bytes.insert(bytes.end(), f.begin(), f.end());
    bytes.resize(12 * 1024);
    const Station s;
    const TempDir input;
    testsupport::writeBytes(input.file("swing.cadu"), bytes);

    const ProcessResult r = s.decode(input.file("swing.cadu"));
    expectBounded(r);
    // The lines starting at 10 come 394 counts after those starting at
    // 16000 and reach into line 10: 88 rows.
    EXPECT_EQ(rowsOf(s.file("2023-5-7-9-0-0_64.bmp")), ((10 + 41 + 16384 - 16000) / 43 + 1) * 8);
    EXPECT_NE(r.out.find("Save images done"), std::string::npos);
}

TEST(HostileInput, BitFlipsInEveryFrameOfACaduFile) {
    // Frames read from a .cadu file get no Reed–Solomon check: 20 bit errors
    // in every frame once made 15 355 rows of a 24-line pass.
    const TempDir generated;
    generate(generated, "--lines 24 --start 12:03:00.000 --write cadu");
    std::vector<uint8_t> frames = testsupport::readBytes(generated.file("p.cadu"));
    std::mt19937 random(20);
    for (size_t f = 0; f + 1024 <= frames.size(); f += 1024)
        for (int flip = 0; flip < 20; ++flip) {
            const size_t bit = 32 + random() % (1024 * 8 - 32);
            frames[f + bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
        }
    testsupport::writeBytes(generated.file("flipped.cadu"), frames);
    const Station s;

    const ProcessResult r = s.decode(generated.file("flipped.cadu"));
    expectBounded(r);
    // At most the 24 lines sent and the 24 lines a sound segment may come
    // after a lost stretch. (Corrupted telemetry may date the pass otherwise.)
    const std::string image = imageEndingWith(s.out, "_64.bmp");
    ASSERT_FALSE(image.empty()) << r.out;
    const int rows = rowsOf(image);
    EXPECT_GE(rows, 8);
    EXPECT_LE(rows, (24 + decoder::protocol::lrpt::msumr::Image::kSoundStep / 43) * 8);
}

TEST(HostileInput, ASoftbitFileRepeatedFortyTimes) {
    // Every repeat steps the counts back to the pass's start: the same rows
    // again, not a pass forty times as long.
    const TempDir generated;
    generate(generated, "--lines 3 --start 12:03:00.000 --write s");
    const std::vector<uint8_t> once = testsupport::readBytes(generated.file("p.s"));
    std::vector<uint8_t> repeated;
    for (int i = 0; i < 40; ++i) repeated.insert(repeated.end(), once.begin(), once.end());
    testsupport::writeBytes(generated.file("repeated.s"), repeated);
    const Station s;

    const ProcessResult r = s.decode(generated.file("repeated.s"));
    expectBounded(r);
    EXPECT_EQ(rowsOf(s.file(kSmallPassBase + "_64.bmp")), 24);
}

// Settings values that once hung a run, overflowed its arithmetic or made it
// allocate gigabytes, each on a small sound pass: the run says which key it
// clamped, and still writes every product and projection.
TEST(HostileInput, SettingsValuesOutOfRange) {
    struct Case {
        std::string settings;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases = {
        {"[ShapeFilePopulatedPlaces]\nPointRadius=2147483647\nWidth=2147483647\nSize=2147483647\n",
         {"[ShapeFilePopulatedPlaces] PointRadius=2147483647, allowed 0 to 1000, using 1000",
          "[ShapeFilePopulatedPlaces] Width=2147483647, allowed 1 to 100, using 100",
          "[ShapeFilePopulatedPlaces] Size=2147483647, allowed 0 to 1000, using 1000"}},
        {"[Watermark]\nText=%sat% %date%\nSize=2147483647\nWidth=2147483647\n"
         "[ReceiverLocation]\nDraw=true\nLatitude=48\nLongitude=10\nSize=2147483647\nThickness=2147483647\n",
         {"[Watermark] Size=2147483647, allowed 0 to 1000, using 1000",
          "[Watermark] Width=2147483647, allowed 1 to 100, using 100",
          "[ReceiverLocation] Size=2147483647, allowed 0 to 1000, using 1000",
          "[ReceiverLocation] Thickness=2147483647, allowed 1 to 100, using 100"}},
        {"[Program]\nProjectionScale=0\n", {"[Program] ProjectionScale=0, allowed 0.05 to 4, using 0.05"}},
        {"[M2-3]\nTimeOffset=1e30\n", {"[M2-3] TimeOffset=1e+30, allowed -60000 to 60000, using 60000"}},
    };
    const TempDir generated;
    generate(generated, kSmallPass);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        const Station s(shippedSettingsWith(c.settings));
        const ProcessResult r = s.decode(generated.file("p.cadu"));
        expectBounded(r);
        for (const std::string& message : c.messages)
            EXPECT_EQ(count(r.out, "Setting out of range: " + message + "\n"), 1) << message;
        if (c.settings.find("TimeOffset") == std::string::npos)
            expectProductsAndProjections(s, {"spread_", "mercator_", "equidistant_"});
    }
}

TEST(HostileInput, HugeScalesGiveTheLargestFrameAllowed) {
    // ProjectionScale=20 once took 17 GB for a 64-row pass, 1e30 overflowed
    // a conversion to int; at the clamp, 4, the azimuthal frame of 28
    // million pixels is made.
    const TempDir generated;
    generate(generated, kSmallPass);
    for (const auto& [scale, shown] : std::vector<std::pair<std::string, std::string>>{{"20", "20"},
                                                                                        {"1e30", "1e+30"}}) {
        SCOPED_TRACE(scale);
        const Station s(shippedSettingsWith("[Program]\nProjectionScale=" + scale +
                                            "\nSpreadImage=false\nMercatorProjection=false\n"));
        const ProcessResult r = s.decode(generated.file("p.cadu"));
        expectBounded(r);
        EXPECT_EQ(count(r.out, "Setting out of range: [Program] ProjectionScale=" + shown +
                                   ", allowed 0.05 to 4, using 4\n"),
                  1);
        expectProductsAndProjections(s, {"equidistant_"});
        const cv::Mat projected = cv::imread(s.file("equidistant_221_" + kSmallPassBase + ".bmp"), cv::IMREAD_COLOR);
        EXPECT_GT(static_cast<int64_t>(projected.cols) * projected.rows, 20'000'000);
    }
}

TEST(HostileInput, AFrameBeyondTheTableLimitIsSkipped) {
    // A pass across the antimeridian: its Mercator frame spans the world,
    // at scale 4 more than a gigabyte of tables. That projection is skipped
    // with its reason; the spread images are still made.
    const TempDir generated;
    generate(generated, "--lines 8 --start 12:00:00.000 --write cadu");
    const Station s(shippedSettingsWith("[Program]\nProjectionScale=4\nAzimuthalEquidistantProjection=false\n"));
    const ProcessResult r = s.decode(generated.file("p.cadu"));
    expectBounded(r);
    const size_t skipped = r.out.find("Mercator projection skipped: its frame of ");
    ASSERT_NE(skipped, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("MB of tables, more than the 1024 MB allowed\n", skipped), std::string::npos);
    EXPECT_EQ(r.out.find("Calculate Mercator TPS Done"), std::string::npos);
    for (const std::string& product : kProducts) {
        EXPECT_TRUE(fs::exists(s.file("spread_" + product + "2023-5-7-9-0-0.bmp"))) << product;
        EXPECT_FALSE(fs::exists(s.file("mercator_" + product + "2023-5-7-9-0-0.bmp"))) << product;
    }
}

TEST(HostileInput, MapLayersThatAreNoRegularFiles) {
    // A layer name that leads to /dev/zero, to a pipe without a writer or to
    // a file of gigabytes (sparse: it takes no disk) is not read at all.
    const TempDir generated;
    generate(generated, kSmallPass);
    const Station s(shippedSettingsWith("[ShapeFileGraticules]\nFileName=zero.shp\n"
                                        "[ShapeFileCoastLines]\nFileName=pipe.shp\n"
                                        "[ShapeFileBoundaryLines]\nFileName=huge.shp\n"));
    fs::create_symlink("/dev/zero", s.resources() + "zero.shp");
    ASSERT_EQ(::mkfifo((s.resources() + "pipe.shp").c_str(), 0600), 0);
    {
        std::ofstream huge(s.resources() + "huge.shp");
    }
    fs::resize_file(s.resources() + "huge.shp", uintmax_t{3} << 30);

    const ProcessResult r = s.decode(generated.file("p.cadu"));
    expectBounded(r);
    EXPECT_EQ(count(r.out, "Map layer " + s.resources() + "zero.shp is not a regular file, not drawn\n"), 1);
    EXPECT_EQ(count(r.out, "Map layer " + s.resources() + "pipe.shp is not a regular file, not drawn\n"), 1);
    EXPECT_EQ(count(r.out, "Map layer " + s.resources() + "huge.shp is larger than 256 MB, not drawn\n"), 1);
    expectProductsAndProjections(s, {"spread_", "mercator_", "equidistant_"});
}

TEST(HostileInput, SymbolRatesTheRecordingCannotBeDemodulatedAt) {
    // 0.0001 symbols/s would be 1.4 billion samples per symbol, 1e30 far less
    // than one: both are refused before any softbit is written.
    const TempDir generated;
    generate(generated, "--lines 1 --write wav --samplerate 144000 --lead-in 0.1 --tail 0");
    for (const auto& [rate, shown] : std::vector<std::pair<std::string, std::string>>{{"0.0001", "0.0001"},
                                                                                       {"1e30", "1e+30"}}) {
        SCOPED_TRACE(rate);
        const Station s;
        fs::copy_file(generated.file("p.wav"), s.drovix.work().file("p.wav"));
        const ProcessResult r = s.decode(s.drovix.work().file("p.wav"), {"--symbolrate", rate});
        expectBounded(r);
        EXPECT_NE(r.out.find("Symbol rate " + shown +
                             " cannot be demodulated at the sample rate of 144000 Hz (1 to 8192 samples per "
                             "symbol needed), demodulating aborted\nNo data received, try to make composite images\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(fs::file_size(s.drovix.work().file("p.s")), 0u);
        EXPECT_FALSE(fs::exists(s.drovix.work().file("p.cadu")));
    }
}

// --- passes of earlier runs that cannot be placed ---

constexpr int kPassRows = 120;

// An output folder with earlier passes: a .dat file and grey product BMPs each.
class EarlierPasses {
public:
    explicit EarlierPasses(const Station& station) : m_station(station) {}

    void add(const std::string& base, const std::string& datText) {
        testsupport::writeText(m_station.file(base + ".dat"), datText);
        for (const char* suffix : {"_221.bmp", "_125.bmp", "_68.bmp", "_64.bmp", "_65.bmp"})
            cv::imwrite(m_station.file(base + suffix), cv::Mat(kPassRows, 160, CV_8UC3, cv::Scalar::all(120)));
        // Passes are told apart by the second their .dat file was written.
        const std::time_t written = std::time(nullptr) - 60 * static_cast<std::time_t>(++m_count);
        const utimbuf times{written, written};
        ::utime(m_station.file(base + ".dat").c_str(), &times);
    }

private:
    const Station& m_station;
    int m_count = 0;
};

std::string passInformation(const std::string& satellite, int64_t start, int64_t length) {
    return satellite + "\n" + std::to_string(start) + "\n" + std::to_string(length) + "\n";
}

// Elements with a drag term so strong that the orbit decays within weeks,
// and the first microsecond at which the orbit model finds it below ground.
const TleRecord kDecaying{"DECAYING", std::string(testsupport::kMeteorLine1).substr(0, 53) + " 50000-0" +
                                          std::string(testsupport::kMeteorLine1).substr(61),
                          testsupport::kMeteorLine2};

TimePoint decayTime() {
    Sgp4Propagator orbit(kDecaying);
    auto decayed = [&orbit](TimePoint t) {
        try {
            orbit.positionAt(t);
            return false;
        } catch (const DecayedException&) {
            return true;
        }
    };
    int64_t flying = orbit.elements().epoch.ticks();
    int64_t below = flying + int64_t{90} * 86'400'000'000;
    EXPECT_TRUE(decayed(TimePoint(below)));
    while (below - flying > 1) {
        const int64_t middle = flying + (below - flying) / 2;
        (decayed(TimePoint(middle)) ? below : flying) = middle;
    }
    return TimePoint(below);
}

TEST(HostileInput, PassesThatCannotBePlacedAreSkippedTheOthersMakeComposites) {
    // Beside two sound passes: pass information files whose start lies
    // thousands of years out (the orbit decayed by then) or at the ends of
    // the 64-bit range (once an overflow of the time arithmetic), one with a
    // NUL inside a number, and a pass whose centre still flies but whose
    // last rows come after its orbit decayed (its corners once ended the
    // run with status 1 and no composite at all).
    const TimePoint decay = decayTime();
    const TimePoint decayingStart = decay - TimeInterval(int64_t{kPassRows} / 2 * 154'000 + 2'000'000);
    {
        // The pass is as described: its geometry is made, its last row cannot be propagated.
        const imaging::PassGeometry geometry(kDecaying, decayingStart, TimeInterval(0), 110.8, 0, 0, 0, 160,
                                             kPassRows);
        EXPECT_THROW(imaging::ProjectImage::checkPropagation(geometry), DecayedException);
    }
    // Composites at a small scale: the frame of two passes 90 minutes apart is wide.
    const Station s(
        shippedSettingsWith("[Program]\nCompositeProjectionScale=0.25\n[DECAYING]\nSatNameInTLE=DECAYING\n"));
    const std::string tle = s.drovix.work().file("weather.tle");
    testsupport::writeText(tle, testsupport::kMeteorTleFile + kDecaying.name + "\n" + kDecaying.line1 + "\n" +
                                    kDecaying.line2 + "\n");
    const int64_t morning = TimePoint(2023, 5, 7, 9, 3, 12).ticks();
    const int64_t length = int64_t{kPassRows} * 154'000;
    EarlierPasses folder(s);
    folder.add("sound-1", passInformation("M2-3", morning + int64_t{90} * 60'000'000, length));
    folder.add("far-future", passInformation("M2-3", 133601001366560688, 0));
    folder.add("largest", passInformation("M2-3", std::numeric_limits<int64_t>::max(), 0));
    folder.add("smallest", passInformation("M2-3", std::numeric_limits<int64_t>::min(), 0));
    folder.add("nul", "M2-3\n" + std::to_string(morning) + std::string(1, '\0') + "7\n" + std::to_string(length) + "\n");
    folder.add("decaying", passInformation("DECAYING", decayingStart.ticks(), 0));
    folder.add("sound-2", passInformation("M2-3", morning, length));

    const ProcessResult r =
        s.drovix({"-i", s.drovix.work().file("missing.s"), "-sat", "M2-3", "-t", tle, "-o", s.out}, kAddressSpaceCap);
    expectBounded(r);
    EXPECT_NE(r.out.find("No data received, try to make composite images\n"), std::string::npos);
    for (const char* base : {"far-future", "largest", "smallest"})
        EXPECT_EQ(count(r.out, "Pass information file " + s.file(base) +
                                   ".dat holds no plausible pass (a start from 2000 to 2100 and a length up to 2 "
                                   "hours), pass skipped\n"),
                  1)
            << base;
    EXPECT_EQ(count(r.out, "Pass information file " + s.file("nul") + ".dat is malformed, pass skipped\n"), 1);
    EXPECT_EQ(count(r.out, "Pass " + s.file("decaying") + ".dat skipped, its orbit cannot be propagated: "
                                                          "Satellite decayed\n"),
              1);
    // The two sound passes make the default composites.
    EXPECT_EQ(count(r.out, "Calculate Composite Equidistant TPS done\n"), 2);
    for (const char* product : {"_221_composite.bmp", "_125_composite.bmp", "_68_composite.bmp",
                                "_68_thermal_composite.bmp", "_68_rain_composite.bmp"})
        EXPECT_EQ(count(r.out, product), 1) << product;
    int composites = 0;
    for (const auto& entry : fs::directory_iterator(s.out))
        composites += entry.path().filename().string().starts_with("equidistant_");
    EXPECT_EQ(composites, 5);
}

TEST(HostileInput, APassWhoseOrbitDecaysDuringItKeepsItsProducts) {
    // The satellite section of the run flies the decaying elements, and the
    // pass ends after the decay: no projection, the products and the
    // composite step as usual.
    const TimePoint decay = decayTime();
    // Line 0 of the generated pass a few seconds before the decay, its
    // onboard clock three hours ahead of UTC.
    const TimePoint onboard = decay - TimeInterval(4'000'000) + TimeInterval(int64_t{3} * 3'600'000'000);
    const TimePoint::Fields f = onboard.fields();
    char start[32], date[16];
    std::snprintf(start, sizeof start, "%02d:%02d:%02d.000", f.hour, f.minute, f.second);
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", f.day, f.month, f.year);
    const TempDir generated;
    generate(generated, std::string("--lines 8 --write cadu --start ") + start);
    const Station s(shippedSettingsWith("[M2-3]\nSatNameInTLE=DECAYING\n"));
    const std::string tle = s.drovix.work().file("weather.tle");
    testsupport::writeText(tle, kDecaying.name + "\n" + kDecaying.line1 + "\n" + kDecaying.line2 + "\n");

    const ProcessResult r = s.drovix(
        {"-i", generated.file("p.cadu"), "-sat", "M2-3", "-t", tle, "-d", date, "-o", s.out}, kAddressSpaceCap);
    expectBounded(r);
    EXPECT_NE(r.out.find("No projected images, the orbit cannot be propagated over the pass: Satellite decayed\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Saving " + s.out + "/spread_"), std::string::npos);
    EXPECT_NE(r.out.find("Generate composite images done"), std::string::npos);
    int products = 0;
    for (const auto& entry : fs::directory_iterator(s.out)) products += entry.path().extension() == ".bmp";
    EXPECT_GE(products, 5);
}

}  // namespace
