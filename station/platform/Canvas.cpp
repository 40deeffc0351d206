/*
 * Draws shapes, images and text with Cairo and Pango into an image held in memory. Create makes
 * the image and its Cairo context together, and Release drops the context along with the cached
 * text layouts; when the image cannot be made, the drawing methods return without effect. Colours
 * are packed 0xRRGGBB values with a separate alpha from 0 to 255. Text goes through a cache of
 * layouts keyed by font index and string, which measuring and drawing share, so the cache has to
 * be emptied whenever the fonts change.
 */
#include "platform/Canvas.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <pango/pangocairo.h>

// Under the leak sanitizer: fontconfig, Pango, GLib and SDL keep
// process-wide caches for the whole run and never free them; those are not
// leaks of this program. (Defined here, in a unit every drawing program
// links, so that the hook is always present.)
extern "C" const char* __lsan_default_suppressions();
// C linkage lets the sanitizer's runtime find this function by name, and the attribute keeps it
// although nothing in the program calls it.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libcairo.so\n"
         "leak:libSDL2-2.0.so\n"
         "leak:libdbus-1.so\n";
}

namespace skyvane::platform {
namespace {

// Shift 16 picks red, 8 green and 0 blue: for 0x336699, shift 8 gives 0x66 = 102, hence 0.4.
double Channel(Rgb c, int shift) { return ((c >> shift) & 0xFF) / 255.0; }

// Adds the outline to the current path and leaves filling or stroking to the caller. A zero radius
// in either direction gives square corners.
void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Radii stop at half the side, or the corners would overlap: w = 10 with rx = 8 uses 5.
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  // Starts without a current point, so no stray line runs from an earlier path to the first
  // corner.
  cairo_new_sub_path(cr);
  auto corner = [&](double cx, double cy, double from, double to) {
    // A unit circle is scaled into an ellipse. Restoring brings back the matrix but keeps the
    // path, so the caller's pen is not stretched.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, to);
    cairo_restore(cr);
  };
  // The corners run clockwise from the upper right; cairo_arc joins each to the previous point
  // with a straight line, which forms the sides.
  corner(x + w - rx, y + ry, -M_PI / 2, 0);
  corner(x + w - rx, y + h - ry, 0, M_PI / 2);
  corner(x + rx, y + h - ry, M_PI / 2, M_PI);
  corner(x + rx, y + ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

struct FaceMapping {
  const char* face;
  const char* family;
};
// Described faces and the Debian fonts that stand in for them.
constexpr FaceMapping kFaces[] = {
    {"Segoe UI", "Noto Sans"},
    {"Segoe UI Semibold", "Noto Sans Semi-Bold"},
    {"Consolas", "DejaVu Sans Mono"},
    {"Segoe MDL2 Assets", "Material Icons"},
};

}  // namespace

std::string InstalledFamilyFor(const std::string& face) {
  for (const auto& m : kFaces)
    if (face == m.face) return m.family;
  return face;
}

Canvas::Canvas(int width, int height) { Create(width, height); }

// The fonts are freed here and not in Release, because Resize calls Release and must keep them.
Canvas::~Canvas() {
  Release();
  for (auto* f : fonts_) pango_font_description_free(f);
}

// Sizes below 1 become 1. The old context must already be released, since cr_ is simply
// overwritten.
void Canvas::Create(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  image_ = Image::Blank(width_, height_);
  if (!image_.Valid()) return;
  cr_ = cairo_create(image_.Surface());
}

void Canvas::Release() {
  ForgetLayouts();
  if (cr_) cairo_destroy(cr_);
  cr_ = nullptr;
}

void Canvas::ForgetLayouts() {
  for (auto& entry : layouts_) g_object_unref(entry.second);
  layouts_.clear();
}

// A new size starts a fresh image, so earlier drawing and pushed clips are gone. A canvas without
// a context tries again even at the same size.
void Canvas::Resize(int width, int height) {
  if (width == width_ && height == height_ && cr_) return;
  Release();
  Create(width, height);
}

// Cairo may hold back drawing; the flush brings it into the image memory before that is read
// directly.
const Image& Canvas::Pixels() {
  if (image_.Valid()) cairo_surface_flush(image_.Surface());
  return image_;
}

Rgb Canvas::PixelAt(int x, int y) { return Pixels().PixelAt(x, y) & 0xFFFFFF; }

// A font's position in the list is the index the text methods take. Sizes are set in pixels: 9
// points at 96 DPI make 9 * 96 / 72 = 12.
void Canvas::SetFonts(const std::vector<FontSpec>& fonts, int dpiY) {
  for (auto* f : fonts_) pango_font_description_free(f);
  fonts_.clear();
  for (const auto& font : fonts) {
    PangoFontDescription* d = pango_font_description_from_string(InstalledFamilyFor(font.face).c_str());
    // Points to device pixels at the desktop's vertical DPI.
    pango_font_description_set_absolute_size(d, font.points * dpiY / 72.0 * PANGO_SCALE);
    fonts_.push_back(d);
  }
  // Cache keys hold the font's index, not its description, so old layouts would keep showing the
  // former font.
  ForgetLayouts();
}

// Does not test cr_; the callers do that first.
void Canvas::SetColour(Rgb c, int alpha) {
  cairo_set_source_rgba(cr_, Channel(c, 16), Channel(c, 8), Channel(c, 0), alpha / 255.0);
}

void Canvas::FillRect(int x, int y, int w, int h, Rgb colour, int alpha) {
  if (!cr_ || w <= 0 || h <= 0) return;
  SetColour(colour, alpha);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_fill(cr_);
}

void Canvas::FillRoundRect(int x, int y, int w, int h, int rx, int ry, Rgb colour, int alpha) {
  if (!cr_ || w <= 0 || h <= 0) return;
  SetColour(colour, alpha);
  RoundRectPath(cr_, x, y, w, h, rx, ry);
  cairo_fill(cr_);
}

void Canvas::StrokeRoundRect(int x, int y, int w, int h, int rx, int ry, Rgb colour) {
  if (!cr_ || w <= 0 || h <= 0) return;
  SetColour(colour, 255);
  cairo_set_line_width(cr_, 1.0);
  // A line one unit wide is centred on its path, so the half-unit shift makes it cover whole
  // pixels. With x = 0 and w = 10 the sides lie at 0.5 and 9.5, inside columns 0 and 9.
  RoundRectPath(cr_, x + 0.5, y + 0.5, w - 1, h - 1, rx, ry);
  cairo_stroke(cr_);
}

void Canvas::VerticalGradient(int x, int y, int w, int h, int rx, int ry, Rgb top, Rgb bottom) {
  if (!cr_ || w <= 0 || h <= 0) return;
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgb(p, 0, Channel(top, 16), Channel(top, 8), Channel(top, 0));
  cairo_pattern_add_color_stop_rgb(p, 1, Channel(bottom, 16), Channel(bottom, 8), Channel(bottom, 0));
  cairo_set_source(cr_, p);
  RoundRectPath(cr_, x, y, w, h, rx, ry);
  cairo_fill(cr_);
  // The context holds its own reference to the pattern; this drops the one from its creation.
  cairo_pattern_destroy(p);
}

void Canvas::Line(int x1, int y1, int x2, int y2, Rgb colour) {
  if (!cr_) return;
  SetColour(colour, 255);
  cairo_set_line_width(cr_, 1.0);
  cairo_move_to(cr_, x1 + 0.5, y1 + 0.5);
  cairo_line_to(cr_, x2 + 0.5, y2 + 0.5);
  cairo_stroke(cr_);
}

// Takes x, y pairs and needs two points to draw; a leftover single value at the end is ignored.
void Canvas::Polyline(const std::vector<int>& xy, Rgb colour) {
  if (!cr_ || xy.size() < 4) return;
  SetColour(colour, 255);
  cairo_set_line_width(cr_, 1.0);
  cairo_move_to(cr_, xy[0] + 0.5, xy[1] + 0.5);
  for (size_t i = 2; i + 1 < xy.size(); i += 2) cairo_line_to(cr_, xy[i] + 0.5, xy[i + 1] + 0.5);
  cairo_stroke(cr_);
}

void Canvas::Segments(const std::vector<int>& xyxy, Rgb colour) {
  if (!cr_ || xyxy.size() < 4) return;
  SetColour(colour, 255);
  cairo_set_line_width(cr_, 1.0);
  for (size_t i = 0; i + 3 < xyxy.size(); i += 4) {
    cairo_move_to(cr_, xyxy[i] + 0.5, xyxy[i + 1] + 0.5);
    cairo_line_to(cr_, xyxy[i + 2] + 0.5, xyxy[i + 3] + 0.5);
  }
  cairo_stroke(cr_);
}

// The rectangles form one path filled once, so where they overlap a translucent colour is not
// applied twice.
void Canvas::FillRects(const std::vector<int>& xywh, Rgb colour, int alpha) {
  if (!cr_ || xywh.size() < 4) return;
  SetColour(colour, alpha);
  for (size_t i = 0; i + 3 < xywh.size(); i += 4)
    if (xywh[i + 2] > 0 && xywh[i + 3] > 0) cairo_rectangle(cr_, xywh[i], xywh[i + 1], xywh[i + 2], xywh[i + 3]);
  cairo_fill(cr_);
}

void Canvas::FillCircle(int cx, int cy, int radius, Rgb colour) {
  if (!cr_ || radius <= 0) return;
  SetColour(colour, 255);
  cairo_arc(cr_, cx, cy, radius, 0, 2 * M_PI);
  cairo_fill(cr_);
}

void Canvas::StrokeEllipse(int cx, int cy, int rx, int ry, Rgb colour) {
  if (!cr_ || rx <= 0 || ry <= 0) return;
  SetColour(colour, 255);
  cairo_save(cr_);
  cairo_translate(cr_, cx + 0.5, cy + 0.5);
  cairo_scale(cr_, rx, ry);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  // The scale is undone before stroking, otherwise the line would be thicker along the longer
  // radius.
  cairo_restore(cr_);
  cairo_set_line_width(cr_, 1.0);
  cairo_stroke(cr_);
}

void Canvas::DrawImage(const Image& image, int x, int y, int alpha) {
  if (!cr_ || !image.Valid() || alpha <= 0) return;
  cairo_set_source_surface(cr_, image.Surface(), x, y);
  cairo_rectangle(cr_, x, y, image.Width(), image.Height());
  if (alpha >= 255) {
    cairo_fill(cr_);
  } else {
    cairo_save(cr_);
    // Painting with alpha covers the whole clip area, so the clip is narrowed to the image's
    // rectangle first.
    cairo_clip(cr_);
    cairo_paint_with_alpha(cr_, alpha / 255.0);
    cairo_restore(cr_);
  }
}

void Canvas::DrawImageScaled(const Image& image, int x, int y, int w, int h, int alpha, Filter filter) {
  if (!cr_ || !image.Valid() || w <= 0 || h <= 0 || alpha <= 0) return;
  cairo_save(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_clip(cr_);
  // The clip above is in canvas units; from here on, one unit is one image pixel. A 200-pixel-wide
  // image drawn at w = 50 gets a scale of 0.25.
  cairo_translate(cr_, x, y);
  cairo_scale(cr_, double(w) / image.Width(), double(h) / image.Height());
  cairo_set_source_surface(cr_, image.Surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), filter == Filter::Fast ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_GOOD);
  // Repeats the border pixels outwards, so that filtering does not blend the edges with
  // transparency.
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(cr_, alpha / 255.0);
  cairo_restore(cr_);
}

// Each ring is filled on its own, so a ring inside another is painted over it and cuts no hole.
// Points before the first startsRing are skipped.
void Canvas::FillRings(const std::vector<RingPoint>& points, Rgb colour) {
  if (!cr_) return;
  SetColour(colour, 255);
  bool open = false;
  auto closeAndFill = [&] {
    if (!open) return;
    cairo_close_path(cr_);
    cairo_fill(cr_);
    open = false;
  };
  for (const RingPoint& p : points) {
    if (p.startsRing) {
      closeAndFill();
      cairo_move_to(cr_, p.x, p.y);
      open = true;
    } else if (open) {
      cairo_line_to(cr_, p.x, p.y);
    }
  }
  closeAndFill();
}

Image Canvas::Copy(int x, int y, int w, int h) {
  x = std::max(0, x);
  y = std::max(0, y);
  // Cuts the area at the right and bottom edges: on a canvas 100 wide, x = 80 with w = 50 copies
  // 20 columns.
  w = std::min(w, width_ - x);
  h = std::min(h, height_ - y);
  if (!image_.Valid() || w <= 0 || h <= 0) return Image();
  Image out = Image::Blank(w, h);
  if (!out.Valid()) return out;
  cairo_surface_flush(image_.Surface());
  cairo_t* cr = cairo_create(out.Surface());
  // Replaces the target pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image_.Surface(), -x, -y);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out.Surface());
  return out;
}

// Narrows the clip already in force, so nested calls intersect. Each call needs one PopClip; a
// size of zero or less hides everything until then.
void Canvas::PushClip(int x, int y, int w, int h) {
  if (!cr_) return;
  cairo_save(cr_);
  cairo_rectangle(cr_, x, y, std::max(0, w), std::max(0, h));
  cairo_clip(cr_);
}

void Canvas::PopClip() {
  if (cr_) cairo_restore(cr_);
}

// The layout belongs to the cache: callers must not free it, nor keep it past a later call that
// may empty the cache.
PangoLayout* Canvas::LayoutFor(std::string_view text, int font) {
  std::string key;
  key.reserve(text.size() + 1);
  // One leading character encodes the font, "A" for index -1 and "B" for 0, so the same text in
  // two fonts gets two entries.
  key += char('A' + font + 1);
  key.append(text);
  auto found = layouts_.find(key);
  if (found != layouts_.end()) return found->second;
  // A screen shows a few hundred texts; past this many the old ones go.
  constexpr size_t kLayoutLimit = 2048;
  if (layouts_.size() >= kLayoutLimit) ForgetLayouts();
  PangoLayout* layout = pango_cairo_create_layout(cr_);
  // An index outside the list selects Pango's default font instead of reading past the end.
  pango_layout_set_font_description(layout, font >= 0 && font < int(fonts_.size()) ? fonts_[size_t(font)] : nullptr);
  pango_layout_set_text(layout, text.data(), int(text.size()));
  layouts_.emplace(std::move(key), layout);
  return layout;
}

int Canvas::TextWidth(std::string_view text, int font) {
  if (!cr_ || text.empty()) return 0;
  int w = 0, h = 0;
  pango_layout_get_pixel_size(LayoutFor(text, font), &w, &h);
  return w;
}

// x and y give the top left corner of the text's box, not its baseline.
void Canvas::DrawText(std::string_view text, int x, int y, Rgb colour, int font) {
  if (!cr_ || text.empty()) return;
  PangoLayout* layout = LayoutFor(text, font);
  SetColour(colour, 255);
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout);
}

// Draws into an image of its own with a temporary context, independent of any Canvas. Pixels
// outside the rounded corners stay as Image::Blank left them.
Image RenderGradient(int width, int height, Rgb top, Rgb bottom, int radius) {
  Image image = Image::Blank(width, height);
  if (!image.Valid()) return image;
  cairo_t* cr = cairo_create(image.Surface());
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgb(p, 0, Channel(top, 16), Channel(top, 8), Channel(top, 0));
  cairo_pattern_add_color_stop_rgb(p, 1, Channel(bottom, 16), Channel(bottom, 8), Channel(bottom, 0));
  cairo_set_source(cr, p);
  RoundRectPath(cr, 0, 0, width, height, radius, radius);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_destroy(cr);
  cairo_surface_flush(image.Surface());
  return image;
}

}  // namespace skyvane::platform
