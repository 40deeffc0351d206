/*
 * Turns layout units, 96 to the inch, into device pixels and draws the shapes, text, icons and
 * cards of the views on the canvas held in theme. LoadFonts sets the resolution and the fonts, and
 * BeginDrawing sets the canvas; the shape functions need that canvas, while the label functions
 * return quietly without one. Labels are shortened, measured through a width cache, drawn, and
 * logged if a log is attached. Gradients come from an image cache with a byte budget and are drawn
 * directly when no cached image can be had.
 */
#include "views/Theme.h"

#include "views/FrameProfile.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace skyvane {

namespace {

struct CacheEntry {
  platform::Image bitmap;
};
// Keyed by GradientKey, with sizes in device pixels. The bytes held are counted in
// theme.gradientBytes, so empty it through FlushGradientCache to keep the two in step.
std::unordered_map<std::string, CacheEntry> gradientCache;

// Measured widths, device pixels, per font and text; text measurement is
// the largest cost of a frame and the same labels come back every frame.
std::unordered_map<std::string, int> widthCache;
// On reaching this many entries the whole cache is dropped, which bounds its memory without
// tracking which entries are old.
constexpr size_t kWidthCacheLimit = 8192;

platform::Canvas& Canvas() { return *theme.canvas; }

int MulDivRound(int v, int num, int den) {
  long long p = (long long)v * num;
  return int(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

struct GlyphMapping {
  uint32_t code;
  uint32_t codepoint;
};
// Icon codes of the views and the Material Icons glyph that shows each.
constexpr GlyphMapping kGlyphs[] = {
    {0xE80F, 0xE88A},  // home
    {0xE774, 0xE80B},  // globe
    {0xE787, 0xE878},  // calendar
    {0xE93E, 0xE8BF},  // antenna
    {0xE753, 0xE8B5},  // schedule
    {0xE81E, 0xE875},  // stacked layers
    {0xE823, 0xE889},  // recent
    {0xE713, 0xE8B8},  // settings
    {0xE701, 0xE63E},  // wifi
    {0xE921, 0xE931},  // minimise
    {0xE922, 0xE3C6},  // maximise
    {0xE8BB, 0xE5CD},  // close
    {0xE946, 0xE88E},  // info
    {0xE897, 0xE887},  // help
    {0xE72C, 0xE5D5},  // refresh
    {0xE721, 0xE8B6},  // search
    {0xE768, 0xE037},  // play
    {0xE71A, 0xE047},  // stop
    {0xE767, 0xE050},  // volume
    {0xE74F, 0xE04F},  // muted
    {0xE896, 0xE2C4},  // download
    {0xE8A7, 0xE89E},  // open in new
    {0xE73E, 0xE5CA},  // check
    {0xE826, 0xE55B},  // map
    {0xE70D, 0xE5CF},  // chevron down
    {0xE70E, 0xE5CE},  // chevron up
    {0xE710, 0xE145},  // add (zoom in)
    {0xE738, 0xE15B},  // remove (zoom out)
    {0xE81D, 0xE55C},  // my location (reset map)
    {0xE74D, 0xE872},  // delete
};

// Icon codes that are built from shapes instead of a font glyph. Keep the list in step with the
// switch in DrawDrawnGlyph: a code listed here without a case there draws nothing. 0xE88E is an
// icon code here, while in kGlyphs the same number is the codepoint shown for info.
constexpr uint32_t kDrawnGlyphs[] = {0xE91B, 0xE8B7, 0xE9D9, 0xE782, 0xE8DA, 0xE88E};

// Encodes one codepoint in one to four bytes; 0xE88A becomes EE A2 8A.
std::string Utf8(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xF0 | (cp >> 18));
    s += char(0x80 | ((cp >> 12) & 0x3F));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

// Byte offsets of each character start, plus the end.
std::vector<size_t> CharacterStarts(std::string_view text) {
  std::vector<size_t> starts;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so cutting at a returned
  // offset does not split a character. An "a" followed by a two-byte "é" gives 0, 1 and 3.
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  return starts;
}

// Returns the width in device pixels, or 0 for empty text or without a canvas. Results depend on
// the loaded fonts and resolution, which is why LoadFonts clears the cache.
int DeviceTextWidth(std::string_view text, int font) {
  if (!theme.canvas || text.empty()) return 0;
  std::string key;
  key.reserve(text.size() + 2);
  // The font number becomes the first byte of the key, so the same text in two fonts has two
  // entries.
  key += char('A' + font + 1);
  key.append(text);
  auto it = widthCache.find(key);
  if (it != widthCache.end()) return it->second;
  // Timing starts after the lookup, so cache hits are not counted as text time.
  TimedPart timed(FramePart::Text);
  int w = Canvas().TextWidth(text, font);
  if (widthCache.size() >= kWidthCacheLimit) widthCache.clear();
  widthCache.emplace(std::move(key), w);
  return w;
}

// Offsets are in layout units from the icon's top left corner and are scaled per call, so these
// icons follow the resolution without a font.
void DrawDrawnGlyph(uint32_t code, int x, int y, Rgb c) {
  auto line = [&](int x1, int y1, int x2, int y2) { DrawLine(x + x1, y + y1, x + x2, y + y2, c); };
  switch (code) {
    case 0xE91B:
      StrokeRoundRect(x, y + 1, 20, 16, c, 1);
      Canvas().FillCircle(ScaleX(x + 15), ScaleY(y + 6), ScaleX(2), c);
      line(2, 14, 8, 7);
      line(8, 7, 13, 13);
      line(13, 13, 17, 10);
      break;
    case 0xE8B7:
      for (int cy : {4, 11, 18}) Canvas().StrokeEllipse(ScaleX(x + 10), ScaleY(y + cy), ScaleX(9), ScaleY(3), c);
      line(1, 4, 1, 18);
      line(19, 4, 19, 18);
      break;
    case 0xE9D9:
      FillRoundRect(x + 1, y + 11, 4, 10, c, 1);
      FillRoundRect(x + 8, y + 6, 4, 15, c, 1);
      FillRoundRect(x + 15, y + 0, 4, 21, c, 1);
      break;
    case 0xE782:
      FillRoundRect(x + 0, y + 0, 7, 7, c, 0);
      FillRoundRect(x + 9, y - 1, 8, 8, c, 0);
      FillRoundRect(x + 0, y + 9, 7, 7, c, 0);
      FillRoundRect(x + 9, y + 9, 8, 8, c, 0);
      break;
    case 0xE8DA:
      line(0, 5, 6, 5);
      line(6, 5, 9, 8);
      line(9, 8, 20, 8);
      line(0, 5, 0, 20);
      line(0, 20, 18, 20);
      line(18, 20, 22, 11);
      line(22, 11, 5, 11);
      line(5, 11, 0, 20);
      break;
    case 0xE88E:
      StrokeRoundRect(x, y + 5, 22, 15, c, 2);
      FillRoundRect(x + 8, y, 7, 5, c, 1);
      FillRoundRect(x + 4, y + 10, 6, 5, c, 1);
      Canvas().FillCircle(ScaleX(x + 17), ScaleY(y + 13), ScaleX(2), c);
      break;
  }
}

}  // namespace

// At 96 dpi units equal pixels; at 144 dpi, 7 units become 10.5 and round to 11.
int ScaleX(int v) { return MulDivRound(v, theme.dpiX, 96); }
int ScaleY(int v) { return MulDivRound(v, theme.dpiY, 96); }
// Rounds to the nearest unit, so at 144 dpi 11 pixels give 7.33 and return to the 7 units that
// ScaleX started from.
int UnscaleX(int p) { return int(std::floor(p / (theme.dpiX / 96.0) + 0.5)); }
int UnscaleY(int p) { return int(std::floor(p / (theme.dpiY / 96.0) + 0.5)); }
// Swaps red and blue and drops anything above 24 bits: 0xFF941F becomes 0x1F94FF. Different
// colours keep different values, so gradient keys built from it stay distinct.
uint32_t ColourValue(Rgb c) { return ((c >> 16) & 0xFF) + 256 * ((c >> 8) & 0xFF) + 65536 * (c & 0xFF); }

void LoadFonts(platform::Canvas& canvas, int dpiX, int dpiY) {
  theme.dpiX = dpiX;
  theme.dpiY = dpiY;
  // The position in this list is the font number that the rest of the code passes around, so the
  // order must match the font constants.
  static const std::vector<platform::FontSpec> kFonts = {
      {"Segoe UI", 8},           {"Segoe UI", 9},           {"Segoe UI", 10},          {"Segoe UI", 11},
      {"Segoe UI Semibold", 11}, {"Segoe UI Semibold", 17}, {"Segoe UI Semibold", 19}, {"Segoe UI Semibold", 23},
      {"Consolas", 10},          {"Segoe MDL2 Assets", 18}, {"Segoe MDL2 Assets", 13},
  };
  canvas.SetFonts(kFonts, dpiY);
  // Widths measured with the earlier fonts or resolution would otherwise be returned for the new
  // ones.
  widthCache.clear();
  // The first use of a font opens and reads it: done here, at start, rather
  // than in the first frame the operator waits for.
  for (int font = 0; font < kFontCount; ++font)
    canvas.TextWidth(font >= kIconFont ? "\xEE\xA2\x8A" : "Skyvane 0123456789 \xC3\xA9\xC3\xA0 \xE2\x80\xA6 \xC2\xB0", font);
}

void BeginDrawing(platform::Canvas& canvas) { theme.canvas = &canvas; }
// Leaves theme.canvas set, so text can still be measured after a frame has ended.
void EndDrawing() {
  if (theme.canvas) theme.canvas->Pixels();
}

void FillRoundRect(int x, int y, int w, int h, Rgb colour, int radius) {
  if (w <= 0 || h <= 0) return;
  Canvas().FillRoundRect(ScaleX(x), ScaleY(y), ScaleX(w), ScaleY(h), radius ? ScaleX(radius) : 0,
                         radius ? ScaleY(radius) : 0, colour);
}

// Unlike the other shapes here, the radius is already in device pixels and is passed on unscaled.
void FillRoundRectAlpha(int x, int y, int w, int h, Rgb colour, int alpha, int deviceRadius) {
  if (w <= 0 || h <= 0) return;
  Canvas().FillRoundRect(ScaleX(x), ScaleY(y), ScaleX(w), ScaleY(h), deviceRadius, deviceRadius, colour, alpha);
}

void StrokeRoundRect(int x, int y, int w, int h, Rgb colour, int radius) {
  Canvas().StrokeRoundRect(ScaleX(x), ScaleY(y), ScaleX(w), ScaleY(h), ScaleX(radius), ScaleY(radius), colour);
}

// The separators keep number pairs such as 1, 11 and 11, 1 from producing the same key.
std::string GradientKey(int w, int h, Rgb top, Rgb bottom, int radius) {
  return std::to_string(w) + ":" + std::to_string(h) + ":" + std::to_string(ColourValue(top)) + ":" +
         std::to_string(ColourValue(bottom)) + ":" + std::to_string(radius);
}

// Sizes and radius are in device pixels. An invalid image means that the service is off, the size
// is empty or rendering failed; the caller then has to draw the gradient itself.
platform::Image CachedGradient(int w, int h, Rgb top, Rgb bottom, int radius) {
  if (!theme.gradientService || w < 1 || h < 1) return platform::Image();
  std::string key = GradientKey(w, h, top, bottom, radius);
  auto it = gradientCache.find(key);
  if (it != gradientCache.end()) return it->second.bitmap;
  int64_t bytes = int64_t(w) * h * 4;
  // Flushing comes before the new image is stored, so that image survives. At four bytes per
  // pixel, 300 x 200 adds 240000 bytes; an image larger than the whole budget is still kept,
  // alone, until the next miss.
  if (theme.gradientBytes + bytes > kGradientBudget) FlushGradientCache();
  platform::Image bitmap = platform::RenderGradient(w, h, top, bottom, radius);
  // A failure is not cached, so the next request for this gradient tries again.
  if (!bitmap.Valid()) return bitmap;
  gradientCache.emplace(std::move(key), CacheEntry{bitmap});
  theme.gradientBytes += bytes;
  return bitmap;
}

void FlushGradientCache() {
  gradientCache.clear();
  theme.gradientBytes = 0;
}

int GradientCacheEntries() { return int(gradientCache.size()); }

void GradientRoundRect(int x, int y, int w, int h, Rgb top, Rgb bottom, int radius) {
  if (w < 1 || h < 1) return;
  platform::Image bitmap = CachedGradient(ScaleX(w), ScaleY(h), top, bottom, ScaleX(radius));
  if (bitmap.Valid()) {
    Canvas().DrawImage(bitmap, ScaleX(x), ScaleY(y));
    return;
  }
  Canvas().VerticalGradient(ScaleX(x), ScaleY(y), ScaleX(w), ScaleY(h), ScaleX(radius), ScaleY(radius), top, bottom);
}

void DrawLine(int x1, int y1, int x2, int y2, Rgb colour) {
  Canvas().Line(ScaleX(x1), ScaleY(y1), ScaleX(x2), ScaleY(y2), colour);
}

// Takes coordinates as x, y, x, y, so even positions scale by the horizontal resolution and odd
// ones by the vertical.
void DrawLines(const std::vector<int>& xyxy, Rgb colour) {
  std::vector<int> device(xyxy.size());
  for (size_t i = 0; i < xyxy.size(); ++i) device[i] = i % 2 == 0 ? ScaleX(xyxy[i]) : ScaleY(xyxy[i]);
  Canvas().Segments(device, colour);
}

void DrawDot(int x, int y, Rgb colour) { Canvas().FillCircle(ScaleX(x), ScaleY(y), ScaleX(4), colour); }

// Gives layout units, ready for positioning; a negative font means kTextFont. The result is
// rounded, so the fitting functions compare device widths instead.
int TextWidth(std::string_view text, int font) {
  return UnscaleX(DeviceTextWidth(text, font < 0 ? kTextFont : font));
}

// Shortens text from the end to fit a width in layout units; zero or less means no limit. It
// searches for the fewest removed characters, relying on shorter text being narrower. "Spectrum"
// has 8 characters, so the first candidate, k = 1, is "Spectr…".
std::string FitLabel(std::string_view text, int font, int greatest) {
  if (font < 0) font = kTextFont;
  if (greatest <= 0) return std::string(text);
  int limit = ScaleX(greatest);
  if (DeviceTextWidth(text, font) <= limit) return std::string(text);
  std::vector<size_t> starts = CharacterStarts(text);
  int n = int(starts.size()) - 1;  // characters
  // A single character is returned as it is, even when too wide, since an ellipsis would say less.
  if (n <= 1) return std::string(text);
  // After k rounds the text is its first n - 1 - k characters and "…"; the
  // rounds stop at the first k that fits or when one character is left.
  auto candidate = [&](int k) { return std::string(text.substr(0, starts[n - 1 - k])) + "\xE2\x80\xA6"; };
  int lo = 1, hi = n - 1;  // hi: text reduced to "…" alone
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (DeviceTextWidth(candidate(mid), font) <= limit)
      hi = mid;
    else
      lo = mid + 1;
  }
  // If nothing fits, the search ends on the ellipsis alone, which is returned without being
  // measured.
  return candidate(lo);
}

// Shortens a path in front of its last separator, so that "/home/user/maps/tile.png" can become
// "/home/us…/tile.png". Without a separator, or when the name alone is too wide, it falls back to
// cutting the end.
std::string FitLabelKeepingName(std::string_view text, int font, int greatest) {
  if (font < 0) font = kTextFont;
  if (greatest <= 0 || DeviceTextWidth(text, font) <= ScaleX(greatest)) return std::string(text);
  size_t slash = text.find_last_of("/\\");
  std::string name = slash == std::string_view::npos ? "" : "\xE2\x80\xA6" + std::string(text.substr(slash));
  if (name.empty() || DeviceTextWidth(name, font) > ScaleX(greatest)) return FitLabel(text, font, greatest);
  // The longest start of the text before the name that still fits with it.
  std::string_view head = text.substr(0, slash);
  std::vector<size_t> starts = CharacterStarts(head);
  // Keeping zero characters is known to fit, because the name was measured above; that makes lo a
  // valid answer throughout the search.
  int lo = 0, hi = int(starts.size()) - 1;  // characters kept
  while (lo < hi) {
    // Rounds up, because lo = mid would otherwise loop forever once hi is lo + 1.
    int mid = (lo + hi + 1) / 2;
    if (DeviceTextWidth(std::string(head.substr(0, starts[size_t(mid)])) + name, font) <= ScaleX(greatest))
      lo = mid;
    else
      hi = mid - 1;
  }
  return std::string(head.substr(0, starts[size_t(lo)])) + name;
}

namespace {
// The inner block ends the timing before the log is written. The log holds the text as drawn
// beside the text as wanted, with the position in layout units.
void DrawFitted(std::string fitted, std::string_view wanted, int x, int y, Rgb colour, int font) {
  {
    TimedPart timed(FramePart::Text);
    Canvas().DrawText(fitted, ScaleX(x), ScaleY(y), colour, font);
  }
  if (theme.labelLog) theme.labelLog->push_back({std::move(fitted), x, y, colour, font, std::string(wanted)});
}
}  // namespace

void DrawLabel(std::string_view text, int x, int y, Rgb colour, int font, int greatest) {
  if (text.empty() || !theme.canvas) return;
  if (font < 0) font = kTextFont;
  DrawFitted(greatest > 0 ? FitLabel(text, font, greatest) : std::string(text), text, x, y, colour, font);
}

void DrawPathLabel(std::string_view text, int x, int y, Rgb colour, int font, int greatest) {
  if (text.empty() || !theme.canvas) return;
  if (font < 0) font = kTextFont;
  DrawFitted(FitLabelKeepingName(text, font, greatest), text, x, y, colour, font);
}

bool IsDrawnGlyph(uint32_t code) {
  return std::find(std::begin(kDrawnGlyphs), std::end(kDrawnGlyphs), code) != std::end(kDrawnGlyphs);
}

// Returns 0 for an unknown code, which DrawGlyph takes as nothing to draw.
uint32_t IconCodepoint(uint32_t code) {
  for (const auto& g : kGlyphs)
    if (g.code == code) return g.codepoint;
  return 0;
}

void DrawGlyph(uint32_t code, int x, int y, Rgb colour, bool small) {
  // Shape icons are tested first and have one size, so small has no effect on them.
  if (IsDrawnGlyph(code)) {
    DrawDrawnGlyph(code, x, y, colour);
    return;
  }
  uint32_t cp = IconCodepoint(code);
  if (cp == 0) return;
  DrawLabel(Utf8(cp), x, y, colour, small ? kSmallIconFont : kIconFont, 0);
}

// Paints from back to front: an offset dark shape as shadow, the gradient body, then the outline,
// which would be covered if drawn earlier.
void DrawCard(int x, int y, int w, int h, std::string_view title) {
  FillRoundRect(x + 1, y + 3, w, h, 0x020508, 8);
  GradientRoundRect(x, y, w, h, 0x19212A, 0x0F151C, 8);
  StrokeRoundRect(x, y, w, h, 0x415465, 7);
  if (!title.empty()) DrawLabel(title, x + 18, y + 14, 0xA7B1B7, kBodyFont, 0);
}

void DrawSectionCard(int x, int y, int w, int h, std::string_view title, uint32_t glyph) {
  // The empty title keeps DrawCard from writing its own, since the heading strip below places it
  // differently.
  DrawCard(x, y, w, h, "");
  GradientRoundRect(x + 1, y + 1, w - 2, 35, 0x1B2630, 0x151D26, 7);
  // Covers the strip's lower rounded corners with its bottom colour, leaving a straight edge above
  // the dividing line.
  FillRoundRect(x + 1, y + 25, w - 2, 11, 0x151D26, 0);
  DrawLine(x + 1, y + 36, x + w - 2, y + 36, 0x1D2834);
  DrawGlyph(glyph, x + 13, y + 9, 0xFF941F, true);
  // The title starts 43 units in and may be w - 65 wide, which leaves 22 units free at the right;
  // in a card 400 wide it gets 335.
  DrawLabel(title, x + 43, y + 7, 0xF1F5F8, kHeadingFont, w - 65);
}

// Scales the position but not the picture, which is drawn at its own pixel size; use
// DrawImageStretched for a size in layout units.
void DrawImageAt(const platform::Image& image, int x, int y, int alpha) {
  Canvas().DrawImage(image, ScaleX(x), ScaleY(y), alpha);
}

void DrawImageStretched(const platform::Image& image, int x, int y, int w, int h, int alpha,
                        platform::Canvas::Filter filter) {
  Canvas().DrawImageScaled(image, ScaleX(x), ScaleY(y), ScaleX(w), ScaleY(h), alpha, filter);
}

// Clips are stacked on the canvas, so each call needs a matching EndClip, or later drawing stays
// confined to this area.
void ClipTo(int x, int y, int w, int h) { Canvas().PushClip(ScaleX(x), ScaleY(y), ScaleX(w), ScaleY(h)); }
void EndClip() { Canvas().PopClip(); }

}  // namespace skyvane
