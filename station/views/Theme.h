#pragma once
// Drawing layer of every view: logical units scaled to device pixels, the
// eleven fonts, the drawing primitives, the gradient cache, cards.
#include "platform/Canvas.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skyvane {

using platform::Rgb;

enum Font { kTinyFont, kSmallFont, kBodyFont, kTextFont, kHeadingFont, kValueFont, kTitleFont, kDisplayFont,
            kMonoFont, kIconFont, kSmallIconFont, kFontCount };

// A label as drawn: final text (after shortening) and logical position;
// `wanted` is the text it was asked to show, cut short when it did not fit
// its greatest width.
struct DrawnLabel {
  std::string text;
  int x, y;
  Rgb colour;
  int font;
  std::string wanted;
  bool Shortened() const { return text != wanted; }
};

struct ThemeState {
  int dpiX = 96, dpiY = 96;
  platform::Canvas* canvas = nullptr;  // drawing pass target
  bool gradientService = true;
  int64_t gradientBytes = 0;
  std::vector<DrawnLabel>* labelLog = nullptr;  // when set, every label is recorded
};
extern ThemeState& theme;  // in the station context, app/Station.h

inline constexpr int64_t kGradientBudget = 50331648;

int ScaleX(int v);
int ScaleY(int v);
int UnscaleX(int devicePixels);
int UnscaleY(int devicePixels);
// COLORREF form of a colour: r + 256 g + 65536 b.
uint32_t ColourValue(Rgb c);

// Sets the desktop DPI and prepares the fonts of `canvas`.
void LoadFonts(platform::Canvas& canvas, int dpiX, int dpiY);
// Every drawing call between these goes to `canvas`.
void BeginDrawing(platform::Canvas& canvas);
void EndDrawing();

void FillRoundRect(int x, int y, int w, int h, Rgb colour, int radius);
void FillRoundRectAlpha(int x, int y, int w, int h, Rgb colour, int alpha, int deviceRadius);
void StrokeRoundRect(int x, int y, int w, int h, Rgb colour, int radius);
void GradientRoundRect(int x, int y, int w, int h, Rgb top, Rgb bottom, int radius);
void DrawLine(int x1, int y1, int x2, int y2, Rgb colour);
// Separate lines given as x1, y1, x2, y2 each, drawn at once (many short
// lines cost far less this way than one by one).
void DrawLines(const std::vector<int>& xyxy, Rgb colour);
void DrawDot(int x, int y, Rgb colour);
void DrawLabel(std::string_view text, int x, int y, Rgb colour, int font = -1, int greatest = 0);
// A label that ends in a path: when it is too wide, the folder part is cut
// ("…") and the file name stays whole.
void DrawPathLabel(std::string_view text, int x, int y, Rgb colour, int font, int greatest);
void DrawGlyph(uint32_t code, int x, int y, Rgb colour, bool small);
void DrawCard(int x, int y, int w, int h, std::string_view title);
void DrawSectionCard(int x, int y, int w, int h, std::string_view title, uint32_t glyph);
void DrawImageAt(const platform::Image& image, int x, int y, int alpha = 255);
// The image stretched onto a logical rectangle.
void DrawImageStretched(const platform::Image& image, int x, int y, int w, int h, int alpha = 255,
                        platform::Canvas::Filter filter = platform::Canvas::Filter::Smooth);
void ClipTo(int x, int y, int w, int h);
void EndClip();

// Measured width of text in logical units.
int TextWidth(std::string_view text, int font = -1);
// The text DrawLabel would draw for a greatest width (shortened with "…").
std::string FitLabel(std::string_view text, int font, int greatest);
// The text DrawPathLabel would draw: the start, "…" and the last path part.
std::string FitLabelKeepingName(std::string_view text, int font, int greatest);
// Code point of the installed icon font for an icon code; 0 when unmapped.
uint32_t IconCodepoint(uint32_t code);
bool IsDrawnGlyph(uint32_t code);

// Gradient cache.
std::string GradientKey(int w, int h, Rgb top, Rgb bottom, int radius);
// The cached bitmap for device size w x h, or an invalid image.
platform::Image CachedGradient(int w, int h, Rgb top, Rgb bottom, int radius);
void FlushGradientCache();
int GradientCacheEntries();

}  // namespace skyvane
