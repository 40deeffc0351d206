#pragma once
#include "platform/Canvas.h"
#include "platform/Input.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace skyvane::platform {

// What a press at a window position means to the window system.
enum class HitRegion { Client, Caption, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

// Everything the main loop gets from the window system.
struct WindowEvent {
  enum class Kind { None, CloseRequest, Resized, Canvas, FilesDropped, PointerLeft };
  Kind kind = Kind::None;
  InputEvent input;                // Kind::Canvas
  std::vector<std::string> files;  // Kind::FilesDropped
  uint32_t window = 0;             // the window system's id of the window it belongs to
};

// Connects to the window system; false when there is none.
bool StartWindowSystem();
void StopWindowSystem();

// The desktop's dots per inch: SKYVANE_DPI when set, else the display's, else 96.
int DesktopDpi();

// The one frameless main window and its canvas.
class Window {
 public:
  ~Window();
  // Hidden, borderless, resizable, centred; false when it cannot be made.
  // The minimum size is kept even without a window manager: a resize below
  // it is answered by growing the window back.
  bool Create(const char* title, int width, int height, int minWidth, int minHeight);
  // A borderless fixed-size window centred on the owner, shown and focused.
  bool CreateChild(const char* title, int width, int height, const Window& owner);
  void Destroy();
  bool Exists() const { return window_ != nullptr; }
  uint32_t Id() const;
  void Raise();
  // Raises the window and gives it the keyboard.
  void Focus();
  void Show();
  void Maximize();
  void Minimize();
  void Restore();
  bool IsMaximized() const;
  // Client size in device pixels.
  void ClientSize(int& width, int& height) const;
  // Copies the canvas to the screen.
  void Present(Canvas& canvas);
  // Answers presses with window moves and border resizes. A second press on
  // the caption soon after the first reaches the canvas as a double click.
  void SetHitTest(std::function<HitRegion(int x, int y)> hitTest);
  // The window system's answer for a press or pointer position.
  HitRegion AnswerHitTest(int x, int y);
  // Waits at most timeoutMs for the next event of any window.
  WindowEvent WaitEvent(int timeoutMs);

 private:
  WindowEvent Translate(::SDL_Event& ev);

  ::SDL_Window* window_ = nullptr;
  int minWidth_ = 0, minHeight_ = 0;
  std::function<HitRegion(int, int)> hitTest_;
  int64_t lastCaptionPressMs_ = -1000000;
  int lastCaptionX_ = 0, lastCaptionY_ = 0;
  bool nextPressIsDouble_ = false;
  std::vector<std::string> dropping_;
  bool collectingDrop_ = false;
};

// Posts a close request that the main loop sees as one of the window's.
void PostCloseRequest();

// Text clipboard; without a window system it is kept inside the process.
std::string ClipboardText();
void SetClipboardText(const std::string& text);

}  // namespace skyvane::platform
