/*
 * Keeps the volume and mute state in `ui` in step with the configuration and draws the card that
 * changes them. Mute and wheel changes are sent as a command at once, and the send time holds off
 * older configuration values. Drawing also stores the slider geometry that VolumeFromMouse needs.
 */
#include "views/AudioPanel.h"

#include "core/Actions.h"
#include "core/Bridge.h"
#include "core/Interaction.h"
#include "core/Ipc.h"
#include "platform/Clock.h"
#include "views/Controls.h"
#include "views/Theme.h"

#include <algorithm>
#include <cmath>

namespace skyvane {

namespace {
constexpr Rgb kMain = 0xF1F5F8, kSecondary = 0xA7B1B7, kAccent = 0xFF941F, kTrack = 0x444D55;

// The configuration's audio values replace the local ones unless the
// operator changed them within the hold time or is dragging the slider.
void FollowConfiguration() {
  bool held = ui.dragMode == DragMode::Volume || platform::MonotonicMs() - audioPanel.lastChangeMs <= kAudioLocalHoldMs;
  // A volume of -1 means none has been taken over yet, so the configuration is read even within
  // the hold time.
  if (ui.audioVolume != -1 && held) return;
  ui.audioVolume = int(std::clamp<long long>(RoundToInteger(NumberAt(bridge.config, ipc::config::kAudioVolume)), 0, 100));
  ui.audioMuted = FlagAt(bridge.config, ipc::config::kAudioMuted);
}
}  // namespace

void VolumeFromMouse(int mouseX) {
  // With a slider 200 wide, a pointer 50 past its left edge gives 25. Pointers beyond the ends
  // clamp to 0 or 100.
  double v = double(mouseX - audioPanel.sliderX) * 100.0 / std::max(1, audioPanel.sliderWidth);
  ui.audioVolume = int(std::lround(std::clamp(v, 0.0, 100.0)));
}

void SendAudioState() {
  Json command = NewCommand(ipc::action::kAudio);
  command[ipc::param::kVolume] = std::max(0, ui.audioVolume);
  command[ipc::param::kMuted] = ui.audioMuted;
  WriteCommand(command);
  // Starts the hold time that FollowConfiguration checks.
  audioPanel.lastChangeMs = platform::MonotonicMs();
}

void ToggleAudioMute() {
  ui.audioMuted = !ui.audioMuted;
  SendAudioState();
}

void StepVolume(int notches) {
  // An unset -1 counts as 0, and 98 plus one notch stops at 100.
  ui.audioVolume = std::clamp(std::max(0, ui.audioVolume) + 5 * notches, 0, 100);
  SendAudioState();
}

void DrawAudioCard(int x, int y, int w) {
  FollowConfiguration();
  int volume = std::max(0, ui.audioVolume);
  bool silent = ui.audioMuted || volume == 0;
  DrawButton(Action::kToggleMute, silent ? Tr("Son coupé", "Muted") : Tr("Écoute FM", "FM audio"), x, y, 87, 28,
             !silent, true);
  std::string error = TextAt(Member(bridge.root(), ipc::state::kAudio), ipc::audio::kError);
  // Replaces the tooltip of the area DrawButton has just added, so no other area may be added in
  // between.
  controls.hitAreas.back().text =
      !error.empty() ? error
                     : Tr("Écoute FM du signal central. LRPT numérique : bruit, pas de voix.",
                          "FM audio at the centre frequency. Digital LRPT sounds like noise, not speech.");

  int sx = x + 101, sw = w - 107, top = y + 21;
  audioPanel.sliderX = sx, audioPanel.sliderWidth = sw, audioPanel.sliderTop = top;
  DrawLabel("Vol. " + std::to_string(volume) + " %", sx, y - 1, kSecondary, kSmallFont, 0);
  FillRoundRect(sx, top, sw, 5, kTrack, 2);
  int filled = sw * volume / 100;
  FillRoundRect(sx, top, filled, 5, kAccent, 2);
  theme.canvas->FillCircle(ScaleX(sx + filled), ScaleY(top + 2), ScaleX(5), kMain);
  AddHitArea(Action::kVolumeSlider, x + 97, y, w - 99, 29,
             Tr("Volume audio (sans changer le gain radio)", "Audio volume (does not change RF gain)"));
}

}  // namespace skyvane
