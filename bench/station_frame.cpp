// Full frame of the station window at 1668 x 944 logical units from a large
// state document (200 passes, 20 satellites with tracks), per page: mean
// and worst frame time. Targets: mean under 8 ms, worst under 25 ms.
#include "core/Application.h"
#include "core/Bridge.h"
#include "core/Main.h"
#include "core/Model.h"
#include "platform/Canvas.h"
#include "platform/Files.h"
#include "views/SkyvaneDashboard.h"
#include "views/Theme.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using namespace skyvane;

Json LargeState() {
  const double now = 1790000000;
  Json positions = Json::array(), passes = Json::array(), catalog = Json::array(), gallery = Json::array(),
       history = Json::array(), timezones = Json::array();
  for (int s = 0; s < 20; ++s) {
    Json track = Json::array();
    for (int k = 0; k < 200; ++k) track.push_back({-180.0 + k * 1.8, 80.0 * std::sin(k * 0.05 + s)});
    positions.push_back({{"norad", 57166 + s}, {"name", "METEOR-M2 " + std::to_string(s)}, {"latitude", 10.0 * s - 90},
                         {"longitude", 18.0 * s - 180}, {"azimuth", 12.5 * s}, {"elevation", s - 10.0},
                         {"distance", 1500.0 + s}, {"altitude", 820.0}, {"speed", 7.45}, {"footprint_degrees", 25},
                         {"track", track}});
    catalog.push_back({{"norad", 57166 + s}, {"name", "SAT " + std::to_string(s)}, {"transmission", "LRPT"},
                       {"frequencies", {137100000, 137900000}}, {"age_days", 1.5}, {"inclination", 98.7}});
  }
  for (int p = 0; p < 200; ++p) {
    Json curve = Json::array();
    for (int k = 0; k < 60; ++k) curve.push_back({now + p * 3600 + k * 15, 60.0 * std::sin(k * M_PI / 59)});
    passes.push_back({{"id", "pass-" + std::to_string(p)}, {"norad", 57166 + p % 20}, {"name", "METEOR-M2 3"},
                      {"aos", now + p * 3600}, {"los", now + p * 3600 + 900}, {"duration", 900}, {"maximum", 45.5},
                      {"az_start", 10}, {"az_end", 200}, {"compatible", true}, {"eligible", p % 2 == 0},
                      {"queued", p % 7 == 0}, {"stale", false}, {"can_receive", true}, {"elevation_curve", curve}});
  }
  for (int g = 0; g < 100; ++g) {
    gallery.push_back({{"path", "/nonexistent/img" + std::to_string(g) + ".png"}, {"satellite", "METEOR-M2 3"},
                       {"time", now - g * 5400}, {"width", 1568}, {"height", 3000}});
    history.push_back({{"satellite", "METEOR-M2 3"}, {"status", "ok"}, {"start", now - g * 5400},
                       {"bytes", 123456789}, {"images", {1, 2, 3}}});
  }
  for (int z = 0; z < 400; ++z) timezones.push_back("Region/City_" + std::to_string(z));
  return Json{{"time", now},
              {"notice", "Passes updated"},
              {"status", "Idle"},
              {"internet", "HTTPS OK"},
              {"devices", {{{"model", "RTL2838"}}}},
              {"decoder", {{"available", true}, {"version", "0.3.0"}}},
              {"timezone_offset", 3600},
              {"config",
               {{"language", "en"}, {"timezone", "Europe/Paris"}, {"latitude", 48.85}, {"longitude", 2.35},
                {"frequency", 137900000}, {"gain", 30.0}, {"sample_rate", 1024000}, {"station_name", "Roof"}}},
              {"positions", positions},
              {"passes", passes},
              {"catalog", catalog},
              {"gallery", gallery},
              {"history", history},
              {"timezones", timezones}};
}

void FullFrame(benchmark::State& state) {
  static std::unique_ptr<platform::Canvas> canvas;
  if (!canvas) {
    canvas = std::make_unique<platform::Canvas>(1668, 944);
    LoadFonts(*canvas, 96, 96);
    program.installFolder = platform::ExecutableFolder();
    AdoptStateDocument(LargeState());
  }
  program.canvas = canvas.get();
  ShowPage(int(state.range(0)));
  bridge.stateTime = UtcNow();  // fresh: chips, notice and clocks as in normal running
  DrawFullFrame();              // first frame fills the caches
  program.counters = FrameCounters{};
  double worst = 0, total = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    DrawFullFrame();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    worst = std::max(worst, ms);
    total += ms;
    ++frames;
  }
  state.counters["mean_ms"] = total / double(std::max<int64_t>(1, frames));
  state.counters["worst_ms"] = worst;
  // The same figures as the performance log has them (whole milliseconds).
  Json log = Json::parse(PerformanceLogText());
  state.counters["log_mean_ms"] = log["full_mean_ms"].get<double>();
  state.counters["log_worst_ms"] = log["full_worst_ms"].get<double>();
}
BENCHMARK(FullFrame)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
