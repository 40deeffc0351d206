/*
 * Wraps an SDL2 window, its event queue and the clipboard behind plain types. WaitEvent takes one
 * SDL event, Translate turns it into a WindowEvent and EventWindow supplies the id of its window.
 * Drawing goes the other way: Present blits a cairo image onto the window's own surface. The hit
 * test and the translation share nextPressIsDouble_, set on a second caption press and used up by
 * the next left press. Create registers the event type that PostCloseRequest needs, so posting
 * before it does nothing.
 */
#include "platform/Window.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cairo.h>
#include <cstdlib>
#include <cstdint>

namespace skyvane::platform {
namespace {

// Used only while SDL video is down. Once video is up both clipboard functions go to SDL and this
// text is not consulted.
std::string localClipboard;
// Zero means not registered yet; SDL hands out user event types from SDL_USEREVENT upwards, so
// zero is never one of them.
Uint32 closeEventType = 0;

bool VideoReady() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

SDL_HitTestResult ToSdl(HitRegion r) {
  switch (r) {
    case HitRegion::Caption: return SDL_HITTEST_DRAGGABLE;
    case HitRegion::Left: return SDL_HITTEST_RESIZE_LEFT;
    case HitRegion::Right: return SDL_HITTEST_RESIZE_RIGHT;
    case HitRegion::Top: return SDL_HITTEST_RESIZE_TOP;
    case HitRegion::Bottom: return SDL_HITTEST_RESIZE_BOTTOM;
    case HitRegion::TopLeft: return SDL_HITTEST_RESIZE_TOPLEFT;
    case HitRegion::TopRight: return SDL_HITTEST_RESIZE_TOPRIGHT;
    case HitRegion::BottomLeft: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case HitRegion::BottomRight: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    case HitRegion::Client: break;
  }
  return SDL_HITTEST_NORMAL;
}

// SDL passes back the Window pointer given in SetHitTest, so the Window must stay at the same
// address while its SDL window lives.
SDL_HitTestResult SDLCALL OnHitTest(SDL_Window*, const SDL_Point* point, void* data) {
  return ToSdl(static_cast<Window*>(data)->AnswerHitTest(point->x, point->y));
}

// Both limits are inclusive, and the distance applies to each axis by itself.
constexpr int64_t kDoubleClickMs = 500;
constexpr int kDoubleClickDistance = 4;

// Letter keys come out as Other; Translate reports them through input.letter instead.
Key KeyOf(SDL_Keycode k) {
  switch (k) {
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_TAB: return Key::Tab;
    case SDLK_F1: return Key::F1;
    case SDLK_F2: return Key::F2;
    case SDLK_F12: return Key::F12;
    default: return Key::Other;
  }
}

WindowEvent CanvasEvent(InputEvent::Kind kind, int x, int y) {
  WindowEvent e;
  e.kind = WindowEvent::Kind::Canvas;
  e.input.kind = kind;
  e.input.x = x;
  e.input.y = y;
  return e;
}

}  // namespace

// A repeated call stops at VideoReady, which lets Create call this every time.
bool StartWindowSystem() { return VideoReady() || SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; }

void StopWindowSystem() {
  if (VideoReady()) SDL_Quit();
}

int DesktopDpi() {
  if (const char* forced = getenv("SKYVANE_DPI")) {
    // Text that is no number gives 0 here, fails the range check and falls through to the
    // display's value.
    int v = atoi(forced);
    if (v >= 48 && v <= 480) return v;
  }
  float ddpi = 0, hdpi = 0, vdpi = 0;
  // Only the first display's horizontal value counts, under the same 48 to 480 limits. Adding 0.5
  // rounds to the nearest whole number: 96.6 becomes 97.
  if (VideoReady() && SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) == 0 && hdpi >= 48 && hdpi <= 480)
    return int(hdpi + 0.5f);
  return 96;
}

Window::~Window() {
  if (window_) SDL_DestroyWindow(window_);
}

bool Window::Create(const char* title, int width, int height, int minWidth, int minHeight) {
  if (!StartWindowSystem()) return false;
  // Lets the click that activates the window also arrive as a mouse press; SDL would otherwise
  // swallow it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Present through the window system's own framebuffer: an accelerated one
  // would recreate the window on the first present.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                             SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE);
  if (!window_) return false;
  // Kept besides the SDL hint because Translate compares every size change of this window with
  // them.
  minWidth_ = minWidth;
  minHeight_ = minHeight;
  SDL_SetWindowMinimumSize(window_, minWidth, minHeight);
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  SDL_StartTextInput();
  // Registered once per process, so a later Create keeps the number that PostCloseRequest and
  // Translate already use.
  if (closeEventType == 0) closeEventType = SDL_RegisterEvents(1);
  return true;
}

bool Window::CreateChild(const char* title, int width, int height, const Window& owner) {
  if (!owner.window_) return false;
  int ox = 0, oy = 0, ow = 0, oh = 0;
  SDL_GetWindowPosition(owner.window_, &ox, &oy);
  SDL_GetWindowSize(owner.window_, &ow, &oh);
  // Centres on the owner: with the owner at x 100 and 1000 wide, a child 400 wide starts at 100 +
  // 600 / 2 = 400. A child larger than its owner gets a negative offset and is still centred.
  window_ = SDL_CreateWindow(title, ox + (ow - width) / 2, oy + (oh - height) / 2, width, height,
                             SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR);
  if (!window_) return false;
  Focus();
  return true;
}

void Window::Destroy() {
  if (window_) SDL_DestroyWindow(window_);
  // The null pointer makes Exists false and keeps the destructor from destroying the window twice.
  window_ = nullptr;
}

uint32_t Window::Id() const { return window_ ? SDL_GetWindowID(window_) : 0; }

void Window::Raise() {
  if (window_) SDL_RaiseWindow(window_);
}

void Window::Focus() {
  if (!window_) return;
  SDL_RaiseWindow(window_);
  // Without a window manager raising does not move the keyboard focus.
  SDL_SetWindowInputFocus(window_);
}

void Window::Show() {
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
}
void Window::Maximize() { SDL_MaximizeWindow(window_); }
void Window::Minimize() { SDL_MinimizeWindow(window_); }
void Window::Restore() { SDL_RestoreWindow(window_); }
bool Window::IsMaximized() const { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED); }

void Window::ClientSize(int& width, int& height) const {
  width = height = 0;
  if (window_) SDL_GetWindowSize(window_, &width, &height);
}

void Window::Present(Canvas& canvas) {
  // Fetched for each frame because SDL invalidates the window surface when the window is resized.
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (!target) return;
  const Image& pixels = canvas.Pixels();
  if (!pixels.Valid()) return;
  // This surface borrows cairo's pixels without copying them, so the image must stay alive until
  // SDL_FreeSurface, which leaves the pixels alone. The row length comes from cairo because rows
  // may be padded.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      cairo_image_surface_get_data(pixels.Surface()), pixels.Width(), pixels.Height(), 32,
      cairo_image_surface_get_stride(pixels.Surface()), SDL_PIXELFORMAT_ARGB8888);
  if (!source) return;
  // With SDL's default blending, pixels with alpha below full would mix with the previous frame.
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(source, nullptr, target, nullptr);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(window_);
}

void Window::SetHitTest(std::function<HitRegion(int, int)> hitTest) {
  hitTest_ = std::move(hitTest);
  // The SDL callback is installed only on an existing window, so this belongs after Create.
  if (window_) SDL_SetWindowHitTest(window_, OnHitTest, this);
}

HitRegion Window::AnswerHitTest(int x, int y) {
  if (!hitTest_) return HitRegion::Client;
  HitRegion region = hitTest_(x, y);
  // The window system takes caption presses for itself, so the canvas would
  // never see a double click there: the second press of one is handed back.
  bool pressed = (SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
  // SDL also asks while the pointer merely hovers, so only a held left button counts as a press.
  if (region != HitRegion::Caption || !pressed) return region;
  int64_t now = int64_t(SDL_GetTicks64());
  // A press at (100, 20) at 10000 ms followed by one at (103, 21) at 10300 ms is a double: 300 ms,
  // 3 and 1 pixels.
  bool second = now - lastCaptionPressMs_ <= kDoubleClickMs && std::abs(x - lastCaptionX_) <= kDoubleClickDistance &&
                std::abs(y - lastCaptionY_) <= kDoubleClickDistance;
  // After a pair the time is set far back, so a quick third press starts a new pair instead of
  // forming one with the second.
  lastCaptionPressMs_ = second ? -1000000 : now;
  lastCaptionX_ = x;
  lastCaptionY_ = y;
  if (!second) return region;
  // Client lets this press through as an ordinary button event, and the flag tells Translate to
  // report it as a double click.
  nextPressIsDouble_ = true;
  return HitRegion::Client;
}

// The id of the window an event belongs to, 0 when it has none.
uint32_t EventWindow(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_WINDOWEVENT: return ev.window.windowID;
    case SDL_MOUSEMOTION: return ev.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return ev.button.windowID;
    case SDL_MOUSEWHEEL: return ev.wheel.windowID;
    case SDL_TEXTINPUT: return ev.text.windowID;
    case SDL_KEYDOWN: return ev.key.windowID;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE: return ev.drop.windowID;
    default: return 0;
  }
}

WindowEvent Window::WaitEvent(int timeoutMs) {
  SDL_Event ev;
  // A timeout gives Kind::None, as do events that Translate does not handle.
  if (!SDL_WaitEventTimeout(&ev, timeoutMs)) return {};
  WindowEvent e = Translate(ev);
  e.window = EventWindow(ev);
  return e;
}

WindowEvent Window::Translate(SDL_Event& ev) {
  // The type is known only at run time and cannot be a case label.
  if (closeEventType != 0 && ev.type == closeEventType) return {WindowEvent::Kind::CloseRequest, {}, {}};
  switch (ev.type) {
    case SDL_QUIT: return {WindowEvent::Kind::CloseRequest, {}, {}};
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) return {WindowEvent::Kind::CloseRequest, {}, {}};
      if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // The size hint binds only a window manager; without one a client
        // can still shrink the window, so it is grown back here.
        int w = ev.window.data1, h = ev.window.data2;
        // Events of other windows pass through here too, hence the id check. With a minimum of 800
        // x 600, a size of 700 x 900 becomes 800 x 900.
        if (window_ && ev.window.windowID == Id() && (w < minWidth_ || h < minHeight_))
          SDL_SetWindowSize(window_, std::max(w, minWidth_), std::max(h, minHeight_));
        return {WindowEvent::Kind::Resized, {}, {}};
      }
      if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) return {WindowEvent::Kind::Resized, {}, {}};
      if (ev.window.event == SDL_WINDOWEVENT_LEAVE) return {WindowEvent::Kind::PointerLeft, {}, {}};
      return {};
    case SDL_MOUSEMOTION: return CanvasEvent(InputEvent::Kind::MouseMove, ev.motion.x, ev.motion.y);
    case SDL_MOUSEBUTTONDOWN:
      if (ev.button.button == SDL_BUTTON_LEFT) {
        // SDL's count goes on rising, so a third quick click is a double click too. The flag is
        // cleared either way and marks one press only.
        bool twice = ev.button.clicks >= 2 || nextPressIsDouble_;
        nextPressIsDouble_ = false;
        return CanvasEvent(twice ? InputEvent::Kind::LeftDoubleClick : InputEvent::Kind::LeftDown, ev.button.x,
                           ev.button.y);
      }
      if (ev.button.button == SDL_BUTTON_RIGHT) return CanvasEvent(InputEvent::Kind::RightDown, ev.button.x, ev.button.y);
      return {};
    case SDL_MOUSEBUTTONUP:
      if (ev.button.button == SDL_BUTTON_LEFT) return CanvasEvent(InputEvent::Kind::LeftUp, ev.button.x, ev.button.y);
      return {};
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      WindowEvent e = CanvasEvent(InputEvent::Kind::Wheel, x, y);
      // A flipped wheel reports its sign reversed; negating it gives both settings the same
      // direction.
      e.input.wheel = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
      return e;
    }
    case SDL_TEXTINPUT: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      WindowEvent e = CanvasEvent(InputEvent::Kind::Text, x, y);
      e.input.text = ev.text.text;
      return e;
    }
    case SDL_KEYDOWN: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      WindowEvent e = CanvasEvent(InputEvent::Kind::KeyDown, x, y);
      e.input.key = KeyOf(ev.key.keysym.sym);
      e.input.control = (ev.key.keysym.mod & KMOD_CTRL) != 0;
      SDL_Keycode k = ev.key.keysym.sym;
      // The keycodes a to z are consecutive, so SDLK_c gives 'A' + 2 = 'C'.
      if (k >= SDLK_a && k <= SDLK_z) e.input.letter = char('A' + (k - SDLK_a));
      return e;
    }
    case SDL_DROPBEGIN:
      // Files between begin and complete are gathered into one FilesDropped event.
      collectingDrop_ = true;
      dropping_.clear();
      return {};
    case SDL_DROPFILE: {
      std::string path = ev.drop.file ? ev.drop.file : "";
      // SDL leaves the string to the receiver, so it is freed once copied.
      SDL_free(ev.drop.file);
      if (collectingDrop_) {
        dropping_.push_back(path);
        return {};
      }
      return {WindowEvent::Kind::FilesDropped, {}, {path}};
    }
    case SDL_DROPCOMPLETE: {
      collectingDrop_ = false;
      // A drop that brought no files, such as dragged text, produces no event.
      if (dropping_.empty()) return {};
      WindowEvent e{WindowEvent::Kind::FilesDropped, {}, std::move(dropping_)};
      dropping_.clear();
      return e;
    }
    default: return {};
  }
}

void PostCloseRequest() {
  if (!VideoReady() || closeEventType == 0) return;
  SDL_Event ev{};
  ev.type = closeEventType;
  // SDL copies the event into its queue, so a local one will do. It belongs to no window, so
  // WaitEvent reports window 0.
  SDL_PushEvent(&ev);
}

std::string ClipboardText() {
  if (!VideoReady()) return localClipboard;
  char* text = SDL_GetClipboardText();
  std::string result = text ? text : "";
  // SDL allocates the returned text for the caller, who must free it.
  SDL_free(text);
  return result;
}

void SetClipboardText(const std::string& text) {
  if (!VideoReady()) {
    localClipboard = text;
    return;
  }
  SDL_SetClipboardText(text.c_str());
}

}  // namespace skyvane::platform
