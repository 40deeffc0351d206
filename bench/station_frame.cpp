// Full frames of the station window at 1668 x 944 logical units from a large
// state document (200 passes, 20 satellites with tracks, 100 decoded images
// with their previews), with the installation's real map, fonts and logo.
//
// FullFrame/N: steady frames of page N (nothing changes between them).
// OperatorSession: what an operator does in a minute - polls, hovering,
// scrolling the image strip, every page, zooming and dragging the map,
// sorting the passes, the timezone picker, a resize - one frame per step.
//
// Each reports the mean and worst frame and where a frame's time goes by
// part (map, map static layer, lists, spectrum, images, text layout, the
// rest); the session also names its worst frame's step and largest part.
// Targets: mean under 8 ms, worst under 25 ms.
#include "app/Application.h"
#include "app/Main.h"
#include "core/Bridge.h"
#include "core/Model.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "views/Dashboard.h"
#include "views/FrameProfile.h"
#include "views/SatelliteMap.h"
#include "views/Settings.h"
#include "views/SkyvaneDashboard.h"
#include "views/Theme.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace skyvane;
using Kind = platform::InputEvent::Kind;

// The generated passes and images are placed around this fixed second: pass p starts at kNow + p *
// 3600 and image g dates from kNow - g * 5400, whatever the real date of the run.
constexpr int64_t kNow = 1790000000;
constexpr int kGalleryImages = 100;

// A folder of decoded-image previews as the worker writes them (320 wide
// JPEGs), removed when the program ends.
struct PreviewFolder {
  std::string path;
  PreviewFolder() {
    char pattern[] = "/tmp/skyvane-bench-XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a string constant.
    path = mkdtemp(pattern);
    for (int g = 0; g < kGalleryImages; ++g) {
      platform::Canvas picture(320, 245);
      // The tint repeats after 40 pictures. At g % 40 = 39 it adds 0x274E75 and gives 0x477EB5, so
      // no colour channel carries into the next.
      picture.FillRect(0, 0, 320, 245, 0x203040 + 0x010203 * uint32_t(g % 40));
      for (int band = 0; band < 245; band += 12) picture.FillRect(0, band, 320, 5, 0xA0B0C0, 90);
      platform::SaveJpeg(picture.Pixels(), File(g), 85);
    }
  }
  ~PreviewFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // The constructor writes to these names and LargeState lists them, so both must get them from
  // here.
  std::string File(int g) const { return path + "/M2-3_" + std::to_string(g) + ".jpg"; }
};

Json LargeState(int64_t now, const PreviewFolder& previews) {
  Json positions = Json::array(), passes = Json::array(), catalog = Json::array(), gallery = Json::array(),
       history = Json::array(), timezones = Json::array();
  for (int s = 0; s < 20; ++s) {
    Json track = Json::array();
    // 200 points, 1.8 degrees apart, run from -180 to 178.2 in longitude; the phase s gives each
    // satellite its own curve.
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
    // Samples are 15 s apart, so k = 59 falls at 885 s, inside the 900 s pass. The divisor 59
    // brings the sine back to zero at that last sample.
    for (int k = 0; k < 60; ++k) curve.push_back({kNow + p * 3600 + k * 15, 60.0 * std::sin(k * M_PI / 59)});
    // p % 20 keeps the number within those given to the catalogue above. Passes start an hour
    // apart and last 900 s, so they never overlap.
    passes.push_back({{"id", "pass-" + std::to_string(p)}, {"norad", 57166 + p % 20}, {"name", "METEOR-M2 3"},
                      {"aos", kNow + p * 3600}, {"los", kNow + p * 3600 + 900}, {"duration", 900}, {"maximum", 45.5},
                      {"az_start", 10}, {"az_end", 200}, {"compatible", true}, {"eligible", p % 2 == 0},
                      {"queued", p % 7 == 0}, {"stale", false}, {"can_receive", true}, {"elevation_curve", curve}});
  }
  for (int g = 0; g < kGalleryImages; ++g) {
    gallery.push_back({{"path", previews.File(g)}, {"preview", previews.File(g)}, {"satellite", "METEOR-M2 3"},
                       {"time", kNow - g * 5400}, {"width", 1568}, {"height", 3000}});
    history.push_back({{"satellite", "METEOR-M2 3"}, {"status", "ok"}, {"start", kNow - g * 5400},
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

// The installation of the build tree (its map, night image and logo).
std::string StageFolder() {
  // The map file decides: without it under stage/, the executable's own folder is taken as the
  // installation.
  std::string stage = platform::ParentFolder(platform::ExecutableFolder()) + "stage/";
  return platform::FileExists(stage + "Assets/countries.geojson") ? stage : platform::ExecutableFolder();
}

// The one fixture shared by both benchmarks. The document is kept as text so that a poll can parse
// it afresh, and clock is the second last given to FixUtcSeconds.
struct Bench {
  PreviewFolder previews;
  std::unique_ptr<platform::Canvas> canvas;
  std::string stateText;
  int64_t clock = kNow;
  double firstFrameMs = 0;
};

// Clearing first makes frameProfile hold this frame alone. The caller must read it before the next
// call, as Tally::Add does.
double DrawTimed() {
  frameProfile.Clear();
  auto start = std::chrono::steady_clock::now();
  DrawFullFrame();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The benchmark library may call a benchmark function several times while it looks for an
// iteration count; the static pointer keeps the costly preparation to the first call. What the
// session changes, such as the clock, therefore carries over into later calls.
Bench& Setup() {
  static Bench* bench = [] {
    auto* b = new Bench;
    platform::FixUtcSeconds(b->clock);
    program.installFolder = StageFolder();
    b->canvas = std::make_unique<platform::Canvas>(1668, 944);
    LoadFonts(*b->canvas, 96, 96);
    LoadShellImages();
    b->stateText = LargeState(b->clock, b->previews).dump();
    AdoptStateDocument(Json::parse(b->stateText));
    program.canvas = b->canvas.get();
    // Must precede the first timed frame, which is kept in firstFrameMs and enters no tally, so
    // the cost of filling the caches does not distort the mean or the worst.
    frameProfile.enabled = true;
    b->firstFrameMs = DrawTimed();  // fonts, gradients, map layer and thumbnails made for the first time
    return b;
  }();
  program.canvas = bench->canvas.get();
  return *bench;
}

// The per-part costs of frames and their worst frame.
struct Tally {
  // Sums and maxima are in milliseconds; worstParts is a copy of the parts of the single worst
  // frame, not the maximum of each part.
  double total = 0, worst = 0;
  int64_t frames = 0;
  std::array<double, kFramePartCount> parts{};
  std::array<double, kFramePartCount> worstParts{};
  std::string worstStep;

  // Takes the part times from the global frameProfile, so it has to follow the DrawTimed call that
  // produced ms. On a tie the earlier step stays the worst.
  void Add(double ms, const std::string& step) {
    total += ms;
    ++frames;
    for (int p = 0; p < kFramePartCount; ++p) parts[size_t(p)] += frameProfile.ns[size_t(p)] / 1e6;
    if (ms > worst) {
      worst = ms;
      worstStep = step;
      for (int p = 0; p < kFramePartCount; ++p) worstParts[size_t(p)] = frameProfile.ns[size_t(p)] / 1e6;
    }
  }
  // Time that no part accounts for: 8 ms with parts of 5 and 2 leaves 1. Parts that sum to more
  // than the frame give 0, not a negative time.
  static double Rest(double ms, const std::array<double, kFramePartCount>& parts) {
    double rest = ms;
    for (double p : parts) rest -= p;
    return std::max(0.0, rest);
  }
  // The largest part of the worst frame.
  std::string WorstCause() const {
    int largest = 0;
    for (int p = 1; p < kFramePartCount; ++p)
      if (worstParts[size_t(p)] > worstParts[size_t(largest)]) largest = p;
    // The rest wins only if it exceeds the largest single part. With a 20 ms frame, 7 ms of map
    // and 6 ms of lists, the rest is 7 and the map is named.
    double rest = Rest(worst, worstParts);
    char text[160];
    if (rest > worstParts[size_t(largest)])
      snprintf(text, sizeof text, "worst %.1f ms at \"%s\": mostly drawing outside the measured parts (%.1f ms)", worst,
               worstStep.c_str(), rest);
    else
      snprintf(text, sizeof text, "worst %.1f ms at \"%s\": mostly %s (%.1f ms)", worst, worstStep.c_str(),
               FramePartName(FramePart(largest)), worstParts[size_t(largest)]);
    return text;
  }
  void Report(benchmark::State& state) const {
    // At least 1, so that a tally without frames reports zeros and does not divide by zero.
    const double n = double(std::max<int64_t>(1, frames));
    state.counters["mean_ms"] = total / n;
    state.counters["worst_ms"] = worst;
    // Indexed by part number like the parts array, so the order must follow FramePart, and a new
    // part needs its key added here.
    static constexpr const char* kKeys[kFramePartCount] = {"map_ms", "layer_ms", "lists_ms",
                                                            "spectrum_ms", "images_ms", "text_ms"};
    double measured = 0;
    for (int p = 0; p < kFramePartCount; ++p) {
      state.counters[kKeys[p]] = parts[size_t(p)] / n;
      measured += parts[size_t(p)];
    }
    state.counters["rest_ms"] = std::max(0.0, total - measured) / n;
  }
};

// The argument is the page number. Each call starts a new Tally, so the counters cover only the
// frames of that call.
void FullFrame(benchmark::State& state) {
  Bench& bench = Setup();
  ShowPage(int(state.range(0)));
  bridge.stateTime = UtcNow();  // fresh: chips, notice and clocks as in normal running
  DrawFullFrame();              // the page's own caches
  Tally tally;
  for (auto _ : state) tally.Add(DrawTimed(), "steady");
  tally.Report(state);
  state.counters["first_frame_ms"] = bench.firstFrameMs;
}
// Both ends are included, so this registers nine benchmarks, one for each page the session also
// visits.
BENCHMARK(FullFrame)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// ---- The operator's minute ----

void Event(Kind kind, int x, int y, int wheel = 0) {
  platform::InputEvent e;
  e.kind = kind;
  // Callers give logical units; the scaling happens here and nowhere else in the session.
  e.x = ScaleX(x);
  e.y = ScaleY(y);
  e.wheel = wheel;
  HandleCanvasEvent(e);
}

void Typed(const char* text) {
  platform::InputEvent e;
  e.kind = Kind::Text;
  e.text = text;
  HandleCanvasEvent(e);
}

// The action changes the program's state and OperatorSession draws the frame after it. Steps may
// share a name, which then stands for the whole group in the worst-frame label.
struct Step {
  std::string name;
  std::function<void()> act;
};

// Only builds the list; nothing runs yet. The actions outlive this function, so they copy their
// loop values, while bench may be held by reference because Setup never frees it.
std::vector<Step> SessionSteps(Bench& bench) {
  std::vector<Step> steps;
  auto add = [&](std::string name, std::function<void()> act) { steps.push_back({std::move(name), std::move(act)}); };
  // The worker's document, newly read, as once a second.
  auto poll = [&bench] {
    // The clock moves before the document is adopted, and the stored text still has the first
    // second, so its time is overwritten to agree. Five polls a round take the clock to kNow + 5
    // after the first round and kNow + 10 after the second.
    bench.clock += 1;
    platform::FixUtcSeconds(bench.clock);
    Json state = Json::parse(bench.stateText);
    state["time"] = bench.clock;
    AdoptStateDocument(std::move(state));
  };
  auto page = [&](int n) { add("page " + std::to_string(n), [n] { ShowPage(n); }); };
  // Reads the rectangle when a step runs, not when the list is built, so the position follows the
  // current layout.
  auto mapCentre = [] {
    const Rect& r = satelliteMap.rect;
    return std::pair{r.x + r.w / 2, r.y + r.h / 2};
  };

  page(0);
  add("poll", poll);
  // The pointer goes to y = 156, 187, 218, 249 and 280, moving down 31 units before each frame.
  for (int row = 0; row < 5; ++row)
    add("hover a pass row", [row] { Event(Kind::MouseMove, 1500, 76 + 70 + 31 * row + 10); });
  for (int notch = 0; notch < 8; ++notch)
    add("scroll the image strip", [] { Event(Kind::Wheel, 1400, 800, -1); });
  add("poll", poll);
  for (int tab : {521, 522, 520}) add("receiver tab", [tab] { RunAction(tab); });
  page(1);
  // Three notches one way and three back add up to zero.
  for (int notch : {1, 1, 1, -1, -1, -1})
    add("zoom the map", [=] {
      auto [x, y] = mapCentre();
      Event(Kind::Wheel, x, y, notch);
    });
  // The pointer is moved to the centre before the button goes down, so the drag starts from a
  // known place.
  add("press on the map", [=] {
    auto [x, y] = mapCentre();
    Event(Kind::MouseMove, x, y);
    Event(Kind::LeftDown, x, y);
  });
  // Offsets count from the centre, not from the previous move: the tenth is 90 to the right and 30
  // down.
  for (int move = 1; move <= 10; ++move)
    add("drag the map", [=] {
      auto [x, y] = mapCentre();
      Event(Kind::MouseMove, x + 9 * move, y + 3 * move);
    });
  add("release the map", [=] {
    auto [x, y] = mapCentre();
    Event(Kind::LeftUp, x, y);
    RunAction(162);
  });
  add("poll", poll);
  page(2);
  for (int column : {300, 302, 303, 301}) add("sort the passes", [column] { RunAction(column); });
  for (int notch = 0; notch < 5; ++notch) add("scroll the passes", [] { Event(Kind::Wheel, 900, 500, -1); });
  page(3);
  page(4);
  page(5);
  for (int next = 0; next < 3; ++next) add("next image", [] { RunAction(191); });
  add("poll", poll);
  page(6);
  // The entry is part of the action number: 21000, 21001 and 21002.
  for (int entry = 0; entry < 3; ++entry) add("choose a satellite", [entry] { RunAction(21000 + entry); });
  page(7);
  page(8);
  add("open the timezone picker", [] { RunAction(595); });
  // One letter per step, so a frame is drawn and timed after each. The picker has to be open by
  // then.
  for (const char* letter : {"e", "u", "r"}) add("search a timezone", [letter] { Typed(letter); });
  add("close the timezone picker", [] { RunAction(596); });
  page(0);
  add("poll", poll);
  add("resize to the minimum", [&bench] { bench.canvas->Resize(1360, 840); });
  // Restores the size made in Setup, so the next round starts on the same canvas.
  add("resize back", [&bench] { bench.canvas->Resize(1668, 944); });
  return steps;
}

// One iteration is the whole list, 71 steps and as many frames, so the library's time is per round
// while mean_ms is per frame.
void OperatorSession(benchmark::State& state) {
  Bench& bench = Setup();
  std::vector<Step> steps = SessionSteps(bench);
  Tally tally;
  for (auto _ : state)
    for (const Step& step : steps) {
      // Runs outside the timed span: parsing a poll's document counts towards the iteration but
      // not towards the frame.
      step.act();
      tally.Add(DrawTimed(), step.name);
    }
  tally.Report(state);
  state.counters["frames"] = double(tally.frames);
  state.counters["first_frame_ms"] = bench.firstFrameMs;
  state.SetLabel(tally.WorstCause());
}
BENCHMARK(OperatorSession)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
