/*
 * Runs the About window around one shared state, `about`. Opening it builds the licence rows, the
 * window, the canvas and its fonts, and then the wrapped text of the selected notice. That order
 * matters because wrapping measures text with the canvas fonts. An input event updates the hover
 * code, selection or scroll positions, after which the whole canvas is redrawn and presented.
 * Drawing and hit testing use the same fixed logical coordinates, so a control that moves in one
 * must move in the other.
 */
#include "views/About.h"

#include "core/Interaction.h"
#include "core/Model.h"
#include "core/Opener.h"
#include "core/Program.h"
#include "platform/CrashHandler.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Window.h"
#include "views/Controls.h"
#include "views/SkyvaneDashboard.h"
#include "views/Theme.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace skyvane {

namespace {
constexpr const char* kUnit = "About";
constexpr Rgb kMain = 0xF1F5F8, kSecondary = 0xA7B1B7, kAccent = 0xFF941F, kInfo = 0x4DB5EA, kLine = 0x32404D;
constexpr const char* kLicenceFolder = "ThirdParty/licenses";

// Built-in program data, replaced by the members of "Assets/about.json".
// The project publishes no website: without one the row is not shown.
constexpr const char* kDefaultAuthor = "Skyvane project";
constexpr const char* kDefaultWebsite = "";
constexpr const char* kDefaultWebsiteLabel = "";

// Licence names are held in both languages because the tables are compile-time constants, while
// the language is picked by Tr when LoadAboutData copies them. A null `component` stands for a
// translated heading, an empty one for no row. `notice` is relative to the installation folder.
struct ComponentRow {
  const char* component;
  const char* licenceFrench;
  const char* licenceEnglish;
  const char* notice;
};

// The program's own rows, then the libraries, interpreter, packages and
// fonts the installation relies on, as found on the build machine (the
// build writes their versions and copies their notices).
constexpr ComponentRow kOwnRows[] = {
    {"Skyvane", "Freeware", "Freeware", "Documentation/LICENSE_APPLICATION.txt"},
    {nullptr, "Attributions et ressources", "Attributions and assets", "Documentation/THIRD_PARTY.md"},
    {"Drovix 2.6.5", "MIT", "MIT", "ThirdParty/licenses/Drovix-MIT.txt"},
};
#if __has_include("ShippedComponents.inc")
constexpr ComponentRow kShippedRows[] = {
#include "ShippedComponents.inc"
};
#else
// An array cannot have zero elements, so one row with an empty component fills it; LoadAboutData
// skips such rows.
constexpr ComponentRow kShippedRows[] = {{"", "", "", ""}};
#endif

// Makes `canvas` the drawing target for the length of a scope.
class DrawingOn {
 public:
  // `previous_` is read in the initialiser list, before BeginDrawing runs, so it holds the target
  // that was in use outside the scope. The destructor puts it back, which lets this drawing nest
  // inside another canvas's.
  explicit DrawingOn(platform::Canvas& canvas) : previous_(theme.canvas) { BeginDrawing(canvas); }
  ~DrawingOn() {
    EndDrawing();
    theme.canvas = previous_;
  }

 private:
  platform::Canvas* previous_;
};

// A notice file as UTF-8, whatever byte-order mark it starts with.
std::string NoticeAsUtf8(const std::string& bytes) {
  auto starts = [&](const char* mark, size_t n) { return bytes.size() >= n && bytes.compare(0, n, mark, n) == 0; };
  if (starts("\xEF\xBB\xBF", 3)) return bytes.substr(3);
  bool little = starts("\xFF\xFE", 2), big = starts("\xFE\xFF", 2);
  if (!little && !big) return bytes;
  std::string out;
  auto unit = [&](size_t i) {
    unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return little ? a | (b << 8) : (a << 8) | b;
  };
  // Starts after the two-byte mark. The `i + 1` bound keeps unit() inside the string and drops an
  // odd last byte.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t low = unit(i + 2);
      // A surrogate pair makes one code point and uses two units, hence the extra step of `i`. For
      // example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F
      // 98 80.
      if (low >= 0xDC00 && low < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00), i += 2;
    }
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Positions count characters, not bytes, so a cut cannot fall inside a multi-byte UTF-8 sequence.
std::string Characters(const std::string& text, size_t from, size_t count) {
  size_t a = ByteOffset(text, from), b = ByteOffset(text, from + count);
  return text.substr(a, b - a);
}

bool IsSpaceAt(const std::string& text, size_t character) {
  size_t at = ByteOffset(text, character);
  return at < text.size() && text[at] == ' ';
}

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string TrimmedLeft(const std::string& text) {
  size_t from = text.find_first_not_of(' ');
  return from == std::string::npos ? "" : text.substr(from);
}

// With 20 rows and 9 shown the last scroll position is 11; a list that fits gives 0 rather than a
// negative limit.
int MaxScroll(int count, int shown) { return std::max(0, count - shown); }

// Asked by both the drawing and the hit test, so a hidden row cannot be clicked.
bool HasWebsiteRow() { return !about.websiteLabel.empty(); }

// Clamps here so that callers may pass positions outside the text, such as -1 from the Up key at
// the top or a negative End position for a short notice.
void ScrollText(int to) { about.textScroll = std::clamp(to, 0, MaxScroll(int(about.lines.size()), kAboutTextRows)); }

// The parts are joined without a separator, so `installFolder` has to end with one.
std::string LicenceFolder() { return program.installFolder + kLicenceFolder; }

void SaveAboutScreenshot() {
  if (!about.canvas) return;
  std::string folder = program.installFolder + "Build";
  platform::MakeFolders(folder);
  platform::SavePng(about.canvas->Pixels(), folder + "/About-0.3.png");
}

// The address can come from about.json, so PressAt hands it to the opener only when it begins with
// a web scheme. The comparison ignores case, and `rfind(..., 0) == 0` is a starts-with test.
bool OpensAsWebsite(const std::string& address) {
  std::string lower = address;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0;
}

// Acts on `about.hover`, which HandleAboutEvent has just computed from the same point, and not on
// the coordinates.
void PressAt(int x, int y) {
  int code = about.hover;
  if (code == kAboutClose) return CloseAboutWindow();
  if (code == kAboutWebsite) {
    if (OpensAsWebsite(about.website)) OpenForOperator(about.website);
  } else if (code == kAboutLicenceFolder) {
    OpenForOperator(LicenceFolder());
  } else if (code == kAboutOpenNotice) {
    // The selection is checked again because the row list may be empty while `selected` is 0.
    if (about.selected >= 0 && about.selected < int(about.rows.size())) {
      std::string path = program.installFolder + about.rows[size_t(about.selected)].notice;
      if (platform::FileExists(path)) OpenForOperator(path);
    }
  } else if (code >= kAboutFirstRow && code - kAboutFirstRow < int(about.rows.size())) {
    about.selected = code - kAboutFirstRow;
    LoadNoticeText();
  }
  (void)x, (void)y;  // presses on the title band start a window move through the hit test
}

void HandleAboutKey(platform::Key key) {
  using platform::Key;
  switch (key) {
    case Key::F12: SaveAboutScreenshot(); break;
    case Key::Escape: CloseAboutWindow(); break;
    case Key::Up: ScrollText(about.textScroll - 1); break;
    case Key::Down: ScrollText(about.textScroll + 1); break;
    case Key::PageUp: ScrollText(about.textScroll - kAboutTextRows); break;
    case Key::PageDown: ScrollText(about.textScroll + kAboutTextRows); break;
    case Key::Home: ScrollText(0); break;
    case Key::End: ScrollText(int(about.lines.size()) - kAboutTextRows); break;
    default: break;
  }
}

void DrawTitleAndProgram() {
  GradientRoundRect(0, 0, kAboutWidth, kAboutHeight, 0x151D25, 0x0B1117, 0);
  StrokeRoundRect(0, 0, kAboutWidth, kAboutHeight, 0x415465, 0);
  GradientRoundRect(1, 1, 938, 47, 0x18212A, 0x0B1117, 0);
  DrawGlyph(0xE946, 19, 14, kAccent, true);
  DrawLabel(Tr("À propos", "About"), 48, 13, kMain, kHeadingFont, 0);
  if (about.hover == kAboutClose) FillRoundRect(892, 1, 47, 46, 0xC83428, 0);
  DrawGlyph(0xE8BB, 907, 16, kMain, true);

  if (about.logo.Valid()) DrawImageAt(about.logo, 28, 66);
  DrawLabel("Skyvane", 210, 65, kMain, kDisplayFont, 0);
  std::string version = VersionLine();  // "v0.3.0  ·  Linux x64"
  // Drops the leading "v", so "v0.3.0" reads "Version 0.3.0". The version line must not be empty,
  // as substr(1) would then throw.
  DrawLabel("Version " + version.substr(1), 212, 107, kAccent, kHeadingFont, 700);
  DrawLabel(Tr("Créé par ", "Created by ") + about.author, 212, 134, kMain, kTextFont, 700);
  int descriptionY = 162;
  if (HasWebsiteRow()) {
    DrawLabel(about.websiteLabel, 212, 162, kInfo, kTextFont, 700);
    // The underline length is an estimate of 8 units per character, capped at 680: a 20-character
    // label gets 160 units.
    if (about.hover == kAboutWebsite)
      DrawLine(212, 183, 212 + std::min(680, 8 * int(CharacterCount(about.websiteLabel))), 183, kInfo);
    descriptionY = 199;
  }
  DrawLabel(Tr("Réception et traitement des satellites météorologiques", "Weather satellite reception and processing"),
            212, descriptionY, kSecondary, kBodyFont, 700);
}

void DrawLicenceList() {
  DrawLine(24, 256, 916, 256, kLine);
  DrawLabel(Tr("Licences et crédits", "Licenses and credits"), 24, 270, kMain, kTitleFont, 0);
  DrawLabel(Tr("Textes originaux des composants livrés", "Original notices for bundled components"), 300, 300,
            kSecondary, kSmallFont, 0);
  DrawCard(24, 310, 250, 346, "");
  DrawCard(288, 326, 628, 328, "");
  const int count = int(about.rows.size());
  for (int i = about.listScroll; i <= std::min(count - 1, about.listScroll + kAboutListRows - 1); ++i) {
    // The 312 origin and 38 pitch are those AboutHitTest divides by; nine rows end at 654.
    int ry = 312 + 38 * (i - about.listScroll);
    if (i == about.selected) {
      GradientRoundRect(26, ry, 236, 37, 0x1A3042, 0x0E1D2C, 4);
      FillRoundRect(26, ry + 4, 3, 29, kAccent, 0);
    } else if (about.hover == kAboutFirstRow + i) {
      FillRoundRect(26, ry, 236, 37, 0x202A34, 4);
    }
    DrawLabel(about.rows[size_t(i)].component, 36, ry + 2, kMain, kBodyFont, 220);
    DrawLabel(about.rows[size_t(i)].licence, 36, ry + 20, kSecondary, kSmallFont, 220);
  }
  if (count > kAboutListRows) {
    FillRoundRect(266, 314, 3, 338, kLine, 1);
    // Thumb height is the 338-unit track times the visible share, 338 * 9 = 3042 over the row
    // count, with a floor of 25. Twenty rows give 152.
    int t = int(std::lround(std::max(25.0, 3042.0 / count)));
    // The thumb travels over what is left of the track. With 20 rows, scroll 11 moves it 186
    // units, to the exact end. The divisor is above zero because of the enclosing test.
    FillRoundRect(266, 314 + (338 - t) * about.listScroll / (count - kAboutListRows), 3, t, kSecondary, 1);
  }
}

void DrawNotice() {
  if (about.selected >= 0 && about.selected < int(about.rows.size())) {
    const LicenceRow& row = about.rows[size_t(about.selected)];
    DrawLabel(row.component + "  \xC2\xB7  " + row.licence, 300, 274, kAccent, kHeadingFont, 615);
  }
  const int lines = int(about.lines.size());
  for (int i = about.textScroll; i <= std::min(lines - 1, about.textScroll + kAboutTextRows - 1); ++i)
    DrawLabel(about.lines[size_t(i)], 302, 340 + 21 * (i - about.textScroll), kMain, kBodyFont, 574);
  if (lines > kAboutTextRows) {
    FillRoundRect(902, 340, 4, 300, kLine, 2);
    // Same scheme as the list: 4200 is the 300-unit track times 14 visible lines, so 100 lines
    // give a thumb of 42.
    int t = int(std::lround(std::max(20.0, 4200.0 / lines)));
    FillRoundRect(902, 340 + (300 - t) * about.textScroll / (lines - kAboutTextRows), 4, t, kSecondary, 2);
  }
  DrawLabel(Tr("Molette sur la liste ou sur le texte pour défiler.", "Scroll over the list or the text to read more."),
            24, 661, kSecondary, kSmallFont, 630);
  // Shows the last visible line over the total: "14 / 100" at the top of a 100-line notice, "5 /
  // 5" for a short one.
  DrawLabel(std::to_string(std::min(lines, about.textScroll + kAboutTextRows)) + " / " + std::to_string(lines), 830,
            661, kSecondary, kSmallFont, 85);
}

}  // namespace

// The defaults are set first and then used as fallbacks, so a missing file, invalid JSON or an
// absent member leaves them in place. Rows are rebuilt from scratch, which also picks up a changed
// language.
void LoadAboutData() {
  about.author = kDefaultAuthor;
  about.website = kDefaultWebsite;
  about.websiteLabel = kDefaultWebsiteLabel;
  if (auto text = platform::ReadWholeFile(program.installFolder + "Assets/about.json")) {
    // The `false` turns parse exceptions off; bad input gives a discarded value, which fails the
    // is_object test.
    Json data = Json::parse(*text, nullptr, false);
    if (data.is_object()) {
      about.author = TextAt(&data, "author", about.author);
      about.website = TextAt(&data, "website", about.website);
      about.websiteLabel = TextAt(&data, "website_label", about.websiteLabel);
    }
  }
  about.rows.clear();
  for (const ComponentRow& r : kOwnRows)
    about.rows.push_back({r.component ? r.component : Tr("Notices de la distribution", "Distribution notices"),
                          Tr(r.licenceFrench, r.licenceEnglish), r.notice});
  for (const ComponentRow& r : kShippedRows)
    if (*r.component) about.rows.push_back({r.component, Tr(r.licenceFrench, r.licenceEnglish), r.notice});
}

// A second call while the window is open merely raises it, keeping the selection and scroll
// positions.
void OpenAboutWindow() {
  SKYVANE_MARK();
  if (about.open) {
    if (about.window) about.window->Raise();
    return;
  }
  LoadAboutData();
  about.selected = about.listScroll = about.textScroll = 0;
  about.hover = -1;
  // Resampled once: closing the window keeps `about.logo`, so later openings reuse it.
  if (shellImages.logo.Valid() && !about.logo.Valid())
    about.logo = platform::Resampled(shellImages.logo, ScaleX(160), ScaleY(160));
  // Off-screen (tests, the renderer) the About canvas exists without a window.
  if (program.window) {
    // Held locally until creation succeeds, so a failure leaves `about.window` empty and
    // `about.open` false.
    auto window = std::make_unique<platform::Window>();
    if (!window->CreateChild(Tr("À propos — Skyvane", "About — Skyvane"), ScaleX(kAboutWidth), ScaleY(kAboutHeight),
                             *program.window))
      return;
    // Coordinates arrive in device pixels. The title band counts as caption, by which the window
    // can be moved, except over the close button, which must stay client area to receive its
    // press.
    window->SetHitTest([](int x, int y) {
      int lx = UnscaleX(x), ly = UnscaleY(y);
      return ly < 48 && AboutHitTest(lx, ly) == -1 ? platform::HitRegion::Caption : platform::HitRegion::Client;
    });
    about.window = std::move(window);
  }
  // The canvas and fonts must exist before LoadNoticeText, which gives up without a canvas, and
  // `open` must be set before DrawAbout, which draws nothing while it is false.
  about.canvas = std::make_unique<platform::Canvas>(ScaleX(kAboutWidth), ScaleY(kAboutHeight));
  LoadFonts(*about.canvas, theme.dpiX, theme.dpiY);
  about.open = true;
  LoadNoticeText();
  DrawAbout();
  PresentAbout();
}

void CloseAboutWindow() {
  // Remembered now because the window pointer is cleared before the focus is handed back.
  bool hadWindow = about.window != nullptr;
  about.open = false;
  if (about.window) about.window->Destroy();
  about.window.reset();
  // The keyboard goes back to the main window (F1, typing, shortcuts).
  if (hadWindow && program.window) program.window->Focus();
  // Redirects the shared drawing target before the canvas is freed, so that it cannot dangle.
  if (theme.canvas == about.canvas.get()) theme.canvas = program.canvas;
  about.canvas.reset();
  about.lines.clear();
}

bool AboutWindowOpen() { return about.open; }

uint32_t AboutWindowId() { return about.window ? about.window->Id() : 0; }

void LoadNoticeText() {
  SKYVANE_MARK();
  about.lines.clear();
  about.textScroll = 0;
  if (!about.canvas || about.selected < 0 || about.selected >= int(about.rows.size())) return;
  const LicenceRow& row = about.rows[size_t(about.selected)];
  // WrapNoticeLine measures on `theme.canvas`, so the About canvas has to be the target while the
  // lines are wrapped.
  DrawingOn drawing(*about.canvas);
  auto bytes = platform::ReadWholeFile(program.installFolder + row.notice);
  if (!bytes) {
    // The message takes the place of the notice text and is wrapped like it, so a long path still
    // fits.
    WrapNoticeLine(Tr("Notice introuvable dans la distribution : ", "Notice missing from distribution: ") + row.notice,
                   kAboutWrapWidth);
    return;
  }
  std::istringstream text(NoticeAsUtf8(*bytes));
  std::string line;
  while (std::getline(text, line)) {
    // getline removes the "\n" but leaves the "\r" of a CRLF ending.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string expanded;
    for (char c : line) c == '\t' ? expanded += "    " : expanded += c;
    WrapNoticeLine(expanded, kAboutWrapWidth);
  }
}

// Appends to `about.lines` without clearing, so one call can add several lines. An empty input
// adds a blank line, which keeps paragraph gaps. `width` is in logical units and is scaled to
// compare with measured text. With no drawing target nothing counts as too wide.
void WrapNoticeLine(const std::string& input, int width) {
  if (input.empty()) {
    about.lines.emplace_back();
    return;
  }
  const int limit = ScaleX(width);
  auto wide = [&](const std::string& text, size_t n) {
    return theme.canvas && theme.canvas->TextWidth(Characters(text, 0, n), kBodyFont) > limit;
  };
  std::string text = input;
  while (!text.empty()) {
    size_t length = CharacterCount(text);
    // The longest prefix that fits (at least one character); widths grow
    // with the prefix, so a binary search finds it.
    size_t n = length;
    if (n > 1 && wide(text, n)) {
      size_t lo = 1, hi = n - 1;
      while (lo < hi) {
        // Rounds up so that `lo = mid` makes progress. With lo 4 and hi 5, rounding down would
        // test 4 again and loop forever.
        size_t mid = (lo + hi + 1) / 2;
        if (wide(text, mid))
          hi = mid - 1;
        else
          lo = mid;
      }
      n = lo;
    }
    size_t k = n;
    // Looks at the character just after the prefix, so a word ending exactly at the limit stays
    // whole. With n = 60, a space at 40 breaks the line there, while one at 20 is below 30 and the
    // text is cut at 60.
    if (n < length) {
      while (k > 1 && !IsSpaceAt(text, k)) --k;
      if (k < n / 2) k = n;  // a word longer than half a line is cut
    }
    about.lines.push_back(TrimmedRight(Characters(text, 0, k)));
    // Removes at least one character per pass, which ends the loop. Spaces at the break are
    // dropped, while the indentation of the first piece is kept.
    text = TrimmedLeft(text.substr(ByteOffset(text, k)));
  }
}

// Takes logical units and returns a hover code, or -1 for no control. In the list, y = 400 gives
// (400 - 312) / 38 = 2, so with `listScroll` 5 the code is 107.
int AboutHitTest(int x, int y) {
  if (y < 48 && x >= 892) return kAboutClose;
  if (x >= 210 && x < 910 && y >= 158 && y < 187 && HasWebsiteRow()) return kAboutWebsite;
  if (x >= 24 && x < 262 && y >= 312 && y < 654) return kAboutFirstRow + about.listScroll + (y - 312) / 38;
  if (x >= 24 && x < 286 && y >= 684 && y < 722) return kAboutLicenceFolder;
  if (x >= 796 && x < 916 && y >= 684 && y < 722) return kAboutClose;
  if (x >= 300 && x < 540 && y >= 684 && y < 722) return kAboutOpenNotice;
  return -1;
}

// The vertical position and height match the 684 to 722 band in AboutHitTest; callers must pass
// the x and width tested there.
void DrawAboutButton(int code, const std::string& label, int x, int w) {
  GradientRoundRect(x, 684, w, 38, 0x202A34, 0x151D25, 6);
  StrokeRoundRect(x, 684, w, 38, 0x415465, 6);
  if (about.hover == code) StrokeRoundRect(x, 684, w, 38, kAccent, 6);
  DrawLabel(label, x + (w - TextWidth(label, kTextFont)) / 2, 693, kMain, kTextFont, 0);
}

// Repaints from the background up, so nothing of the previous state has to be erased. Does nothing
// while closed, which lets HandleAboutPointerLeft call it without a check.
void DrawAbout() {
  SKYVANE_MARK();
  if (!about.open || !about.canvas || !about.canvas->Ready()) return;
  DrawingOn drawing(*about.canvas);
  DrawTitleAndProgram();
  DrawLicenceList();
  DrawNotice();
  DrawAboutButton(kAboutLicenceFolder, Tr("Dossier des licences", "License folder"), 24, 262);
  DrawAboutButton(kAboutOpenNotice, Tr("Ouvrir la notice", "Open notice"), 300, 240);
  DrawAboutButton(kAboutClose, Tr("Fermer", "Close"), 796, 120);
}

void PresentAbout() {
  if (about.window && about.canvas) about.window->Present(*about.canvas);
}

void HandleAboutPointerLeft() {
  about.hover = -1;
  DrawAbout();
  PresentAbout();
}

// The hover code is refreshed before the event is handled, because PressAt depends on it.
void HandleAboutEvent(const platform::InputEvent& e) {
  SKYVANE_MARK();
  if (!about.open) return;
  using Kind = platform::InputEvent::Kind;
  int x = UnscaleX(e.x), y = UnscaleY(e.y);
  about.hover = AboutHitTest(x, y);
  if (e.kind == Kind::LeftDown || e.kind == Kind::LeftDoubleClick) {
    PressAt(x, y);
    // CloseAboutWindow has released the canvas and window by now.
    if (!about.open) return;  // closed: nothing more to draw
  } else if (e.kind == Kind::Wheel) {
    // 280 lies in the gap between the list card, ending at 274, and the text card, starting at
    // 288. The list moves one row per wheel unit, the text three lines.
    if (x < 280)
      about.listScroll = std::clamp(about.listScroll - e.wheel, 0, MaxScroll(int(about.rows.size()), kAboutListRows));
    else
      ScrollText(about.textScroll - 3 * e.wheel);
  } else if (e.kind == Kind::KeyDown) {
    HandleAboutKey(e.key);
    if (!about.open) return;
  }
  DrawAbout();
  PresentAbout();
}

}  // namespace skyvane
