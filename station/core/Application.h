#pragma once
// Canvas input, the named actions, page switching, screenshots and the
// full frame.
#include "core/Actions.h"
#include "platform/Image.h"
#include "platform/Input.h"
#include "platform/Window.h"

#include <array>
#include <vector>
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
extern Interaction& ui;  // in the station context, core/Station.h

void HandleCanvasEvent(const platform::InputEvent& event);
// Answers a press on the hit area with this id (an Action or within a block).
void RunAction(int id);
void ShowPage(int page);
// A one-value "settings" command: a flag (integer text, non-zero true), a
// number, or a text.
void SendSetting(const std::string& key, const std::string& text, bool asNumber = false, bool asFlag = false);
void TakeScreenshot();
// Opens a file, folder or address for the operator; when that fails (no
// opener installed, or none for that kind of file) a notice names it.
void OpenForOperator(const std::string& target);
// Notices for the openings that have failed since the last call.
void ReportFailedOpenings();
// Files dropped on the canvas.
void HandleDroppedFiles(const std::vector<std::string>& paths);
void DrawFullFrame();
// The window system's reading of a press at a device position: border
// resizes while not maximised, caption drags on the empty title bar.
platform::HitRegion WindowHitTest(int deviceX, int deviceY);

// Content rectangle handed to a page.
struct Rect {
  int x, y, w, h;
};
Rect ContentRect(int page, int W, int H);
// Top-left of the context menu opened at a mouse position.
void ContextMenuPosition(int mouseX, int mouseY, int W, int H, int& x, int& y);
// The notice panel: bottom right, moved up above any control it would cover.
Rect NoticeRect(int W, int H);
// Tooltip rectangle for a text width at a mouse position.
Rect TooltipRect(int textWidth, int mouseX, int mouseY, int W, int H);

}  // namespace skyvane
