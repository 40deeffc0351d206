#pragma once
// The receiver card of the dashboard: spectrum, settings and recording tabs,
// the tuning controls, the audio monitor and the start / record / stop row.

namespace skyvane {

// Draws the card into the given logical rectangle and registers its hit areas.
void DrawDashboardReceiverCard(int x, int y, int w, int h);
// True when a radio field differs from the configuration (the frequency by
// at least 1 Hz): it enables the apply button and blocks Start and Record.
bool RadioFieldsChanged();

}  // namespace skyvane
