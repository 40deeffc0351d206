#pragma once
// The receiver card of the dashboard: spectrum, settings and recording tabs.

namespace skyvane {

// Draws the card into the given logical rectangle and registers its hit areas.
void DrawDashboardReceiverCard(int x, int y, int w, int h);

}  // namespace skyvane
