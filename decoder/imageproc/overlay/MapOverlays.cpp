// The map decorations of projected images as the settings file configures them.
#include <cstdint>
#include <opencv2/core.hpp>

#include "frontend/DecoderSettings.h"
#include "imageproc/MapDecorations.h"
#include "imageproc/overlay/ReceiverMarker.h"
#include "imageproc/overlay/ShapeRenderer.h"
#include "imageproc/overlay/Watermark.h"

namespace imaging {

namespace {

cv::Scalar bgr(const RgbColour& c) { return cv::Scalar(c.blue, c.green, c.red, 0); }

OverlayDrawing lineLayer(const LatLonToImage& toImage, const frontend::ShapeLayer& layer,
                         const std::string& resources) {
    if (layer.fileName.empty()) return {};
    ShapeRenderer renderer(resources + layer.fileName);
    renderer.setColour(bgr(layer.color));
    renderer.setThickness(layer.thickness);
    return renderer.drawing(toImage);
}

// A stamp holds a one-byte mask of the image while it is made: world-wide
// Mercator frames are drawn on directly.
constexpr int64_t kLargestStamp = int64_t{64} << 20;

}  // namespace

std::vector<MapPixel> LatLonToImage::operator()(const std::vector<LatLon>& points) const {
    if (m_batch) return m_batch(points);
    std::vector<MapPixel> pixels;
    pixels.reserve(points.size());
    for (const LatLon& p : points) {
        MapPixel pixel{p.latitude, p.longitude, false};
        pixel.visible = m_point(pixel.x, pixel.y);
        pixels.push_back(pixel);
    }
    return pixels;
}

void drawMapOverlays(cv::Mat& image, const LatLonToImage& toImage, float scale) {
    lineOverlays(toImage).drawOn(image);
    placeOverlay(toImage, scale).drawOn(image);
}

OverlayDrawing lineOverlays(const LatLonToImage& toImage) {
    const DecoderSettings& settings = DecoderSettings::instance();
    return lineOverlays(settings.fileSettings(), settings.resourcesFolder(), toImage);
}

OverlayDrawing lineOverlays(const frontend::FileSettings& settings, const std::string& resources,
                            const LatLonToImage& toImage) {
    OverlayDrawing lines = lineLayer(toImage, settings.graticules, resources);
    lines.append(lineLayer(toImage, settings.boundaryLines, resources));
    lines.append(lineLayer(toImage, settings.coastLines, resources));
    return lines;
}

OverlayDrawing placeOverlay(const LatLonToImage& toImage, float scale) {
    const DecoderSettings& settings = DecoderSettings::instance();
    return placeOverlay(settings.populatedPlaces(), settings.resourcesFolder(), toImage, scale);
}

OverlayDrawing placeOverlay(const frontend::PlacesLayer& places, const std::string& resources,
                            const LatLonToImage& toImage, float scale) {
    if (places.fileName.empty()) return {};
    ShapeRenderer renderer(resources + places.fileName);
    renderer.setColour(bgr(places.color));
    renderer.setFontSize(static_cast<int>(static_cast<float>(places.size) * scale));
    renderer.setFontWidth(places.width);
    renderer.setPointRadius(static_cast<int>(static_cast<float>(places.pointRadius) * scale));
    renderer.addFilter(places.filterColumnName, places.numericFilter);
    renderer.setTextColumn(places.textColumnName);
    return renderer.drawing(toImage);
}

PreparedMapOverlays::PreparedMapOverlays(cv::Size imageSize, const LatLonToImage& toImage, float scale)
    : m_lines(lineOverlays(toImage)), m_places(placeOverlay(toImage, scale)) {
    if (int64_t{imageSize.width} * imageSize.height <= kLargestStamp)
        m_lineStamp = OverlayStamp::of(imageSize, m_lines);
    if (m_lineStamp) m_lines = {};
}

void PreparedMapOverlays::drawOn(cv::Mat& image) const {
    if (m_lineStamp) {
        m_lineStamp->applyTo(image);
    } else {
        m_lines.drawOn(image);
    }
    m_places.drawOn(image);
}

ReceiverMarkerStyle receiverMarkerStyle(const frontend::FileSettings& settings) {
    ReceiverMarkerStyle style;
    style.draw = settings.receiverDraw;
    style.latitude = settings.receiverLatitude;
    style.longitude = settings.receiverLongitude;
    style.colour = bgr(settings.receiverColor);
    style.size = settings.receiverSize;
    style.thickness = settings.receiverThickness;
    style.markType = settings.receiverMarkType;
    return style;
}

WatermarkStyle watermarkStyle(const frontend::FileSettings& settings) {
    WatermarkStyle style;
    style.place = settings.watermarkPlace;
    style.colour = bgr(settings.watermarkColor);
    style.size = settings.watermarkSize;
    style.width = settings.watermarkWidth;
    style.text = settings.watermarkText;
    style.projectionScale = settings.projectionScale;
    return style;
}

void drawReceiverMarker(cv::Mat& image, const LatLonToImage& toImage) {
    drawReceiverMarker(image, toImage, receiverMarkerStyle(DecoderSettings::instance().fileSettings()));
}

void drawWatermark(cv::Mat& image, const std::string& dateText, const std::string& satelliteText) {
    drawWatermark(image, dateText, satelliteText, watermarkStyle(DecoderSettings::instance().fileSettings()));
}

}  // namespace imaging
