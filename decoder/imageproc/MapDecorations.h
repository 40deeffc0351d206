#pragma once
// What is drawn on a projected image besides the pass itself: the map
// overlays (graticules, borders, coast lines, places), the receiver marker
// and the watermark. The projectors and the projection stage call these;
// their drawing lives with the overlay and watermark code.

#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "imageproc/overlay/OverlayDrawing.h"
#include "imageproc/overlay/OverlayStamp.h"
#include "imageproc/overlay/OverlayStyles.h"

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

// The four overlay layers of the style in their drawing order; scale is the
// projector's pixels per kilometre (for the place labels). What the layers
// cannot draw, and why their files are not read, is printed on the console.
void drawMapOverlays(cv::Mat& image, const LatLonToImage& toImage, float scale, const MapOverlayStyle& style,
                     std::ostream& console);
// What they draw through a conversion, in two parts: the line layers
// (graticules, borders, coast lines), all opaque strokes, then the places.
OverlayDrawing lineOverlays(const MapOverlayStyle& style, const LatLonToImage& toImage, std::ostream& console);
OverlayDrawing placeOverlay(const PlacesLayerStyle& places, const LatLonToImage& toImage, float scale,
                            std::ostream& console);

// The map overlays of one projection worked out once, for any number of
// its images: the layers' files are read and their points converted only
// here. The line layers are then copied from a stamp, the places (whose
// labels are antialiased, so blend with each image) drawn on each image.
class PreparedMapOverlays {
public:
    PreparedMapOverlays(cv::Size imageSize, const LatLonToImage& toImage, float scale, const MapOverlayStyle& style,
                        std::ostream& console);
    // The same as drawMapOverlays with that conversion, scale, style and console;
    // the image must have the size given above.
    void drawOn(cv::Mat& image) const;
    // Whether the line layers are copied rather than drawn.
    bool stampsLines() const { return m_lineStamp.has_value(); }

private:
    OverlayDrawing m_lines;  // kept only when there is no stamp
    std::optional<OverlayStamp> m_lineStamp;
    OverlayDrawing m_places;
    std::ostream* m_console;
};

}  // namespace imaging
