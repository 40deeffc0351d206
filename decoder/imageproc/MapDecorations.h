#pragma once
// What is drawn on a projected image besides the pass itself: the map
// overlays (graticules, borders, coast lines, places), the receiver marker
// and the watermark. The projectors and the projection stage call these;
// their drawing lives with the overlay and watermark code.

#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <type_traits>
#include <vector>

namespace imaging {

struct LatLon {
    double latitude;  // degrees
    double longitude;
};

// Where a point lands in the output image; x and y mean nothing unless visible.
struct MapPixel {
    double x;
    double y;
    bool visible;
};

// A projector's latitude/longitude (degrees) to output pixel conversion.
// The point form replaces the two values with x and y and returns whether
// the point shows. A projector whose conversion is costly per call may add
// a batch form that converts a whole list at once with the same results;
// without one, a list is converted point by point.
class LatLonToImage {
public:
    using Point = std::function<bool(double& latitude, double& longitude)>;
    using Batch = std::function<std::vector<MapPixel>(const std::vector<LatLon>& points)>;

    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, LatLonToImage> &&
                 std::is_invocable_r_v<bool, F&, double&, double&>)
    LatLonToImage(F point) : m_point(std::move(point)) {}
    LatLonToImage(Point point, Batch batch) : m_point(std::move(point)), m_batch(std::move(batch)) {}

    bool operator()(double& latitude, double& longitude) const { return m_point(latitude, longitude); }
    std::vector<MapPixel> operator()(const std::vector<LatLon>& points) const;

private:
    Point m_point;
    Batch m_batch;
};

// The four overlay layers in their drawing order; scale is the projector's
// pixels per kilometre (for the place labels).
void drawMapOverlays(cv::Mat& image, const LatLonToImage& toImage, float scale);
// The same in two steps: the line layers (graticules, borders, coast lines),
// all opaque strokes, then the places.
void drawLineOverlays(cv::Mat& image, const LatLonToImage& toImage);
void drawPlaceOverlay(cv::Mat& image, const LatLonToImage& toImage, float scale);

// The receiving station's marker, when enabled in the settings.
void drawReceiverMarker(cv::Mat& image, const LatLonToImage& toImage);

// The watermark of a single-pass projected image, drawn just before saving.
void drawWatermark(cv::Mat& image, const std::string& dateText, const std::string& satelliteText);

}  // namespace imaging
