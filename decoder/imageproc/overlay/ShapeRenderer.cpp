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

void ShapeRenderer::drawChain(cv::Mat& image, const std::vector<cv::Point>& chain) const {
    if (chain.size() < 2 || !isDrawableThickness(m_thickness)) return;
    cv::polylines(image, chain, false, m_colour, m_thickness, cv::LINE_8);
}

void ShapeRenderer::drawPolyLines(cv::Mat& image, const LatLonToImage& toImage) const {
    std::vector<cv::Point> chain;
    m_shapefile.records([&](const ShapeRecord& record) {
        chain.clear();
        for (const ShapePoint& p : m_shapefile.points(record)) {
            double x = p.y;
            double y = p.x;
            if (toImage(x, y)) {
                chain.emplace_back(toPixel(x), toPixel(y));
            } else if (chain.size() >= 2) {
                drawChain(image, chain);
                chain.clear();
            }
        }
        drawChain(image, chain);
    });
}

void ShapeRenderer::drawPolygons(cv::Mat& image, const LatLonToImage& toImage) const {
    std::vector<cv::Point> chain;
    m_shapefile.records([&](const ShapeRecord& record) {
        chain.clear();
        bool startsRing = true;
        ShapePoint ringStart{0, 0};
        for (const ShapePoint& p : m_shapefile.points(record)) {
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
            double x = p.y;
            double y = p.x;
            if (toImage(x, y)) {
                chain.emplace_back(toPixel(x), toPixel(y));
            } else if (chain.size() >= 2) {
                drawChain(image, chain);
                chain.clear();
            }
        }
        // An unclosed ring at the end of the record is dropped.
    });
}

void ShapeRenderer::drawDot(cv::Mat& image, cv::Point centre) const {
    if (m_pointRadius < 0) return;
    cv::circle(image, centre, m_pointRadius, m_colour, cv::FILLED, cv::LINE_8);
    cv::circle(image, centre, m_pointRadius, kBlack, 1, cv::LINE_8);
}

void ShapeRenderer::drawPoints(cv::Mat& image, const LatLonToImage& toImage) const {
    m_shapefile.records([&](const ShapeRecord& record) {
        const std::optional<ShapePoint> p = m_shapefile.point(record);
        if (!p) return;
        double x = p->y;
        double y = p->x;
        if (toImage(x, y)) drawDot(image, {toPixel(x), toPixel(y)});
    });
}

void ShapeRenderer::drawFilteredPoints(cv::Mat& image, const LatLonToImage& toImage) const {
    if (!m_shapefile.isDbfLoaded()) return;
    const DbfReader& table = m_shapefile.dbf();
    const std::vector<DbfField>& fields = table.fields();
    uint32_t index = 0;
    m_shapefile.records([&](const ShapeRecord& record) {
        const uint32_t i = index++;
        const std::vector<std::string> values = table.record(i);
        const std::optional<ShapePoint> p = m_shapefile.point(record);
        if (values.empty() || !p) return;
        double x = p->y;
        double y = p->x;
        if (!toImage(x, y)) return;

        bool drawn = false;
        std::optional<size_t> labelField;
        for (size_t j = 0; j < fields.size() && j < values.size(); ++j) {
            const auto filter = m_filters.find(fields[j].name);
            if (filter != m_filters.end()) {
                const std::optional<int> value = leadingInteger(values[j]);
                if (value && *value >= filter->second) {
                    drawDot(image, {toPixel(x), toPixel(y)});
                    drawn = true;
                }
            }
            if (fields[j].name == m_textColumn) labelField = j;
        }
        if (drawn && labelField) drawLabel(image, values[*labelField], x, y);
    });
}

void ShapeRenderer::drawLabel(cv::Mat& image, const std::string& text, double x, double y) const {
    if (m_fontSize <= 0 || !isDrawableThickness(m_fontWidth + 1)) return;
    const double scale = cv::getFontScaleFromHeight(kLabelFont, m_fontSize, m_fontWidth);
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, kLabelFont, scale, m_fontWidth, &baseline);
    const cv::Point origin(toPixel(x - size.width / 2), toPixel(y - size.height + baseline));
    cv::putText(image, text, origin, kLabelFont, scale, kBlack, m_fontWidth + 1, cv::LINE_AA);
    if (isDrawableThickness(m_fontWidth))
        cv::putText(image, text, origin, kLabelFont, scale, m_colour, m_fontWidth, cv::LINE_AA);
}

}  // namespace imaging
