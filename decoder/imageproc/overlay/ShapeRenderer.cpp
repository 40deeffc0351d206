#include "imageproc/overlay/ShapeRenderer.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <opencv2/imgproc.hpp>

#include "imageproc/overlay/DrawingLimits.h"

namespace imaging {

namespace {

constexpr double kSameCoordinate = 2.220446049250313e-16;
constexpr int kLabelFont = cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC;
const cv::Scalar kBlack(0, 0, 0, 0);

// Leading spaces, a decimal integer, anything after it ignored; nothing
// when the text does not start with a number or the number does not fit.
std::optional<int> leadingInteger(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

void ShapeRenderer::draw(cv::Mat& image, const LatLonToImage& toImage) {
    if (!m_shapefile.load()) return;
    switch (static_cast<ShapeType>(m_shapefile.header().shapeType)) {
        case ShapeType::PolyLine: drawPolyLines(image, toImage); break;
        case ShapeType::Polygon: drawPolygons(image, toImage); break;
        case ShapeType::Point:
            if (m_filters.empty()) {
                drawPoints(image, toImage);
            } else {
                drawFilteredPoints(image, toImage);
            }
            break;
        default: break;  // other shape types draw nothing
    }
}

ShapeRenderer::LayerPoints ShapeRenderer::gatherPoints() const {
    LayerPoints layer;
    const bool pointRecords = static_cast<ShapeType>(m_shapefile.header().shapeType) == ShapeType::Point;
    m_shapefile.records([&](const ShapeRecord& record) {
        if (pointRecords) {
            if (const std::optional<ShapePoint> p = m_shapefile.point(record)) layer.points.push_back(*p);
        } else {
            const std::vector<ShapePoint> points = m_shapefile.points(record);
            layer.points.insert(layer.points.end(), points.begin(), points.end());
        }
        layer.ends.push_back(layer.points.size());
    });
    return layer;
}

std::vector<MapPixel> ShapeRenderer::convert(const LayerPoints& layer, const LatLonToImage& toImage) {
    std::vector<LatLon> points;
    points.reserve(layer.points.size());
    for (const ShapePoint& p : layer.points) points.push_back({p.y, p.x});
    return toImage(points);
}

void ShapeRenderer::drawChain(cv::Mat& image, const std::vector<cv::Point>& chain) const {
    if (chain.size() < 2 || !isDrawableThickness(m_thickness)) return;
    cv::polylines(image, chain, false, m_colour, m_thickness, cv::LINE_8);
}

void ShapeRenderer::extendChain(cv::Mat& image, std::vector<cv::Point>& chain, const MapPixel& pixel) const {
    if (pixel.visible) {
        chain.emplace_back(toPixel(pixel.x), toPixel(pixel.y));
    } else if (chain.size() >= 2) {
        drawChain(image, chain);
        chain.clear();
    }
}

void ShapeRenderer::drawPolyLines(cv::Mat& image, const LatLonToImage& toImage) const {
    const LayerPoints layer = gatherPoints();
    const std::vector<MapPixel> pixels = convert(layer, toImage);
    std::vector<cv::Point> chain;
    size_t begin = 0;
    for (const size_t end : layer.ends) {
        chain.clear();
        for (size_t i = begin; i < end; ++i) extendChain(image, chain, pixels[i]);
        drawChain(image, chain);
        begin = end;
    }
}

void ShapeRenderer::drawPolygons(cv::Mat& image, const LatLonToImage& toImage) const {
    const LayerPoints layer = gatherPoints();
    const std::vector<MapPixel> pixels = convert(layer, toImage);
    std::vector<cv::Point> chain;
    size_t begin = 0;
    for (const size_t end : layer.ends) {
        chain.clear();
        bool startsRing = true;
        ShapePoint ringStart{0, 0};
        for (size_t i = begin; i < end; ++i) {
            const ShapePoint& p = layer.points[i];
            if (startsRing) {
                ringStart = p;
                startsRing = false;
            } else if (std::abs(p.x - ringStart.x) <= kSameCoordinate && std::abs(p.y - ringStart.y) <= kSameCoordinate) {
                // The closing point ends the ring; the edge back to its start is not drawn.
                drawChain(image, chain);
                chain.clear();
                startsRing = true;
                continue;
            }
            extendChain(image, chain, pixels[i]);
        }
        // An unclosed ring at the end of the record is dropped.
        begin = end;
    }
}

void ShapeRenderer::drawDot(cv::Mat& image, cv::Point centre) const {
    if (m_pointRadius < 0) return;
    cv::circle(image, centre, m_pointRadius, m_colour, cv::FILLED, cv::LINE_8);
    cv::circle(image, centre, m_pointRadius, kBlack, 1, cv::LINE_8);
}

void ShapeRenderer::drawPoints(cv::Mat& image, const LatLonToImage& toImage) const {
    const LayerPoints layer = gatherPoints();
    for (const MapPixel& p : convert(layer, toImage))
        if (p.visible) drawDot(image, {toPixel(p.x), toPixel(p.y)});
}

void ShapeRenderer::drawFilteredPoints(cv::Mat& image, const LatLonToImage& toImage) const {
    if (!m_shapefile.isDbfLoaded()) return;
    const DbfReader& table = m_shapefile.dbf();
    const std::vector<DbfField>& fields = table.fields();
    const LayerPoints layer = gatherPoints();
    const std::vector<MapPixel> pixels = convert(layer, toImage);
    for (uint32_t i = 0; i < layer.ends.size(); ++i) {
        const size_t begin = i == 0 ? 0 : layer.ends[i - 1];
        if (layer.ends[i] == begin) continue;  // a record without its point
        const MapPixel& p = pixels[begin];
        if (!p.visible) continue;
        const std::vector<std::string> values = table.record(i);
        if (values.empty()) continue;

        bool drawn = false;
        std::optional<size_t> labelField;
        for (size_t j = 0; j < fields.size() && j < values.size(); ++j) {
            const auto filter = m_filters.find(fields[j].name);
            if (filter != m_filters.end()) {
                const std::optional<int> value = leadingInteger(values[j]);
                if (value && *value >= filter->second) {
                    drawDot(image, {toPixel(p.x), toPixel(p.y)});
                    drawn = true;
                }
            }
            if (fields[j].name == m_textColumn) labelField = j;
        }
        if (drawn && labelField) drawLabel(image, values[*labelField], p.x, p.y);
    }
}

void ShapeRenderer::drawLabel(cv::Mat& image, const std::string& text, double x, double y) const {
    if (m_fontSize <= 0 || !isDrawableThickness(m_fontWidth + 1)) return;
    const double scale = cv::getFontScaleFromHeight(kLabelFont, m_fontSize, m_fontWidth);
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, kLabelFont, scale, m_fontWidth, &baseline);
    const cv::Point origin(toPixel(x - size.width / 2), toPixel(y - size.height + baseline));
    // Most labels of a world-wide layer lie off the image, and the library
    // strokes every glyph even then.
    if (!textMayReach(image.size(), origin, size, baseline, m_fontWidth + 1)) return;
    cv::putText(image, text, origin, kLabelFont, scale, kBlack, m_fontWidth + 1, cv::LINE_AA);
    if (isDrawableThickness(m_fontWidth))
        cv::putText(image, text, origin, kLabelFont, scale, m_colour, m_fontWidth, cv::LINE_AA);
}

}  // namespace imaging
