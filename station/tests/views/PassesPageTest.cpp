/*
 * Checks the passes table and the scheduler page by loading a built state document, drawing a
 * frame and reading back labels, hit areas and written commands. The passes tests share four
 * passes whose name, start and elevation orders differ, so a wrong sort key or filter changes the
 * listed names. Clicks go to hit areas left by the last frame, so a frame has to come before a
 * click. Commands are cleared first, so the one read back belongs to the click under test.
 */
#include "tests/views/PageTestSupport.h"

namespace skyvane::testing {
namespace {

class PassesPageTest : public PageTest {
 protected:
  // Four passes: a compatible one without the member, mixed letter cases,
  // and keys that order differently by name, start and elevation.
  void LoadPasses(const std::string& language = "en") {
    Json state = BasicState(language);
    Json passes = Json::array();
    passes.push_back(PassAt("METEOR-M2 4", kNow + 3000, 40));
    passes.push_back(PassAt("Meteor-M2 3", kNow + 1000, 70));
    passes.push_back(PassAt("NOAA 19", kNow + 2000, 20, false));
    Json unknown = PassAt("METEOR-M2 2", kNow + 4000, 55);
    unknown.erase("compatible");
    passes.push_back(unknown);
    state["passes"] = passes;
    ASSERT_TRUE(LoadState(state));
    program.currentPage = 2;
  }

  // Rebuilds the list straight from the current filter, search text and sort state, without
  // drawing, so a test can change one of them and read the new row order at once.
  std::vector<std::string> ListedNames() {
    BuildPassesList();
    std::vector<std::string> names;
    for (const auto& row : PassesRows()) names.push_back(row.name);
    return names;
  }

  // Uses the areas of the frame drawn last, then draws again so that a following call finds those
  // of the new state. A missing id ends this helper, not the calling test.
  void ClickHit(int id) {
    int x = 0, y = 0;
    ASSERT_TRUE(CentreOf(id, x, y)) << id;
    Click(x, y);
    Frame();
  }
};

using Names = std::vector<std::string>;

TEST_F(PassesPageTest, FiltersAndSearch) {
  LoadPasses();
  Frame();  // the first frame loads the edit fields
  // Two passes are dropped: NOAA 19, marked false, and METEOR-M2 2, which lacks the member. The
  // other two stand in order of start, +1000 before +3000.
  EXPECT_EQ(ListedNames(), (Names{"Meteor-M2 3", "METEOR-M2 4"})) << "absent \"compatible\" counts as not compatible";
  ui.compatibleOnly = false;
  EXPECT_EQ(ListedNames(), (Names{"Meteor-M2 3", "NOAA 19", "METEOR-M2 4", "METEOR-M2 2"}));

  struct Case {
    const char* search;
    Names expected;
  } cases[] = {
      {"m2 3", {"Meteor-M2 3"}},
      {"METEOR", {"Meteor-M2 3", "METEOR-M2 4", "METEOR-M2 2"}},
      {"noaa", {"NOAA 19"}},
      {"goes", {}},
  };
  // The search ignores letter case and matches inside the name. The compatibility filter is still
  // off, so "noaa" can find its pass.
  for (const auto& c : cases) {
    controls.fields.SetText("search", c.search);
    EXPECT_EQ(ListedNames(), c.expected) << c.search;
  }
  Frame();
  EXPECT_TRUE(Drawn("No matching passes. Check cache and filters."));
  EXPECT_EQ(FindHitArea(Action::kPassesRow), nullptr);
}

TEST_F(PassesPageTest, HeaderClicksSortAndReverse) {
  LoadPasses();
  ui.compatibleOnly = false;
  Frame();
  struct Case {
    int header;
    Names expected;
  } cases[] = {
      {300, {"METEOR-M2 2", "METEOR-M2 4", "Meteor-M2 3", "NOAA 19"}},  // by character code
      {300, {"NOAA 19", "Meteor-M2 3", "METEOR-M2 4", "METEOR-M2 2"}},  // same header again: reversed
      {303, {"NOAA 19", "METEOR-M2 4", "METEOR-M2 2", "Meteor-M2 3"}},  // another header: ascending
      {306, {"Meteor-M2 3", "NOAA 19", "METEOR-M2 4", "METEOR-M2 2"}},  // frequency sorts by AOS
      {307, {"Meteor-M2 3", "NOAA 19", "METEOR-M2 4", "METEOR-M2 2"}},  // reception sorts by AOS
      {307, {"METEOR-M2 2", "METEOR-M2 4", "NOAA 19", "Meteor-M2 3"}},
  };
  // The cases build on one another: a click on the current column flips the direction, a click on
  // another starts ascending. By elevation the order is 20, 40, 55, 70; by start it is +1000,
  // +2000, +3000, +4000. By name, "METEOR" precedes "Meteor" because 'E' has a lower code than
  // 'e'.
  for (const auto& c : cases) {
    ClickHit(c.header);
    EXPECT_EQ(ListedNames(), c.expected) << c.header;
  }
}

TEST_F(PassesPageTest, NarrowWindowHidesRightmostColumns) {
  ui.columnWidths = {300, 300, 300, 300, 100, 100, 100, 100};
  std::vector<ColumnSpan> columns = PassColumns(222, 1126);
  // Three columns of 300 use 900 of the 1126 pixels, so the fourth is cut from 300 to the
  // remaining 226 and the last four get width 0.
  EXPECT_EQ(columns[3].x, 222 + 900);
  EXPECT_EQ(columns[3].w, 226);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(columns[size_t(i)].w, 0) << i;

  LoadPasses();
  canvas_->Resize(1360, 840);
  Frame();
  EXPECT_NE(FindHitArea(Action::kSortColumn + 3), nullptr);
  EXPECT_EQ(FindHitArea(Action::kSortColumn + 4), nullptr);
  EXPECT_FALSE(Drawn("AOS az."));
  const HitArea* row = FindHitArea(Action::kPassesRow);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->x + row->w, 222 + 1126);
}

TEST_F(PassesPageTest, ScrollStopsAtLastFullPage) {
  Json state = BasicState();
  for (int i = 0; i < 43; ++i) state["passes"].push_back(PassAt("METEOR " + std::to_string(100 + i), kNow + 100 * i, 30));
  ASSERT_TRUE(LoadState(state));
  program.currentPage = 2;
  canvas_->Resize(1668, 914);  // content height 750: room for 10 rows
  ui.pageScroll = 100;
  Frame();
  // 43 passes less 10 visible rows leaves 33 as the highest first row, so the scroll of 100 is cut
  // back to it. Row ids carry the list index, not the screen position, so the top row has id
  // offset 33.
  EXPECT_EQ(ui.pageScroll, 33);
  EXPECT_NE(FindHitArea(Action::kPassesRow + 33), nullptr);
  EXPECT_NE(FindHitArea(Action::kPassesRow + 42), nullptr);
  EXPECT_EQ(FindHitArea(Action::kPassesRow + 32), nullptr);
  EXPECT_EQ(FindHitArea(Action::kPassesRow + 43), nullptr);
  EXPECT_EQ(FindHitArea(Action::kPassesRow + 33)->y, 131 + 82 + 40);
}

TEST_F(PassesPageTest, RowSelectionAndQueueCommand) {
  LoadPasses();
  Frame();
  EXPECT_EQ(ui.selectedPassId, "Meteor-M2 3-" + std::to_string(kNow + 1000)) << "first row selected by default";
  EXPECT_TRUE(Drawn("Meteor-M2 3"));

  ClickHit(10001);
  std::string second = "METEOR-M2 4-" + std::to_string(kNow + 3000);
  EXPECT_EQ(ui.selectedPassId, second);
  EXPECT_EQ(Label("METEOR-M2 4") ? Label("METEOR-M2 4")->font : -1, kBodyFont);
  bool titled = false;
  // The name is drawn both in the row and as the card's title, so the font tells them apart.
  for (const auto& name : LabelsInFont(kTitleFont)) titled |= name == "METEOR-M2 4";
  EXPECT_TRUE(titled) << "detail card shows the selected pass";

  ClearCommands();
  ClickHit(140);
  Json command = OnlyCommand();
  EXPECT_EQ(command["action"], "queue");
  EXPECT_EQ(command["id"], second);
}

TEST_F(PassesPageTest, ReceiveDisabledWhenPassCannotBeReceived) {
  Json state = BasicState();
  Json pass = PassAt("METEOR-M2 3", kNow + 500, 50);
  pass["can_receive"] = false;
  state["passes"].push_back(pass);
  ASSERT_TRUE(LoadState(state));
  program.currentPage = 2;
  Frame();
  EXPECT_TRUE(Drawn("Receive this satellite"));
  // A disabled button keeps its text but has no hit area; the radio profile button does not depend
  // on can_receive.
  EXPECT_EQ(FindHitArea(Action::kQueuePass), nullptr);
  EXPECT_NE(FindHitArea(Action::kRadioProfile), nullptr);
}

TEST_F(PassesPageTest, StatusTextLastRuleWins) {
  struct Case {
    bool eligible, queued, stale;
    const char* english;
    const char* french;
  } cases[] = {
      {false, false, false, "Unverified", "Non vérifiée"},
      {true, false, false, "Profile confirmed", "Profil confirmé"},
      {true, true, false, "Queued", "Programmé"},
      {true, true, true, "Stale GP", "GP périmées"},
      {false, false, true, "Stale GP", "GP périmées"},
  };
  // Stale beats queued and queued beats eligible. The function needs just the pass and the model's
  // language, so no state is loaded.
  for (const auto& c : cases) {
    Json pass{{"eligible", c.eligible}, {"queued", c.queued}, {"stale", c.stale}};
    model.language = "en";
    EXPECT_EQ(PassStatusText(&pass), c.english);
    model.language = "fr";
    EXPECT_EQ(PassStatusText(&pass), c.french);
  }
}

TEST_F(PassesPageTest, FrenchHeadersAndDetail) {
  LoadPasses("fr");
  Frame();
  for (const char* text : {"Début", "Durée", "Élév. max", "AOS az.", "Fréquence", "Réception", "Profil radio",
                           "Recevoir ce satellite", "Meteor compatibles", "7 j"})
    EXPECT_TRUE(Drawn(text)) << text;
  EXPECT_TRUE(Drawn("137.9000*"));
  EXPECT_EQ(FindHitArea(Action::kResizeColumn)->text, "Glisser : largeur de colonne");
}

class SchedulerPageTest : public PageTest {};

TEST_F(SchedulerPageTest, ButtonsWriteCommands) {
  Json state = BasicState();
  state["config"]["auto"] = true;
  ASSERT_TRUE(LoadState(state));
  program.currentPage = 4;
  Frame();  // the first frame takes the satellite from the configuration
  // Set after that frame, which would otherwise overwrite it; the verify command has to carry this
  // number.
  ui.selectedNorad = 59051;
  struct Case {
    int id;
    Json expected;
  } cases[] = {
      {180, {{"action", "auto"}, {"enabled", false}}},
      {185, {{"action", "verify"}, {"norad", 59051}}},
      {186, {{"action", "clear_queue"}}},
  };
  for (const auto& c : cases) {
    Frame();
    ClearCommands();
    int x = 0, y = 0;
    ASSERT_TRUE(CentreOf(c.id, x, y)) << c.id;
    Click(x, y);
    Json command = OnlyCommand();
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(command[key], value) << c.id << " " << key;
  }

  Frame();
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kSwitchProfile, x, y));
  Click(x, y);
  EXPECT_EQ(controls.fields.Text("pipeline"), "meteor_lrpt_80k");
  Click(x, y);
  EXPECT_EQ(controls.fields.Text("pipeline"), "meteor_lrpt_72k");
}

TEST_F(SchedulerPageTest, QueueListAndEmptyTexts) {
  Json state = BasicState("fr");
  state["catalog"] = {{{"norad", 57166}, {"name", "METEOR-M2 3"}, {"source", "bundled"}}};
  ASSERT_TRUE(LoadState(state));
  program.currentPage = 4;
  Frame();
  EXPECT_TRUE(Drawn("Aucun passage dans la file."));
  EXPECT_TRUE(Drawn("Source : bundled"));
  EXPECT_TRUE(Drawn("Confirmation : Non disponible"));

  for (int i = 0; i < 12; ++i) state["queue"].push_back(PassAt("Q" + std::to_string(i), kNow + 1000 * i, 33.33));
  state["config"]["language"] = "en";
  ASSERT_TRUE(LoadState(state));
  Frame();
  EXPECT_FALSE(Drawn("No queued passes."));
  // Rows from y + 515, 35 apart, while at or above y + h - 45: content
  // y 131 and h 780 leave rows for y + 515 ... y + 725.
  int rows = 0;
  // A queue row starts with its pass name, Q0 to Q11, and holds the elevation 33.33 to one
  // decimal; testing for both keeps other labels beginning with Q out of the count.
  for (const auto& l : labels_)
    if (l.text.rfind("Q", 0) == 0 && l.text.find("33.3\xC2\xB0") != std::string::npos) {
      EXPECT_EQ(l.y, 131 + 515 + 35 * rows);
      ++rows;
    }
  EXPECT_EQ(rows, 7);
}

}  // namespace
}  // namespace skyvane::testing
