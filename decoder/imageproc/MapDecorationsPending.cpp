// Placeholder until the map overlays, the receiver marker and the watermark
// are built: these draw nothing yet. Replace this file with the real drawing.
#include "imageproc/MapDecorations.h"

namespace imaging {

void drawMapOverlays(cv::Mat&, const LatLonToImage&, float) {}

void drawReceiverMarker(cv::Mat&, const LatLonToImage&) {}

void drawWatermark(cv::Mat&, const std::string&, const std::string&) {}

}  // namespace imaging
