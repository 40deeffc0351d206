#pragma once
#include <cstdint>
#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace skyvane::platform {

// A 32-bit image with premultiplied alpha (Cairo's ARGB32 layout).
class Image {
 public:
  Image() = default;
  // Takes ownership of the surface reference.
  explicit Image(cairo_surface_t* surface);
  static Image Blank(int width, int height);

  bool Valid() const { return surface_ != nullptr; }
  int Width() const;
  int Height() const;
  cairo_surface_t* Surface() const { return surface_.get(); }
  // 0xAARRGGBB of a pixel, premultiplied; 0 outside the image.
  uint32_t PixelAt(int x, int y) const;

 private:
  std::shared_ptr<cairo_surface_t> surface_;
};

// An opaque image from rows of 0x00RRGGBB words, top row first.
Image ImageFromXrgb(const uint32_t* pixels, int width, int height);
// PNG or JPEG, chosen by the file's signature; an invalid image on failure.
Image LoadImageFile(const std::string& path);
// A smooth resample to width x height device pixels; without `best` a
// faster one (several times, for large images) of slightly lower quality.
Image Resampled(const Image& image, int width, int height, bool best = true);
// Half the width and height, each pixel the mean of the four it replaces
// (a last odd row or column is dropped).
Image Halved(const Image& image);
// 24 bits per pixel, alpha dropped.
bool SavePng(const Image& image, const std::string& path);
bool SaveJpeg(const Image& image, const std::string& path, int quality);

}  // namespace skyvane::platform
