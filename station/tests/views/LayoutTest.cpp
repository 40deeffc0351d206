// Layout at the two sizes a station is used at (the minimum 1360 x 840 and
// the default 1668 x 944) in both languages: every text has its room, no
// two controls share a spot, and the floating panels (notice, tooltip,
// banner) stay clear of what they must not cover.
#include "tests/views/PageTestSupport.h"
#include "views/About.h"
#include "views/SDRPanel.h"
#include "views/Spectrum.h"

#include <sstream>

namespace skyvane::testing {
namespace {

struct Size {
  int w, h;
};
constexpr Size kSizes[] = {{1360, 840}, {1668, 944}};
constexpr const char* kLanguages[] = {"fr", "en"};

class LayoutTest : public PageTest {
 protected:
  void TearDown() override {
    CloseAboutWindow();
    PageTest::TearDown();
  }

  void LoadFixture(const std::string& language) {
    auto text = platform::ReadWholeFile(std::string(SKYVANE_SOURCE_DIR) + "/station/tests/fixtures/state-pages.json");
    ASSERT_TRUE(text.has_value());
    Json state = Json::parse(*text);
    state["config"]["language"] = language;
    ASSERT_TRUE(LoadState(state));
  }

  void DrawAt(Size size, int page) {
    canvas_->Resize(size.w, size.h);
    ShowPage(page);
    Frame();
  }

  // The labels of the last frame that were cut to fit their width.
  std::string ShortenedLabels() const {
    std::ostringstream out;
    for (const auto& l : labels_)
      if (l.Shortened()) out << "\n  \"" << l.wanted << "\" drawn as \"" << l.text << "\"";
    return out.str();
  }

  // Pairs of controls of the last frame that overlap. Two kinds overlap by
  // design: a passes-list column's width grip straddles its header cell,
  // and satellites (ids from 20000) are drawn wherever they are, over the
  // map's own controls too.
  std::string OverlappingControls() const {
    auto designed = [](int id) { return (id >= 400 && id <= 407) || id >= 20000; };
    std::ostringstream out;
    const auto& areas = controls.hitAreas;
    for (size_t i = 0; i < areas.size(); ++i)
      for (size_t j = i + 1; j < areas.size(); ++j) {
        const HitArea &a = areas[i], &b = areas[j];
        if (a.id == b.id || designed(a.id) || designed(b.id)) continue;
        if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
          out << "\n  " << a.id << " and " << b.id << " at " << b.x << "," << b.y;
      }
    return out.str();
  }

  static bool Intersects(const Rect& r, const HitArea& a) {
    return a.x < r.x + r.w && r.x < a.x + a.w && a.y < r.y + r.h && r.y < a.y + a.h;
  }
};

TEST_F(LayoutTest, EveryTextFitsAndNoControlsOverlapOnEveryPage) {
  for (const char* language : kLanguages)
    for (Size size : kSizes) {
      LoadFixture(language);
      for (int page = 0; page < kPageCount; ++page) {
        DrawAt(size, page);
        std::string where = std::string(language) + " " + std::to_string(size.w) + "x" + std::to_string(size.h) +
                            " page " + std::to_string(page);
        EXPECT_EQ(ShortenedLabels(), "") << where;
        EXPECT_EQ(OverlappingControls(), "") << where;
        for (const auto& a : controls.hitAreas)
          EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= size.w && a.y + a.h <= size.h)
              << where << ": control " << a.id << " leaves the window";
      }
      // The dashboard receiver card's other tabs and the timezone picker.
      for (int tab : {1, 2}) {
        program.dashboardReceiverTab = tab;
        DrawAt(size, 0);
        EXPECT_EQ(ShortenedLabels(), "") << language << " " << size.w << " receiver tab " << tab;
      }
      program.dashboardReceiverTab = 0;
      DrawAt(size, 8);
      RunAction(Action::kTimezonePicker);
      Frame();
      EXPECT_EQ(ShortenedLabels(), "") << language << " " << size.w << " timezone picker";
    }
}

TEST_F(LayoutTest, AboutWindowTextsFitInBothLanguages) {
  // The installation of the build tree ships the real notices.
  std::string stage = std::string(SKYVANE_STAGE_DIR) + "/";
  for (const char* language : kLanguages) {
    model.language = language;
    program.installFolder = stage;
    CloseAboutWindow();
    labels_.clear();
    OpenAboutWindow();
    ASSERT_GT(about.rows.size(), 3u);
    for (int row = 0; row < int(about.rows.size()); ++row) {
      labels_.clear();
      about.selected = row;
      about.listScroll = std::max(0, row - kAboutListRows + 1);
      LoadNoticeText();
      DrawAbout();
      EXPECT_EQ(ShortenedLabels(), "") << language << " " << about.rows[size_t(row)].component;
    }
  }
}

TEST_F(LayoutTest, NoticeStaysClearOfControls) {
  // Bottom right unless a control is there: the receiver page's audio
  // button and volume, the passes page's receive button, the dashboard's
  // image buttons.
  for (Size size : kSizes)
    for (int page : {0, 2, 3, 5, 7}) {
      LoadFixture("en");
      DrawAt(size, page);
      Rect r = NoticeRect(size.w, size.h);
      for (const auto& a : controls.hitAreas)
        EXPECT_FALSE(Intersects(r, a)) << size.w << " page " << page << ": the notice covers control " << a.id;
      EXPECT_GE(r.y, kTitleBarHeight);
      EXPECT_EQ(r.x, size.w - 575);
    }
  // With nothing beneath it the notice keeps its place.
  LoadFixture("en");
  DrawAt({1668, 944}, 6);
  Rect free = NoticeRect(1668, 944);
  EXPECT_EQ(free.y, 944 - 64);
}

TEST_F(LayoutTest, ANoticeEndingInAPathKeepsTheFileName) {
  LoadFixture("en");
  const std::string name = "20260921-151320-M2-3_20260301.png";
  const std::string notice = "Export created: " + root_ + "/a/rather/deep/folder/of/the/installation/Data/exports/" + name;
  Notice(notice);
  DrawAt({1360, 840}, 5);
  const DrawnLabel* shown = nullptr;
  for (const auto& l : labels_)
    if (l.wanted == notice) shown = &l;
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->Shortened()) << "the path is longer than the panel";
  EXPECT_EQ(shown->text.substr(0, 16), "Export created: ");
  EXPECT_EQ(shown->text.substr(shown->text.size() - name.size() - 4), "\xE2\x80\xA6/" + name);
  EXPECT_LE(TextWidth(shown->text, kBodyFont), 530);

  // A text without a folder is cut at its end as any label is.
  EXPECT_EQ(FitLabelKeepingName("Export created", kBodyFont, 60), FitLabel("Export created", kBodyFont, 60));
}

TEST_F(LayoutTest, StaleBannerEndsWithTheContent) {
  Json state = BasicState("en");
  state["time"] = kNow - 30;
  for (Size size : kSizes)
    for (int page : {0, 3}) {
      ASSERT_TRUE(LoadState(state));
      DrawAt(size, page);
      Rect content = ContentRect(page, size.w, size.h);
      const int right = content.x + content.w, y = size.h - 86 + 21;
      // Its restart button ends 4 pixels inside the banner's right end.
      EXPECT_EQ(Pixel(right - 2, y), 0x202A34u) << size.w << " page " << page;
      EXPECT_NE(Pixel(right + 3, y), 0x202A34u) << size.w << " page " << page << ": past the content's edge";
    }
}

TEST_F(LayoutTest, TooltipShowsAboveTheTimezonePicker) {
  LoadFixture("en");
  DrawAt({1360, 840}, 8);
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kTimezonePicker, x, y));
  RunAction(Action::kTimezonePicker);
  ASSERT_TRUE(settings.pickerOpen);
  Frame();
  // The part of the timezone button left of the picker.
  const HitArea* button = FindHitArea(Action::kTimezonePicker);
  ASSERT_NE(button, nullptr);
  MoveTo(button->x + 40, button->y + 10);
  ASSERT_EQ(controls.hoverId, 595);
  Frame();
  const std::string tip = "Choose a timezone: automatically save and update local times";
  size_t tooltip = labels_.size(), picker = labels_.size();
  for (size_t i = 0; i < labels_.size(); ++i) {
    if (labels_[i].wanted == tip) tooltip = i;
    if (labels_[i].wanted == "Choose an IANA timezone") picker = i;
  }
  ASSERT_LT(tooltip, labels_.size());
  ASSERT_LT(picker, labels_.size());
  EXPECT_GT(tooltip, picker) << "the tooltip is drawn after (over) the picker";
}

TEST_F(LayoutTest, TypedTextSitsWhereThePlaceholderDoes) {
  LoadFixture("en");
  DrawAt({1668, 944}, 2);
  const DrawnLabel* placeholder = Label("Search satellite");
  ASSERT_NE(placeholder, nullptr);
  controls.fields.SetText("search", "METEOR");
  Frame();
  const DrawnLabel* typed = Label("METEOR");
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->y, placeholder->y);

  DrawAt({1668, 944}, 8);
  RunAction(Action::kTimezonePicker);
  Frame();
  placeholder = Label("Search: Paris, Tokyo, New York, UTC\xE2\x80\xA6");
  ASSERT_NE(placeholder, nullptr);
  int placeholderY = placeholder->y;
  Type("Paris");
  Frame();
  ASSERT_NE(Label("Paris"), nullptr);
  EXPECT_EQ(Label("Paris")->y, placeholderY);
}

TEST_F(LayoutTest, ZoneCountAgreesWithItsNumber) {
  struct Case {
    const char* language;
    Json zones;
    const char* line;
  } cases[] = {
      {"fr", Json::array(), "0 fuseau · molette pour défiler · Entrée pour choisir"},
      {"fr", {"UTC"}, "1 fuseau · molette pour défiler · Entrée pour choisir"},
      {"fr", {"UTC", "Europe/Paris"}, "2 fuseaux · molette pour défiler · Entrée pour choisir"},
      {"en", Json::array(), "0 timezones · scroll to browse · Enter to choose"},
      {"en", {"UTC"}, "1 timezone · scroll to browse · Enter to choose"},
      {"en", {"UTC", "Europe/Paris"}, "2 timezones · scroll to browse · Enter to choose"},
  };
  for (const auto& c : cases) {
    Json state = BasicState(c.language);
    state["timezones"] = c.zones;
    ASSERT_TRUE(LoadState(state));
    ShowPage(8);
    settings.pickerOpen = true;
    Frame();
    EXPECT_TRUE(Drawn(c.line)) << c.line;
  }
}

TEST_F(LayoutTest, PeakReadingInTheWindowsLanguage) {
  StartSpectrumReader();
  for (const char* language : kLanguages) {
    ASSERT_TRUE(LoadState(BasicState(language)));
    SpectrumFrame frame;
    frame.sequence = std::string(language) == "fr" ? 1 : 2;
    frame.stream = 1;
    frame.time = double(kNow);
    frame.centre = 137900000;
    frame.sampleRate = 1024000;
    frame.bins.fill(-60);
    frame.bins[100] = -31.25f;
    auto bytes = EncodeSpectrumFrame(frame);
    ASSERT_TRUE(PublishSpectrumFrame(bytes.data(), bytes.size()));
    ShowPage(0);
    Frame();
    EXPECT_TRUE(Drawn(std::string(language) == "fr" ? "Pic : -31.2 dBFS" : "Peak: -31.2 dBFS") ||
                Drawn(std::string(language) == "fr" ? "Pic : -31.3 dBFS" : "Peak: -31.3 dBFS"))
        << language;
  }
  StopSpectrumReader();
}

}  // namespace
}  // namespace skyvane::testing
