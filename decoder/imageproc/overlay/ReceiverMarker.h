#pragma once
// The receiving station's marker on map images: a marker symbol at its
// latitude and longitude, drawn in black one unit thicker, then in colour.

#include <opencv2/core.hpp>
#include <string>

#include "imageproc/MapDecorations.h"
#include "imageproc/overlay/OverlayStyles.h"

namespace imaging {

// The image library's marker code of "CROSS" … "TRIANGLE_DOWN" (0 … 6);
// any other name (case-sensitive) gives the upward triangle, 5.
int markerCode(const std::string& name);

void drawReceiverMarker(cv::Mat& image, const LatLonToImage& toImage, const ReceiverMarkerStyle& style);

}  // namespace imaging
