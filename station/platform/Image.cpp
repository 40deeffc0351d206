/*
 * Moves pictures between files, raw pixels and Cairo ARGB32 surfaces, and rescales them. Loading
 * decodes into straight RGBA and premultiplies on the way into a surface; saving divides the alpha
 * out again and writes a temporary file that replaces the target. libpng and libjpeg report errors
 * here by longjmp, so objects with destructors are built before each setjmp. Copies of an Image
 * share one surface, so drawing into one shows in the others.
 */
#include "platform/Image.h"

#include <cairo.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <vector>

namespace skyvane::platform {

// Cairo reports a failed creation through an error surface, not a null pointer, so the status is
// checked and such a surface is released at once, leaving the image invalid.
Image::Image(cairo_surface_t* surface) {
  if (surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
    surface_.reset(surface, cairo_surface_destroy);
  else if (surface)
    cairo_surface_destroy(surface);
}

// Cairo clears a new image surface, so the result starts fully transparent.
Image Image::Blank(int width, int height) {
  if (width <= 0 || height <= 0) return Image();
  return Image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

int Image::Width() const { return surface_ ? cairo_image_surface_get_width(surface_.get()) : 0; }
int Image::Height() const { return surface_ ? cairo_image_surface_get_height(surface_.get()) : 0; }

uint32_t Image::PixelAt(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  cairo_surface_flush(surface_.get());
  const unsigned char* data = cairo_image_surface_get_data(surface_.get());
  int stride = cairo_image_surface_get_stride(surface_.get());
  uint32_t value;
  // ARGB32 pixels are native-endian 32-bit words, so copying four bytes gives 0xAARRGGBB on either
  // byte order.
  memcpy(&value, data + y * stride + x * 4, 4);
  return value;
}

namespace {

// A new surface whose rows writeRow(row, y) fills, one 32-bit pixel per column.
template <typename RowWriter>
Image ImageFromRows(int width, int height, RowWriter writeRow) {
  Image image = Image::Blank(width, height);
  if (!image.Valid()) return image;
  cairo_surface_t* s = image.Surface();
  // Cairo needs a flush before its pixels are written directly and a mark_dirty afterwards, or it
  // may go on using stale contents.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Rows lie stride bytes apart, which may be more than width * 4.
  for (int y = 0; y < height; ++y) writeRow(reinterpret_cast<uint32_t*>(data + y * stride), y);
  cairo_surface_mark_dirty(s);
  return image;
}

}  // namespace

Image ImageFromXrgb(const uint32_t* pixels, int width, int height) {
  return ImageFromRows(width, height, [&](uint32_t* row, int y) {
    const uint32_t* in = pixels + size_t(y) * width;
    // The input's top byte is replaced by full alpha; at alpha 255 straight and premultiplied
    // colours are equal, so nothing needs scaling.
    for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | (in[x] & 0xFFFFFFu);
  });
}

namespace {

// Closes the file after a decoder error too: the longjmp lands inside the decoder, so the caller's
// frame that owns this object unwinds normally.
struct File {
  FILE* f;
  explicit File(const std::string& path, const char* mode) : f(fopen(path.c_str(), mode)) {}
  ~File() {
    if (f) fclose(f);
  }
};

// A file written beside its target ("<path>.part") and renamed over it by
// Commit(), so that a reader never sees a half-written picture and a failed
// save leaves any earlier file untouched.
struct ReplacingFile {
  std::string path, part;
  FILE* f;
  // f is null when the temporary file cannot be created; callers must check it before writing or
  // calling Commit.
  explicit ReplacingFile(const std::string& target)
      : path(target), part(target + ".part"), f(fopen(part.c_str(), "wb")) {}
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // The file is closed even when the flush fails, and the rename happens only if both succeeded.
  // Clearing f tells the destructor that nothing is left to do.
  bool Commit() {
    bool flushed = fflush(f) == 0;
    bool written = fclose(f) == 0 && flushed;
    f = nullptr;
    if (written && std::rename(part.c_str(), path.c_str()) == 0) return true;
    std::remove(part.c_str());
    return false;
  }
  ~ReplacingFile() {
    // A file still open here was never committed, so the partial file is deleted.
    if (!f) return;
    fclose(f);
    std::remove(part.c_str());
  }
};

// Builds a premultiplied surface from straight RGBA rows.
Image FromRgba(const std::vector<unsigned char>& rgba, int width, int height) {
  return ImageFromRows(width, height, [&](uint32_t* row, int y) {
    const unsigned char* in = &rgba[size_t(y) * width * 4];
    for (int x = 0; x < width; ++x, in += 4) {
      uint32_t a = in[3];
      // Premultiplies with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100. No colour
      // can exceed its alpha, as ARGB32 requires.
      uint32_t r = (in[0] * a + 127) / 255, g = (in[1] * a + 127) / 255, b = (in[2] * a + 127) / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  });
}

// Buffers of a decoder that reports errors through longjmp: they live on the
// heap behind a pointer set before setjmp, so a jump skips no destructor and
// reads no variable changed after setjmp.
struct DecodeBuffers {
  std::vector<unsigned char> rgba;
  std::vector<unsigned char*> rows;  // PNG row pointers
  std::vector<unsigned char> line;   // one JPEG scanline
  int width = 0, height = 0;
};

Image LoadPng(FILE* f) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return Image();
  png_infop info = png_create_info_struct(png);
  const auto buffers = std::make_unique<DecodeBuffers>();
  // setjmp returns 0 at first; a later libpng error comes back here with a non-zero value and
  // frees the structures.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return Image();
  }
  png_init_io(png, f);
  png_read_info(png, info);
  buffers->width = int(png_get_image_width(png, info));
  buffers->height = int(png_get_image_height(png, info));
  // These transforms turn the PNG colour types into 8-bit RGBA: palettes, low-depth grey and
  // transparency chunks are expanded, 16-bit samples cut to 8, grey tripled, and a missing alpha
  // filled with 255. The four bytes per pixel below depend on them.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Must follow the transforms, so that the rows are delivered in the converted layout.
  png_read_update_info(png, info);
  const size_t rowBytes = size_t(buffers->width) * 4;
  buffers->rgba.resize(rowBytes * buffers->height);
  buffers->rows.resize(buffers->height);
  // An interlaced image is filled in several passes over the same rows, so the whole picture stays
  // in memory. resize must not run again after this, or the pointers would dangle.
  for (int y = 0; y < buffers->height; ++y) buffers->rows[y] = &buffers->rgba[y * rowBytes];
  png_read_image(png, buffers->rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return FromRgba(buffers->rgba, buffers->width, buffers->height);
}

struct JpegError {
  // Must stay the first member: OnJpegError casts the pointer to it back to JpegError.
  jpeg_error_mgr base;
  jmp_buf jump;
};

// libjpeg's default handler ends the process, and a replacement must not return, so this jumps
// back into the function that is decoding or encoding.
void OnJpegError(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

Image LoadJpeg(FILE* f) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = OnJpegError;
  const auto buffers = std::make_unique<DecodeBuffers>();
  // Set before jpeg_create_decompress, as that call can already report an error.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return Image();
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  // Belongs between reading the header, which chooses a default, and starting, which fixes the
  // output format. Greyscale files thus also give three bytes per pixel, as line expects.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  buffers->width = int(info.output_width);
  buffers->height = int(info.output_height);
  const int width = buffers->width;
  buffers->rgba.resize(size_t(width) * buffers->height * 4);
  buffers->line.resize(size_t(width) * 3);
  while (info.output_scanline < info.output_height) {
    // Taken before the read, which advances output_scanline.
    const size_t y = info.output_scanline;
    JSAMPROW row = buffers->line.data();
    jpeg_read_scanlines(&info, &row, 1);
    const unsigned char* in = buffers->line.data();
    unsigned char* out = &buffers->rgba[y * width * 4];
    for (int x = 0; x < width; ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return FromRgba(buffers->rgba, buffers->width, buffers->height);
}

// Straight RGB rows of an image (alpha removed by dividing it out).
std::vector<unsigned char> RgbRows(const Image& image) {
  int width = image.Width(), height = image.Height();
  std::vector<unsigned char> rgb(size_t(width) * height * 3);
  cairo_surface_t* s = image.Surface();
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      uint32_t p = row[x], a = p >> 24;
      unsigned char* out = &rgb[(size_t(y) * width + x) * 3];
      for (int c = 0; c < 3; ++c) {
        // c = 0, 1, 2 shifts by 16, 8, 0 and so picks red, green, blue.
        uint32_t v = (p >> (16 - 8 * c)) & 0xFF;
        // Undoes the premultiplication with rounding: 100 at alpha 128 gives (25500 + 64) / 128 =
        // 199, so a 200 that was stored as 100 returns one lower. Alpha 0 has no colour to recover
        // and gives black, which also avoids dividing by zero.
        out[c] = a == 0 ? 0 : (a == 255 ? v : (unsigned char)((v * 255 + a / 2) / a));
      }
    }
  }
  return rgb;
}

}  // namespace

Image LoadImageFile(const std::string& path) {
  File file(path, "rb");
  if (!file.f) return Image();
  unsigned char signature[8] = {};
  size_t n = fread(signature, 1, 8, file.f);
  // The decoders read from the first byte, so the signature must be given back.
  rewind(file.f);
  if (n == 8 && png_sig_cmp(signature, 0, 8) == 0) return LoadPng(file.f);
  if (n >= 3 && signature[0] == 0xFF && signature[1] == 0xD8 && signature[2] == 0xFF) return LoadJpeg(file.f);
  return Image();
}

Image Resampled(const Image& image, int width, int height, bool best) {
  if (!image.Valid() || width <= 0 || height <= 0) return Image();
  Image out = Image::Blank(width, height);
  if (!out.Valid()) return out;
  cairo_t* cr = cairo_create(out.Surface());
  // Maps source pixels to output pixels: 400 wide to 100 wide is a factor of 0.25, so painting the
  // source at the origin exactly fills the output.
  cairo_scale(cr, double(width) / image.Width(), double(height) / image.Height());
  cairo_set_source_surface(cr, image.Surface(), 0, 0);
  // Filter and extend belong to the source pattern, which the call above creates, so they must be
  // set after it.
  cairo_pattern_set_filter(cairo_get_source(cr), best ? CAIRO_FILTER_BEST : CAIRO_FILTER_GOOD);
  // Filtering at the border reads past the source; repeating the edge pixels keeps transparency
  // from bleeding into the rim.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

Image Halved(const Image& image) {
  // A side of one pixel would halve to zero.
  if (!image.Valid() || image.Width() < 2 || image.Height() < 2) return Image();
  cairo_surface_t* source = image.Surface();
  cairo_surface_flush(source);
  const unsigned char* data = cairo_image_surface_get_data(source);
  const int stride = cairo_image_surface_get_stride(source);
  return ImageFromRows(image.Width() / 2, image.Height() / 2, [&](uint32_t* row, int y) {
    const uint32_t* top = reinterpret_cast<const uint32_t*>(data + size_t(2 * y) * stride);
    const uint32_t* bottom = reinterpret_cast<const uint32_t*>(data + size_t(2 * y + 1) * stride);
    for (int x = 0; x < image.Width() / 2; ++x) {
      uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1], out = 0;
      // Averaging premultiplied channels weights each colour by its alpha, so transparent pixels
      // add no tint.
      for (int shift = 0; shift < 32; shift += 8) {
        uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) + ((d >> shift) & 0xFF);
        // Adding 2 rounds to nearest: 10, 10, 11, 11 sum to 42 and give 11. Four times 255 gives
        // 255, so no channel spills into the next.
        out |= ((sum + 2) / 4) << shift;
      }
      row[x] = out;
    }
  });
}

bool SavePng(const Image& image, const std::string& path) {
  if (!image.Valid()) return false;
  std::vector<unsigned char> rgb = RgbRows(image);
  ReplacingFile file(path);
  if (!file.f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // After an error the early return lets the ReplacingFile destructor delete the partial file.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  int width = image.Width(), height = image.Height();
  png_init_io(png, file.f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, &rgb[size_t(y) * width * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Reached only once libpng has finished, so an encoding error cannot replace the target.
  return file.Commit();
}

bool SaveJpeg(const Image& image, const std::string& path, int quality) {
  if (!image.Valid()) return false;
  std::vector<unsigned char> rgb = RgbRows(image);
  ReplacingFile file(path);
  if (!file.f) return false;
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.base);
  error.base.error_exit = OnJpegError;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file.f);
  info.image_width = JDIMENSION(image.Width());
  info.image_height = JDIMENSION(image.Height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Reads in_color_space, so it follows the fields above, and it resets the tables, so the quality
  // comes after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &rgb[size_t(info.next_scanline) * image.Width() * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return file.Commit();
}

}  // namespace skyvane::platform
