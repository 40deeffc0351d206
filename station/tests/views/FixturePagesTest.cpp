// The pages drawn from a state document shaped as the worker writes it
// (relative gallery paths, a null success rate, whole-second instants).
#include "tests/views/PageTestSupport.h"

namespace skyvane::testing {
namespace {

// Pages are drawn from one saved document that goes through LoadState, so reading the JSON is
// tested along with the drawing.
class FixturePagesTest : public PageTest {
 protected:
  // The language is patched into the parsed JSON before LoadState, so one file serves both
  // languages. A failed ASSERT here returns from this helper only; the calling test goes on.
  void LoadFixture(const std::string& language) {
    auto text = platform::ReadWholeFile(std::string(SKYVANE_SOURCE_DIR) + "/station/tests/fixtures/state-pages.json");
    ASSERT_TRUE(text.has_value());
    Json state = Json::parse(*text);
    state["config"]["language"] = language;
    ASSERT_TRUE(LoadState(state));
  }
};

// Each case reloads the document, draws one frame and looks for its texts and control ids there.
// The lists name what must be present, so an extra label or control does not fail a case.
TEST_F(FixturePagesTest, EveryPageInBothLanguages) {
  struct Case {
    int page;
    const char* language;
    std::vector<std::string> texts;
    std::vector<int> hitAreas;
  } cases[] = {
      {0, "en", {"Upcoming Passes", "Next Pass", "in 00:30:00", "Decoded Weather Images", "METEOR-M2 4"},
       {1, 550, 730, 30000, 20000, 700, 800}},
      {0, "fr", {"Prochains passages", "Prochain passage", "dans 00:30:00", "Images météo décodées", "Programmé"},
       {1, 550, 730, 30000, 700}},
      {1, "en", {"Legend", "METEOR-M2 3", "Alt. 824 km"}, {160, 161, 162, 530, 531, 532, 20000, 20001, 20002}},
      {2, "en", {"Start", "Profile confirmed", "Queued", "Stale GP", "Receive this satellite"},
       {1000, 130, 131, 132, 133, 300, 407, 10000, 10004, 140, 141}},
      {2, "fr", {"Début", "Profil confirmé", "Programmé", "GP périmées", "Recevoir ce satellite"}, {10000, 140}},
      {4, "en", {"RECEPTION SCHEDULER", "METEOR-M2 3", "Clear queue"}, {180, 181, 182, 1040, 183, 184, 185, 186}},
      {4, "fr", {"PLANIFICATEUR DE RÉCEPTION", "Vider la file"}, {180, 186}},
      {5, "en", {"1 / 3", "Export PNG", "No decoded weather images"}, {190, 191, 192, 193, 194}},
      {5, "fr", {"1 / 3", "Exporter JPEG", "Aucune image météo décodée"}, {190, 194}},
  };
  for (const auto& c : cases) {
    LoadFixture(c.language);
    ShowPage(c.page);
    Frame();
    for (const auto& text : c.texts) EXPECT_TRUE(Drawn(text)) << c.page << " " << c.language << ": " << text;
    for (int id : c.hitAreas) EXPECT_NE(FindHitArea(id), nullptr) << c.page << " " << c.language << ": " << id;
  }
}

TEST_F(FixturePagesTest, RelativeGalleryPathsReadFromTheInstallation) {
  LoadFixture("en");
  std::string preview = TextAt(ElementAt(ArrayAt(bridge.root(), "gallery"), 0), "preview");
  // With start position 0, rfind can match only at index 0, which makes this a prefix test.
  ASSERT_EQ(preview.rfind("Data/", 0), 0u) << "the worker writes installation-relative paths";
  SolidImage(preview, 80, 60, 0x30A050);
  ShowPage(5);
  Frame();
  EXPECT_TRUE(viewer.shownImage.Valid());
  EXPECT_FALSE(Drawn("No decoded weather images"));
  // The centre of the image area is 222 + 717 = 939 across and 187 + 325 = 512 down, a point that
  // a centred image covers at any size.
  EXPECT_EQ(Pixel(222 + 1434 / 2, 131 + 56 + 650 / 2), 0x30A050u);
  ShowPage(0);
  Frame();
  WaitForThumbnails();
  // The key is the path as the document gives it, still relative.
  EXPECT_EQ(dashboard.thumbnails.count(preview), 1u);
}

}  // namespace
}  // namespace skyvane::testing
