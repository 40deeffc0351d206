// Map overlays on one projected image of a 10-minute pass (azimuthal view at
// the default scale, about 2200 × 3200 pixels) with the shipped layers and
// settings: each layer alone and the whole set. A run draws the set once
// per projected image: 24 times for three projections of eight products.
// Also the overlays of a spread image of a real 1568 × 1000 pass converted
// point by point and in one batch per layer, seven spread images projected
// as a run projects its products (line layers drawn once, then copied), and
// the blending of three passes into one composite frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <numbers>
#include <sstream>
#include <opencv2/core.hpp>

#include "frontend/DecoderSettings.h"
#include "imageproc/MapDecorations.h"
#include "imageproc/PassGeometry.h"
#include "imageproc/ProjectImage.h"
#include "imageproc/composite/Blend.h"
#include "imageproc/overlay/ShapeRenderer.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
const cv::Size kImage(2200, 3200);

std::string resources() {
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "decoder" / "resources").string() + "/";
}

DecoderSettings& shippedSettings() {
    DecoderSettings& settings = DecoderSettings::instance();
    static const bool loaded = [&] {
        settings.setResourcesFolder(resources());
        settings.load(resources() + "settings.ini");
        return true;
    }();
    (void)loaded;
    return settings;
}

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
    shippedSettings();
    cv::Mat image(kImage, CV_8UC3, cv::Scalar::all(90));
    for (auto _ : state) {
        imaging::ShapeRenderer renderer(resources() + file);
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
    shippedSettings();
    cv::Mat image(kImage, CV_8UC3, cv::Scalar::all(90));
    const imaging::LatLonToImage toImage = azimuthalView;
    for (auto _ : state) {
        imaging::drawMapOverlays(image, toImage, 0.75f);
        imaging::drawReceiverMarker(image, toImage);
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
    shippedSettings();
    auto p = std::make_unique<imaging::ProjectImage>(imaging::ProjectImage::Spread, europePass(), 0.75f);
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
        imaging::drawMapOverlays(image, batched ? p.toImage() : pointByPoint, p.scale());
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

}  // namespace
