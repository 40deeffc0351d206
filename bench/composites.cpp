// The composite step on three 10-minute passes (3900 rows each) of
// consecutive orbits over Europe, as the output folder of three runs holds
// them: the default products (221, 125, 68, 68 thermal, 68 rain) in the
// azimuthal projection; and one product alone, fitting included.
#include <benchmark/benchmark.h>
#include <utime.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "frontend/FileSettings.h"
#include "frontend/ImagingOptions.h"
#include "frontend/IniDocument.h"
#include "imageproc/composite/CompositeProjectors.h"
#include "imageproc/composite/CompositeStep.h"
#include "orbit/Sgp4Propagator.h"

namespace fs = std::filesystem;

namespace {

// Lays out a temporary output folder and times imaging::runCompositeStep on it. ThreePasses writes
// the TLE file, the images and the .dat files, with start times that passStart finds by
// propagating the same TLE. settingsFor passes those paths to the step, and meteor tells it which
// TLE entry to use. Options and projectors are built before the timed loop, so only the step
// itself is measured. The ThreePasses object has to outlive the loop, because its destructor
// deletes the folder.
constexpr int kRows = 3900;
constexpr int kWidth = 1568;
constexpr double kDeg = std::numbers::pi / 180.0;

const TleRecord kMeteor{"METEOR-M2 3", "1 40069U 14037A   23127.37547419  .00000072  00000-0  51646-4 0  9996",
                        "2 40069  98.5867 166.8046 0002466 107.3573 252.7887 14.24034766200567"};

// Derived from the source path fixed at compile time, so the source tree must still be in place
// when the benchmark runs.
std::string resources() {
    return (fs::path(__FILE__).parent_path().parent_path() / "decoder" / "resources").string() + "/";
}

// The first southbound crossing of 65° N after the epoch, `orbit` revolutions later.
TimePoint passStart(int orbit) {
    Sgp4Propagator p(kMeteor);
    // Intervals are in microseconds: orbit 2 starts searching 12,130 s after the epoch. At 14.24
    // revolutions a day one takes about 6067 s, so 6065 s per step lands at nearly the same point
    // of each orbit.
    TimePoint t = p.elements().epoch + TimeInterval(int64_t{orbit} * 6'065'000'000);
    double previous = p.positionAt(t).toGeodetic().latitude;
    // 4000 steps of 2 s cover 8000 s, more than one revolution, so a southbound crossing falls
    // inside the search. The result lies at most one step past the true crossing.
    for (int i = 0; i < 4000; ++i) {
        t = t + TimeInterval(2'000'000);
        const double lat = p.positionAt(t).toGeodetic().latitude;
        if (previous > 65 * kDeg && lat <= 65 * kDeg) return t;
        previous = lat;
    }
    return t;
}

// An output folder with three passes of 221, 125 and channel BMPs.
class ThreePasses {
public:
    // The process id in the name keeps benchmarks running at the same time out of each other's
    // folders.
    ThreePasses() : m_folder(fs::temp_directory_path() / ("skyvane-bench-composites-" + std::to_string(::getpid()))) {
        fs::create_directories(m_folder);
        std::ofstream(tlePath()) << kMeteor.name << "\n" << kMeteor.line1 << "\n" << kMeteor.line2 << "\n";
        // The fixed seed makes the images the same in every run, while the generator carries on
        // between passes, so the three differ from each other.
        cv::RNG rng(3);
        for (int pass = 0; pass < 3; ++pass) {
            // Noise drawn at an eighth of the size (487 rows of 196) and enlarged gives smooth
            // blobs instead of per-pixel noise.
            cv::Mat clouds(kRows / 8, kWidth / 8, CV_8UC3);
            rng.fill(clouds, cv::RNG::UNIFORM, cv::Scalar::all(16), cv::Scalar::all(240));
            cv::resize(clouds, clouds, {kWidth, kRows}, 0, 0, cv::INTER_CUBIC);
            const std::string base = folder() + "pass" + std::to_string(pass);
            for (const char* suffix : {"_221.bmp", "_125.bmp", "_64.bmp", "_65.bmp", "_68.bmp"})
                cv::imwrite(base + suffix, clouds);
            // Satellite, start and duration, one per line; 3900 rows of 154,000 µs make 600.6 s.
            // The temporary stream closes at the end of the statement, so the file time set below
            // is not overwritten by a late flush.
            std::ofstream(base + ".dat") << "M2-3\n"
                                         << passStart(pass).ticks() << "\n"
                                         << int64_t{kRows} * 154'000 << "\n";
            // Pass 0 is dated three hours back, pass 1 two and pass 2 one.
            const std::time_t then = std::time(nullptr) - 3600 * (3 - pass);
            const utimbuf times{then, then};
            ::utime((base + ".dat").c_str(), &times);
        }
    }
    ~ThreePasses() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    std::string folder() const { return m_folder.string() + "/"; }
    std::string tlePath() const { return (m_folder / "weather.tle").string(); }

private:
    fs::path m_folder;
};

// The composites carry the shipped overlays.
imaging::ProjectorOptions shippedProjectorOptions() {
    ini::Document document;
    std::ifstream in(resources() + "settings.ini");
    document.parse(in);
    std::ostringstream messages;
    imaging::ProjectorOptions options;
    options.overlays = frontend::mapOverlayStyleOf(frontend::FileSettings::read(document, messages), resources());
    options.kernelPath = resources() + "kernels/tps.cl";
    return options;
}

imaging::CompositeStepSettings settingsFor(const ThreePasses& passes) {
    imaging::CompositeStepSettings s;
    s.outputFolder = passes.folder();
    s.tlePath = passes.tlePath();
    s.resourcesFolder = resources();
    return s;
}

SatelliteSettings meteor(const std::string&) {
    SatelliteSettings s;
    // The .dat files say M2-3, but the TLE file lists the satellite under kMeteor.name, so that
    // name is returned whatever the argument.
    s.satNameInTle = kMeteor.name;
    return s;
}

void BM_CompositeStepThreePasses(benchmark::State& state) {
    const ThreePasses passes;
    imaging::CompositeStepSettings settings = settingsFor(passes);
    // Only the value 1 changes the settings; 5 keeps the default products and serves as the label.
    if (state.range(0) == 1) {
        settings.products = {false, false, true, false, false, false, false};  // 125 alone
    }
    const imaging::MakeCompositeProjectors projectors = imaging::mapCompositeProjectors(shippedProjectorOptions());
    for (auto _ : state) {
        imaging::runCompositeStep(settings, std::time(nullptr), meteor, projectors, std::cout);
    }
}
BENCHMARK(BM_CompositeStepThreePasses)->Arg(1)->Arg(5)->ArgName("products")->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
