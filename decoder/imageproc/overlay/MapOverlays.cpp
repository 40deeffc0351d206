// The map overlays of projected images in a given style.
#include <cstdint>
#include <opencv2/core.hpp>

#include "imageproc/MapDecorations.h"
#include "imageproc/overlay/ShapeRenderer.h"

namespace imaging {

namespace {

OverlayDrawing lineLayer(const LatLonToImage& toImage, const LineLayerStyle& layer, std::ostream& console) {
    // An empty path switches the layer off: an empty drawing adds nothing when appended.
    if (layer.path.empty()) return {};
    ShapeRenderer renderer(layer.path, console);
    renderer.setColour(layer.colour);
    renderer.setThickness(layer.thickness);
    return renderer.drawing(toImage);
}

// A stamp holds a one-byte mask of the image while it is made: world-wide
// Mercator frames are drawn on directly.
constexpr int64_t kLargestStamp = int64_t{64} << 20;

}  // namespace

std::vector<MapPixel> LatLonToImage::operator()(const std::vector<LatLon>& points) const {
    // A batch function, when there is one, takes all points in one call; otherwise they go through
    // m_point singly. Either way the pixels must match the points by position.
    if (m_batch) return m_batch(points);
    std::vector<MapPixel> pixels;
    pixels.reserve(points.size());
    for (const LatLon& p : points) {
        // x and y carry latitude and longitude into m_point and the pixel position out of it.
        MapPixel pixel{p.latitude, p.longitude, false};
        pixel.visible = m_point(pixel.x, pixel.y);
        pixels.push_back(pixel);
    }
    return pixels;
}

void drawMapOverlays(cv::Mat& image, const LatLonToImage& toImage, float scale, const MapOverlayStyle& style,
                     std::ostream& console) {
    // Lines first, so that place dots and labels lie on top of them.
    lineOverlays(style, toImage, console).drawOn(image, console);
    placeOverlay(style.places, toImage, scale, console).drawOn(image, console);
}

OverlayDrawing lineOverlays(const MapOverlayStyle& style, const LatLonToImage& toImage, std::ostream& console) {
    // The order of appending is the order of drawing: graticules lowest, then boundaries, with
    // coast lines on top.
    OverlayDrawing lines = lineLayer(toImage, style.graticules, console);
    lines.append(lineLayer(toImage, style.boundaryLines, console));
    lines.append(lineLayer(toImage, style.coastLines, console));
    return lines;
}

OverlayDrawing placeOverlay(const PlacesLayerStyle& places, const LatLonToImage& toImage, float scale,
                            std::ostream& console) {
    if (places.path.empty()) return {};
    ShapeRenderer renderer(places.path, console);
    renderer.setColour(places.colour);
    // The scaled size is cut to a whole number, not rounded: 10 at a scale of 0.75 gives 7. The
    // point radius below is treated the same.
    renderer.setFontSize(static_cast<int>(static_cast<float>(places.size) * scale));
    renderer.setFontWidth(places.width);
    renderer.setPointRadius(static_cast<int>(static_cast<float>(places.pointRadius) * scale));
    renderer.addFilter(places.filterColumnName, places.numericFilter);
    renderer.setTextColumn(places.textColumnName);
    return renderer.drawing(toImage);
}

// Lines and places are worked out once here and can then be drawn on several images. Only the
// console's address is kept, so the console must outlive this object.
PreparedMapOverlays::PreparedMapOverlays(cv::Size imageSize, const LatLonToImage& toImage, float scale,
                                         const MapOverlayStyle& style, std::ostream& console)
    : m_lines(lineOverlays(style, toImage, console)),
      m_places(placeOverlay(style.places, toImage, scale, console)),
      m_console(&console) {
    // The limit is 67,108,864 pixels, so a frame of 8192 by 8192 is just small enough. The product
    // is taken in 64 bits.
    if (int64_t{imageSize.width} * imageSize.height <= kLargestStamp)
        m_lineStamp = OverlayStamp::of(imageSize, m_lines);
    // The stamp replaces the line steps, which are released. Without a stamp they must stay,
    // because drawOn falls back on them.
    if (m_lineStamp) m_lines = {};
}

void PreparedMapOverlays::drawOn(cv::Mat& image) const {
    if (m_lineStamp) {
        m_lineStamp->applyTo(image);
    } else {
        m_lines.drawOn(image, *m_console);
    }
    // Places are never part of the stamp: their labels are anti-aliased and mix with the pixels
    // beneath, so they are drawn afresh on each image.
    m_places.drawOn(image, *m_console);
}

}  // namespace imaging
