/*
 * Draws the receiver page from the state document and settings held by bridge, and turns edited
 * fields into commands. Drawing sends nothing; the two Apply functions read the texts back from
 * controls.fields, check them first, and post a notice instead of sending when a check fails. The
 * page has a 310 wide device card on the left, with the spectrum, replay and signal panels stacked
 * in the remaining width. Spectrum and signal levels both come from TakenSpectrum, which is read
 * only while SpectrumLive holds.
 */
#include "views/SDRPanel.h"

#include "core/Actions.h"
#include "core/Bridge.h"
#include "core/Interaction.h"
#include "core/Ipc.h"
#include "platform/CrashHandler.h"
#include "views/AudioPanel.h"
#include "views/Controls.h"
#include "views/Spectrum.h"
#include "views/Theme.h"

#include <algorithm>
#include <cmath>

namespace skyvane {

namespace {
constexpr const char* kUnit = "SDRPanel";
// Distance from the bottom of the page to the top of the replay panel: 110 + 66 = 176. The 110
// covers the signal panel, 94 high, and a gap of 16, so a new height for that panel has to be
// carried into this sum.
constexpr int kReplayPanelHeight = 66, kReplayPanelBottom = 110 + kReplayPanelHeight;
constexpr size_t kReplayPathLimit = 400;
constexpr Rgb kMain = 0xF1F5F8, kSecondary = 0xA7B1B7, kAccent = 0xFF941F, kInfo = 0x4DB5EA, kWarning = 0xF55958,
              kGrid = 0x32404D;

std::string Mhz(double hertz, int decimals) { return Fixed(hertz / 1000000.0, decimals) + " MHz"; }

void DrawDeviceCard(int x, int y, int h) {
  JsonRef root = bridge.root();
  JsonRef devices = ArrayAt(root, ipc::state::kDevices);
  // The configured device is an index into the device list, stored as a number and therefore
  // rounded before use.
  JsonRef device = ElementAt(devices, int(RoundToInteger(NumberAt(bridge.config, ipc::config::kDevice))));
  bool listed = CountOf(devices) > 0, capturing = FlagAt(root, ipc::state::kCapturing);

  DrawCard(x, y, 310, h, Tr("RÉCEPTEUR RTL-SDR", "RTL-SDR RECEIVER"));
  DrawLabel(TextAt(device, ipc::device::kModel, Tr("Aucun périphérique", "No device")), x + 18, y + 47, kMain,
            kTitleFont, 275);
  DrawLabel(TextAt(device, ipc::device::kManufacturer), x + 18, y + 82, kSecondary, kTextFont, 275);
  std::string serial = TextAt(device, ipc::device::kSerial);
  DrawLabel(Tr("N° de série ", "S/N ") + (serial.empty() ? "\xE2\x80\x94" : serial), x + 18, y + 108, kSecondary,
            kMonoFont, 275);
  DrawLabel(
      std::string(Tr("Tuner : ", "Tuner: ")) +
          TextAt(Member(root, ipc::state::kCapabilities), ipc::capabilities::kTuner, Tr("Non interrogé", "Not probed")),
      x + 18, y + 135, kInfo, kTextFont, 275);
  DrawActionButton(Action::kScanReceiver, Tr("Détecter la clé", "Scan receiver"), x + 18, y + 169, 274, false, true);

  DrawLabeledField(Action::kFrequencyField, ipc::config::kFrequency,
                   Tr("Fréquence centrale / Hz", "Centre frequency / Hz"), x + 18, y + 221, 274);
  DrawLabeledField(Action::kSampleRateField, ipc::config::kSampleRate,
                   Tr("Échantillonnage / échantillons IQ/s", "Sample rate / IQ samples/s"), x + 18, y + 292, 274);
  DrawLabeledField(Action::kGainField, ipc::config::kGain, Tr("Gain manuel / dB", "Manual gain / dB"), x + 18, y + 363,
                   130);
  DrawLabeledField(Action::kPpmField, ipc::config::kPpm, "PPM", x + 166, y + 363, 126);

  DrawCheckbox(Action::kToggleAgc, "AGC", FlagAt(bridge.config, ipc::config::kAgc), x + 18, y + 435, 120, true);
  DrawActionButton(Action::kApplyReceiver, Tr("Appliquer", "Apply"), x + 150, y + 431, 142, false, true);

  // Both start buttons need a listed device and no running capture, while stop is enabled only
  // during a capture, so start and stop are never enabled together.
  bool canStart = listed && !capturing;
  DrawActionButton(Action::kMonitor, Tr("Moniteur IQ", "IQ monitor"), x + 18, y + 488, 274, true, canStart);
  DrawActionButton(Action::kRecord, Tr("Enregistrer IQ", "Record IQ"), x + 18, y + 532, 274, false, canStart);
  DrawActionButton(Action::kStopCapture, Tr("Arrêter / fermer IQ", "Stop / close IQ"), x + 18, y + 576, 274, false,
                   capturing);

  // Fixed text that reads no state; the card has no control that goes with it.
  DrawLabel(std::string("Bias-T: ") + Tr("désactivé, activation indisponible", "disabled, activation unavailable"),
            x + 18, y + h - 39, kSecondary, kBodyFont, 275);
}

// Between the spectrum card and the signal panel: the IQ WAV file replayed
// instead of a dongle.
void DrawReplayPanel(int x, int y, int w, int h) {
  // The panels of the right column begin at x + 330, which leaves a gap of 20 beside the device
  // card.
  int top = y + h - kReplayPanelBottom;
  DrawPanel(x + 330, top, w - 330, kReplayPanelHeight);
  // The field ends at x + w - 218, which is 18 short of the button at x + w - 200. The two widths
  // depend on each other.
  DrawLabeledField(Action::kReplayFileField, ipc::config::kReplayFile,
                   Tr("Fichier de rejeu (WAV IQ) à la place de la clé \xC2\xB7 vide = clé",
                      "Replay file (IQ WAV) instead of a dongle \xC2\xB7 empty = dongle"),
                   x + 348, top + 4, w - 330 - 236);
  DrawActionButton(Action::kUseReplayFile, Tr("Utiliser ce fichier", "Use this file"), x + w - 200, top + 27, 182,
                   false, true,
                   Tr("Le moteur prend le fichier aussitôt, sans redémarrer.",
                      "The worker takes the file at once, without a restart."));
}

// Shows the levels of the last taken spectrum, or one line saying that they are unavailable when
// no spectrum is live, so old figures do not stay on screen.
void DrawSignalPanel(int x, int y, int w, int h) {
  int top = y + h - 94;
  DrawPanel(x + 330, top, w - 330, 94);
  if (!SpectrumLive()) {
    DrawLabel(Tr("Puissance / bruit / saturation : non disponibles", "Power / noise / clipping: unavailable"), x + 350,
              y + h - 78, kSecondary, kTextFont, w - 700);
  } else {
    const SpectrumFrame& f = TakenSpectrum();
    DrawLabel(Tr("Puissance ", "Power ") + Fixed(f.power, 1) + " dBFS", x + 350, y + h - 78, kMain, kTextFont, 0);
    DrawLabel(Tr("Bruit ", "Noise ") + Fixed(f.noise, 1) + " dBFS", x + 620, y + h - 78, kSecondary, kTextFont, 0);
    // Clipping is held as a fraction and shown as a percentage: 0.015 reads as 1.50 %.
    DrawLabel(Tr("Saturation : ", "Clipping: ") + Fixed(f.clipping * 100, 2) + " %", x + 350, y + h - 46, kAccent,
              kTextFont, 0);
  }
  if (CountOf(ArrayAt(bridge.root(), ipc::state::kDevices)) == 0)
    DrawLabel(TextAt(bridge.root(), ipc::state::kRadioError), x + 350, y + h - 46, kWarning, kTextFont, w - 700);
}

}  // namespace

// Accepts exact members of the list only; a rate between two entries is refused, not moved to the
// nearest one.
bool SupportedSampleRate(long long rate) {
  return std::find(std::begin(ipc::values::kSampleRates), std::end(ipc::values::kSampleRates), rate) !=
         std::end(ipc::values::kSampleRates);
}

// Leading blanks are cut before parsing, so " 14,4" is read as 14.4. A field that is empty or all
// blanks hands an empty text to LeadingNumber.
double RadioFieldNumber(const std::string& key) {
  std::string text = controls.fields.Text(key);
  std::replace(text.begin(), text.end(), ',', '.');
  size_t from = text.find_first_not_of(" \t");
  return LeadingNumber(from == std::string::npos ? "" : text.substr(from));
}

// All checks come before the command is built, so the worker gets the four values together or none
// of them.
void ApplyRadioSettings() {
  SKYVANE_MARK();
  double frequency = RadioFieldNumber("tune_mhz") * 1000000.0;
  double gain = RadioFieldNumber(ipc::config::kGain), ppm = RadioFieldNumber(ipc::config::kPpm);
  // Rounded to a whole number first, because SupportedSampleRate compares for equality.
  long long rate = RoundToInteger(RadioFieldNumber(ipc::config::kSampleRate));
  // The limits themselves are accepted: a gain of 0 or 60 passes, and so does a correction of -200
  // or 200 ppm.
  if (frequency < kMinimumFrequency || frequency > kMaximumFrequency || gain < 0 || gain > kMaximumGain ||
      ppm < -kPpmLimit || ppm > kPpmLimit) {
    Notice(Tr("Réglage radio hors limites", "Radio setting outside limits"));
    return;
  }
  if (!SupportedSampleRate(rate)) {
    Notice(Tr("Débit non pris en charge", "Unsupported sample rate"));
    return;
  }
  Json command = NewCommand(ipc::action::kSettings);
  command[ipc::param::kValues] = {{ipc::config::kFrequency, frequency},
                                  {ipc::config::kGain, gain},
                                  {ipc::config::kPpm, ppm},
                                  {ipc::config::kSampleRate, rate}};
  WriteCommand(command);
  controls.fields.Set(ipc::config::kFrequency, Integer(frequency), true);
}

// Maps the pointer linearly onto 0 to kMaximumGain: 150 units into a slider 300 wide gives 30.0.
// Positions beyond either end are clamped, and a width of 0 is taken as 1 to avoid dividing by
// zero. Only the field changes here; ApplyRadioSettings does the sending.
void GainFromMouse(int mouseX) {
  double gain = double(mouseX - sdrPanel.gainSliderX) * kMaximumGain / std::max(1, sdrPanel.gainSliderWidth);
  controls.fields.Set(ipc::config::kGain, Fixed(std::clamp(gain, 0.0, kMaximumGain), 1), true);
}

bool ReplayPathAcceptable(const std::string& path) {
  // The cast matters where char is signed: the bytes of accented UTF-8 letters would be negative
  // there, compare below 32 and be refused as control characters.
  return CharacterCount(path) <= kReplayPathLimit &&
         std::none_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// The text is sent as typed. An empty one passes the check and is sent too, which is how the user
// goes back to the dongle.
void ApplyReplayFile() {
  std::string path = controls.fields.Text(ipc::config::kReplayFile);
  if (!ReplayPathAcceptable(path)) {
    Notice(Tr("Chemin refusé : 400 caractères au plus, sans caractère de contrôle",
              "Path refused: at most 400 characters, no control characters"));
    return;
  }
  SendSetting(ipc::config::kReplayFile, path);
}

void DrawReceiverPage(int x, int y, int w, int h) {
  SKYVANE_MARK();
  DrawDeviceCard(x, y, h);
  // The height leaves a gap of 16 above the replay panel. With h = 800 the spectrum ends at 608,
  // the replay panel runs from 624 to 690 and the signal panel from 706 to 800.
  DrawSpectrumCard(x + 330, y, w - 330, h - kReplayPanelBottom - 16);
  DrawReplayPanel(x, y, w, h);
  DrawSignalPanel(x, y, w, h);
  // Drawn last because it lies over the lower right part of the signal panel, whose panel fill
  // would otherwise cover it.
  DrawAudioCard(x + w - 300, y + h - 48, 280);
}

void DrawSpectrumCard(int x, int y, int w, int h) {
  SKYVANE_MARK();
  DrawCard(x, y, w, h, Tr("SPECTRE IQ RÉEL / dBFS non calibrés", "REAL IQ SPECTRUM / uncalibrated dBFS"));
  // Leaves before TakenSpectrum is read, so the grid and frequency labels appear only with live
  // data.
  if (!SpectrumLive()) {
    DrawLabel(Tr("Aucun flux IQ actif", "No active IQ stream"), x + 22, y + 70, kSecondary, kTitleFont, w - 44);
    DrawLabel(Tr("Brancher la clé puis démarrer le moniteur ou une capture.",
                 "Connect the receiver and start monitor or capture."),
              x + 22, y + 115, kSecondary, kTextFont, w - 44);
    return;
  }
  const int traceH = h / 2 - 55;
  for (int dB = -100; dB <= 0; dB += 20) {
    // 0 dB lies at the top and -100 at the bottom: with traceH = 200, the -40 line is 80 below the
    // top of the grid.
    int gy = y + 40 + (-dB) * traceH / 100;
    DrawLine(x + 45, gy, x + w - 15, gy, kGrid);
    ScaleLabel(std::to_string(dB), x + 45, gy, kSecondary);
  }
  const SpectrumFrame& f = TakenSpectrum();
  int labelY = y + h / 2 - 7;
  // The span reaches half the sample rate to each side of the centre: 136.1 MHz at 2400000
  // samples/s gives 134.9 to 137.3 MHz.
  DrawLabel(Mhz(f.centre - f.sampleRate / 2, 3), x + 45, labelY, kSecondary, kSmallFont, 0);
  DrawLabel(Mhz(f.centre, 4), x + w / 2 - 40, labelY, kAccent, kSmallFont, 0);
  DrawLabel(Mhz(f.centre + f.sampleRate / 2, 3), x + w - 140, labelY, kSecondary, kSmallFont, 0);
  DrawLine(x + w / 2, y + 38, x + w / 2, y + h / 2 - 15, kInfo);
  // The trace gets the same left edge, top, width and height as the grid above; change them
  // together or the curve no longer matches its dB lines. The layout has to be set before
  // DrawSpectrum.
  LayoutSpectrum(x + 45, y + 40, w - 60, traceH, y + h / 2 + 25, h / 2 - 45, 100);
  DrawSpectrum();
}

}  // namespace skyvane
