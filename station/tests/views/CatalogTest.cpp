/*
 * Checks the catalogue and history pages by drawing each alone into a fixed rectangle and reading
 * back the recorded labels, hit areas and pixels. A test builds a state document, loads it, draws
 * the page and, where needed, clicks the centre of a hit area to see the selection or the command
 * sent. Hit areas belong to the last draw, so the page is drawn again after a change of state
 * before its buttons are checked or clicked.
 */
#include "tests/PanelTestSupport.h"
#include "views/Catalog.h"

namespace skyvane::testing {
namespace {

class CatalogTest : public PanelTest {
 protected:
  static Json Entry(int norad, const std::string& name) { return Json{{"norad", norad}, {"name", name}}; }
  // The images are an array of `images` ones, since the card shows just their number. The start
  // lies one hour before the fixed clock.
  static Json Run(const std::string& satellite, double bytes, int images) {
    return Json{{"satellite", satellite}, {"start", kNow - 3600}, {"status", "Decoded"},
                {"bytes", bytes},         {"images", Json(std::vector<int>(size_t(images), 1))}};
  }
  void DrawCatalog(int h) {
    // The left, top and width of the page are fixed, so the positions expected below can be
    // computed from 222 and 131, and the height alone decides how many rows fit.
    DrawOnly([h] { DrawCatalogPage(222, 131, 1434, h); });
  }
  void DrawHistory(int h = 780) {
    DrawOnly([h] { DrawHistoryPage(222, 131, 1434, h); });
  }
  // Both ends of the id range are included. It tells how many rows can be clicked, whatever else
  // the page has registered.
  int Count(int from, int to) const {
    int n = 0;
    for (const auto& a : controls.hitAreas) n += a.id >= from && a.id <= to;
    return n;
  }
};

TEST_F(CatalogTest, ListShowsTheRowsThatFitAndSelects) {
  Json state = BasicState();
  for (int i = 0; i < 12; ++i) state["catalog"].push_back(Entry(40000 + i, "SAT " + std::to_string(i)));
  ASSERT_TRUE(LoadState(state));
  // Rows start 88 units apart and a row needs 83 units of its own: one row fits from 83, two from
  // 88 + 83 = 171. At 780 there is room for 8, and at 2000 the 12 entries are the limit.
  struct Case {
    int h, rows;
  } cases[] = {{82, 0}, {83, 1}, {170, 1}, {171, 2}, {780, 8}, {2000, 12}};
  for (const auto& c : cases) {
    DrawCatalog(c.h);
    EXPECT_EQ(Count(21000, 21099), c.rows) << c.h;
  }
  DrawCatalog(780);
  const HitArea* third = FindHitArea(Action::kCatalogEntry + 2);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->y, 131 + 2 * 88);
  EXPECT_EQ(third->w, 300);
  EXPECT_TRUE(Drawn("NORAD 40002"));
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kCatalogEntry + 2, x, y));
  program.currentPage = 6;
  Click(x, y);
  EXPECT_EQ(ui.selectedNorad, 40002);
  DrawCatalog(780);
  bool cardTitle = false;
  // The text alone would not tell the title of the card from the same name drawn elsewhere, so
  // colour and font are compared as well.
  for (const auto& l : labels_) cardTitle |= l.text == "SAT 2" && l.colour == 0xFF941Fu && l.font == kTitleFont;
  EXPECT_TRUE(cardTitle);
  // Row 2 starts at 131 + 176 = 307, so this samples y = 377 near its lower left corner. The next
  // line takes the same spot in row 1, which must keep the normal background.
  EXPECT_EQ(canvas_->PixelAt(230, 131 + 2 * 88 + 70), 0x202A34u) << "selected row";
  EXPECT_EQ(canvas_->PixelAt(230, 131 + 1 * 88 + 70), 0x151D25u);
}

TEST_F(CatalogTest, RecordCardInBothLanguages) {
  // The values carry more digits than the card shows, which tests the rounding: 0.5349 becomes
  // 0.53 and 98.7251 becomes 98.73. Frequencies are in Hz and appear in MHz with four decimals. No
  // operator is given, so the card falls back to its default.
  Json entry = {{"norad", 57166},
                {"name", "METEOR-M2 3"},
                {"transmission", "LRPT 137.900 MHz"},
                {"orbit", "SSO"},
                {"epoch", "2026-12-20T10:11:12Z"},
                {"age_days", 0.5349},
                {"inclination", 98.7251},
                {"period", 101.3},
                {"frequencies", {137100000, 137900000}},
                {"checked", "2026-12-20"}};
  struct Case {
    const char *language, *operatorLine, *age, *inclination, *frequencies, *checked, *footer, *epoch;
  } cases[] = {
      {"en", "Operator: NOAA", "GP age: 0.53 days", "Inclination: 98.73\xC2\xB0 \xC2\xB7 101.30 min",
       "Listed frequencies: 137.1000 / 137.9000 MHz", "Database retrieved: 2026-12-20",
       "A satellite in orbit is not necessarily an active transmitter.", "GP epoch: 2026-12-20T10:11:12Z"},
      {"fr", "Opérateur : NOAA", "Âge GP : 0.53 jours", "Inclinaison : 98.73\xC2\xB0 \xC2\xB7 101.30 min",
       "Fréquences répertoriées : 137.1000 / 137.9000 MHz", "Consultation de la base : 2026-12-20",
       "Un satellite en orbite n'est pas nécessairement un émetteur actif.", "Époque GP : 2026-12-20T10:11:12Z"},
  };
  for (const auto& c : cases) {
    // The language is part of the state document, so the state is loaded anew for each language.
    Json state = BasicState(c.language);
    state["catalog"] = {entry};
    ASSERT_TRUE(LoadState(state));
    ui.selectedNorad = 57166;
    DrawCatalog(780);
    for (const char* text : {c.operatorLine, c.age, c.inclination, c.frequencies, c.checked, c.footer,
                             "NORAD 57166 \xC2\xB7 SSO", c.epoch})
      EXPECT_TRUE(Drawn(text)) << c.language << ": " << text;
    ASSERT_TRUE(Label("METEOR-M2 3"));
  }

  // Nothing selected that the catalogue knows: empty texts and the defaults.
  ui.selectedNorad = 1;
  // The language is still French from the last case. An unknown number must not show the one entry
  // that exists, nor the number asked for: the card says NORAD 0, and the empty frequency list
  // leaves two blanks before "MHz".
  DrawCatalog(780);
  for (const char* text : {"Opérateur : NOAA", "NORAD 0 \xC2\xB7 \xE2\x80\x94", "Époque GP : \xE2\x80\x94",
                           "Âge GP : 0.00 jours", "Fréquences répertoriées :  MHz"})
    EXPECT_TRUE(Drawn(text)) << text;
}

TEST_F(CatalogTest, HistoryCardsAndDecodeButtons) {
  Json state = BasicState();
  // 104857600 bytes are 100 times 1048576, hence "100.0 MiB". The second run covers zero bytes and
  // an empty image list.
  state["history"] = {Run("METEOR-M2 3", 104857600, 3), Run("METEOR-M2 4", 0, 0)};
  ASSERT_TRUE(LoadState(state));
  DrawHistory();
  EXPECT_TRUE(Drawn("Decoded   \xC2\xB7   100.0 MiB IQ   \xC2\xB7   3 images"));
  EXPECT_TRUE(Drawn("Decoded   \xC2\xB7   0.0 MiB IQ   \xC2\xB7   0 images"));
  EXPECT_TRUE(Drawn("METEOR-M2 3   " + StationTime(kNow - 3600, true)));
  EXPECT_FALSE(HasArea(196)) << "no session yet";
  EXPECT_TRUE(HasArea(Action::kDecodeFile) && HasArea(Action::kApplyDecoderDate) && HasArea(Action::kIqPathField) &&
              HasArea(Action::kDecoderDateField));

  // The decode buttons send what the fields hold.
  controls.fields.SetText("iq_path", "/data/pass 1.wav");
  program.currentPage = 7;
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kDecodeFile, x, y));
  Click(x, y);
  Json decode = OnlyCommand();
  EXPECT_EQ(decode["action"], "decode");
  EXPECT_EQ(decode["path"], "/data/pass 1.wav");

  // Decoding the last capture needs a session and neither a capture nor a decoding in progress.
  // The last case shows that being idle is not enough without a session.
  struct Case {
    bool session, capturing, decoding, enabled;
  } cases[] = {
      {true, false, false, true}, {true, true, false, false}, {true, false, true, false}, {false, false, false, false}};
  for (const auto& c : cases) {
    Json s = state;
    // Without a session the member is left out altogether instead of being set to an empty value.
    if (c.session) s["session"] = {{"bytes", 10}};
    s["capturing"] = c.capturing;
    s["decoding"] = c.decoding;
    ASSERT_TRUE(LoadState(s));
    DrawHistory();
    EXPECT_EQ(HasArea(196), c.enabled) << c.session << c.capturing << c.decoding;
    EXPECT_TRUE(HasArea(Action::kDecodeFile)) << "decoding a file stays possible";
  }
  state["session"] = {{"bytes", 10}};
  ASSERT_TRUE(LoadState(state));
  DrawHistory();
  // The "decode" command of the first click is removed, because OnlyCommand() expects a single
  // one.
  ClearCommands();
  ASSERT_TRUE(CentreOf(196, x, y));
  Click(x, y);
  EXPECT_EQ(OnlyCommand()["action"], "decode_last");
}

TEST_F(CatalogTest, HistoryCardShowsTheCaptureAndThePassItDecodedTo) {
  Json state = BasicState();
  // 52428800 bytes are 50.0 MiB. The 612.4 seconds set below are 10 minutes and 12.4 seconds, and
  // the fraction is dropped: 00:10:12.
  Json run = Run("METEOR-M2 3", 52428800, 12);
  run["status"] = "Decoded \xC2\xB7 meteor_lrpt_80k";
  run["duration"] = 612.4;
  // Lies 100 seconds after the start of the capture, so the two times on the card differ by at
  // least a minute and cannot be mistaken for each other.
  run["pass_start"] = kNow - 3500;
  // 1024 bytes round to 0.0 MiB, which still has to be printed.
  Json plain = Run("METEOR-M2 4", 1024, 0);
  plain["status"] = "No signal";
  state["history"] = {run, plain};
  ASSERT_TRUE(LoadState(state));
  DrawHistory();
  EXPECT_TRUE(Drawn("METEOR-M2 3   " + StationTime(kNow - 3600, true) + "   \xC2\xB7   00:10:12   \xC2\xB7   pass " +
                    StationTime(kNow - 3500, true)));
  EXPECT_TRUE(Drawn("Decoded \xC2\xB7 meteor_lrpt_80k   \xC2\xB7   50.0 MiB IQ   \xC2\xB7   12 images"));
  // without a length or a decoded pass, the capture's start alone
  EXPECT_TRUE(Drawn("METEOR-M2 4   " + StationTime(kNow - 3600, true)));
  EXPECT_TRUE(Drawn("No signal   \xC2\xB7   0.0 MiB IQ   \xC2\xB7   0 images"));
}

TEST_F(CatalogTest, HistoryScrollAndEmptyList) {
  Json state = BasicState("fr");
  for (int i = 0; i < 12; ++i) state["history"].push_back(Run("SAT " + std::to_string(i), 1048576, 1));
  ASSERT_TRUE(LoadState(state));
  // Cards from y + 165 while r <= y + h - 90: 780 high fits 6.
  DrawHistory(780);
  int cards = 0;
  // Every card's title starts with the satellite's name, so counting labels that begin with "SAT "
  // counts the cards.
  for (const auto& l : labels_) cards += l.text.rfind("SAT ", 0) == 0;
  EXPECT_EQ(cards, 6);
  // The scroll position counts cards, not pixels: at 10 the first card drawn is SAT 10.
  ui.pageScroll = 10;
  DrawHistory(780);
  EXPECT_TRUE(Drawn("SAT 10   " + StationTime(kNow - 3600, true)));
  EXPECT_FALSE(Drawn("SAT 9   " + StationTime(kNow - 3600, true)));
  // Beyond the end of the 12 runs no card is left to draw, but the list is not empty and the
  // message must stay away.
  ui.pageScroll = 40;
  DrawHistory(780);
  EXPECT_FALSE(Drawn("Aucune réception enregistrée.")) << "only an empty history says so";

  state["history"] = Json::array();
  ASSERT_TRUE(LoadState(state));
  // Back to the top, so that the message below depends on the empty list alone.
  ui.pageScroll = 0;
  DrawHistory(780);
  ASSERT_TRUE(Label("Aucune réception enregistrée."));
  EXPECT_EQ(Label("Aucune réception enregistrée.")->y, 131 + 165 + 20);
  // The controls for decoding a file do not depend on the history and stay when it is empty.
  EXPECT_TRUE(Drawn("Décoder ce fichier"));
  EXPECT_TRUE(Drawn("Date UTC archive YYYY-MM-DD (vide = date fichier)"));
}

}  // namespace
}  // namespace skyvane::testing
