// Map overlays on one projected image of a 10-minute pass (azimuthal view at
// the default scale, about 2200 × 3200 pixels) with the shipped layers and
// settings: each layer alone and the whole set. A run draws the set once
// per projected image: 24 times for three projections of eight products.
// Also the blending of three such passes into one composite frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <opencv2/core.hpp>

#include "frontend/DecoderSettings.h"
#include "imageproc/MapDecorations.h"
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
BENCHMARK(BM_BlendThreePasses)->Unit(benchmark::kMillisecond);

}  // namespace
