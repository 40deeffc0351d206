#pragma once
// What the image library's drawing routines accept: pixel coordinates they
// handle without overflow and line thicknesses that do not abort them.

namespace imaging {

// An image coordinate rounded to the nearest integer, ties to even, kept
// within ±2^22 (a value that is not a number goes to the far negative end).
int toPixel(double value);

// 1 … 32767.
bool isDrawableThickness(int thickness);

}  // namespace imaging
