#pragma once
// What the image library's drawing routines accept: pixel coordinates they
// handle without overflow and line thicknesses that do not abort them, and
// where a text could leave ink at all.

#include <cstdint>
#include <opencv2/core.hpp>

namespace imaging {

// An image coordinate rounded to the nearest integer, ties to even, kept
// within ±2^22 (a value that is not a number goes to the far negative end).
int toPixel(double value);

// 1 … 32767.
bool isDrawableThickness(int thickness);

// A box holding every pixel a drawing step may ink, ends included.
struct InkBox {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;

    bool meets(const InkBox& other) const {
        return left <= other.right && other.left <= right && top <= other.bottom && other.top <= bottom;
    }
    bool meets(cv::Size image) const {
        return meets(InkBox{0, 0, int64_t{image.width} - 1, int64_t{image.height} - 1});
    }
};

// The box of text of this size (and baseline, as the image library
// measures them) drawn at origin, the left end of its baseline, with this
// line thickness: one text height plus the thickness wider on every side
// than the measured one, for slanted glyphs and the strokes' round ends.
InkBox textInkBox(cv::Point origin, cv::Size text, int baseline, int thickness);

// False only when such text lies wholly outside an image of imageSize
// (its ink box misses the image).
bool textMayReach(cv::Size imageSize, cv::Point origin, cv::Size text, int baseline, int thickness);

}  // namespace imaging
