/*
 * Draws whole frames of the window and checks what surrounds the page content: sidebar, status
 * chips, clocks, notice, stale banner, tooltip and shutdown overlay. A test loads a state document
 * or sets shared objects such as program, ui and controls, fixes the clocks, calls Frame and then
 * reads the labels, hit areas and pixels that frame left behind. A change to the state therefore
 * needs another Frame before it can be seen, except through helpers such as InternetChip and
 * TooltipRect, which are called directly. Document freshness follows UTC seconds while a notice's
 * age follows the monotonic clock, so the tests move the two separately.
 */
#include "tests/StationTestSupport.h"

namespace skyvane::testing {
namespace {

class FrameTest : public StationTest {
 protected:
  void Resize(int w, int h) { canvas_->Resize(w, h); }
  // Returns a marker instead of an empty string when the control is absent, because an empty text
  // is a valid result for a control without a tooltip.
  std::string Tooltip(int id) const {
    const HitArea* a = FindHitArea(id);
    return a ? a->text : "<missing>";
  }
};

TEST_F(FrameTest, ShellInBothLanguages) {
  struct Case {
    const char* language;
    const char* dashboard;
    const char* settings;
    const char* closeTip;
    const char* helpTip;
    const char* subtitle;
  } cases[] = {
      {"en", "Dashboard", "Settings", "Close", "Open offline help (F2)", "Satellite Weather Reception & Processing"},
      {"fr", "Tableau de bord", "Paramètres", "Fermer", "Ouvrir l'aide hors ligne (F2)",
       "Réception et traitement des satellites météo"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(LoadState(BasicState(c.language)));
    Frame();
    EXPECT_TRUE(Drawn(c.dashboard)) << c.language;
    EXPECT_TRUE(Drawn(c.settings)) << c.language;
    EXPECT_TRUE(Drawn(c.subtitle)) << c.language;
    EXPECT_TRUE(Drawn(VersionLine()));
    EXPECT_EQ(Tooltip(902), c.closeTip);
    EXPECT_EQ(Tooltip(904), c.helpTip);
    for (int page = 0; page < 9; ++page) {
      const HitArea* a = FindHitArea(page);
      ASSERT_NE(a, nullptr) << page;
      // Sidebar entries are 47 pixels apart, so page 0 sits at 90 and page 8 at 90 + 376 = 466.
      EXPECT_EQ(a->y, 90 + 47 * page);
      EXPECT_EQ(a->text, "");
      EXPECT_TRUE(Drawn(PageName(page))) << page;
    }
    const HitArea* close = FindHitArea(Action::kClose);
    EXPECT_EQ(close->x, 1668 - 38);
    EXPECT_EQ(close->h, 63);
    EXPECT_NE(FindHitArea(Action::kOpenSettings), nullptr);
  }
  // The 17 counts bytes, not characters: the middle dot takes two in UTF-8, giving 6 + 2 + 2 + 2 +
  // 5. Whatever follows the platform name is not compared.
  EXPECT_EQ(VersionLine().substr(0, 17), "v0.3.0  \xC2\xB7  Linux");
}

TEST_F(FrameTest, ChromeWidthsAndNarrowChips) {
  // At the minimum width the chips keep room for their statuses and the
  // brand gives up what they need; the clocks keep their share.
  ChromeWidths narrow = ChromeWidthsFor(1360), wide = ChromeWidthsFor(1668);
  // The brand gives up 24 pixels for each of three chips: 333 - 72 = 261. That leaves 1360 - 261 -
  // 225 = 874 for clocks and chips.
  EXPECT_EQ(narrow.brand, 333 - 3 * (150 - 126));
  EXPECT_EQ(narrow.rest, 1360 - narrow.brand - 225);
  EXPECT_EQ(narrow.clock, 211);
  EXPECT_EQ(narrow.chip, kChipMinimum);
  // Two clocks take 422 of the 874, leaving 452, so three chips fit only while kChipMinimum is at
  // most 150.
  EXPECT_LE(2 * narrow.clock + 3 * narrow.chip, narrow.rest);
  EXPECT_EQ(wide.brand, 407);
  EXPECT_EQ(wide.clock, 272);
  // Two clocks and three chips come to 544 + 492 = 1036, which is also 1668 - 407 - 225, so
  // raising either width here overfills the row.
  EXPECT_EQ(wide.chip, 164);

  ASSERT_TRUE(LoadState(BasicState("en")));
  Resize(1360, 840);
  Frame();
  EXPECT_TRUE(Drawn("Absent")) << "\"Disconnected\" does not fit a narrow chip";
  EXPECT_TRUE(Drawn("Drovix"));
  EXPECT_TRUE(Drawn("Weather Satellite Reception")) << "the short subtitle of a narrow brand";
  Resize(1668, 944);
  Frame();
  EXPECT_TRUE(Drawn("Disconnected"));
  EXPECT_TRUE(Drawn("Drovix"));
}

TEST_F(FrameTest, ChipsFollowFreshness) {
  Json state = BasicState("en");
  state["internet"] = "HTTPS OK";
  state["devices"] = {{{"model", "RTL"}}};
  state["decoder"] = {{"available", true}};
  ASSERT_TRUE(LoadState(state));
  EXPECT_EQ(InternetChip().status, "Online");
  EXPECT_EQ(InternetChip().colour, 0x73EF5Du);
  // The argument is the chip's width. At 164 the long wording is used, while the narrow chips of
  // the 1360 window say "Absent" instead of "Disconnected".
  EXPECT_EQ(ReceiverChip(164).status, "Connected");
  EXPECT_EQ(DecoderChip(164).status, "Ready");

  // Six seconds is the first stale age. No new document is loaded, so the chips must drop the old
  // "Online", "Connected" and "Ready" on the clock alone.
  platform::FixUtcSeconds(kNow + 6);
  EXPECT_EQ(InternetChip().status, "Unchecked");
  EXPECT_EQ(ReceiverChip(164).status, "Disconnected");
  EXPECT_EQ(DecoderChip(164).colour, 0xA7B1B7u);

  // The clock goes back first, because the edited state still carries its original time and would
  // otherwise load as stale.
  platform::FixUtcSeconds(kNow);
  // The document's text is French while the window is English, so the offline state has to be
  // recognised inside the text and then worded in the window's language.
  state["internet"] = "Réseau : Hors ligne (DNS)";
  state["decoder"] = {{"available", false}};
  state["decoding"] = true;
  ASSERT_TRUE(LoadState(state));
  EXPECT_EQ(InternetChip().status, "Offline");
  EXPECT_EQ(InternetChip().colour, 0xA7B1B7u);
  // Status and colour are chosen separately: a running decode sets the wording even with the
  // decoder unavailable, and the colour stays grey.
  EXPECT_EQ(DecoderChip(164).status, "Decoding");
  EXPECT_EQ(DecoderChip(164).colour, 0xA7B1B7u);
}

TEST_F(FrameTest, ClocksBeforeAnyDocumentShowUtcAsLocalTime) {
  // Set by hand because no document supplies a language here; without one the window starts in
  // French.
  model.language = "en";
  Frame();
  EXPECT_TRUE(Drawn("Local Time"));
  EXPECT_EQ(Label("Local Time") ? Label("Local Time")->x : -1, 407 + 54);
  std::string utc = FormatInstant(kNow, "%dd/%mm/%yyyy  %hh:%ii:%ss");
  int shown = 0;
  // Adds one for each label equal to the UTC text. Two are expected, the UTC clock and the local
  // clock that falls back to UTC.
  for (const auto& l : labels_) shown += l.text == utc;
  EXPECT_EQ(shown, 2);
}

TEST_F(FrameTest, NoticeForSixSecondsOnlyWhileFresh) {
  ASSERT_TRUE(LoadState(BasicState("en")));
  // The clock must be fixed before Notice, which takes its starting time from it. At 15999 the
  // notice is 5999 ms old and still shown; at 16000 it reaches the limit and is gone.
  platform::FixMonotonicMs(10000);
  Notice("Pass queued");
  platform::FixMonotonicMs(15999);
  Frame();
  ASSERT_TRUE(Drawn("Pass queued"));
  EXPECT_EQ(Label("Pass queued")->x, 1668 - 558);
  platform::FixMonotonicMs(16000);
  Frame();
  EXPECT_FALSE(Drawn("Pass queued"));

  // Posted while stale: hidden; fresh again within 6 s: shown for the rest.
  platform::FixUtcSeconds(kNow + 10);
  platform::FixMonotonicMs(20000);
  Notice("Late");
  Frame();
  EXPECT_FALSE(Drawn("Late"));
  EXPECT_TRUE(Drawn("Worker unavailable or starting — see Data/logs/service.log"));
  Json state = BasicState("en");
  // The document is made fresh by moving its time up to the clock, not by turning the clock back.
  // The notice is then 3 s old, so half of its six seconds is left.
  state["time"] = kNow + 10;
  ASSERT_TRUE(LoadState(state));
  platform::FixMonotonicMs(23000);
  Frame();
  EXPECT_TRUE(Drawn("Late"));
  EXPECT_FALSE(Drawn("Worker unavailable or starting — see Data/logs/service.log"));
}

TEST_F(FrameTest, StalenessBannerBeforeAnyDocumentAndAfterSixSeconds) {
  ShowPage(2);
  Frame();
  // French is the language until a document sets another, and the station coordinates read as
  // zero.
  EXPECT_TRUE(Drawn("Moteur indisponible ou démarrage en cours — consulter Data/logs/service.log"));
  EXPECT_TRUE(Drawn("Initialisation…"));
  EXPECT_TRUE(Drawn("Station : 0.0000 / 0.0000"));
  ASSERT_TRUE(LoadState(BasicState("en")));
  // Five seconds is the last fresh age and six the first stale one, so these two frames pin the
  // limit from both sides.
  platform::FixUtcSeconds(kNow + 5);
  Frame();
  EXPECT_FALSE(Drawn("Worker unavailable or starting — see Data/logs/service.log"));
  platform::FixUtcSeconds(kNow + 6);
  Frame();
  const DrawnLabel* banner = Label("Worker unavailable or starting — see Data/logs/service.log");
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(banner->x, 250);
  EXPECT_EQ(banner->y, 944 - 76);
  EXPECT_EQ(banner->colour, 0xF55958u);
  EXPECT_EQ(canvas_->PixelAt(240, 944 - 80), 0x202A34u) << "banner panel";

  // The banner offers to restart the worker, at its right end; while the
  // restart runs it says so and cannot be pressed again.
  EXPECT_TRUE(Drawn("Restart the worker"));
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kRestartWorker, x, y));
  // CentreOf gives the middle of the button, which has to lie in the last 250 pixels and below the
  // banner's top edge at 944 - 86 = 858.
  EXPECT_GT(x, 1668 - 250);
  EXPECT_GT(y, 944 - 86);
  bridge.restartPending = true;
  Frame();
  EXPECT_TRUE(Drawn("Restarting…"));
  EXPECT_EQ(FindHitArea(Action::kRestartWorker), nullptr);
  // The same document becomes 5 s old again and the test leaves restartPending set, so freshness
  // alone must hide the banner.
  platform::FixUtcSeconds(kNow + 5);
  Frame();
  EXPECT_FALSE(Drawn("Restarting…")) << "a fresh document takes the banner away";
}

TEST_F(FrameTest, TooltipShiftedLeftAtTheRightEdgeButNotPastTheSidebar) {
  // The first argument is the text width. The panel adds 22 and stops at 500, so 600 gives 500 and
  // x = 1158, while 400 gives 422 and x = 1236. At the left, x never falls below 215, which clears
  // the sidebar.
  EXPECT_EQ(TooltipRect(600, 1650, 30, 1668, 944).x, 1668 - 500 - 10);
  EXPECT_EQ(TooltipRect(600, 1650, 30, 1668, 944).w, 500);
  EXPECT_EQ(TooltipRect(40, 1650, 30, 1668, 944).x, 1550);
  EXPECT_EQ(TooltipRect(400, 1650, 30, 1668, 944).x, 1668 - 422 - 10);
  EXPECT_EQ(TooltipRect(40, 100, 30, 1668, 944).x, 215);
  // Normally the panel sits 25 below the given y, as 100 gives 125. Near the bottom, 900 would
  // give 925, so it is held at 814 instead.
  EXPECT_EQ(TooltipRect(40, 800, 900, 1668, 944).y, 944 - 130);
  EXPECT_EQ(TooltipRect(40, 800, 100, 1668, 944).y, 125);

  ASSERT_TRUE(LoadState(BasicState("en")));
  ShowPage(8);
  Frame();
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kTimezonePicker, x, y));
  // Keeps the button's y but moves close to the right edge, so the tooltip has to shift left.
  MoveTo(1630, y);
  ASSERT_EQ(controls.hoverId, 595);
  Frame();
  const std::string tip = "Choose a timezone: automatically save and update local times";
  const DrawnLabel* shown = Label(tip);
  ASSERT_NE(shown, nullptr);
  int width = std::min(500, TextWidth(tip, kBodyFont) + 22);
  // The panel starts at 1668 - width - 10 and its text is inset by 10. The two tens cancel but are
  // kept to show both steps.
  EXPECT_EQ(shown->x, 1668 - width - 10 + 10);
  EXPECT_EQ(shown->y, y + 25 + 7);

  ui.contextMenuOpen = true;
  Frame();
  EXPECT_FALSE(Drawn(tip)) << "the context menu replaces the tooltip";
}

TEST_F(FrameTest, ShutdownOverlayOnEveryPageWithStatusBar) {
  ASSERT_TRUE(LoadState(BasicState("en")));
  program.shuttingDown = true;
  for (int page : {0, 3, 8}) {
    ShowPage(page);
    Frame();
    const DrawnLabel* title = Label("Finishing safely");
    ASSERT_NE(title, nullptr) << page;
    EXPECT_EQ(title->x, 250);
    EXPECT_EQ(title->y, 944 / 2 - 40);
    EXPECT_TRUE(Drawn("Acquisition and decoder must close their files before exit."));
    EXPECT_EQ(canvas_->PixelAt(230, 944 / 2 + 50), 0x202A34u);
    // The overlay does not replace the status bar, so "Idle" stays on pages 3 and 8; the dashboard
    // has no status bar to show it.
    EXPECT_EQ(Drawn("Idle"), page != 0);
  }
}

TEST_F(FrameTest, DashboardHasNoTitleStatusBarOrRefreshButton) {
  Json state = BasicState("en");
  ASSERT_TRUE(LoadState(state));
  Notice("Hello");
  Frame();
  EXPECT_EQ(FindHitArea(Action::kRefresh), nullptr);
  EXPECT_FALSE(Drawn("Idle"));
  EXPECT_TRUE(Drawn("Hello"));
  ShowPage(2);
  Frame();
  ASSERT_NE(FindHitArea(Action::kRefresh), nullptr);
  EXPECT_EQ(FindHitArea(Action::kRefresh)->x, 1668 - 235);
  // Text alone cannot tell the page title from another label with the same words, so position and
  // font must match too.
  bool titled = std::any_of(labels_.begin(), labels_.end(), [](const DrawnLabel& l) {
    return l.text == "Upcoming Passes" && l.x == 222 && l.y == 85 && l.font == kTitleFont;
  });
  EXPECT_TRUE(titled);
  EXPECT_TRUE(Drawn("Idle"));
  EXPECT_TRUE(Drawn("Station: 48.8566 / 2.3522"));
}

TEST_F(FrameTest, SelectedSatelliteCardOnTheMapPage) {
  Json state = BasicState("en");
  // The card must find its satellite by norad number, since the matching entry comes second. The
  // first has no angles or distance, and its name must not appear anywhere.
  state["positions"] = {{{"norad", 59051}, {"name", "OTHER"}},
                        {{"norad", 57166}, {"name", "METEOR-M2 3"}, {"azimuth", 123.45}, {"elevation", 41.26},
                         {"distance", 1234.4}, {"altitude", 823.6}, {"speed", 7.456}}};
  ASSERT_TRUE(LoadState(state));
  ShowPage(1);
  Frame();
  const DrawnLabel* name = nullptr;  // the card's title (the map labels the satellite too)
  for (const auto& l : labels_)
    if (l.text == "METEOR-M2 3" && l.font == kTitleFont) name = &l;
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->y, 131 + (944 - 164) - 104 + 14);
  // Checks the rounding as well: 123.45 becomes 123.5, 823.6 becomes 824 and 7.456 becomes 7.46.
  EXPECT_TRUE(Drawn("AZ 123.5\xC2\xB0   EL 41.3\xC2\xB0   1234 km   ALT 824 km   7.46 km/s"));
  EXPECT_FALSE(Drawn("OTHER"));
}

TEST_F(FrameTest, CloseButtonRedOnlyWhenHovered) {
  ASSERT_TRUE(LoadState(BasicState("en")));
  Frame();
  EXPECT_NE(canvas_->PixelAt(1668 - 5, 5), 0xC83428u);
  // Written directly, without moving the mouse, so only the drawing is tested.
  controls.hoverId = 902;
  Frame();
  EXPECT_EQ(canvas_->PixelAt(1668 - 5, 5), 0xC83428u);
  Rgb minimise = canvas_->PixelAt(1668 - 105, 5);
  controls.hoverId = 900;
  Frame();
  EXPECT_EQ(canvas_->PixelAt(1668 - 105, 5), minimise);
}

TEST_F(FrameTest, WatermarkOnlyAbove780) {
  shellImages.watermark = platform::RenderGradient(192, 192, 0xFFFFFF, 0xFFFFFF, 0);
  Frame();
  // The image is 192 pixels square with its corner at (9, height - 235), so adding 96 samples its
  // middle.
  Rgb shown = canvas_->PixelAt(9 + 96, 944 - 235 + 96);
  EXPECT_GT(shown & 0xFF, 0x40u) << "white at 110/255 over the dark sidebar";
  // 780 is itself too low for the watermark, so the limit is exclusive.
  Resize(1400, 780);
  Frame();
  EXPECT_LT(canvas_->PixelAt(9 + 96, 780 - 235 + 96) & 0xFF, 0x20u);
}

TEST_F(FrameTest, DropDownListsOnlyOnTheDashboard) {
  ASSERT_TRUE(LoadState(BasicState("en")));
  ui.hoursListOpen = true;
  Frame();
  ASSERT_NE(FindHitArea(Action::kHoursChoice + 2), nullptr);
  EXPECT_TRUE(Drawn("7 days"));
  program.currentPage = 2;  // left open while switching without ShowPage
  Frame();
  EXPECT_EQ(FindHitArea(Action::kHoursChoice + 2), nullptr);
  EXPECT_FALSE(Drawn("7 days"));
}

TEST_F(FrameTest, FrameCountersAdvance) {
  Frame();
  Frame();
  EXPECT_EQ(program.counters.fullFrames, 2);
  EXPECT_FALSE(program.redrawNeeded);
  EXPECT_EQ(ui.canvasW, 1668);
  EXPECT_EQ(ui.canvasH, 944);
}

TEST_F(FrameTest, HighDpiKeepsLogicalLayout) {
  // 144 dpi is 1.5 times 96, so a 2502 x 1416 canvas must still lay out as 1668 x 944 and keep hit
  // areas in logical pixels.
  platform::Canvas big(1668 * 3 / 2, 944 * 3 / 2);
  LoadFonts(big, 144, 144);
  program.canvas = &big;
  Frame();
  EXPECT_EQ(ui.canvasW, 1668);
  ASSERT_NE(FindHitArea(Action::kClose), nullptr);
  EXPECT_EQ(FindHitArea(Action::kClose)->x, 1668 - 38);
  // Fonts and canvas pointer go back to the fixture's own, because big is destroyed when this test
  // returns.
  LoadFonts(*canvas_, 96, 96);
  program.canvas = canvas_.get();
}

}  // namespace
}  // namespace skyvane::testing
