#pragma once
#include "platform/Image.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace skyvane::platform {

// Colours are 0xRRGGBB.
using Rgb = uint32_t;

// A point of a filled outline; a point that starts a ring closes the one
// before it.
struct RingPoint {
  double x, y;
  bool startsRing;
};

// A font: an installed family resolved from a described face, at a size in
// points for a given vertical dots per inch.
struct FontSpec {
  std::string face;  // described face name ("Segoe UI", "Consolas", ...)
  double points = 10;
};

// One drawing surface in device pixels: an off-screen Cairo image that the
// window presents, or that tests and the renderer read back.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void Resize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Ready() const { return cr_ != nullptr; }
  // The pixels; the canvas stays usable afterwards.
  const Image& Pixels();
  Rgb PixelAt(int x, int y);

  // Fonts: slot i of the set is used by the text calls with font = i.
  void SetFonts(const std::vector<FontSpec>& fonts, int dpiY);

  void FillRect(int x, int y, int w, int h, Rgb colour, int alpha = 255);
  void FillRoundRect(int x, int y, int w, int h, int rx, int ry, Rgb colour, int alpha = 255);
  void StrokeRoundRect(int x, int y, int w, int h, int rx, int ry, Rgb colour);
  void VerticalGradient(int x, int y, int w, int h, int rx, int ry, Rgb top, Rgb bottom);
  void Line(int x1, int y1, int x2, int y2, Rgb colour);
  // One joined 1-pixel path through points given as x0, y0, x1, y1, ...
  void Polyline(const std::vector<int>& xy, Rgb colour);
  // Separate 1-pixel lines given as x1, y1, x2, y2 each, stroked at once:
  // the lines Line draws one by one (the smoothing of their ends, and of
  // where they cross, may differ a little), for far less.
  void Segments(const std::vector<int>& xyxy, Rgb colour);
  // Rectangles given as x, y, w, h each, filled at once; they must not
  // overlap (overlaps are covered once).
  void FillRects(const std::vector<int>& xywh, Rgb colour, int alpha = 255);
  void FillCircle(int cx, int cy, int radius, Rgb colour);
  void StrokeEllipse(int cx, int cy, int rx, int ry, Rgb colour);
  // alpha 0-255 scales the image's own alpha.
  void DrawImage(const Image& image, int x, int y, int alpha = 255);
  // The image stretched onto the rectangle: smoothly filtered, or (Fast)
  // bilinear only, which costs far less when shrinking a large image and
  // looks the same when it shrinks by less than half.
  enum class Filter { Smooth, Fast };
  void DrawImageScaled(const Image& image, int x, int y, int w, int h, int alpha = 255,
                       Filter filter = Filter::Smooth);
  // Fills each ring of the outline in turn (non-zero winding).
  void FillRings(const std::vector<RingPoint>& points, Rgb colour);
  // A copy of a rectangle of the pixels (clipped to the canvas).
  Image Copy(int x, int y, int w, int h);

  void PushClip(int x, int y, int w, int h);
  void PopClip();

  // Width in device pixels of text in font slot `font`.
  int TextWidth(std::string_view text, int font);
  void DrawText(std::string_view text, int x, int y, Rgb colour, int font);

 private:
  void Create(int width, int height);
  void Release();
  // The shaped layout of a text in a font: labels come back every frame,
  // and shaping them is most of a text's cost.
  PangoLayout* LayoutFor(std::string_view text, int font);
  void ForgetLayouts();
  void SetColour(Rgb colour, int alpha);

  int width_ = 0, height_ = 0;
  Image image_;
  cairo_t* cr_ = nullptr;
  std::vector<PangoFontDescription*> fonts_;
  std::unordered_map<std::string, PangoLayout*> layouts_;
};

// Rounded-rectangle gradient rendered once into an image whose pixels
// outside the shape are fully transparent (the cached form of a gradient).
Image RenderGradient(int width, int height, Rgb top, Rgb bottom, int radius);

// The installed family that stands for a described face.
std::string InstalledFamilyFor(const std::string& face);

}  // namespace skyvane::platform
