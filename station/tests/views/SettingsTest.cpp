/*
 * These tests exercise the settings form between the worker's configuration and the commands sent
 * back to it. LoadState takes in a state document and SyncFieldsFromConfig copies its
 * configuration into the text fields; saving turns the fields into one command, with typed numbers
 * checked on the way. Backup, restore and the time zone picker use the same fields and report
 * through the notice or the command list. Loading has to come before syncing, since the fields are
 * filled from the loaded model.
 */
#include "tests/StationTestSupport.h"

namespace skyvane::testing {
namespace {

class SettingsTest : public StationTest {
 protected:
  // Each test starts with an English state and the form already filled from it, so a later sync
  // shows how loaded fields react to a changed configuration.
  void SetUp() override {
    StationTest::SetUp();
    ASSERT_TRUE(LoadState(BasicState("en")));
    SyncFieldsFromConfig();
  }
};

// Comma and point both serve as the decimal separator, blanks around the number are dropped, and a
// digit on one side of the separator is enough: "-3." is -3 and "+.25" is 0.25. Exponents,
// hexadecimal, "inf" and a blank after the sign are refused.
TEST_F(SettingsTest, NumberCheck) {
  struct Case {
    const char* text;
    bool valid;
    double value;
  } cases[] = {
      {"48,5", true, 48.5}, {"  12  ", true, 12},  {"-3.", true, -3},  {"+.25", true, 0.25}, {"0", true, 0},
      {"1e3", false, 0},    {"12a", false, 0},     {"", false, 0},     {"   ", false, 0},    {"1,2,3", false, 0},
      {".", false, 0},      {"- 5", false, 0},     {"0x1F", false, 0}, {"inf", false, 0},
  };
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(ParseTypedNumber(c.text, v), c.valid) << '"' << c.text << '"';
    // The output value is compared only for accepted text; nothing is expected of it after a
    // refusal.
    if (c.valid) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

// Every field has its own number of decimals: eight for latitude, one for gain, none for
// frequency. tune_mhz shows the same frequency in MHz, 137900000 / 1000000 with four decimals,
// which gives 137.9000.
TEST_F(SettingsTest, FieldsLoadedWithTheirFormats) {
  EXPECT_EQ(controls.fields.Text("latitude"), "48.85660000");
  EXPECT_EQ(controls.fields.Text("gain"), "33.8");
  EXPECT_EQ(controls.fields.Text("minimum_elevation"), "20.0");
  EXPECT_EQ(controls.fields.Text("frequency"), "137900000");
  EXPECT_EQ(controls.fields.Text("tune_mhz"), "137.9000");
  EXPECT_EQ(controls.fields.Text("station_name"), "Rooftop");
  EXPECT_TRUE(controls.fields.Find("altitude")->numeric);
  EXPECT_FALSE(controls.fields.Find("pipeline")->numeric);
  EXPECT_EQ(controls.fields.Text("iq_path"), "");
  EXPECT_EQ(ui.selectedNorad, 57166);
}

TEST_F(SettingsTest, SaveSendsNumbersAndTextsButNotLocalFields) {
  // Typed with blanks and a comma to show that saving sends the parsed number 48.5 and not the
  // text.
  controls.fields.SetText("latitude", " 48,5 ");
  controls.fields.SetText("iq_path", "/tmp/pass.wav");
  SaveSettingsForm();
  Json c = OnlyCommand();
  EXPECT_EQ(c["action"], "settings");
  const Json& v = c["values"];
  EXPECT_DOUBLE_EQ(v["latitude"].get<double>(), 48.5);
  EXPECT_TRUE(v["altitude"].is_number());
  EXPECT_EQ(v["station_name"], "Rooftop");
  EXPECT_EQ(v["tune_mhz"], "137.9000");  // a text field, sent as text
  // These fields live only in the program and must not reach the worker's configuration.
  for (const char* local : {"search", "iq_path", "timezone_search"}) EXPECT_FALSE(v.contains(local)) << local;
}

// One bad number holds back the whole form: no command is written even though the other fields are
// valid, and the rejected text stays in place for the operator to correct.
TEST_F(SettingsTest, InvalidNumberStopsTheWholeSave) {
  for (const char* bad : {"1e3", "12a", ""}) {
    controls.fields.SetText("altitude", bad);
    SaveSettingsForm();
    EXPECT_TRUE(Commands().empty()) << bad;
    EXPECT_EQ(model.notice, "Invalid number: altitude") << bad;
    EXPECT_EQ(controls.fields.Text("altitude"), bad);
  }
  model.language = "fr";
  controls.fields.SetText("altitude", "x");
  SaveSettingsForm();
  EXPECT_EQ(model.notice, "Nombre invalide : altitude");
}

// A field the operator has changed is not overwritten by a sync, here 40.0 against the worker's
// 12.5.
TEST_F(SettingsTest, OperatorEditSurvivesWorkerChangeUntilSaved) {
  FocusField("gain");
  controls.fields.SetText("gain", "40.0");
  Json state = BasicState("en");
  state["config"]["gain"] = 12.5;
  ASSERT_TRUE(LoadState(state));
  SyncFieldsFromConfig();
  EXPECT_EQ(controls.fields.Text("gain"), "40.0");

  // After the save the worker publishes the operator's value; from then on
  // the field follows the configuration again.
  ClearFocus();
  SaveSettingsForm();
  // The worker has to report the saved 40.0 once before the field is released; the change to 20.7
  // after that is taken over.
  state["config"]["gain"] = 40.0;
  ASSERT_TRUE(LoadState(state));
  SyncFieldsFromConfig();
  state["config"]["gain"] = 20.7;
  ASSERT_TRUE(LoadState(state));
  SyncFieldsFromConfig();
  EXPECT_EQ(controls.fields.Text("gain"), "20.7");
}

// Untouched radio fields and the time zone are refreshed by each sync, with tune_mhz derived from
// the new frequency: 137100000 becomes 137.1000. The station name is not among them and keeps its
// first value.
TEST_F(SettingsTest, RadioFieldsFollowTheWorkerWhenUntouched) {
  Json state = BasicState("en");
  state["config"]["frequency"] = 137100000;
  state["config"]["sample_rate"] = 2048000;
  state["config"]["ppm"] = 2.5;
  state["config"]["timezone"] = "Asia/Tokyo";
  state["config"]["station_name"] = "Elsewhere";
  ASSERT_TRUE(LoadState(state));
  SyncFieldsFromConfig();
  EXPECT_EQ(controls.fields.Text("tune_mhz"), "137.1000");
  EXPECT_EQ(controls.fields.Text("sample_rate"), "2048000");
  EXPECT_EQ(controls.fields.Text("ppm"), "2.5");
  EXPECT_EQ(controls.fields.Text("timezone"), "Asia/Tokyo");
  EXPECT_EQ(controls.fields.Text("station_name"), "Rooftop") << "loaded once per run";
}

TEST_F(SettingsTest, RestoreSendsBackupAndReloadsEveryField) {
  // The backup mixes a number for a text, a text for a number, a good value and an unknown name.
  // They come out as an empty text, 0.0, 120.0 and nothing at all.
  platform::WriteWholeFile(Path("Data/settings.backup.json"),
                           Json({{"station_name", 5}, {"latitude", "north"}, {"altitude", 120}, {"unknown", 1}}).dump());
  RestoreSettings();
  Json c = OnlyCommand();
  EXPECT_EQ(c["values"], Json({{"station_name", ""}, {"latitude", 0.0}, {"altitude", 120.0}}));
  // Clearing this flag is what lets the next sync reload even fields such as station_name that are
  // otherwise loaded once.
  EXPECT_FALSE(settings.fieldsLoaded);

  Json state = BasicState("en");
  state["config"]["station_name"] = "Restored";
  ASSERT_TRUE(LoadState(state));
  SyncFieldsFromConfig();
  EXPECT_EQ(controls.fields.Text("station_name"), "Restored");
}

TEST_F(SettingsTest, BackupAndMissingBackup) {
  // With neither file present, restoring sends no command and backing up fails; each leaves its
  // own notice.
  RestoreSettings();
  EXPECT_EQ(model.notice, "No backup file");
  EXPECT_TRUE(Commands().empty());
  BackupSettings();
  EXPECT_EQ(model.notice, "Backup failed");
  platform::WriteWholeFile(Path("Data/settings.json"), "{\"a\":1}");
  BackupSettings();
  EXPECT_EQ(model.notice, "Backup created in Data");
  // The backup is a byte-for-byte copy of settings.json, not a rewritten document.
  EXPECT_EQ(platform::ReadWholeFile(Path("Data/settings.backup.json")).value_or(""), "{\"a\":1}");
}

TEST_F(SettingsTest, TimezoneSearchMatchesBlankForUnderscore) {
  Json state = BasicState("en");
  state["timezones"] = {"Europe/Paris", "America/New_York", "America/Los_Angeles", "UTC"};
  ASSERT_TRUE(LoadState(state));
  struct Case {
    const char* query;
    // Matches are indexes into the model's time zone list, in list order, not names. The query is
    // trimmed and compared without regard to case, and a blank and an underscore count as the
    // same.
    std::vector<int> matches;
  } cases[] = {{"", {0, 1, 2, 3}}, {"new york", {1}}, {"  AMERICA ", {1, 2}}, {"new_york", {1}}, {"mars", {}}};
  for (const auto& c : cases) {
    controls.fields.SetText("timezone_search", c.query);
    UpdateTimezoneMatches();
    EXPECT_EQ(settings.matches, c.matches) << c.query;
  }
}

TEST_F(SettingsTest, TimezoneMatchesCappedAt1024) {
  Json state = BasicState("en");
  Json zones = Json::array();
  // With an empty query all 1500 zones would match; the list stops after the first 1024, so the
  // last index is 1023.
  for (int i = 0; i < 1500; ++i) zones.push_back("Zone/" + std::to_string(i));
  state["timezones"] = zones;
  ASSERT_TRUE(LoadState(state));
  UpdateTimezoneMatches();
  ASSERT_EQ(settings.matches.size(), 1024u);
  EXPECT_EQ(settings.matches.back(), 1023);
}

// Scrolling has to move hit areas along with the drawing: a control outside the visible band gets
// none, so a click cannot reach what is not shown.
TEST_F(SettingsTest, ScrolledOutControlsCannotBeClicked) {
  program.currentPage = 8;
  Frame();
  EXPECT_NE(FindHitArea(Action::kStationNameField), nullptr);
  EXPECT_EQ(FindHitArea(Action::kBackupSettings), nullptr) << "below the visible band at 944 high";
  ui.pageScroll = 500;
  Frame();
  EXPECT_EQ(FindHitArea(Action::kStationNameField), nullptr);
  EXPECT_NE(FindHitArea(Action::kBackupSettings), nullptr);
  EXPECT_NE(FindHitArea(Action::kSaveSettings), nullptr) << "the save button does not scroll";
}

TEST_F(SettingsTest, PickerChoosesWithKeyboardAndClosesOnPageChange) {
  program.currentPage = 8;
  Frame();
  RunAction(Action::kTimezonePicker);
  EXPECT_TRUE(settings.pickerOpen);
  EXPECT_EQ(controls.focused, "timezone_search");
  Type("tok");
  // The frame after typing refreshes the matches that Enter chooses from. The 2 is the position of
  // Asia/Tokyo in the state's list.
  Frame();
  ASSERT_EQ(settings.matches, std::vector<int>{2});
  EXPECT_TRUE(Drawn("Asia/Tokyo"));
  EXPECT_TRUE(Drawn("1 timezone · scroll to browse · Enter to choose"));
  Press(platform::Key::Enter);
  EXPECT_FALSE(settings.pickerOpen);
  EXPECT_EQ(controls.fields.Text("timezone"), "Asia/Tokyo");
  // Choosing a zone sends a command of its own at once, without a save of the form.
  EXPECT_EQ(OnlyCommand(), Json({{"action", "timezone"}, {"timezone", "Asia/Tokyo"}}));

  RunAction(Action::kTimezonePicker);
  ShowPage(2);
  EXPECT_FALSE(settings.pickerOpen);
}

}  // namespace
}  // namespace skyvane::testing
