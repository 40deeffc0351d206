/*
 * Defines the single station and binds the global names to its parts. The references are bound
 * once, to storage inside station, so assigning a new Station changes their values and leaves
 * every reference valid.
 */
#include "app/Station.h"

namespace skyvane {

Station station;

Program& program = station.program;
BridgeState& bridge = station.bridge;
ModelState& model = station.model;
Interaction& ui = station.ui;
ControlsState& controls = station.controls;
SettingsState& settings = station.settings;
ThemeState& theme = station.theme;
ShellImages& shellImages = station.shellImages;
DashboardState& dashboard = station.dashboard;
MapState& satelliteMap = station.satelliteMap;
ViewerState& viewer = station.viewer;
AboutState& about = station.about;
AudioPanelState& audioPanel = station.audioPanel;
SdrPanelState& sdrPanel = station.sdrPanel;
FrameProfile& frameProfile = station.frameProfile;

}  // namespace skyvane
