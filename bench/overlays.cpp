// Map overlays on one projected image of a 10-minute pass (azimuthal view at
// the default scale, about 2200 × 3200 pixels) with the shipped layers and
// settings: each layer alone and the whole set, read, converted and drawn.
// Also the overlays of a spread image of a real 1568 × 1000 pass converted
// point by point and in one batch per layer, seven spread images projected
// as a run projects its products (line layers drawn once, then copied), and
// the blending of three passes into one composite frame.
//
// And what the overlays cost a whole run: the 10-minute pass of scripts/bench
// (1568 × 3896 pixels, 7 May 2023 06:15 UTC) through its three projectors,
// seven products each: the overlays as a run draws them (worked out once per
// projector, the three side by side, then drawn on each image), each
// projector's part of that, the same drawn afresh from the files on every
// image, and the whole projection work of those images (sampling and
// overlays; BM_RunOverlays over BM_RunProjectedImages is the overlays' share
// of it). scripts/bench sets them against whole runs of drovix.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <numbers>
#include <opencv2/core.hpp>
#include <sstream>

#include "frontend/FileSettings.h"
#include "frontend/ImagingOptions.h"
#include "frontend/IniDocument.h"
#include "imageproc/MapDecorations.h"
#include "imageproc/PassGeometry.h"
#include "imageproc/ProjectImage.h"
#include "imageproc/composite/Blend.h"
#include "imageproc/overlay/ReceiverMarker.h"
#include "imageproc/overlay/ShapeRenderer.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
const cv::Size kImage(2200, 3200);

std::string resources() {
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "decoder" / "resources").string() + "/";
}

// What the projectors of a run draw with the shipped settings.
const imaging::ProjectorOptions& shippedOptions() {
    static const imaging::ProjectorOptions options = [] {
        ini::Document document;
        std::ifstream in(resources() + "settings.ini");
        document.parse(in);
        std::ostringstream messages;
        imaging::ProjectorOptions o;
        o.overlays = frontend::mapOverlayStyleOf(frontend::FileSettings::read(document, messages), resources());
        o.kernelPath = resources() + "kernels/tps.cl";
        return o;
    }();
    return options;
}
const imaging::MapOverlayStyle& shippedStyle() { return shippedOptions().overlays; }

// The orthographic view of the projection sphere from above 50° N 15° E at
// 0.75 pixels per kilometre, centred in the image.
bool azimuthalView(double& latitude, double& longitude) {
    constexpr double lat0 = 50 * kDeg, lon0 = 15 * kDeg, radius = 7203 * 0.75;
    const double phi = latitude * kDeg, dl = longitude * kDeg - lon0;
    const double x = std::cos(phi) * std::sin(dl) * radius;
    const double y = -(std::cos(lat0) * std::sin(phi) - std::sin(lat0) * std::cos(phi) * std::cos(dl)) * radius;
    latitude = x + kImage.width / 2.0;
    longitude = y + kImage.height / 2.0;
    return std::cos(lat0) * std::cos(phi) * std::cos(dl) + std::sin(lat0) * std::sin(phi) >= 0;
}

void BM_OverlayLayer(benchmark::State& state, const char* file, int thickness) {
    cv::Mat image(kImage, CV_8UC3, cv::Scalar::all(90));
    for (auto _ : state) {
        imaging::ShapeRenderer renderer(resources() + file, std::cout);
        renderer.setColour(cv::Scalar(200, 200, 200));
        renderer.setThickness(thickness);
        if (std::string(file).find("places") != std::string::npos) {
            renderer.addFilter("ADM0CAP", 1);
            renderer.setTextColumn("NAME");
            renderer.setFontSize(30);
            renderer.setPointRadius(6);
        }
        renderer.draw(image, azimuthalView);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_OverlayLayer, graticules, "shapefiles/graticules.shp", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OverlayLayer, boundaries, "shapefiles/boundaries.shp", 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OverlayLayer, coastlines, "shapefiles/coastlines.shp", 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OverlayLayer, places, "shapefiles/places.shp", 1)->Unit(benchmark::kMillisecond);

// Everything a projected image gets: the four layers and the receiver marker.
void BM_MapOverlaysPerImage(benchmark::State& state) {
    const imaging::MapOverlayStyle& style = shippedStyle();
    cv::Mat image(kImage, CV_8UC3, cv::Scalar::all(90));
    const imaging::LatLonToImage toImage = azimuthalView;
    for (auto _ : state) {
        imaging::drawMapOverlays(image, toImage, 0.75f, style, std::cout);
        imaging::drawReceiverMarker(image, toImage, style.receiver);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MapOverlaysPerImage)->Unit(benchmark::kMillisecond);

// 1000 rows over Europe (7 May 2023, descending).
const imaging::PassGeometry& europePass() {
    static const TleRecord meteor{"METEOR-M 2",
                                  "1 40069U 14037A   23127.37547419  .00000072  00000-0  51646-4 0  9996",
                                  "2 40069  98.5867 166.8046 0002466 107.3573 252.7887 14.24034766200567"};
    static const imaging::PassGeometry pass(meteor, TimePoint(2023, 5, 7, 7, 52, 0), TimeInterval(1000LL * 154'000),
                                            110.8, 0, 0, 0, 1568, 1000);
    return pass;
}

std::unique_ptr<imaging::ProjectImage> fittedSpread() {
    auto p = std::make_unique<imaging::ProjectImage>(imaging::ProjectImage::Spread, europePass(), 0.75f, 6378, 825,
                                                     shippedOptions());
    std::ostringstream quiet;  // the processor path's console lines
    std::streambuf* console = std::cout.rdbuf(quiet.rdbuf());
    p->calculateTransformation(1568, 1000);
    std::cout.rdbuf(console);
    return p;
}

void BM_SpreadImageOverlays(benchmark::State& state, bool batched) {
    const std::unique_ptr<imaging::ProjectImage> fitted = fittedSpread();
    const imaging::ProjectImage& p = *fitted;
    const imaging::LatLonToImage pointByPoint = [&p](double& latitude, double& longitude) {
        return p.latLonToImage(latitude, longitude);
    };
    cv::Mat image(p.outputHeight(), p.outputWidth(), CV_8UC3, cv::Scalar::all(90));
    for (auto _ : state) {
        imaging::drawMapOverlays(image, batched ? p.toImage() : pointByPoint, p.scale(), shippedStyle(), std::cout);
        benchmark::ClobberMemory();
    }
}
BENCHMARK_CAPTURE(BM_SpreadImageOverlays, point_by_point, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SpreadImageOverlays, batched, true)->Unit(benchmark::kMillisecond);

void BM_ProjectSevenSpreadImages(benchmark::State& state) {
    const cv::Mat input(1000, 1568, CV_8UC3, cv::Scalar::all(120));
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<imaging::ProjectImage> p = fittedSpread();  // each pass is fitted anew
        state.ResumeTiming();
        for (int i = 0; i < 7; ++i) benchmark::DoNotOptimize(p->project(input).data);
    }
}

// The run's three projectors, fitted once for all the benchmarks below.
struct RunProjectors {
    imaging::PassGeometry pass;
    std::vector<std::unique_ptr<imaging::ProjectImage>> projectors;
    std::vector<cv::Mat> images;  // one output-sized image per projector
};
constexpr int kRunRows = 3896;
constexpr int kRunProducts = 7;

const RunProjectors& runProjectors() {
    static const RunProjectors run = [] {
        static const TleRecord meteor{"METEOR-M2 3",
                                      "1 40069U 14037A   23127.37547419  .00000072  00000-0  51646-4 0  9996",
                                      "2 40069  98.5867 166.8046 0002466 107.3573 252.7887 14.24034766200567"};
        const TimeInterval length(int64_t{kRunRows} * 154'000);
        RunProjectors r{imaging::PassGeometry(meteor, TimePoint(2023, 5, 7, 6, 15, 0), length, 110.8, 0, 0, 0, 1568,
                                              kRunRows),
                        {},
                        {}};
        std::ostringstream quiet;  // the processor path's console lines
        std::streambuf* console = std::cout.rdbuf(quiet.rdbuf());
        for (const auto type : {imaging::ProjectImage::Spread, imaging::ProjectImage::Mercator,
                                imaging::ProjectImage::AzimuthalEquidistant}) {
            r.projectors.push_back(
                std::make_unique<imaging::ProjectImage>(type, r.pass, 0.75f, 6378, 825, shippedOptions()));
            r.projectors.back()->calculateTransformation(1568, kRunRows);
            const imaging::ProjectImage& p = *r.projectors.back();
            r.images.emplace_back(p.outputHeight(), p.outputWidth(), CV_8UC3, cv::Scalar::all(90));
        }
        std::cout.rdbuf(console);
        return r;
    }();
    return run;
}

// The images of a run, and the processor time of all threads per iteration
// (overlays drawn on worker threads cost more processor than real time).
class RunCounters {
public:
    explicit RunCounters(benchmark::State& state) : m_state(state), m_start(std::clock()) {}
    ~RunCounters() {
        const double seconds = static_cast<double>(std::clock() - m_start) / CLOCKS_PER_SEC;
        m_state.counters["images"] = static_cast<double>(runProjectors().projectors.size() * kRunProducts);
        m_state.counters["all_threads_cpu_ms"] = 1000.0 * seconds / static_cast<double>(m_state.iterations());
    }

private:
    benchmark::State& m_state;
    std::clock_t m_start;
};

// What a run spends on overlays: the projection stage works each
// projector's overlays out on a thread of its own, then project draws them
// on every image.
void BM_RunOverlays(benchmark::State& state) {
    const RunProjectors& run = runProjectors();
    std::vector<cv::Mat> images = run.images;
    const RunCounters counters(state);
    for (auto _ : state) {
        std::vector<std::future<imaging::PreparedMapOverlays>> prepared;
        for (size_t i = 0; i < run.projectors.size(); ++i)
            prepared.push_back(std::async(std::launch::async, [&run, &images, i] {
                const imaging::ProjectImage& p = *run.projectors[i];
                return imaging::PreparedMapOverlays(images[i].size(), p.toImage(), p.scale(), shippedStyle(),
                                                    std::cout);
            }));
        for (size_t i = 0; i < run.projectors.size(); ++i) {
            const imaging::PreparedMapOverlays overlays = prepared[i].get();
            for (int k = 0; k < kRunProducts; ++k) {
                overlays.drawOn(images[i]);
                imaging::drawReceiverMarker(images[i], run.projectors[i]->toImage(), shippedStyle().receiver);
            }
        }
        benchmark::ClobberMemory();
    }
}

// Each projector's share of that: working the overlays out, and drawing
// them on one image (argument: spread, Mercator, azimuthal).
void BM_PrepareOverlays(benchmark::State& state) {
    const RunProjectors& run = runProjectors();
    const imaging::ProjectImage& p = *run.projectors[state.range(0)];
    for (auto _ : state) {
        const imaging::PreparedMapOverlays overlays(run.images[state.range(0)].size(), p.toImage(), p.scale(),
                                                    shippedStyle(), std::cout);
        benchmark::DoNotOptimize(&overlays);
    }
}

void BM_DrawPreparedOverlays(benchmark::State& state) {
    const RunProjectors& run = runProjectors();
    const imaging::ProjectImage& p = *run.projectors[state.range(0)];
    cv::Mat image = run.images[state.range(0)].clone();
    const imaging::PreparedMapOverlays overlays(image.size(), p.toImage(), p.scale(), shippedStyle(), std::cout);
    for (auto _ : state) {
        overlays.drawOn(image);
        benchmark::ClobberMemory();
    }
}

// The same images with every layer read, converted and drawn for each image.
void BM_RunOverlaysDrawnPerImage(benchmark::State& state) {
    const RunProjectors& run = runProjectors();
    std::vector<cv::Mat> images = run.images;
    const RunCounters counters(state);
    for (auto _ : state) {
        for (size_t i = 0; i < run.projectors.size(); ++i) {
            const imaging::ProjectImage& p = *run.projectors[i];
            for (int k = 0; k < kRunProducts; ++k) {
                imaging::drawMapOverlays(images[i], p.toImage(), p.scale(), shippedStyle(), std::cout);
                imaging::drawReceiverMarker(images[i], p.toImage(), shippedStyle().receiver);
            }
        }
        benchmark::ClobberMemory();
    }
}

// The run's projected images, sampling and overlays (the fits excluded),
// as the projection stage makes them: each iteration starts with fresh
// overlays, as each run does.
void BM_RunProjectedImages(benchmark::State& state) {
    const RunProjectors& run = runProjectors();
    const cv::Mat input(kRunRows, 1568, CV_8UC3, cv::Scalar::all(120));
    for (auto _ : state) {
        state.PauseTiming();
        // A refit forgets the overlays worked out so far.
        std::ostringstream quiet;
        std::streambuf* console = std::cout.rdbuf(quiet.rdbuf());
        for (const auto& p : run.projectors) p->calculateTransformation(1568, kRunRows);
        std::cout.rdbuf(console);
        state.ResumeTiming();
        std::vector<std::future<void>> prepared;
        for (const auto& p : run.projectors)
            prepared.push_back(std::async(std::launch::async, [&p] { p->prepareOverlays(); }));
        for (std::future<void>& done : prepared) done.get();
        for (const auto& p : run.projectors)
            for (int k = 0; k < kRunProducts; ++k) benchmark::DoNotOptimize(p->project(input).data);
    }
    state.counters["images"] = static_cast<double>(run.projectors.size() * kRunProducts);
}

// Three passes in one frame, each a third of the width wider than its neighbour's start.
void BM_BlendThreePasses(benchmark::State& state) {
    const cv::Size frame(4400, 3600);
    std::vector<cv::Mat> passes;
    for (int i = 0; i < 3; ++i) {
        cv::Mat image(frame, CV_8UC3, cv::Scalar::all(0));
        cv::randu(image(cv::Rect(i * 1100, 200 * i, 2200, 3200)), cv::Scalar::all(20), cv::Scalar::all(230));
        passes.push_back(image);
    }
    for (auto _ : state) {
        cv::Mat result = imaging::blend(passes);
        benchmark::DoNotOptimize(result.data);
    }
}
BENCHMARK(BM_ProjectSevenSpreadImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendThreePasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareOverlays)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawPreparedOverlays)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunOverlays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunOverlaysDrawnPerImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunProjectedImages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
