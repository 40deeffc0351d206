/*
 * Paints the receiver card in logical units and registers the pointer actions of its controls as
 * it goes. DrawDashboardReceiverCard works out one CardState and hands it to the helpers, which
 * paint from back to front: frame, tabs, header status, left column, selected tab, bottom row.
 * Live state comes from bridge.root(), applied settings from bridge.config and pending edits from
 * the text fields; RadioFieldsChanged compares the last two. While a capture runs, the radio
 * controls are locked and clicking them leads to a notice. Drawing also writes shared state: the
 * sample rate list's place, the slider's track and the focus.
 */
#include "views/DashboardReceiverCard.h"

#include "core/Actions.h"
#include "core/Bridge.h"
#include "core/Interaction.h"
#include "core/Ipc.h"
#include "core/Program.h"
#include "platform/CrashHandler.h"
#include "views/AudioPanel.h"
#include "views/Controls.h"
#include "views/SDRPanel.h"
#include "views/Spectrum.h"
#include "views/Theme.h"

#include <algorithm>
#include <cmath>

namespace skyvane {
namespace {
constexpr const char* kUnit = "DashboardReceiverCard";
constexpr Rgb kMain = 0xF1F5F8, kSecondary = 0xA7B1B7, kAccent = 0xFF941F, kGood = 0x73EF5D;
constexpr int kSliderWidth = 158;

// Values every part of the card reads.
struct CardState {
  int x, y, w, h;
  int sx, sy, sw, sh, wh;  // spectrum and waterfall area
  bool capturing;
  Rgb labelColour;
  const char* stopText;
};

void DrawTabs(const CardState& c) {
  struct Tab {
    const char *french, *english;
    int dx, w;
  };
  static constexpr Tab kTabs[3] = {{"Spectre / Waterfall", "Spectrum / Waterfall", 193, 139},
                                   {"Réglages", "Receiver Settings", 335, 109},
                                   {"Enregistrement", "Recording", 447, 110}};
  // Each tab is at least as wide as its label needs (a button's label has
  // its width less 17); the tabs keep their 3-unit gaps.
  int tx = c.x + kTabs[0].dx;
  for (int i = 0; i < 3; ++i) {
    const char* label = Tr(kTabs[i].french, kTabs[i].english);
    // A label 130 units wide needs 150, so a 139-unit tab grows by 11 and pushes the tabs after it
    // to the right.
    int w = std::max(kTabs[i].w, TextWidth(label, kBodyFont) + 20);
    // The offset i is the tab number that the switch in DrawDashboardReceiverCard tests, so the
    // order of kTabs must match its cases.
    DrawButton(Action::kReceiverTab + i, label, tx, c.y + 7, w, 24, program.dashboardReceiverTab == i, true);
    tx += w + 3;
  }
}

void DrawHeaderStatus(const CardState& c) {
  // The tabs end at x + 557 or further right and the status takes up to 175 units at the right
  // edge, so a narrow card leaves it out.
  if (c.w <= 780) return;
  if (c.capturing) {
    DrawDot(c.x + c.w - 175, c.y + 19, kGood);
    DrawLabel(Tr("Acquisition IQ", "Receiving IQ"), c.x + c.w - 163, c.y + 11, kGood, kBodyFont, 117);
    int64_t started = RoundToInteger(NumberAt(bridge.root(), ipc::state::kCaptureStarted));
    DrawLabel(Duration(UtcNow() - started), c.x + c.w - 65, c.y + 12, kMain, kSmallFont, 61);
  } else {
    DrawDot(c.x + c.w - 102, c.y + 19, kSecondary);
    DrawLabel(Tr("En attente", "Standby"), c.x + c.w - 90, c.y + 11, kSecondary, kBodyFont, 85);
  }
}

void DrawFrequencyRow(const CardState& c) {
  int x = c.x, y = c.y;
  bool editable = !c.capturing;
  DrawLabel(Tr("Fréquence (MHz)", "Frequency (MHz)"), x + 19, y + 45, kMain, kBodyFont, 0);
  DrawInputBox(Action::kTuneField, "tune_mhz", x + 19, y + 65, 112, 26, editable);
  DrawIconButton(
      Action::kStepTuning, 0xE70E, x + 133, y + 65, 24, editable,
      Tr("Augmenter de 25 kHz, puis appliquer avec la coche.", "Increase by 25 kHz, then apply with the check mark."));
  DrawIconButton(Action::kApplyRadio, 0xE73E, x + 159, y + 65, 24, editable && RadioFieldsChanged(),
                 Tr("Appliquer les réglages radio", "Apply radio settings"));
  // One area covers the field and both buttons, x + 19 to x + 183, so a click on a locked control
  // explains why it does not respond.
  if (c.capturing) AddHitArea(Action::kStopToChangeNotice, x + 19, y + 65, 164, 26, c.stopText);
}

void DrawSampleRateSelector(const CardState& c) {
  int x = c.x, y = c.y;
  DrawLabel(Tr("Échantillonnage", "Sample Rate"), x + 19, y + 101, c.labelColour, kBodyFont, 0);
  GradientRoundRect(x + 19, y + 122, 162, 25, 0x090E12, 0x151F28, 3);
  StrokeRoundRect(x + 19, y + 122, 162, 25, 0x405464, 3);
  // Reads the edit field and not the configuration, so a newly chosen rate shows before it is
  // applied; 2400000 gives "2.400 MS/s".
  DrawLabel(Fixed(LeadingNumber(controls.fields.Text(ipc::config::kSampleRate)) / 1000000.0, 3) + " MS/s", x + 26,
            y + 126, c.labelColour, kBodyFont, 126);
  DrawGlyph(0xE70D, x + 162, y + 128, c.labelColour, true);
  // Publishes where the drop-down list belongs, 2 units below this box: 122 + 25 + 2 = 149.
  ui.sampleRateListX = x + 19;
  ui.sampleRateListY = y + 149;
  if (c.capturing) {
    // A list still open when a capture starts would offer a change that is now locked.
    ui.sampleRateListOpen = false;
    AddHitArea(Action::kStopToChangeNotice, x + 19, y + 122, 162, 25, c.stopText);
  } else {
    AddHitArea(Action::kSampleRateList, x + 19, y + 122, 162, 25);
  }
}

void DrawGainSlider(const CardState& c) {
  int x = c.x, y = c.y;
  bool agc = FlagAt(bridge.config, ipc::config::kAgc);
  bool editable = !c.capturing && !agc;
  double gain = RadioFieldNumber(ipc::config::kGain);
  if (agc) {
    DrawLabel(Tr("Gain auto (AGC)", "Auto gain (AGC)"), x + 19, y + 153, kSecondary, kBodyFont, 0);
  } else {
    DrawLabel(Tr("Gain manuel", "Manual gain"), x + 19, y + 153, c.labelColour, kBodyFont, 100);
    DrawLabel(Fixed(gain, 1) + " dB", x + 124, y + 153, c.labelColour, kBodyFont, 60);
  }
  // Shared with code outside this function: these two must stay equal to the track drawn below, or
  // pointer positions and the bar would no longer agree.
  sdrPanel.gainSliderX = x + 21;
  sdrPanel.gainSliderWidth = kSliderWidth;
  // Half of kMaximumGain gives 158 * 0.5 = 79 filled units and a knob centred at x + 100. The
  // clamp keeps the knob on the track when the field holds a number outside the range.
  double ratio = std::clamp(gain / kMaximumGain, 0.0, 1.0);
  int filled = int(std::lround(kSliderWidth * ratio));
  Rgb colour = editable ? kAccent : kSecondary;
  FillRoundRect(x + 21, y + 179, kSliderWidth, 7, 0x444D55, 3);
  FillRoundRect(x + 21, y + 179, filled, 7, colour, 3);
  // The canvas is addressed directly here, so the logical position and radius are scaled by hand.
  theme.canvas->FillCircle(ScaleX(x + 21 + filled), ScaleY(y + 182), ScaleX(6), colour);
  // The capture is tested first: with AGC on as well, the AGC checkbox is locked too, so stopping
  // has to come before anything else.
  if (c.capturing)
    AddHitArea(Action::kStopToChangeNotice, x + 21, y + 173, kSliderWidth, 19, c.stopText);
  else if (editable)
    AddHitArea(Action::kGainSlider, x + 21, y + 173, kSliderWidth, 19,
               Tr("Faire glisser pour régler le gain manuel.", "Drag to adjust manual gain."));
  else
    AddHitArea(Action::kAgcHoldsGainNotice, x + 21, y + 173, kSliderWidth, 19,
               Tr("Désactiver AGC pour régler le gain manuel.", "Disable AGC to adjust manual gain."));
}

void DrawLeftColumn(const CardState& c) {
  int x = c.x, y = c.y, h = c.h;
  DrawFrequencyRow(c);
  DrawSampleRateSelector(c);
  DrawGainSlider(c);
  DrawCheckbox(Action::kToggleAgc, "AGC", FlagAt(bridge.config, ipc::config::kAgc), x + 20, y + 199, 130, !c.capturing);
  if (c.capturing) AddHitArea(Action::kStopToChangeNotice, x + 20, y + 199, 165, 22, c.stopText);
  // The two optional lines need a card tall enough to keep them clear of the audio card at y + h -
  // 86. At h = 345 that card starts at y + 259 and this line's area ends at y + 241.
  if (h >= 345) {
    DrawLabel(Tr("Bias-T : indisponible", "Bias-T: unavailable"), x + 20, y + 221, kSecondary, kSmallFont, 172);
    AddHitArea(Action::kBiasTeeNotice, x + 20, y + 221, 172, 20,
               Tr("La commande Bias-T n'est pas prise en charge.", "Bias-T control is not supported."));
  }
  if (h >= 365) {
    DrawLabel(Tr("Suppression DC FFT : active", "FFT DC removal: active"), x + 20, y + 243, kSecondary, kSmallFont, 172);
    AddHitArea(
        Action::kDcRemovalNotice, x + 20, y + 243, 172, 20,
        Tr("Traitement automatique du spectre, toujours actif.", "Automatic spectrum processing, always active."));
  }
  DrawAudioCard(x + 19, y + h - 86, 167);
  DrawLine(x + 193, y + 47, x + 193, y + h - 60, 0x2D3C49);
}

void DrawSpectrumTab(const CardState& c) {
  const int sx = c.sx, sy = c.sy, sw = c.sw, sh = c.sh, wh = c.wh;
  FillRoundRect(sx, sy, sw, sh, 0x060C13, 0);
  for (int i = 0; i <= 6; ++i) {
    // Multiplying before dividing puts the last line exactly on the bottom edge: with sh = 141 the
    // lines fall at 0, 23, 47 and so on to 141.
    int gy = sy + i * sh / 6;
    DrawLine(sx, gy, sx + sw, gy, 0x1C2936);
    ScaleLabel(std::to_string(-20 * i), sx, gy, kMain);
  }
  ScaleLabel("dBFS", sx, sy - 12, kMain);
  for (int i = 0; i <= 10; ++i) DrawLine(sx + i * sw / 10, sy, sx + i * sw / 10, sy + sh, 0x1A242E);

  // The configuration gives the axis while no stream is live. A live spectrum brings its own
  // centre and rate, which the labels must follow to match the trace.
  double centre = NumberAt(bridge.config, ipc::config::kFrequency);
  double span = NumberAt(bridge.config, ipc::config::kSampleRate);
  if (SpectrumLive()) {
    centre = TakenSpectrum().centre;
    span = TakenSpectrum().sampleRate;
    LayoutSpectrum(sx, sy, sw, sh, sy + sh + 2, wh, 120);
    DrawSpectrum();
  } else {
    DrawGlyph(0xE93E, sx + sw / 2 - 12, sy + sh / 2 - 28, kSecondary, false);
    DrawLabel(Tr("Aucun flux IQ actif", "No active IQ stream"), sx + sw / 2 - 85, sy + sh / 2 + 8, kSecondary, kBodyFont,
              200);
    GradientRoundRect(sx, sy + sh + 2, sw, wh, 0x001029, 0x000915, 0);
    DrawLabel(Tr("Waterfall en attente du récepteur", "Waterfall waiting for receiver"), sx + sw / 2 - 115,
              sy + sh + wh / 2, kSecondary, kBodyFont, 260);
  }
  // The frame and the centre line come after the content so that they stay visible on top of it.
  StrokeRoundRect(sx, sy, sw, sh + wh + 3, 0x3C5165, 0);
  DrawLine(sx + sw / 2, sy, sx + sw / 2, sy + sh, kAccent);
  // A centre of 137.9 MHz and a rate of 2.4 MS/s give 136.700, 137.300, 137.900, 138.500 and
  // 139.100.
  for (int i = 0; i <= 4; ++i)
    AxisLabel(Fixed((centre + span * (i / 4.0 - 0.5)) / 1000000.0, 3), sx + i * sw / 4, sy + sh + wh + 8, sx, sw, kMain);
  AxisLabel(Tr("Fréquence configurée (MHz)", "Configured frequency (MHz)"), sx + sw / 2, sy + sh + wh + 26, sx, sw, kMain);
}

void DrawSettingsTab(const CardState& c) {
  DrawLabel(Tr("Réglages du récepteur", "Receiver settings"), c.sx, c.sy + 13, kMain, kValueFont, c.sw - 20);
  DrawLabeledField(Action::kCardPpmField, ipc::config::kPpm, Tr("Correction PPM", "PPM correction"), c.sx, c.sy + 62,
                   170);
  DrawLabel(Tr("Appliquer les modifications avant l'acquisition.", "Apply changes before starting acquisition."), c.sx,
            c.sy + 141, kSecondary, kBodyFont, c.sw - 20);
  DrawButton(Action::kReceiverPage, Tr("Tous les réglages SDR", "All SDR settings"), c.sx, c.sy + 183, 210, 31, false,
             true);
}

// What the last or current IQ recording wrote. A session the worker has
// closed carries "ended": while only monitoring, that is the last
// recording's size, not data being written now.
std::string RecordingLine() {
  JsonRef root = bridge.root();
  JsonRef session = Member(root, ipc::state::kSession);
  std::string size = Fixed(NumberAt(session, ipc::session::kBytes) / 1048576.0, 1) + " MiB";
  if (!session || !session->is_object()) return Tr("Aucun enregistrement IQ", "No IQ recording yet");
  if (FlagAt(root, ipc::state::kCapturing) && !Member(session, ipc::session::kEnded))
    return Tr("Données écrites : ", "Data written: ") + size;
  return Tr("Dernier enregistrement : ", "Last recording: ") + size;
}

// The sample format of the current or last recording ("bits" of the
// session), else of the next one (the configuration's "recording_bits").
std::string RecordingFormat(JsonRef session) {
  double bits = NumberAt(session, ipc::session::kBits);
  if (bits <= 0) bits = NumberAt(bridge.config, ipc::config::kRecordingBits);
  // 8 is the one value shown as CU8; any other, zero included, is shown as CS16.
  return std::string(Tr("Format : ", "Format: ")) + (bits == 8 ? "CU8" : "CS16") +
         Tr(" \xC2\xB7 source I/Q matérielle", " \xC2\xB7 hardware I/Q source");
}

void DrawRecordingTab(const CardState& c) {
  JsonRef root = bridge.root();
  DrawLabel(Tr("Enregistrement IQ", "IQ Recording"), c.sx, c.sy + 13, kMain, kValueFont, c.sw - 20);
  DrawLabel(TextAt(root, ipc::state::kStatus), c.sx, c.sy + 63, kSecondary, kTextFont, c.sw - 20);
  DrawLabel(RecordingLine(), c.sx, c.sy + 102, kMain, kTextFont, c.sw - 20);
  DrawLabel(RecordingFormat(Member(root, ipc::state::kSession)), c.sx, c.sy + 140, kSecondary, kBodyFont, c.sw - 20);
  DrawButton(Action::kHistoryPage, Tr("Historique et décodage", "History and decoding"), c.sx, c.sy + 183, 220, 31,
             false, true);
}

void DrawBottomRow(const CardState& c) {
  JsonRef root = bridge.root();
  int x = c.x, yr = c.y + c.h - 49;
  // Start and Record share one condition: a device is listed, no capture or decoding runs and no
  // edit waits to be applied, so reception cannot be started from here with settings that differ
  // from the ones on screen.
  bool startAllowed = CountOf(ArrayAt(root, ipc::state::kDevices)) > 0 && !c.capturing &&
                      !FlagAt(root, ipc::state::kDecoding) && !RadioFieldsChanged();
  Rgb stopText = c.capturing ? kMain : kSecondary;
  if (c.capturing) {
    GradientRoundRect(x + 18, yr, 144, 37, 0xCF4144, 0x8B2022, 5);
    StrokeRoundRect(x + 18, yr, 144, 37, 0xE27B7B, 5);
  } else {
    GradientRoundRect(x + 18, yr, 144, 37, 0x2A2630, 0x201A21, 5);
    StrokeRoundRect(x + 18, yr, 144, 37, 0x4B4658, 5);
  }
  DrawGlyph(0xE71A, x + 29, yr + 10, stopText, true);
  DrawLabel(Tr("Arrêter", "Stop Receive"), x + 54, yr + 8, stopText, kHeadingFont, 99);
  // Stop is painted by hand in both looks; without this area the grey one does not react.
  if (c.capturing) AddHitArea(Action::kStopCapture, x + 18, yr, 144, 37);

  DrawButton(Action::kMonitor, Tr("Démarrer", "Start Receive"), x + 175, yr, 143, 37, startAllowed, startAllowed);
  DrawButton(Action::kRecord, Tr("Enregistrer", "Record"), x + 331, yr, 121, 37, false, startAllowed);

  GradientRoundRect(x + 470, yr, c.w - 484, 37, 0x0B141A, 0x080D10, 5);
  StrokeRoundRect(x + 470, yr, c.w - 484, 37, 0x232F39, 5);
  DrawGlyph(0xE9D9, x + 480, yr + 10, kGood, true);
  if (SpectrumLive())
    DrawLabel(Tr("Pic : ", "Peak: ") + Fixed(SpectrumPeak(), 1) + " dBFS", x + 511, yr + 10, kGood, kBodyFont,
              c.w - 522);
  else
    DrawLabel(Tr("Signal : indisponible", "Signal: unavailable"), x + 511, yr + 10, kSecondary, kBodyFont, c.w - 522);
}

}  // namespace

bool RadioFieldsChanged() {
  JsonRef config = bridge.config;
  // The field holds MHz and the configuration Hz, and a decimal such as 137.9 times 1000000 may
  // miss the whole number by a tiny fraction, which the margin absorbs. A 25 kHz step differs by
  // 25000 and counts as a change.
  if (std::fabs(RadioFieldNumber("tune_mhz") * 1000000.0 - NumberAt(config, ipc::config::kFrequency)) >= 1) return true;
  return RadioFieldNumber(ipc::config::kSampleRate) != NumberAt(config, ipc::config::kSampleRate) ||
         RadioFieldNumber(ipc::config::kGain) != NumberAt(config, ipc::config::kGain) ||
         RadioFieldNumber(ipc::config::kPpm) != NumberAt(config, ipc::config::kPpm);
}

void DrawDashboardReceiverCard(int x, int y, int w, int h) {
  SKYVANE_MARK();
  CardState c{};
  c.x = x, c.y = y, c.w = w, c.h = h;
  c.sx = x + 229, c.sy = y + 54, c.sw = w - 244;
  // 153 units go to the tabs, the axis labels and the bottom row. With h = 400, 247 remain: sh =
  // 141, and wh = 106 by subtraction, so no unit is lost to rounding.
  c.sh = int(std::lround((h - 153) * 0.57));
  c.wh = h - c.sh - 153;
  c.capturing = FlagAt(bridge.root(), ipc::state::kCapturing);
  c.labelColour = c.capturing ? kSecondary : kMain;
  c.stopText = Tr("Arrêter l'acquisition pour modifier les réglages radio.", "Stop acquisition to change radio settings.");
  // The tuning field may still have the focus when a capture starts. It is dropped before the
  // field is drawn, as a locked field must not keep it.
  if (c.capturing && controls.focused == "tune_mhz") ClearFocus();

  DrawSectionCard(x, y, w, h, Tr("Récepteur SDR", "SDR Receiver"), 0xE93E);
  DrawTabs(c);
  DrawHeaderStatus(c);
  DrawLeftColumn(c);
  switch (program.dashboardReceiverTab) {
    case 1: DrawSettingsTab(c); break;
    case 2: DrawRecordingTab(c); break;
    default: DrawSpectrumTab(c); break;
  }
  DrawBottomRow(c);
}

}  // namespace skyvane
