/*
 * Fills the edit fields from the worker's configuration, keeps them in step with it, and sends
 * them back as one settings command. SyncFieldsFromConfig loads every field once; after that it
 * moves only the radio fields and the timezone, and only where the operator has not typed
 * something else, by comparing with the values last seen in the shared settings state. Saving and
 * restoring both walk the loaded fields, so they have nothing to send before the first sync. A
 * restore clears fieldsLoaded to force a full reload. The timezone picker rebuilds its match list
 * on each draw, and the rows it draws are indexes into the worker's list.
 */
#include "views/Settings.h"

#include "core/Actions.h"
#include "core/Bridge.h"
#include "core/Interaction.h"
#include "core/Ipc.h"
#include "core/Program.h"
#include "platform/CrashHandler.h"
#include "platform/Files.h"
#include "views/Controls.h"
#include "views/FrameProfile.h"
#include "views/Theme.h"

// Must stand before the include: pcre2.h maps its generic names to the 8-bit functions by this
// value, which lets plain char strings be passed as patterns and subjects.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cmath>

namespace skyvane {
namespace {
constexpr const char* kUnit = "Settings";

// How a configuration value is written into its field. Eight decimals of a degree are about a
// millimetre on the ground, so coordinates lose nothing that matters by passing through text.
enum class Shown { Text, Integer, OneDecimal, EightDecimals };
// The key serves as both the configuration member and the field name, so load, save and restore
// need no mapping between the two.
struct ConfigField {
  const char* key;
  Shown shown;
};
// Fields loaded from the configuration, in table order.
constexpr ConfigField kConfigFields[] = {
    {ipc::config::kStationName, Shown::Text},
    {ipc::config::kLatitude, Shown::EightDecimals},
    {ipc::config::kLongitude, Shown::EightDecimals},
    {ipc::config::kAltitude, Shown::Integer},
    {ipc::config::kDevice, Shown::Integer},
    {ipc::config::kFrequency, Shown::Integer},
    {ipc::config::kSampleRate, Shown::Integer},
    {ipc::config::kPpm, Shown::Integer},
    {ipc::config::kHours, Shown::Integer},
    {ipc::config::kLeadSeconds, Shown::Integer},
    {ipc::config::kTailSeconds, Shown::Integer},
    {ipc::config::kGain, Shown::OneDecimal},
    {ipc::config::kMinimumElevation, Shown::OneDecimal},
    {ipc::config::kPipeline, Shown::Text},
    {ipc::config::kGpsPort, Shown::Text},
    {ipc::config::kStorage, Shown::Text},
    {ipc::config::kTimezone, Shown::Text},
    {ipc::config::kDecoderDate, Shown::Text},
    {ipc::config::kReplayFile, Shown::Text},
};
// Fields that exist only in the window and are never sent as settings.
constexpr const char* kLocalFields[] = {"search", "iq_path", "timezone_search"};

// SaveSettingsForm skips these keys. A new field that lives only in the window has to be added to
// kLocalFields, or its text goes out with the settings.
bool IsLocalField(const std::string& key) {
  return std::any_of(std::begin(kLocalFields), std::end(kLocalFields), [&](const char* k) { return key == k; });
}

// Hertz to megahertz with four decimals, a step of 100 Hz: 137900000 gives "137.9000".
std::string TuneText(double frequency) { return Fixed(frequency / 1000000.0, 4); }

// Text made only of blanks gives an empty string. The early return also guarantees that the second
// search finds a character.
std::string Trimmed(const std::string& text) {
  size_t from = text.find_first_not_of(" \t\r\n");
  if (from == std::string::npos) return "";
  size_t to = text.find_last_not_of(" \t\r\n");
  return text.substr(from, to - from + 1);
}

// A field's number as the operator typed it, read loosely (for the sync).
double FieldValue(const std::string& key) {
  std::string t = Trimmed(controls.fields.Text(key));
  std::replace(t.begin(), t.end(), ',', '.');
  return LeadingNumber(t);
}

// A focused field is being edited, so the sync must not replace its text.
bool Focused(const char* key) { return controls.focused == key; }

// Plain concatenation: installFolder has to end with its separator.
std::string InInstallation(const char* relative) { return program.installFolder + relative; }

// Replaces every field, including anything typed but not saved, so it runs only while fieldsLoaded
// is false. The remembered values are taken from the same configuration as the texts;
// FollowRadioFields relies on that pairing to tell an untouched field from an edited one.
void LoadAllFields(JsonRef config) {
  settings.frequency = NumberAt(config, ipc::config::kFrequency);
  settings.timezone = TextAt(config, ipc::config::kTimezone);
  settings.gain = NumberAt(config, ipc::config::kGain);
  settings.ppm = NumberAt(config, ipc::config::kPpm);
  settings.sampleRate = RoundToInteger(NumberAt(config, ipc::config::kSampleRate));
  controls.fields.Clear();
  ui.selectedNorad = int(RoundToInteger(NumberAt(config, ipc::config::kDecoderSatellite)));
  for (const auto& f : kConfigFields) {
    double v = NumberAt(config, f.key);
    switch (f.shown) {
      case Shown::Text: controls.fields.Set(f.key, TextAt(config, f.key), false); break;
      case Shown::Integer: controls.fields.Set(f.key, Integer(v), true); break;
      case Shown::OneDecimal: controls.fields.Set(f.key, Fixed(v, 1), true); break;
      case Shown::EightDecimals: controls.fields.Set(f.key, Fixed(v, 8), true); break;
    }
  }
  // The fields were cleared above, so the window-only ones must be created again, empty.
  for (const char* key : kLocalFields) controls.fields.Set(key, "", false);
  // Not a configuration member: derived from the frequency and shown in MHz, hence outside the
  // table.
  controls.fields.Set("tune_mhz", TuneText(settings.frequency), false);
  settings.fieldsLoaded = true;
}

// Carries radio and timezone changes made elsewhere into the fields without overwriting typing. A
// field is updated when it still shows the remembered value and the configuration has moved on.
// With 137900000 remembered and "137.9000" in the field, a new 137100000 turns it into "137.1000";
// had the operator typed 137.5, the difference of 400000 Hz would leave the text alone.
void FollowRadioFields(JsonRef config) {
  double frequency = NumberAt(config, ipc::config::kFrequency), gain = NumberAt(config, ipc::config::kGain),
         ppm = NumberAt(config, ipc::config::kPpm);
  long long rate = RoundToInteger(NumberAt(config, ipc::config::kSampleRate));
  std::string timezone = TextAt(config, ipc::config::kTimezone);

  // The field is in MHz and the remembered value in Hz, so it is scaled first; less than 1 Hz
  // apart counts as equal, which absorbs floating-point error.
  if (!Focused("tune_mhz") && std::fabs(FieldValue("tune_mhz") * 1000000.0 - settings.frequency) < 1.0 &&
      frequency != settings.frequency)
    controls.fields.SetText("tune_mhz", TuneText(frequency));
  // A field "equals" the remembered value when it shows it at its precision.
  if (!Focused(ipc::config::kGain) && ui.dragMode != DragMode::Gain &&
      std::fabs(FieldValue(ipc::config::kGain) - settings.gain) < 0.05 + 1e-9 && gain != settings.gain)
    controls.fields.SetText(ipc::config::kGain, Fixed(gain, 1));
  if (!Focused(ipc::config::kPpm) && std::fabs(FieldValue(ipc::config::kPpm) - settings.ppm) < 0.05 + 1e-9 &&
      ppm != settings.ppm)
    controls.fields.SetText(ipc::config::kPpm, Fixed(ppm, 1));
  // Both sides are rounded to whole samples per second, so this comparison is exact and needs no
  // tolerance.
  if (!Focused(ipc::config::kSampleRate) &&
      RoundToInteger(FieldValue(ipc::config::kSampleRate)) == settings.sampleRate && rate != settings.sampleRate)
    controls.fields.SetText(ipc::config::kSampleRate, std::to_string(rate));
  // Text is compared exactly, and there is no focus test: the timezone is changed through the
  // picker and not typed into this field.
  if (controls.fields.Text(ipc::config::kTimezone) == settings.timezone)
    controls.fields.SetText(ipc::config::kTimezone, timezone);

  // Only now may the remembered values change, since the tests above need the previous ones. They
  // advance even when a field was left alone, so an edited field stays as typed on later syncs
  // unless it comes to equal the remembered value again.
  settings.frequency = frequency;
  settings.timezone = timezone;
  settings.gain = gain;
  settings.ppm = ppm;
  settings.sampleRate = rate;
}

// French counts 0 and 1 in the singular, English only 1.
const char* ZoneCountWords(int count) {
  // Each text starts with a blank because the caller puts the number directly in front of it.
  constexpr const char* kOneFrench = " fuseau · molette pour défiler · Entrée pour choisir";
  constexpr const char* kOneEnglish = " timezone · scroll to browse · Enter to choose";
  constexpr const char* kManyFrench = " fuseaux · molette pour défiler · Entrée pour choisir";
  constexpr const char* kManyEnglish = " timezones · scroll to browse · Enter to choose";
  if (count == 1) return Tr(kOneFrench, kOneEnglish);
  return count == 0 ? Tr(kOneFrench, kManyEnglish) : Tr(kManyFrench, kManyEnglish);
}

// Works byte by byte. The cast matters: tolower is undefined for negative values, which the bytes
// of accented UTF-8 letters are where char is signed.
std::string Lower(std::string s) {
  for (auto& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Does nothing until a configuration has arrived, so fieldsLoaded stays false and the full load
// happens on the first call that has one.
void SyncFieldsFromConfig() {
  SKYVANE_MARK();
  JsonRef config = bridge.config;
  if (!config) return;
  if (!settings.fieldsLoaded)
    LoadAllFields(config);
  else
    FollowRadioFields(config);
}

// Accepts an optional sign and digits with at most one decimal mark: "1,5" gives 1.5, and ".5" and
// "5." pass, while an empty text, "1e3" and "12 km" fail. A comma is always a decimal mark, so
// "1,000" is read as 1. On failure the value is left untouched.
bool ParseTypedNumber(const std::string& text, double& value) {
  // Compiled on the first call and kept for the life of the process. If compilation fails the
  // pointer stays null and every text is refused.
  static pcre2_code* pattern = [] {
    int error = 0;
    PCRE2_SIZE offset = 0;
    return pcre2_compile(reinterpret_cast<PCRE2_SPTR>("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)$"), PCRE2_ZERO_TERMINATED,
                         0, &error, &offset, nullptr);
  }();
  std::string t = Trimmed(text);
  std::replace(t.begin(), t.end(), ',', '.');
  if (!pattern) return false;
  pcre2_match_data* match = pcre2_match_data_create_from_pattern(pattern, nullptr);
  int rc = pcre2_match(pattern, reinterpret_cast<PCRE2_SPTR>(t.c_str()), t.size(), 0, 0, match, nullptr);
  pcre2_match_data_free(match);
  // Negative covers both "no match" and matching errors; either way the text is refused.
  if (rc < 0) return false;
  value = strtod(t.c_str(), nullptr);
  return true;
}

// All or nothing: the command is written only after every numeric field has parsed. The first bad
// one, an empty one included, is named in a notice and nothing is sent. Text fields go out exactly
// as typed, without trimming.
void SaveSettingsForm() {
  SKYVANE_MARK();
  Json command = NewCommand(ipc::action::kSettings);
  Json values = Json::object();
  for (const auto& field : controls.fields.All()) {
    if (IsLocalField(field.key)) continue;
    if (!field.numeric) {
      values[field.key] = field.text;
      continue;
    }
    double number = 0;
    if (!ParseTypedNumber(field.text, number)) {
      Notice(std::string(Tr("Nombre invalide : ", "Invalid number: ")) + field.key);
      return;
    }
    values[field.key] = number;
  }
  command[ipc::param::kValues] = std::move(values);
  WriteCommand(command);
}

// Copies the settings file on disk, so edits still waiting in the form are not part of the backup.
// An earlier backup is replaced.
void BackupSettings() {
  bool ok = platform::CopyFileReplacing(InInstallation("Data/settings.json"), InInstallation("Data/settings.backup.json"));
  Notice(ok ? Tr("Sauvegarde créée dans Data", "Backup created in Data") : Tr("Sauvegarde impossible", "Backup failed"));
}

// Sends the backup's values through the same command as a normal save; the settings file is not
// written here. Only keys that exist as loaded fields and are present in the backup are sent, so a
// setting the backup lacks is not touched by the command.
void RestoreSettings() {
  auto text = platform::ReadWholeFile(InInstallation("Data/settings.backup.json"));
  // The last argument turns parse exceptions off; broken JSON comes back as a discarded value. A
  // missing file gives a null value, which is not discarded, so the text is tested separately
  // below.
  Json backup = text ? Json::parse(*text, nullptr, false) : Json();
  if (!text || backup.is_discarded()) {
    Notice(Tr("Aucune sauvegarde", "No backup file"));
    return;
  }
  Json command = NewCommand(ipc::action::kSettings);
  Json values = Json::object();
  for (const auto& field : controls.fields.All()) {
    if (!Member(&backup, field.key.c_str())) continue;
    if (field.numeric)
      values[field.key] = NumberAt(&backup, field.key.c_str());
    else
      values[field.key] = TextAt(&backup, field.key.c_str());
  }
  command[ipc::param::kValues] = std::move(values);
  WriteCommand(command);
  // The next sync then reloads every field. Without this it would follow only the radio fields and
  // the timezone, and the others would keep their old text.
  settings.fieldsLoaded = false;
}

// Two columns that scroll under a fixed heading and save button. With w = 1060, half is 500 and
// the right column starts at x + 540 and ends at x + 1040, level with the full-width rows of w -
// 20.
void DrawSettingsPage(int x, int y, int w, int h) {
  SKYVANE_MARK();
  constexpr Rgb kSecondary = 0xA7B1B7;
  const int half = (w - 60) / 2, s = ui.pageScroll, yp = y - s, right = x + half + 40;
  JsonRef config = bridge.config;
  // Areas before this index were added by other drawing code; the clean-up at the end must leave
  // them alone.
  size_t firstArea = controls.hitAreas.size();

  DrawActionButton(Action::kSaveSettings, Tr("Enregistrer les paramètres", "Save settings"), x + w - 260, y, 260, true,
                   true);
  DrawLabel(Tr("Station et application", "Station and application"), x, y, 0xF1F5F8, kTitleFont, 0);

  // The heading and save button above use y and stay put; everything below uses yp, which moves
  // with the scroll, and is clipped to the band under the heading.
  ClipTo(x, y + 55, w, h - 55);
  DrawLabeledField(Action::kStationNameField, ipc::config::kStationName, Tr("Nom de la station", "Station name"), x,
                   yp + 70, half);
  DrawLabeledField(Action::kLatitudeField, ipc::config::kLatitude,
                   Tr("Latitude / degrés nord", "Latitude / degrees north"), right, yp + 70, half);
  DrawLabeledField(Action::kLongitudeField, ipc::config::kLongitude,
                   Tr("Longitude / degrés est", "Longitude / degrees east"), x, yp + 150, half);
  DrawLabeledField(Action::kAltitudeField, ipc::config::kAltitude,
                   Tr("Altitude / mètres WGS84", "Altitude / metres WGS84"), right, yp + 150, half);
  DrawLabel(Tr("Fuseau horaire IANA — monde entier", "IANA timezone — worldwide"), x, yp + 235, kSecondary, kBodyFont,
            w - 20);
  DrawActionButton(Action::kTimezonePicker, controls.fields.Text(ipc::config::kTimezone) + "   \xE2\x96\xBE", x,
                   yp + 258, w - 20, false, true,
                   Tr("Choisir un fuseau : enregistrement et horaires automatiques",
                      "Choose a timezone: automatically save and update local times"));
  DrawActionButton(Action::kToggleLanguage, "Français / English", x, yp + 320, 220, false, true);
  // The lit state comes from the configuration and not from the click, so it changes only once the
  // configuration does.
  DrawActionButton(Action::kToggleUtc, Tr("Afficher les heures en UTC", "Show times in UTC"), right, yp + 325, half,
                   FlagAt(config, ipc::config::kUseUtc), true);
  DrawLabel(std::string(Tr("Moteur livré : ", "Bundled decoder: ")) + "Drovix " +
                TextAt(Member(bridge.root(), ipc::state::kDecoder), ipc::decoder::kVersion),
            x, yp + 380, 0x4DB5EA, kTextFont, w - 20);
  DrawLabel(Tr("Moteur intégré · Récepteur RTL-SDR local", "Bundled decoder · Local RTL-SDR receiver"), x, yp + 411,
            kSecondary, kBodyFont, w - 20);
  DrawLabeledField(Action::kStorageField, ipc::config::kStorage,
                   Tr("Dossier de stockage (dans l’installation)", "Storage folder (inside installation)"), x, yp + 460,
                   w - 20);
  DrawLabeledField(Action::kMinimumElevationField, ipc::config::kMinimumElevation,
                   Tr("Élévation maximale minimale / degrés", "Minimum peak elevation / degrees"), x, yp + 540, half);
  DrawLabeledField(Action::kLeadSecondsField, ipc::config::kLeadSeconds,
                   Tr("Préparation avant AOS / secondes", "Prepare before AOS / seconds"), right, yp + 540, half);
  DrawLabeledField(Action::kTailSecondsField, ipc::config::kTailSeconds,
                   Tr("Marge après LOS / secondes", "Margin after LOS / seconds"), x, yp + 620, half);
  DrawLabeledField(Action::kDeviceField, ipc::config::kDevice,
                   Tr("Index du périphérique RTL-SDR (0 = premier)", "RTL-SDR device index (0 = first)"), right,
                   yp + 620, half);
  DrawActionButton(Action::kToggleKeepIq,
                   Tr("Conserver les IQ après décodage réussi", "Keep IQ after successful decoding"), x, yp + 705,
                   w - 40, FlagAt(config, ipc::config::kKeepIq), true);
  DrawLabeledField(Action::kGpsPortField, ipc::config::kGpsPort,
                   Tr("GPS NMEA / port série (4800 bauds)", "NMEA GPS / serial port (4800 baud)"), x, yp + 765, half);
  DrawActionButton(Action::kReadGps, Tr("Lire le GPS", "Read GPS"), right, yp + 788, half, false, true);
  DrawLabel(Tr("Les coordonnées restent locales. Aucune géolocalisation IP automatique.",
               "Coordinates stay local. No automatic IP geolocation."),
            x, yp + 850, kSecondary, kBodyFont, w - 20);
  DrawActionButton(Action::kBackupSettings, Tr("Sauvegarder la configuration", "Back up configuration"), x, yp + 890,
                   half, false, true);
  DrawActionButton(Action::kRestoreSettings, Tr("Restaurer la sauvegarde", "Restore backup"), right, yp + 890, half,
                   false, true);
  EndClip();

  // Controls scrolled out of the visible band cannot be clicked.
  auto& areas = controls.hitAreas;
  // Clipping affects drawing only, so the click areas are filtered by hand. A control cut by an
  // edge loses its area too: with y = 100 and h = 600, an area must lie entirely between 155 and
  // 700 to stay.
  auto hidden = [&](const HitArea& a) {
    bool scrolled = a.id >= Action::kField || InRange(a.id, Action::kToggleLanguage, Action::kRestoreSettings) ||
                    a.id == Action::kTimezonePicker;
    return scrolled && (a.y < y + 55 || a.y + a.h > y + h);
  };
  areas.erase(std::remove_if(areas.begin() + long(firstArea), areas.end(), hidden), areas.end());
}

// Matches are found as substrings, ignoring ASCII case. The zone list is read again each time, so
// the stored indexes always refer to the current list.
void UpdateTimezoneMatches() {
  std::string query = Lower(Trimmed(controls.fields.Text("timezone_search")));
  // A new search starts again at the top; an unchanged one keeps the scroll and selection, which
  // matters because this runs on every draw of the picker.
  if (query != settings.lastQuery) {
    settings.pickerScroll = settings.pickerSelection = 0;
    settings.lastQuery = query;
  }
  settings.matches.clear();
  JsonRef zones = ArrayAt(bridge.root(), ipc::state::kTimezones);
  for (int i = 0; i < CountOf(zones) && int(settings.matches.size()) < kPickerMatchLimit; ++i) {
    JsonRef zone = ElementAt(zones, i);
    std::string name = zone->is_string() ? zone->get<std::string>() : "";
    // Zone names use "_" for blanks, so both spellings are tried: "new york" and "new_york" each
    // find "America/New_York".
    std::string lower = Lower(name), spaced = lower;
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    if (query.empty() || lower.find(query) != std::string::npos || spaced.find(query) != std::string::npos)
      settings.matches.push_back(i);
  }
  int count = int(settings.matches.size());
  // The list may have shrunk under the old positions. With 25 matches the scroll stops at 15, so
  // the last ten rows fill the picker; with none, both end at 0 and the inner max keeps the upper
  // bound from going negative.
  settings.pickerSelection = std::clamp(settings.pickerSelection, 0, std::max(0, count - 1));
  settings.pickerScroll = std::clamp(settings.pickerScroll, 0, std::max(0, count - kPickerRows));
}

void DrawTimezonePicker() {
  // Page 8 is Settings in the dashboard's page table. An open picker is simply not drawn on other
  // pages; its open flag is kept.
  if (!settings.pickerOpen || program.currentPage != 8) return;
  SKYVANE_MARK();
  TimedPart timed(FramePart::Lists);
  // Must come before the drawing below, which reads lastQuery, the matches and the clamped scroll.
  UpdateTimezoneMatches();
  const int W = ui.canvasW, H = ui.canvasH;
  const int bx = (W - 410) / 2, by = (H - 420) / 2;
  DrawPanel(bx, by, 620, 420);
  AddHitArea(Action::kPickerPanel, bx, by, 620, 420);
  DrawLabel(Tr("Choisir un fuseau IANA", "Choose an IANA timezone"), bx + 18, by + 12, 0xF1F5F8, kHeadingFont, 0);
  DrawButton(Action::kClosePicker, Tr("Fermer", "Close"), bx + 530, by + 9, 74, 27, true, true);
  DrawInputBox(Action::kTimezoneSearchField, "timezone_search", bx + 18, by + 49, 584, 30, true);
  // lastQuery is already trimmed, so the hint also shows when only blanks have been typed.
  if (settings.lastQuery.empty())
    DrawLabel(Tr("Rechercher : Paris, Tokyo, New York, UTC…", "Search: Paris, Tokyo, New York, UTC…"), bx + 28, by + 55,
              0xA7B1B7, kBodyFont, 0);
  int count = int(settings.matches.size());
  DrawLabel(std::to_string(count) + ZoneCountWords(count), bx + 18, by + 88, 0xA7B1B7, kBodyFont, 0);
  JsonRef zones = ArrayAt(bridge.root(), ipc::state::kTimezones);
  std::string current = controls.fields.Text(ipc::config::kTimezone);
  // Ten rows of 28 starting at 116: the last ends at by + 395, inside the panel's 420.
  for (int r = 0; r < kPickerRows && settings.pickerScroll + r < count; ++r) {
    int index = settings.matches[size_t(settings.pickerScroll + r)];
    // The id carries the position in the whole zone list and not the visible row, so a click names
    // the right zone whatever the search or scroll.
    int ry = by + 116 + 28 * r, id = Action::kTimezoneChoice + index;
    JsonRef zone = ElementAt(zones, index);
    std::string name = zone && zone->is_string() ? zone->get<std::string>() : "";
    // The selection counts matches, not rows: with scroll 5 and selection 7 the third visible row
    // is lit.
    if (settings.pickerScroll + r == settings.pickerSelection || controls.hoverId == id)
      FillRoundRect(bx + 12, ry, 596, 27, 0x202A34, 3);
    if (name == current) DrawLabel("\xE2\x9C\x93", bx + 20, ry + 4, 0xFF941F, kBodyFont, 0);
    DrawLabel(name, bx + 45, ry + 4, 0xF1F5F8, kBodyFont, 0);
    AddHitArea(id, bx + 12, ry, 596, 27);
  }
  if (count == 0) DrawLabel(Tr("Aucun fuseau trouvé.", "No timezone found."), bx + 20, by + 140, 0xA7B1B7, kTextFont, 0);
}

}  // namespace skyvane
