#pragma once
// The FM audio monitor card: mute toggle and volume slider. The worker
// plays the audio; the window only sends the wanted volume and mute state.
#include <cstdint>

namespace skyvane {

struct AudioPanelState {
  int sliderX = 0, sliderWidth = 1, sliderTop = 0;  // logical units, set when drawn
  int64_t lastChangeMs = -1000000000;                // monotonic ms of the last local change
};
extern AudioPanelState& audioPanel;  // in the station context, app/Station.h

// Local changes win over the configuration for this long.
inline constexpr int64_t kAudioLocalHoldMs = 1500;

void VolumeFromMouse(int mouseX);
// Sends "audio" with the volume and mute state and remembers the time.
void SendAudioState();
// Action 580.
void ToggleAudioMute();
// Action 581 with the wheel: d notches of 5 %.
void StepVolume(int notches);
void DrawAudioCard(int x, int y, int w);

}  // namespace skyvane
