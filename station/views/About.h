#pragma once
// The About window: program data, the licence list of what the
// installation ships and the text of the selected notice. It has its own
// canvas and fixed hit rectangles.
#include "platform/Canvas.h"
#include "platform/Input.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skyvane {

namespace platform {
class Window;
}

struct LicenceRow {
  std::string component, licence, notice;  // notice: relative to the installation folder
};

inline constexpr int kAboutWidth = 940, kAboutHeight = 740;
inline constexpr int kAboutListRows = 9, kAboutTextRows = 14, kAboutWrapWidth = 565;

// Hover codes.
inline constexpr int kAboutClose = 1, kAboutWebsite = 2, kAboutLicenceFolder = 3, kAboutOpenNotice = 4,
                     kAboutFirstRow = 100;

struct AboutState {
  std::string author, website, websiteLabel;
  std::vector<LicenceRow> rows;
  int selected = 0, listScroll = 0, textScroll = 0, hover = -1;
  std::vector<std::string> lines;  // wrapped notice
  platform::Image logo;
  bool open = false;
  std::unique_ptr<platform::Canvas> canvas;
  std::unique_ptr<platform::Window> window;  // none off-screen
};
extern AboutState& about;  // in the station context, app/Station.h

// Program data and the licence list, in the current language.
void LoadAboutData();
void OpenAboutWindow();
void CloseAboutWindow();
bool AboutWindowOpen();
// Window-system id of the About window, 0 when there is none.
uint32_t AboutWindowId();
// One event of the About canvas (pointer in device pixels).
void HandleAboutEvent(const platform::InputEvent& event);
// The pointer left the About canvas.
void HandleAboutPointerLeft();
int AboutHitTest(int x, int y);
void DrawAbout();
void LoadNoticeText();
void WrapNoticeLine(const std::string& text, int width);
void DrawAboutButton(int code, const std::string& label, int x, int w);
// Shows the About canvas in its window.
void PresentAbout();

}  // namespace skyvane
