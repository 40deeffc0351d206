/*
 * Runs the application's actions, input handling and tick against a temporary station and checks
 * what an operator or the service would notice: page and field changes, notices, pixels and
 * command files. Most tests start from ApplicationTest, which has loaded a state and drawn one
 * frame, so hit areas are ready to click. OpeningTest adds a PATH of its own to put a scripted
 * opener in place of the desktop's. TickTest starts without a state, because there the first Tick
 * has to do the loading.
 */
#include "tests/StationTestSupport.h"

#include "core/Opener.h"
#include "platform/CrashHandler.h"
#include "platform/Process.h"
#include "views/Dashboard.h"

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <thread>

namespace skyvane::testing {
namespace {

// ASSERT_TRUE in SetUp keeps the test body from running on a station that has no state.
class ApplicationTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    ASSERT_TRUE(LoadState(BasicState("en")));
    Frame();
  }
};

// Each toggle must send the opposite of the loaded value, and each field action the field's
// current text, so the state and fields below are chosen to make those results distinct.
TEST_F(ApplicationTest, ActionsSendTheirCommands) {
  Json state = BasicState("en");
  // Action 30000 selects the first pass, so the list needs one before queue and verify can name
  // it.
  state["passes"] = {{{"id", "p-1"}, {"norad", 59051}}};
  // BasicState has agc off; turning it on here makes action 151 send false.
  state["config"]["agc"] = true;
  ASSERT_TRUE(LoadState(state));
  controls.fields.SetText("iq_path", "/data/pass.wav");
  controls.fields.SetText("decoder_date", "2026-09-20");
  struct Case {
    std::vector<int> ids;  // run in order, the last one's command is checked
    Json command;
  } cases[] = {
      {{120}, {{"action", "refresh"}}},
      {{251}, {{"action", "refresh"}}},
      {{250}, {{"action", "stop"}}},
      {{150}, {{"action", "scan"}}},
      {{153}, {{"action", "monitor"}}},
      {{154}, {{"action", "capture"}}},
      {{155}, {{"action", "stop"}}},
      {{174}, {{"action", "gps"}}},
      {{186}, {{"action", "clear_queue"}}},
      {{196}, {{"action", "decode_last"}}},
      {{195}, {{"action", "decode"}, {"path", "/data/pass.wav"}}},
      {{30000, 140}, {{"action", "queue"}, {"id", "p-1"}}},
      {{30000, 185}, {{"action", "verify"}, {"norad", 59051}}},
      {{180}, {{"action", "auto"}, {"enabled", true}}},
      {{151}, {{"action", "settings"}, {"values", {{"agc", false}}}}},
      {{172}, {{"action", "settings"}, {"values", {{"use_utc", true}}}}},
      {{173}, {{"action", "settings"}, {"values", {{"keep_iq", false}}}}},
      {{171}, {{"action", "settings"}, {"values", {{"language", "fr"}}}}},
      {{132}, {{"action", "settings"}, {"values", {{"hours", 48.0}}}}},
      {{562}, {{"action", "settings"}, {"values", {{"hours", 168.0}}}}},
      {{182}, {{"action", "settings"}, {"values", {{"decoder_satellite", 59051.0}}}}},
      {{198}, {{"action", "settings"}, {"values", {{"decoder_date", "2026-09-20"}}}}},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so a file from an earlier case cannot pass for this one's command.
    ClearCommands();
    for (int id : c.ids) RunAction(id);
    // An action that only selects may write nothing; the check is on the last file in name order.
    auto all = Commands();
    ASSERT_FALSE(all.empty()) << c.command.dump();
    EXPECT_EQ(all.back().json, c.command);
  }
  // Both values were left by cases in the loop: the pass selection by 30000 and the hours by 562,
  // which updates the field without waiting for a new state.
  EXPECT_EQ(ui.selectedNorad, 59051);
  EXPECT_EQ(controls.fields.Text("hours"), "168");
}

// These actions change fields and view state inside the program only, which the empty command
// folder at the end confirms.
TEST_F(ApplicationTest, LocalActions) {
  RunAction(Action::kSwitchProfile);
  EXPECT_EQ(controls.fields.Text("pipeline"), "meteor_lrpt_80k");
  RunAction(Action::kSwitchProfile);
  EXPECT_EQ(controls.fields.Text("pipeline"), "meteor_lrpt_72k");

  RunAction(Action::kStepTuning);
  // The loaded 137900000 Hz is 137.9000 MHz, and one step adds 0.0250.
  EXPECT_EQ(controls.fields.Text("tune_mhz"), "137.9250");
  // Choices are numbered upwards from the base action, so + 3 is the fourth sample rate.
  RunAction(Action::kSampleRateChoice + 3);
  EXPECT_EQ(controls.fields.Text("sample_rate"), "2048000");

  RunAction(Action::kSortColumn);
  EXPECT_EQ(ui.sortColumn, 0);
  EXPECT_FALSE(ui.sortDescending);
  // The same column again flips the direction; another column starts ascending.
  RunAction(Action::kSortColumn);
  EXPECT_TRUE(ui.sortDescending);
  RunAction(Action::kSortColumn + 1);
  EXPECT_EQ(ui.sortColumn, 1);
  EXPECT_FALSE(ui.sortDescending);

  // More steps than the zoom needs, to show that it stops at 12.
  for (int i = 0; i < 20; ++i) RunAction(Action::kZoomIn);
  EXPECT_DOUBLE_EQ(ui.mapZoom, 12.0);
  RunAction(Action::kResetMap);
  EXPECT_DOUBLE_EQ(ui.mapZoom, 1.0);
  RunAction(Action::kPreviousImage);
  // Stepping back from the first image stays at 0 and does not go negative.
  EXPECT_EQ(ui.galleryIndex, 0);
  RunAction(Action::kOpenThumbnail + 1);
  EXPECT_EQ(ui.galleryIndex, 1);
  EXPECT_EQ(program.currentPage, 5);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(ApplicationTest, ClickingEmptySpaceDropsTheFocus) {
  ShowPage(8);
  Frame();
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kStationNameField, x, y));
  Click(x, y);
  EXPECT_EQ(controls.focused, "station_name");
  // Focusing by click selects the whole text, so the typing below replaces "Rooftop" instead of
  // adding to it.
  EXPECT_TRUE(controls.selectAll);
  Type("Roof 2");
  EXPECT_EQ(controls.fields.Text("station_name"), "Roof 2");
  Frame();
  Click(900, 650);  // between the fields
  EXPECT_EQ(controls.focused, "");
}

// On the 1668 x 944 canvas the menu's corner goes no further than 1418 and 834, which leaves 250
// pixels to its right and 110 below. A press at (1660, 300) thus opens it at (1418, 300), and each
// axis is limited by itself.
TEST_F(ApplicationTest, ContextMenuStaysInsideTheCanvas) {
  struct Case {
    int mouseX, mouseY, x, y;
  } cases[] = {{300, 300, 300, 300}, {1660, 300, 1418, 300}, {300, 940, 300, 834}, {1667, 943, 1418, 834}};
  for (const auto& c : cases) {
    // An open menu would be closed by the next right click, so each case starts with it closed.
    ui.contextMenuOpen = false;
    Send(Event(platform::InputEvent::Kind::RightDown, c.mouseX, c.mouseY));
    EXPECT_TRUE(ui.contextMenuOpen);
    EXPECT_EQ(ui.contextMenuX, c.x);
    EXPECT_EQ(ui.contextMenuY, c.y);
  }
  // The last case left the menu open, so this press closes it and the next one opens it again.
  Send(Event(platform::InputEvent::Kind::RightDown, 500, 500));
  EXPECT_FALSE(ui.contextMenuOpen) << "a second right click closes it";
  Send(Event(platform::InputEvent::Kind::RightDown, 500, 500));
  Frame();
  ASSERT_NE(FindHitArea(Action::kMenuStopCapture), nullptr);
  EXPECT_TRUE(Drawn("Stop capture"));
  ShowPage(3);
  EXPECT_FALSE(ui.contextMenuOpen);
}

// The same wheel means something different on each page: page 8 scrolls 40 per notch up to 500,
// page 5 zooms by 1.15 per notch, and page 7 moves 2 per notch. Turning down is negative and
// scrolls forward.
TEST_F(ApplicationTest, WheelPerPage) {
  auto wheel = [&](int notches) {
    auto e = Event(platform::InputEvent::Kind::Wheel, 800, 500);
    e.wheel = notches;
    Send(e);
  };
  ShowPage(8);
  wheel(-1);
  EXPECT_EQ(ui.pageScroll, 40);
  // 40 + 20 * 40 would be 840; the scroll stops at 500.
  wheel(-20);
  EXPECT_EQ(ui.pageScroll, 500);
  wheel(30);
  EXPECT_EQ(ui.pageScroll, 0);
  ShowPage(5);
  wheel(1);
  EXPECT_DOUBLE_EQ(ui.imageZoom, 1.15);
  ShowPage(7);
  wheel(-3);
  EXPECT_EQ(ui.pageScroll, 6);
  wheel(10);
  EXPECT_EQ(ui.pageScroll, 0);
}

TEST_F(ApplicationTest, ColumnDragClampedTo65And400) {
  // The area is placed by hand, so the test needs no drawn table. It spans x 500 to 506, and the
  // press at 502 lands inside.
  AddHitArea(Action::kResizeColumn + 2, 500, 200, 6, 30);
  Send(Event(platform::InputEvent::Kind::LeftDown, 502, 210));
  ASSERT_EQ(ui.dragMode, DragMode::Column);
  ASSERT_EQ(ui.dragColumn, 2);
  MoveTo(402, 210);  // 95 - 100
  EXPECT_EQ(ui.columnWidths[2], 65);
  // 400 pixels right of the press would make 95 + 400 = 495, above the limit.
  MoveTo(902, 210);
  EXPECT_EQ(ui.columnWidths[2], 400);
  Send(Event(platform::InputEvent::Kind::LeftUp, 902, 210));
  EXPECT_EQ(ui.dragMode, DragMode::None);
}

TEST_F(ApplicationTest, MovesRedrawOnlyWhenTheHoverChanges) {
  // Drawing and loading may have left the flag set, so it is cleared before the first move.
  program.redrawNeeded = false;
  MoveTo(900, 600);
  EXPECT_FALSE(program.redrawNeeded);
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(3, x, y));
  MoveTo(x, y);
  EXPECT_TRUE(program.redrawNeeded);
  EXPECT_EQ(controls.hoverId, 3);
}

// Each of the three inputs would normally leave a trace: another page, a screenshot file or an
// open menu. None may appear once shutdown has begun.
TEST_F(ApplicationTest, ShutdownIgnoresInput) {
  program.shuttingDown = true;
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(3, x, y));
  Click(x, y);
  Press(platform::Key::F12);
  Send(Event(platform::InputEvent::Kind::RightDown, 400, 400));
  EXPECT_EQ(program.currentPage, 0);
  EXPECT_FALSE(ui.contextMenuOpen);
  EXPECT_FALSE(platform::FileExists(Path("Build/Interface-0.3.png")));
}

TEST_F(ApplicationTest, DroppedFilesUseTheFirstPath) {
  HandleDroppedFiles({"/rec/a.wav", "/rec/b.wav"});
  EXPECT_EQ(controls.fields.Text("iq_path"), "/rec/a.wav");
  EXPECT_EQ(program.currentPage, 7);
  // Decoding straight after the drop shows that the path reaches the command without being typed
  // or confirmed.
  RunAction(Action::kDecodeFile);
  EXPECT_EQ(OnlyCommand()["path"], "/rec/a.wav");
}

TEST_F(ApplicationTest, ScreenshotAndPerformanceLog) {
  // One key press writes both the screenshot and the performance log.
  Press(platform::Key::F12);
  ASSERT_TRUE(platform::FileExists(Path("Build/Interface-0.3.png")));
  platform::Image shot = platform::LoadImageFile(Path("Build/Interface-0.3.png"));
  EXPECT_EQ(shot.Width(), 1668);
  EXPECT_EQ(shot.Height(), 944);
  EXPECT_EQ(model.notice, "Screenshot saved: Build/Interface-0.3.png");

  auto text = platform::ReadWholeFile(Path("Data/logs/ui-performance.json"));
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\n  \""), std::string::npos) << "pretty-printed";
  Json log = Json::parse(*text);
  for (const char* key : {"full_frames", "full_mean_ms", "full_worst_ms", "spectrum_frames", "spectrum_mean_ms",
                          "spectrum_worst_ms", "spectrum_sequence", "spectrum_time", "spectrum_packet_bytes",
                          "gradient_cache_bytes"})
    EXPECT_TRUE(log.contains(key)) << key;
  // Together with the key checks above, this rules out extra entries.
  EXPECT_EQ(log.size(), 10u);
  // SetUp has already drawn one full frame.
  EXPECT_GE(log["full_frames"].get<int>(), 1);
  EXPECT_GT(log["gradient_cache_bytes"].get<int64_t>(), 0);
  EXPECT_EQ(log["spectrum_packet_bytes"], 2120);
}

// With no frames a mean would be 0 divided by 0, which JSON cannot hold as a number; the log must
// give 0.0 instead.
TEST_F(ApplicationTest, PerformanceLogWithNoFrames) {
  program.counters = FrameCounters{};
  Json log = Json::parse(PerformanceLogText());
  EXPECT_EQ(log["full_mean_ms"], 0.0);
  EXPECT_TRUE(log["full_worst_ms"].is_number_integer());
}

TEST_F(ApplicationTest, HelpMissingNotice) {
  // This fixture creates no Documentation folder, so the help page cannot be found.
  RunAction(Action::kHelp);
  EXPECT_EQ(model.notice, "Help missing: Documentation/Aide.html");
}

TEST_F(ApplicationTest, QuickClicksOnAButtonAllCount) {
  // The window system reports the second and third of quick clicks as
  // double clicks; only the caption and the pass rows give those a meaning.
  Json state = BasicState("en");
  // Five images leave room for three steps without reaching the end, so a lost click shows up as a
  // lower index.
  for (int i = 0; i < 5; ++i) state["gallery"].push_back({{"path", "Data/images/" + std::to_string(i) + ".png"}});
  ASSERT_TRUE(LoadState(state));
  ShowPage(5);
  Frame();
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kNextImage, x, y));
  // The order in which the window reports three quick clicks: a plain press, then two double
  // clicks.
  for (auto press : {platform::InputEvent::Kind::LeftDown, platform::InputEvent::Kind::LeftDoubleClick,
                     platform::InputEvent::Kind::LeftDoubleClick}) {
    Send(Event(press, x, y));
    Send(Event(platform::InputEvent::Kind::LeftUp, x, y));
    Frame();
  }
  EXPECT_EQ(ui.galleryIndex, 3);
  // The label counts from 1, so index 3 reads as 4.
  EXPECT_TRUE(Drawn("4 / 5"));

  // A double click on a dashboard pass row still selects it and opens the list.
  state["passes"] = {{{"id", "p-1"}, {"norad", 59051}, {"name", "METEOR-M2 4"}, {"compatible", true},
                      {"aos", kNow + 600}, {"los", kNow + 1200}}};
  ASSERT_TRUE(LoadState(state));
  ShowPage(0);
  Frame();
  ASSERT_TRUE(CentreOf(Action::kDashboardPass, x, y));
  // Sent without a plain press before it, so the double click alone must select the row.
  Send(Event(platform::InputEvent::Kind::LeftDoubleClick, x, y));
  EXPECT_EQ(program.currentPage, 2);
  EXPECT_EQ(ui.selectedPassId, "p-1");
}

TEST_F(ApplicationTest, MapHeaderHasItsOwnHoverAndTooltip) {
  ShowPage(0);
  Frame();
  // Taken before any hover, as the reference for the two comparisons below.
  const Rgb idle = canvas_->PixelAt(150, 90 + 47 + 40);  // the sidebar's "Satellite Map" button
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kOpenMap, x, y));
  MoveTo(x, y);
  EXPECT_EQ(controls.hoverId, Action::kOpenMap);
  Frame();
  EXPECT_TRUE(Drawn("Open satellite map")) << "the header's tooltip";
  EXPECT_EQ(canvas_->PixelAt(150, 90 + 47 + 40), idle) << "the sidebar button is not highlighted";
  MoveTo(150, 90 + 47 + 22);
  Frame();
  EXPECT_NE(canvas_->PixelAt(150, 90 + 47 + 40), idle) << "hovering the button itself highlights it";
  EXPECT_FALSE(Drawn("Open satellite map"));
  // Uses the header's centre from above, although the pointer was last over the sidebar button.
  Click(x, y);
  EXPECT_EQ(program.currentPage, 1);
}

// Replaces PATH by a folder inside the temporary root, so an xdg-open installed on the machine is
// never run. Until a test calls Opener the folder is empty, which stands for a desktop without an
// opener.
class OpeningTest : public ApplicationTest {
 protected:
  void SetUp() override {
    ApplicationTest::SetUp();
    // Copied into a string, because setenv may invalidate the pointer that getenv returned.
    path_ = getenv("PATH") ? getenv("PATH") : "";
    platform::MakeFolders(Path("bin"));
    setenv("PATH", Path("bin").c_str(), 1);
    platform::MakeFolders(Path("Documentation"));
    // The help page has to exist, or kHelp would stop at its missing-file notice and never try an
    // opener.
    platform::WriteWholeFile(Path("Documentation/Aide.html"), "<html></html>");
  }
  void TearDown() override {
    // PATH belongs to the whole process, so it is put back for the tests that follow.
    setenv("PATH", path_.c_str(), 1);
    ApplicationTest::TearDown();
  }
  // An xdg-open of the test's own, a shell script.
  void Opener(const std::string& script) {
    platform::WriteWholeFile(Path("bin/xdg-open"), "#!/bin/sh\n" + script + "\n");
    // Without the execute bit the script could not be started as a program.
    chmod(Path("bin/xdg-open").c_str(), 0755);
  }
  // Reports failed openings until one gives a notice or the opener has
  // surely ended.
  std::string AwaitOpeningNotice() {
    // At most 2000 waits of 5 ms, about 10 seconds; it stops at the first notice.
    for (int i = 0; i < 2000 && model.notice.empty(); ++i) {
      ReportFailedOpenings();
      if (model.notice.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return model.notice;
  }
  std::string path_;
};

TEST_F(OpeningTest, NoOpenerInstalledNamesThePath) {
  RunAction(Action::kHelp);
  EXPECT_EQ(model.notice, "No opener installed (xdg-utils): " + Path("Documentation/Aide.html"));
}

TEST_F(OpeningTest, AnOpenerThatFailsNamesThePathOnceItEnds) {
  Opener("exit 3");  // xdg-open's "no application for this"
  RunAction(Action::kHelp);
  // Checked right after the action: the failure is known only when the opener has ended and
  // ReportFailedOpenings has collected it.
  EXPECT_EQ(model.notice, "") << "the window does not wait for the opener";
  EXPECT_EQ(AwaitOpeningNotice(), "Cannot open: " + Path("Documentation/Aide.html"));
  // Clears the first notice, so a second report of the same failure would be seen.
  Notice("");
  ReportFailedOpenings();
  EXPECT_EQ(model.notice, "") << "reported once";
}

TEST_F(OpeningTest, AnOpenerGetsThePathAsItsOneArgument) {
  // The path reaches the opener whole, spaces and quotes included.
  const std::string folder = Path("Data/images/pass of 21 'Sept'");
  platform::MakeFolders(folder);
  Json state = BasicState("en");
  state["gallery"] = {{{"path", folder + "/a.png"}}};
  ASSERT_TRUE(LoadState(state));
  // The script writes its argument count and first argument, such as "1|/tmp/.../pass of 21
  // 'Sept'". A path split at its spaces would give a count of 4.
  Opener("printf '%s|%s' \"$#\" \"$1\" > '" + Path("opened") + "'");
  RunAction(Action::kOpenThumbnailFolder);
  std::vector<platform::FinishedOpening> finished;
  for (int i = 0; i < 2000 && finished.empty(); ++i) {
    // Each call hands over only the openings that ended since the last one, so the loop stops at
    // the first result and keeps it.
    finished = platform::FinishedOpenings();
    if (finished.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_TRUE(finished[0].opened);
  EXPECT_EQ(finished[0].target, folder);
  EXPECT_EQ(platform::ReadWholeFile(Path("opened")).value_or(""), "1|" + folder);
  EXPECT_EQ(model.notice, "");
}

TEST_F(ApplicationTest, InstallationFolderIsTheParentWithoutTheService) {
  platform::MakeFolders(Path("bin"));
  EXPECT_EQ(FindInstallationFolder(Path("bin/")), root_ + "/");
  platform::MakeFolders(Path("bin/Runtime"));
  // An empty file is enough: its presence alone makes the program's own folder the installation
  // folder.
  platform::WriteWholeFile(Path("bin/Runtime/service.py"), "");
  EXPECT_EQ(FindInstallationFolder(Path("bin/")), Path("bin/"));
}

// Positions are for the 1668 x 944 canvas: x 1665 is 3 pixels from the right edge, and (1663, 940)
// is near enough to two edges to count as a corner. At y 30 the caption drags the window at x
// 1000, but x 1650 answers Client so the press reaches the canvas.
TEST_F(ApplicationTest, WindowHitTestBordersAndCaption) {
  using platform::HitRegion;
  struct Case {
    int x, y;
    HitRegion region;
  } cases[] = {{2, 500, HitRegion::Left},        {1665, 500, HitRegion::Right},     {800, 941, HitRegion::Bottom},
               {800, 2, HitRegion::Top},         {2, 2, HitRegion::TopLeft},        {1663, 940, HitRegion::BottomRight},
               {6, 940, HitRegion::BottomLeft},  {1000, 30, HitRegion::Caption},    {1650, 30, HitRegion::Client},
               {800, 500, HitRegion::Client}};
  for (const auto& c : cases) EXPECT_EQ(WindowHitTest(c.x, c.y), c.region) << c.x << "," << c.y;
}

TEST(CrashReport, NamesUnitAndLine) {
  char pattern[] = "/tmp/skyvane-crash-XXXXXX";
  std::string folder = mkdtemp(pattern);
  std::string path = folder + "/crash.txt";
  // The block runs in a child process, so neither the handler nor the signal touches the test run.
  // Exit code 1 shows that the handler ended the process; an unhandled SIGSEGV would have killed
  // it by signal. The report file remains for the parent to read.
  EXPECT_EXIT(
      {
        platform::InstallCrashHandler(path.c_str());
        platform::MarkPosition("Application", 4242);
        raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(1), "");
  std::string text = platform::ReadWholeFile(path).value_or("");
  EXPECT_NE(text.find(" line=4242 file=Application\r\n"), std::string::npos) << text;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace skyvane::testing

namespace skyvane::testing {
namespace {

// Loads no state and draws nothing beforehand, so the frame count starts at zero and the first
// Tick does both.
class TickTest : public StationTest {};

TEST_F(TickTest, IdleRedrawsOnlyAfterEachPoll) {
  platform::WriteWholeFile(Path(ipc::files::kStateFile), BasicState("en").dump());
  platform::FixMonotonicMs(100000);
  Tick();
  EXPECT_EQ(program.counters.fullFrames, 1);
  EXPECT_TRUE(bridge.loaded);
  // Thirty ticks, from 100033 to 100990, all within one second of the first poll.
  for (int64_t t = 100033; t <= 100999; t += 33) {
    platform::FixMonotonicMs(t);
    Tick();
  }
  EXPECT_EQ(program.counters.fullFrames, 1) << "no frame between polls without input";
  // A full second after the first poll the next one is due, and it draws a frame even though the
  // file is unchanged.
  platform::FixMonotonicMs(101000);
  Tick();
  EXPECT_EQ(program.counters.fullFrames, 2);
  program.redrawNeeded = true;  // an operator action
  // Only 33 ms after a poll, so this frame can come only from the redraw flag.
  platform::FixMonotonicMs(101033);
  Tick();
  EXPECT_EQ(program.counters.fullFrames, 3);
}

}  // namespace
}  // namespace skyvane::testing
