#pragma once
// What the operator is doing with the window: the mouse, a drag under way,
// open lists and menus, selections, zoom and scroll of the pages.
#include "platform/Image.h"

#include <array>
#include <string>

namespace skyvane {

// What moving the mouse with the left button held does.
enum class DragMode { None, Map, Image, Gain, Volume, Column };

struct Interaction {
  int mouseX = 0, mouseY = 0;  // logical units
  DragMode dragMode = DragMode::None;
  int dragColumn = 0;  // the passes table's column whose width a Column drag sets
  int dragOriginX = 0, dragOriginY = 0;
  bool contextMenuOpen = false;
  int contextMenuX = 0, contextMenuY = 0;
  bool sampleRateListOpen = false;
  int sampleRateListX = 0, sampleRateListY = 0;  // set by the receiver card
  bool hoursListOpen = false;
  std::string selectedPassId;
  int selectedNorad = 57166;
  int sortColumn = 1;
  bool sortDescending = false;
  bool compatibleOnly = true;
  std::array<int, 8> columnWidths{175, 165, 95, 90, 95, 100, 120, 130};
  double mapZoom = 1.0, mapPanX = 0, mapPanY = 0;
  std::array<bool, 3> mapLayers{true, true, true};
  double imageZoom = 1.0;
  int imagePanX = 0, imagePanY = 0;
  int galleryIndex = 0, galleryScroll = 0;
  platform::Image compareImage;
  int pageScroll = 0;
  int audioVolume = -1;
  bool audioMuted = true;
  int canvasW = 1668, canvasH = 944;  // logical size of the last full frame
};
extern Interaction& ui;  // in the station context, app/Station.h

// A rectangle in logical units.
struct Rect {
  int x, y, w, h;
};

}  // namespace skyvane
