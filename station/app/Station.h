#pragma once
// The station context: every value the window keeps between frames, held
// in one instance. Each part keeps its own name (ui, bridge, program, ...),
// declared beside its type and bound here, so that a test starts from a
// clean station in one assignment: station = Station{};
#include "core/Bridge.h"
#include "core/Interaction.h"
#include "core/Model.h"
#include "core/Program.h"
#include "platform/Canvas.h"
#include "platform/Window.h"
#include "views/About.h"
#include "views/AudioPanel.h"
#include "views/Controls.h"
#include "views/Dashboard.h"
#include "views/FrameProfile.h"
#include "views/ImageViewer.h"
#include "views/SDRPanel.h"
#include "views/SatelliteMap.h"
#include "views/Settings.h"
#include "views/SkyvaneDashboard.h"
#include "views/Theme.h"

namespace skyvane {

struct Station {
  Program program;
  BridgeState bridge;
  ModelState model;
  Interaction ui;
  ControlsState controls;
  SettingsState settings;
  ThemeState theme;
  ShellImages shellImages;
  DashboardState dashboard;
  MapState satelliteMap;
  ViewerState viewer;
  AboutState about;
  AudioPanelState audioPanel;
  SdrPanelState sdrPanel;
  FrameProfile frameProfile;
};
extern Station station;

}  // namespace skyvane
