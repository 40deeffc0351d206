#pragma once
// The SDR Receiver page, its spectrum card, and the checking and sending of
// the four radio settings.
#include <string>

namespace skyvane {

inline constexpr double kMinimumFrequency = 24000000, kMaximumFrequency = 1766000000;
inline constexpr double kMaximumGain = 60, kPpmLimit = 200;

struct SdrPanelState {
  int gainSliderX = 0, gainSliderWidth = 1;  // set by the view that draws the gain slider
};
extern SdrPanelState& sdrPanel;  // in the station context, app/Station.h

bool SupportedSampleRate(long long rate);
// An edit field read as a number, "," taken as ".".
double RadioFieldNumber(const std::string& key);
// Checks the radio fields and sends them as one "settings" command, or
// posts the notice of the first failed check and sends nothing.
void ApplyRadioSettings();
// Field "gain" from a pointer position on the gain slider.
void GainFromMouse(int mouseX);
// What the worker accepts as a replay file's path: at most 400 characters,
// none of them a control character (empty: the dongle again).
bool ReplayPathAcceptable(const std::string& path);
// Sends the field "replay_file" as the setting, or posts why it is refused.
void ApplyReplayFile();

void DrawReceiverPage(int x, int y, int w, int h);
void DrawSpectrumCard(int x, int y, int w, int h);

}  // namespace skyvane
