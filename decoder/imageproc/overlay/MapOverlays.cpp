// The map decorations of projected images as the settings file configures them.
#include <opencv2/core.hpp>

#include "frontend/DecoderSettings.h"
#include "imageproc/MapDecorations.h"
#include "imageproc/overlay/ReceiverMarker.h"
#include "imageproc/overlay/ShapeRenderer.h"
#include "imageproc/overlay/Watermark.h"

namespace imaging {

namespace {

cv::Scalar bgr(const RgbColour& c) { return cv::Scalar(c.blue, c.green, c.red, 0); }

void drawLineLayer(cv::Mat& image, const LatLonToImage& toImage, const frontend::ShapeLayer& layer,
                   const std::string& resources) {
    if (layer.fileName.empty()) return;
    ShapeRenderer renderer(resources + layer.fileName);
    renderer.setColour(bgr(layer.color));
    renderer.setThickness(layer.thickness);
    renderer.draw(image, toImage);
}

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
    drawLineOverlays(image, toImage);
    drawPlaceOverlay(image, toImage, scale);
}

void drawLineOverlays(cv::Mat& image, const LatLonToImage& toImage) {
    const DecoderSettings& settings = DecoderSettings::instance();
    const std::string& resources = settings.resourcesFolder();
    drawLineLayer(image, toImage, settings.graticules(), resources);
    drawLineLayer(image, toImage, settings.boundaryLines(), resources);
    drawLineLayer(image, toImage, settings.coastLines(), resources);
}

void drawPlaceOverlay(cv::Mat& image, const LatLonToImage& toImage, float scale) {
    const DecoderSettings& settings = DecoderSettings::instance();
    const frontend::PlacesLayer places = settings.populatedPlaces();
    if (places.fileName.empty()) return;
    ShapeRenderer renderer(settings.resourcesFolder() + places.fileName);
    renderer.setColour(bgr(places.color));
    renderer.setFontSize(static_cast<int>(static_cast<float>(places.size) * scale));
    renderer.setFontWidth(places.width);
    renderer.setPointRadius(static_cast<int>(static_cast<float>(places.pointRadius) * scale));
    renderer.addFilter(places.filterColumnName, places.numericFilter);
    renderer.setTextColumn(places.textColumnName);
    renderer.draw(image, toImage);
}

void drawReceiverMarker(cv::Mat& image, const LatLonToImage& toImage) {
    const DecoderSettings& settings = DecoderSettings::instance();
    ReceiverMarkerStyle style;
    style.draw = settings.receiverDraw();
    style.latitude = settings.receiverLatitude();
    style.longitude = settings.receiverLongitude();
    style.colour = bgr(settings.receiverColor());
    style.size = settings.receiverSize();
    style.thickness = settings.receiverThickness();
    style.markType = settings.receiverMarkType();
    drawReceiverMarker(image, toImage, style);
}

void drawWatermark(cv::Mat& image, const std::string& dateText, const std::string& satelliteText) {
    const DecoderSettings& settings = DecoderSettings::instance();
    WatermarkStyle style;
    style.place = settings.watermarkPlace();
    style.colour = bgr(settings.watermarkColor());
    style.size = settings.watermarkSize();
    style.width = settings.watermarkWidth();
    style.text = settings.watermarkText();
    style.projectionScale = settings.projectionScale();
    drawWatermark(image, dateText, satelliteText, style);
}

}  // namespace imaging
