#pragma once
// What is drawn on a projected image besides the pass itself: the map
// overlays (graticules, borders, coast lines, places), the receiver marker
// and the watermark. The projectors and the projection stage call these;
// their drawing lives with the overlay and watermark code.

#include <functional>
#include <opencv2/core.hpp>
#include <string>

namespace imaging {

// A projector's latitude/longitude (degrees) to output pixel conversion:
// replaces the two values with x and y and returns whether the point shows.
using LatLonToImage = std::function<bool(double& latitude, double& longitude)>;

// The four overlay layers in their drawing order; scale is the projector's
// pixels per kilometre (for the place labels).
void drawMapOverlays(cv::Mat& image, const LatLonToImage& toImage, float scale);

// The receiving station's marker, when enabled in the settings.
void drawReceiverMarker(cv::Mat& image, const LatLonToImage& toImage);

// The watermark of a single-pass projected image, drawn just before saving.
void drawWatermark(cv::Mat& image, const std::string& dateText, const std::string& satelliteText);

}  // namespace imaging
