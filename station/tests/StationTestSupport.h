/*
 * Gives each test global station state that points at a throwaway folder and an in-memory canvas,
 * with both clocks held still. A test loads a state document, draws with Frame, sends input
 * through HandleCanvasEvent, and then looks at labels, hit areas or the command files left in the
 * folder. CentreOf and Label answer from the latest drawing, so a Frame has to come before them.
 */
#pragma once
// Shared set-up of the station tests: a temporary installation folder, a
// clean station context, an off-screen canvas and helpers to
// feed input and read the command files back.
#include "app/Application.h"
#include "app/Main.h"
#include "app/Station.h"
#include "core/Bridge.h"
#include "core/Ipc.h"
#include "core/Model.h"
#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "views/Controls.h"
#include "views/Settings.h"
#include "views/SkyvaneDashboard.h"
#include "views/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace skyvane::testing {

inline constexpr int64_t kNow = 1790000000;  // fixed UTC of the tests

// Keeps the raw text beside the parsed form; json is a discarded value when the text does not
// parse.
struct Command {
  std::string name;
  std::string text;
  Json json;
};

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/skyvane-station-XXXXXX";
    root_ = mkdtemp(pattern);
    // The globals outlive a test, so what the previous one left is replaced first.
    station = Station{};
    program.installFolder = root_ + "/";
    program.executableFolder = program.installFolder;
    FlushGradientCache();
    platform::MakeFolders(root_ + "/Data/ipc/commands");
    platform::FixUtcSeconds(kNow);
    // Time moves only when a test sets it, which keeps polls and drawn times independent of how
    // fast the test runs.
    platform::FixMonotonicMs(1000000);
    canvas_ = std::make_unique<platform::Canvas>(1668, 944);
    LoadFonts(*canvas_, 96, 96);
    program.canvas = canvas_.get();
    theme.labelLog = &labels_;
  }

  void TearDown() override {
    // The globals hold plain pointers to labels_ and canvas_, which die with the fixture, so they
    // are cleared here.
    theme.labelLog = nullptr;
    program.canvas = nullptr;
    theme.canvas = nullptr;
    platform::FixUtcSeconds(-1);
    platform::FixMonotonicMs(-1);
    std::error_code ec;
    // With an error code the removal cannot throw, so a leftover folder does not fail the test.
    std::filesystem::remove_all(root_, ec);
  }

  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  // Writes the state document and polls it as the tick does.
  bool LoadState(const Json& state) {
    platform::WriteWholeFile(Path(ipc::files::kStateFile), state.dump());
    return PollState();
  }

  // A fresh document in the given language with a typical configuration.
  static Json BasicState(const std::string& language = "en") {
    return Json{{"time", kNow},
                {"status", "Idle"},
                {"config",
                 {{"language", language}, {"timezone", "Europe/Paris"}, {"use_utc", false},
                  {"station_name", "Rooftop"}, {"latitude", 48.8566}, {"longitude", 2.3522}, {"altitude", 35},
                  {"device", 0}, {"frequency", 137900000}, {"sample_rate", 1024000}, {"gain", 33.8}, {"ppm", 0},
                  {"agc", false}, {"minimum_elevation", 20.0}, {"hours", 48}, {"lead_seconds", 60},
                  {"tail_seconds", 30}, {"pipeline", "meteor_lrpt_72k"}, {"gps_port", "/dev/ttyUSB0"},
                  {"storage", "Data"}, {"decoder_date", ""}, {"decoder_satellite", 57166}, {"keep_iq", true},
                  {"auto", false}}},
                {"timezones", {"Europe/Paris", "America/New_York", "Asia/Tokyo", "UTC"}}};
  }

  // Command files in name order.
  std::vector<Command> Commands() const {
    std::vector<Command> out;
    for (const auto& entry : std::filesystem::directory_iterator(Path(ipc::files::kCommandFolder))) {
      std::string name = entry.path().filename().string();
      std::string text = platform::ReadWholeFile(entry.path().string()).value_or("");
      // Parsing without exceptions lets a malformed file still appear in the list.
      out.push_back({name, text, Json::parse(text, nullptr, false)});
    }
    // Directory order is unspecified; sorting makes back() the last command by name.
    std::sort(out.begin(), out.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    return out;
  }

  // The one command file written; fails the test when there is not exactly one.
  Json OnlyCommand() const {
    auto all = Commands();
    // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a value.
    // Without any file the result is a null Json.
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? Json() : all.back().json;
  }

  void ClearCommands() const {
    for (const auto& entry : std::filesystem::directory_iterator(Path(ipc::files::kCommandFolder)))
      std::filesystem::remove(entry.path());
  }

  void Frame() {
    // Without this, Drawn would still find text from earlier frames.
    labels_.clear();
    DrawFullFrame();
  }

  void Send(platform::InputEvent e) { HandleCanvasEvent(e); }
  void MoveTo(int x, int y) { Send(Event(platform::InputEvent::Kind::MouseMove, x, y)); }
  void Click(int x, int y) {
    Send(Event(platform::InputEvent::Kind::LeftDown, x, y));
    Send(Event(platform::InputEvent::Kind::LeftUp, x, y));
  }
  void Type(const std::string& text) {
    // The text goes at the current pointer position as one event, however long it is.
    auto e = Event(platform::InputEvent::Kind::Text, ui.mouseX, ui.mouseY);
    e.text = text;
    Send(e);
  }
  void Press(platform::Key key, bool control = false, char letter = 0) {
    auto e = Event(platform::InputEvent::Kind::KeyDown, ui.mouseX, ui.mouseY);
    e.key = key;
    e.control = control;
    e.letter = letter;
    Send(e);
  }
  static platform::InputEvent Event(platform::InputEvent::Kind kind, int x, int y) {
    platform::InputEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    return e;
  }

  // Centre of the hit area with this id in the last frame.
  bool CentreOf(int id, int& x, int& y) const {
    const HitArea* a = FindHitArea(id);
    if (!a) return false;
    x = a->x + a->w / 2;
    y = a->y + a->h / 2;
    return true;
  }

  // Matches the whole text and returns the first hit. The pointer leads into labels_, so the next
  // Frame makes it invalid.
  const DrawnLabel* Label(const std::string& text) const {
    for (const auto& l : labels_)
      if (l.text == text) return &l;
    return nullptr;
  }
  bool Drawn(const std::string& text) const { return Label(text) != nullptr; }

  std::string root_;
  std::unique_ptr<platform::Canvas> canvas_;
  std::vector<DrawnLabel> labels_;
};

}  // namespace skyvane::testing
