/*
 * Checks the receiver card, the audio card and the receiver page: which controls a state document
 * enables, what text they show and which command a user's action writes. A typical test loads a
 * state, draws, finds an area by id and sends mouse or key events to it. Edit fields hold the
 * radio settings until they are applied, so tests set them after loading and compare both the
 * command and the fields. Live data comes in as spectrum frames through Feed, and a fixed
 * monotonic clock makes the audio hold time exact.
 */
#include "tests/PanelTestSupport.h"
#include "views/DashboardReceiverCard.h"

namespace skyvane::testing {
namespace {

// Expected both as the tooltip of locked controls and as the notice after a click on one.
constexpr const char* kStopText = "Stop acquisition to change radio settings.";

class ReceiverTest : public PanelTest {
 protected:
  // The dashboard's bottom-left rectangle on a 1668 x 944 canvas.
  static constexpr int kCardX = 220, kCardY = 572, kCardW = 836, kCardH = 360;

  // Draws the card alone at the dashboard's position; width and height can be changed to test the
  // limits at which lines appear. The page is set first because the spectrum layout records the
  // page it was drawn for.
  void DrawCard(int w = kCardW, int h = kCardH) {
    program.currentPage = 0;
    DrawOnly([&] { DrawDashboardReceiverCard(kCardX, kCardY, w, h); });
  }
  void DrawAudio() {
    DrawOnly([] { DrawAudioCard(400, 300, 280); });
  }
  void Down(int x, int y) { Send(Event(platform::InputEvent::Kind::LeftDown, x, y)); }
  void Up(int x, int y) { Send(Event(platform::InputEvent::Kind::LeftUp, x, y)); }
  void Wheel(int x, int y, int notches) {
    auto e = Event(platform::InputEvent::Kind::Wheel, x, y);
    e.wheel = notches;
    Send(e);
  }
  // Takes the state by value, so the caller's document stays as it was.
  static Json WithAudio(Json state, int volume, bool muted) {
    state["config"]["audio_volume"] = volume;
    state["config"]["audio_muted"] = muted;
    return state;
  }
};

TEST_F(ReceiverTest, RadioSettingsAreCheckedBeforeTheyAreSent) {
  ASSERT_TRUE(LoadState(BasicState()));
  SyncFieldsFromConfig();
  struct Case {
    const char *tune, *gain, *ppm, *rate;
    const char* notice;  // empty: sent
    double frequency;
  } cases[] = {
      {"137,1", "33.8", "0", "1024000", "", 137100000},
      {"1766", "0", "-200", "2400000", "", 1766000000},
      {"24", "60", "200", "256000", "", 24000000},
      {"23.9", "33.8", "0", "1024000", "Radio setting outside limits", 0},
      {"1766.001", "33.8", "0", "1024000", "Radio setting outside limits", 0},
      {"", "33.8", "0", "1024000", "Radio setting outside limits", 0},
      {"137.9", "33.8", "0", "2000000", "Unsupported sample rate", 0},
      {"137.9", "61", "0", "2000000", "Radio setting outside limits", 0},
      {"137.9", "33.8", "-201", "1024000", "Radio setting outside limits", 0},
  };
  // The limits are inclusive: 24 to 1766 MHz, gain 0 to 60 and correction -200 to 200 pass. A
  // decimal comma counts as a point, so "137,1" becomes 137100000 Hz, and empty text is refused.
  // When gain 61 meets the unsupported rate 2000000, the notice is about the limits, so that check
  // comes first.
  for (const auto& c : cases) {
    ClearCommands();
    model.notice.clear();
    controls.fields.SetText("tune_mhz", c.tune);
    controls.fields.SetText("gain", c.gain);
    controls.fields.SetText("ppm", c.ppm);
    controls.fields.SetText("sample_rate", c.rate);
    ApplyRadioSettings();
    EXPECT_EQ(model.notice, c.notice) << c.tune << " " << c.rate;
    if (*c.notice) {
      EXPECT_TRUE(Commands().empty()) << c.tune;
      EXPECT_EQ(controls.fields.Text("tune_mhz"), c.tune) << "the rejected text stays";
      continue;
    }
    Json command = OnlyCommand();
    EXPECT_EQ(command["action"], "settings");
    const Json& values = command["values"];
    EXPECT_NEAR(values["frequency"].get<double>(), c.frequency, 1e-3) << c.tune;
    EXPECT_DOUBLE_EQ(values["gain"].get<double>(), LeadingNumber(c.gain));
    EXPECT_DOUBLE_EQ(values["ppm"].get<double>(), LeadingNumber(c.ppm));
    // The rate must be written as a JSON integer; a value such as 1024000.0 would compare equal
    // below and hide the difference.
    EXPECT_TRUE(values["sample_rate"].is_number_integer());
    EXPECT_EQ(values["sample_rate"].get<long long>(), std::stoll(c.rate));
    EXPECT_EQ(controls.fields.Text("frequency"), Integer(c.frequency));
  }

  ASSERT_TRUE(LoadState(BasicState("fr")));
  // The last case left -201 here; with that in place the limits notice would come before the one
  // about the rate.
  controls.fields.SetText("ppm", "0");
  controls.fields.SetText("sample_rate", "2000000");
  ApplyRadioSettings();
  EXPECT_EQ(model.notice, "Débit non pris en charge");
}

TEST_F(ReceiverTest, GainSliderHoldsItsEndsAndSendsOnRelease) {
  ASSERT_TRUE(LoadState(BasicState()));
  DrawCard();
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kGainSlider, x, y));
  EXPECT_EQ(Tip(Action::kGainSlider), "Drag to adjust manual gain.");
  Down(x, y);
  EXPECT_TRUE(Commands().empty()) << "nothing is sent while dragging";
  // Moves past the ends are held at 60 and 0. In between, the track starts 21 pixels into the card
  // and 79 pixels along it gives 30.0, half the range, so it is about 158 wide.
  MoveTo(x + 500, y);
  EXPECT_EQ(controls.fields.Text("gain"), "60.0");
  MoveTo(kCardX + 21 + 79, y);
  EXPECT_EQ(controls.fields.Text("gain"), "30.0");
  MoveTo(0, y);
  EXPECT_EQ(controls.fields.Text("gain"), "0.0");
  Up(0, y);
  // Releasing sends the four radio values together, not the gain alone; the other three still
  // match the configuration.
  Json values = OnlyCommand()["values"];
  EXPECT_DOUBLE_EQ(values["gain"].get<double>(), 0);
  EXPECT_NEAR(values["frequency"].get<double>(), 137900000, 1e-3);
  EXPECT_EQ(values["ppm"], 0.0);
  EXPECT_EQ(values["sample_rate"], 1024000);
}

TEST_F(ReceiverTest, AudioFollowsTheConfigurationExceptJustAfterALocalChange) {
  ASSERT_TRUE(LoadState(WithAudio(BasicState(), 40, false)));
  DrawAudio();
  EXPECT_TRUE(Drawn("Vol. 40 %"));
  EXPECT_TRUE(Drawn("FM audio"));
  EXPECT_EQ(Tip(Action::kToggleMute), "FM audio at the centre frequency. Digital LRPT sounds like noise, not speech.");
  EXPECT_EQ(Tip(Action::kVolumeSlider), "Audio volume (does not change RF gain)");

  // Drag to three quarters of the slider (left 501, width 173).
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kVolumeSlider, x, y));
  // 130 of 173 pixels is 75.1 %, which is kept and sent as 75. The release writes the command.
  Down(501 + 130, y);
  MoveTo(501 + 130, y);
  Up(501 + 130, y);
  EXPECT_EQ(ui.audioVolume, 75);
  Json command = OnlyCommand();
  EXPECT_EQ(command["action"], "audio");
  EXPECT_EQ(command["volume"], 75);
  EXPECT_EQ(command["muted"], false);

  // An older configuration does not move the slider back within 1.5 s...
  ASSERT_TRUE(LoadState(WithAudio(BasicState(), 40, false)));
  // The clock is set by hand: the change was made at 1000000 ms, so 1500 ms later the local 75
  // still holds, and one millisecond more lets the configured 40 through.
  platform::FixMonotonicMs(1000000 + 1500);
  DrawAudio();
  EXPECT_TRUE(Drawn("Vol. 75 %"));
  // ... but does after it.
  platform::FixMonotonicMs(1000000 + 1501);
  DrawAudio();
  EXPECT_TRUE(Drawn("Vol. 40 %"));

  // The wheel steps by 5 and sends at once.
  ClearCommands();
  Wheel(x, y, -2);
  EXPECT_EQ(OnlyCommand()["volume"], 30);

  // Volume 0 reads "Muted" even when the flag is off; the worker's error is the tooltip.
  Json silent = WithAudio(BasicState(), 0, false);
  silent["audio"] = {{"error", "No audio output device"}};
  ASSERT_TRUE(LoadState(silent));
  // More than 1.5 s after the wheel step, so the new configuration is taken and not held off by
  // it.
  platform::FixMonotonicMs(1000000 + 5000);
  DrawAudio();
  EXPECT_TRUE(Drawn("Muted"));
  EXPECT_EQ(Tip(Action::kToggleMute), "No audio output device");

  ClearCommands();
  int bx = 0, by = 0;
  ASSERT_TRUE(CentreOf(Action::kToggleMute, bx, by));
  Click(bx, by);
  // The click flips the flag, which was off, although the card already reads "Muted" because of
  // the volume; the command therefore asks for true.
  EXPECT_EQ(OnlyCommand()["muted"], true);
}

TEST_F(ReceiverTest, ReceiverPageInBothLanguages) {
  struct Case {
    const char* language;
    const char *idle, *hint, *power, *noise, *clipping, *unavailable, *serial, *tuner;
  } cases[] = {
      {"en", "No active IQ stream", "Connect the receiver and start monitor or capture.", "Power -51.3 dBFS",
       "Noise -70.0 dBFS", "Clipping: 0.12 %", "Power / noise / clipping: unavailable", "S/N 00000001",
       "Tuner: R820T"},
      {"fr", "Aucun flux IQ actif", "Brancher la clé puis démarrer le moniteur ou une capture.", "Puissance -51.3 dBFS",
       "Bruit -70.0 dBFS", "Saturation : 0.12 %", "Puissance / bruit / saturation : non disponibles",
       "N° de série 00000001", "Tuner : R820T"},
  };
  for (const auto& c : cases) {
    // The frame fed in the previous round would still count as a live stream; restarting the
    // reader drops it, so the idle texts can be tested in the second language too.
    StopSpectrumReader();
    StartSpectrumReader();
    Json state = BasicState(c.language);
    state["devices"] = {{{"model", "RTL2838UHIDIR"}, {"manufacturer", "Realtek"}, {"serial", "00000001"}}};
    state["capabilities"] = {{"tuner", "R820T"}};
    ASSERT_TRUE(LoadState(state));
    program.currentPage = 3;
    Frame();
    EXPECT_TRUE(Drawn(c.idle)) << c.language;
    EXPECT_TRUE(Drawn(c.hint)) << c.language;
    EXPECT_TRUE(Drawn(c.unavailable)) << c.language;
    EXPECT_TRUE(Drawn("RTL2838UHIDIR"));
    EXPECT_TRUE(Drawn(c.serial)) << c.language;
    EXPECT_TRUE(Drawn(c.tuner)) << c.language;
    EXPECT_TRUE(HasArea(Action::kMonitor) && HasArea(Action::kRecord));
    EXPECT_FALSE(HasArea(Action::kStopCapture));
    for (int field : {1010, 1011, 1012, 1013}) EXPECT_TRUE(HasArea(field)) << field;

    // With the frame in, the idle text goes and the levels appear: -51.26 is shown as -51.3. The
    // ticks are the centre 137.9 MHz and half the rate of 1.024 MHz to either side, 137.388 and
    // 138.412.
    SpectrumFrame frame = FlatFrame(1, 1, -60);
    frame.power = -51.26;
    ASSERT_TRUE(Feed(frame));
    Frame();
    EXPECT_FALSE(Drawn(c.idle));
    EXPECT_TRUE(Drawn(c.power)) << c.language;
    EXPECT_TRUE(Drawn(c.noise)) << c.language;
    EXPECT_TRUE(Drawn(c.clipping)) << c.language;
    for (const char* tick : {"137.388 MHz", "137.9000 MHz", "138.412 MHz", "-100", "-40", "0"})
      EXPECT_TRUE(Drawn(tick)) << tick;
    EXPECT_EQ(program.spectrumLayoutPage, 3);
  }
}

TEST_F(ReceiverTest, NoDeviceOrCapturingDisablesTheStartButtons) {
  Json state = BasicState();
  state["radio_error"] = "usb_claim_interface error -6";
  ASSERT_TRUE(LoadState(state));
  program.currentPage = 3;
  Frame();
  EXPECT_FALSE(HasArea(Action::kMonitor));
  EXPECT_FALSE(HasArea(Action::kRecord));
  EXPECT_FALSE(HasArea(Action::kStopCapture));
  ASSERT_TRUE(Label("usb_claim_interface error -6"));
  EXPECT_EQ(Label("usb_claim_interface error -6")->colour, 0xF55958u);
  EXPECT_TRUE(Drawn("No device"));
  EXPECT_TRUE(Drawn("Tuner: Not probed"));

  // radio_error stays in the state, yet the error is not drawn once a device is listed and a
  // capture runs. Now the capture keeps the start button off.
  state["devices"] = {{{"model", "RTL2838UHIDIR"}}};
  state["capturing"] = true;
  ASSERT_TRUE(LoadState(state));
  Frame();
  EXPECT_FALSE(HasArea(Action::kMonitor));
  EXPECT_TRUE(HasArea(Action::kStopCapture));
  EXPECT_FALSE(Drawn("usb_claim_interface error -6"));
}

TEST_F(ReceiverTest, CaptureLocksEveryRadioControlOfTheCard) {
  Json state = BasicState();
  state["devices"] = {{{"model", "RTL2838UHIDIR"}}};
  state["capturing"] = true;
  state["capture_started"] = kNow - 125;
  ASSERT_TRUE(LoadState(state));
  // An open rate list and a focused field are set up on purpose: drawing while a capture runs must
  // close the one and take the focus from the other, or the user could go on editing locked
  // settings.
  ui.sampleRateListOpen = true;
  FocusField("tune_mhz");
  DrawCard();
  EXPECT_FALSE(ui.sampleRateListOpen);
  EXPECT_TRUE(controls.focused.empty());
  for (int unlocked : {1060, 511, 510, 513, 514, 151, 153, 154}) EXPECT_FALSE(HasArea(unlocked)) << unlocked;
  int locked = 0;
  for (const auto& a : controls.hitAreas)
    if (a.id == 590) {
      ++locked;
      EXPECT_EQ(a.text, kStopText);
    }
  EXPECT_EQ(locked, 4) << "frequency row, sample rate, gain slider, AGC";
  EXPECT_TRUE(HasArea(Action::kStopCapture));
  EXPECT_TRUE(Drawn("Receiving IQ"));
  EXPECT_TRUE(Drawn(Duration(125)));

  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kStopToChangeNotice, x, y));
  Click(x, y);
  EXPECT_EQ(model.notice, kStopText);
}

TEST_F(ReceiverTest, ApplyWaitsForAChangeThatBlocksStart) {
  Json state = BasicState();
  state["devices"] = {{{"model", "RTL2838UHIDIR"}}};
  ASSERT_TRUE(LoadState(state));
  struct Case {
    const char *field, *text;
    bool changed;
  } cases[] = {
      {"tune_mhz", "137.9000", false}, {"tune_mhz", "137.9000009", false}, {"tune_mhz", "137.900001", true},
      {"tune_mhz", "137,1", true},     {"gain", "33.8", false},            {"gain", "33.9", true},
      {"ppm", "1", true},              {"sample_rate", "2048000", true},
  };
  // Fields are reset to the configured values first so that one changed field decides the result.
  // Frequencies are compared as numbers with about a hertz of tolerance: 137.9000009 is 0.9 Hz
  // away and counts as unchanged, 137.900001 is 1 Hz away and counts as changed.
  for (const auto& c : cases) {
    controls.fields.SetText("tune_mhz", "137.9000");
    controls.fields.SetText("gain", "33.8");
    controls.fields.SetText("ppm", "0");
    controls.fields.SetText("sample_rate", "1024000");
    controls.fields.SetText(c.field, c.text);
    EXPECT_EQ(RadioFieldsChanged(), c.changed) << c.field << " " << c.text;
    DrawCard();
    // Apply and the start buttons exclude one another, so a capture cannot start with settings
    // that were typed but not applied.
    EXPECT_EQ(HasArea(Action::kApplyRadio), c.changed) << c.field << " " << c.text;
    EXPECT_EQ(HasArea(Action::kMonitor), !c.changed) << c.field << " " << c.text;
    EXPECT_EQ(HasArea(Action::kRecord), !c.changed) << c.field << " " << c.text;
  }
}

TEST_F(ReceiverTest, CardSizeDecidesWhichLinesShow) {
  ASSERT_TRUE(LoadState(BasicState()));
  struct Case {
    int w, h;
    bool standby, biasT, dcRemoval;
  } cases[] = {
      {780, 400, false, true, true},
      {781, 344, true, false, false},
      {836, 345, true, true, false},
      {836, 364, true, true, false},
      {836, 365, true, true, true},
  };
  // Width decides the standby text, which needs more than 780. Height decides the two notices:
  // Bias-T appears from 345 and DC removal from 365. The cases stand on both sides of these
  // limits, and a notice's text and area appear together.
  for (const auto& c : cases) {
    DrawCard(c.w, c.h);
    EXPECT_EQ(Drawn("Standby"), c.standby) << c.w;
    EXPECT_EQ(Drawn("Bias-T: unavailable"), c.biasT) << c.h;
    EXPECT_EQ(HasArea(Action::kBiasTeeNotice), c.biasT) << c.h;
    EXPECT_EQ(Drawn("FFT DC removal: active"), c.dcRemoval) << c.h;
    EXPECT_EQ(HasArea(Action::kDcRemovalNotice), c.dcRemoval) << c.h;
  }
}

TEST_F(ReceiverTest, CardShowsTheLiveFrameAndItsTabs) {
  Json state = BasicState("fr");
  state["session"] = {{"bytes", 52428800}};
  state["status"] = "Capture en cours";
  ASSERT_TRUE(LoadState(state));
  DrawCard();
  EXPECT_TRUE(Drawn("Aucun flux IQ actif"));
  EXPECT_TRUE(Drawn("Waterfall en attente du récepteur"));
  EXPECT_TRUE(Drawn("Signal : indisponible"));
  for (const char* tick : {"137.388", "137.644", "137.900", "138.156", "138.412"}) EXPECT_TRUE(Drawn(tick)) << tick;

  SpectrumFrame frame = FlatFrame(1, 1, -60);
  frame.centre = 137100000;
  frame.sampleRate = 2048000;
  frame.bins[300] = -31.25f;
  ASSERT_TRUE(Feed(frame));
  DrawCard();
  // The axis now follows the frame and not the configuration: 137.1 MHz with 2.048 MHz of span, so
  // ticks are 0.512 apart.
  for (const char* tick : {"136.076", "136.588", "137.100", "137.612", "138.124"}) EXPECT_TRUE(Drawn(tick)) << tick;
  EXPECT_TRUE(Drawn("Fréquence configurée (MHz)"));
  // -31.25 lies exactly between two one-decimal values, and either rounding is accepted.
  EXPECT_TRUE(Drawn("Pic : -31.2 dBFS") || Drawn("Pic : -31.3 dBFS"));
  EXPECT_EQ(program.spectrumLayoutPage, 0);

  RunAction(Action::kReceiverTab + 1);
  DrawCard();
  EXPECT_TRUE(Drawn("Réglages du récepteur"));
  EXPECT_TRUE(HasArea(Action::kCardPpmField));
  EXPECT_TRUE(HasArea(3));
  RunAction(Action::kReceiverTab + 2);
  DrawCard();
  EXPECT_TRUE(Drawn("Dernier enregistrement : 50.0 MiB"));
  EXPECT_TRUE(Drawn("Capture en cours"));
  EXPECT_TRUE(HasArea(7));
}

TEST_F(ReceiverTest, RecordingTabCountsOnlyARecordingInProgressAsWritten) {
  // The worker keeps the last recording as "session" (closed: it has
  // "ended") while a monitor streams; a recording in progress has none.
  const Json closed = {{"bytes", 81474355}, {"started", kNow - 900}, {"ended", kNow - 300}};
  const Json running = {{"bytes", 52428800}, {"started", kNow - 60}};
  struct Case {
    const char* language;
    Json session;
    bool capturing;
    const char* line;
  } cases[] = {
      {"en", nullptr, false, "No IQ recording yet"},
      {"fr", nullptr, true, "Aucun enregistrement IQ"},
      {"en", running, true, "Data written: 50.0 MiB"},
      {"fr", running, true, "Données écrites : 50.0 MiB"},
      {"en", closed, true, "Last recording: 77.7 MiB"},
      {"fr", closed, false, "Dernier enregistrement : 77.7 MiB"},
  };
  program.dashboardReceiverTab = 2;
  // Bytes count as being written when the session has no "ended" and a capture runs; a closed
  // session is the last recording even while capturing. Sizes are divided by 1048576: 81474355
  // gives 77.7 MiB.
  for (const auto& c : cases) {
    Json state = BasicState(c.language);
    state["session"] = c.session;
    state["capturing"] = c.capturing;
    ASSERT_TRUE(LoadState(state));
    DrawCard();
    EXPECT_TRUE(Drawn(c.line)) << c.line;
  }
}

TEST_F(ReceiverTest, RecordingTabNamesTheSampleFormat) {
  struct Case {
    Json session;
    Json configured;
    const char* format;
  } cases[] = {
      {{{"bytes", 10}, {"bits", 16}}, 8, "Format: CS16 \xC2\xB7 hardware I/Q source"},
      {{{"bytes", 10}, {"bits", 8}}, 16, "Format: CU8 \xC2\xB7 hardware I/Q source"},
      // before any recording: the format of the next one
      {nullptr, 8, "Format: CU8 \xC2\xB7 hardware I/Q source"},
      {nullptr, nullptr, "Format: CS16 \xC2\xB7 hardware I/Q source"},
  };
  // The format comes from the session's bits when there is a session, even if the configuration
  // says otherwise; then from recording_bits; with neither it is CS16. 16 bits read CS16 and 8
  // bits CU8.
  for (const auto& c : cases) {
    Json state = BasicState();
    state["session"] = c.session;
    if (!c.configured.is_null()) state["config"]["recording_bits"] = c.configured;
    ASSERT_TRUE(LoadState(state));
    program.dashboardReceiverTab = 2;
    DrawCard();
    EXPECT_TRUE(Drawn(c.format)) << c.format;
  }
}

TEST_F(ReceiverTest, ReplayFileIsCheckedAndSentFromTheReceiverPage) {
  Json state = BasicState();
  state["config"]["replay_file"] = "Data/replay/old.wav";
  ASSERT_TRUE(LoadState(state));
  program.currentPage = 3;
  Frame();
  EXPECT_TRUE(Drawn("Replay file (IQ WAV) instead of a dongle \xC2\xB7 empty = dongle"));
  EXPECT_TRUE(Drawn("Data/replay/old.wav")) << "the field shows the worker's file";
  ASSERT_TRUE(HasArea(Action::kReplayFileField) && HasArea(Action::kUseReplayFile));

  struct Case {
    std::string path;
    bool sent;
  } cases[] = {
      {"/srv/passes/m2-4 pass.wav", true},
      {"", true},  // back to the dongle
      {std::string(400, 'a'), true},
      {std::string(401, 'a'), false},
      {"pass\x01.wav", false},
  };
  // The limit is inclusive, 400 characters pass and 401 do not, and the empty path is valid
  // because it selects the dongle. A path holding a control character is refused and nothing is
  // sent.
  for (const auto& c : cases) {
    ClearCommands();
    controls.fields.SetText("replay_file", c.path);
    int x = 0, y = 0;
    ASSERT_TRUE(CentreOf(Action::kUseReplayFile, x, y));
    Click(x, y);
    if (c.sent) {
      Json command = OnlyCommand();
      EXPECT_EQ(command["action"], "settings");
      // Compares the whole object, so the button must not send radio settings along with the path.
      EXPECT_EQ(command["values"], Json({{"replay_file", c.path}}));
    } else {
      EXPECT_TRUE(Commands().empty()) << c.path.size();
      EXPECT_EQ(model.notice, "Path refused: at most 400 characters, no control characters");
    }
    Frame();
  }

  // Enter in the field sends it too.
  ClearCommands();
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kReplayFileField, x, y));
  Click(x, y);
  controls.fields.SetText("replay_file", "Data/replay/new.wav");
  Press(platform::Key::Enter);
  EXPECT_EQ(OnlyCommand()["values"], Json({{"replay_file", "Data/replay/new.wav"}}));
}

TEST_F(ReceiverTest, EnterInTheTuningFieldAppliesOnTheDashboard) {
  ASSERT_TRUE(LoadState(BasicState()));
  DrawCard();
  int x = 0, y = 0;
  ASSERT_TRUE(CentreOf(Action::kTuneField, x, y));
  Click(x, y);
  ASSERT_EQ(controls.focused, "tune_mhz");
  // After the click, typing replaces the field's text and does not add to it, so 137.5 arrives as
  // 137500000 Hz.
  Type("137.5");
  Press(platform::Key::Enter);
  EXPECT_NEAR(OnlyCommand()["values"]["frequency"].get<double>(), 137500000, 1e-3);

  // The +25 kHz step only edits the field.
  ClearCommands();
  DrawCard();
  ASSERT_TRUE(CentreOf(Action::kStepTuning, x, y));
  Click(x, y);
  EXPECT_EQ(controls.fields.Text("tune_mhz"), "137.5250");
  EXPECT_TRUE(Commands().empty());
}

}  // namespace
}  // namespace skyvane::testing
