#pragma once
// What the image library's drawing routines accept: pixel coordinates they
// handle without overflow and line thicknesses that do not abort them, and
// whether a text could leave any ink on an image at all.

#include <opencv2/core.hpp>

namespace imaging {

// An image coordinate rounded to the nearest integer, ties to even, kept
// within ±2^22 (a value that is not a number goes to the far negative end).
int toPixel(double value);

// 1 … 32767.
bool isDrawableThickness(int thickness);

// False only when text of this size (and baseline, as the image library
// measures them) drawn at origin, the left end of its baseline, with this
// line thickness lies wholly outside an image of imageSize. The box tested
// is one text height plus the thickness wider on every side than the
// measured one, for slanted glyphs and the strokes' round ends.
bool textMayReach(cv::Size imageSize, cv::Point origin, cv::Size text, int baseline, int thickness);

}  // namespace imaging
