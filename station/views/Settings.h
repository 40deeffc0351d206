#pragma once
// The edit fields that mirror the worker's configuration, the Settings
// page, the settings form, backup and restore, and the timezone picker.
#include <string>
#include <vector>

namespace skyvane {

struct SettingsState {
  bool fieldsLoaded = false;
  double frequency = 0, gain = 0, ppm = 0;
  long long sampleRate = 0;
  std::string timezone;
  // Timezone picker.
  bool pickerOpen = false;
  std::string lastQuery;
  std::vector<int> matches;  // indexes into "timezones"
  int pickerScroll = 0, pickerSelection = 0;
};
extern SettingsState& settings;  // in the station context, app/Station.h

inline constexpr int kPickerRows = 10;
inline constexpr int kPickerMatchLimit = 1024;

void SyncFieldsFromConfig();
// A typed number check: blanks trimmed, "," read as "."; false when the
// text is not a plain decimal number.
bool ParseTypedNumber(const std::string& text, double& value);
void SaveSettingsForm();
void BackupSettings();
void RestoreSettings();
void DrawSettingsPage(int x, int y, int w, int h);
// Rebuilds the matches of the picker for the current search text.
void UpdateTimezoneMatches();
void DrawTimezonePicker();

}  // namespace skyvane
