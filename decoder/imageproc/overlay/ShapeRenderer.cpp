/*
 * Turns one shapefile layer into drawing steps and, on request, draws them at once. The header's
 * shape type picks the path: lines, polygon rings, plain points or filtered points. Each path
 * gathers the points of all records into one flat list, converts that list in one call and then
 * walks points and pixels by the same index, with the stored ends telling the records apart. The
 * shapefile is loaded at the first use and kept, while the steps are worked out anew for each
 * conversion.
 */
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

// Degrees of 2 and more lie further apart than this as doubles, so there only equal coordinates
// match.
constexpr double kSameCoordinate = 2.220446049250313e-16;
constexpr int kLabelFont = cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC;

// Leading spaces, a decimal integer, anything after it ignored; nothing
// when the text does not start with a number or the number does not fit.
std::optional<int> leadingInteger(const std::string& text) {
    // strtol reports overflow through errno but does not reset it on success, so an old ERANGE has
    // to be cleared first. " 12abc" gives 12, "abc" gives nothing.
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // Where long is wider than int, a number can pass strtol and still not fit, hence the two
    // comparisons beside ERANGE.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

void ShapeRenderer::draw(cv::Mat& image, const LatLonToImage& toImage) { drawing(toImage).drawOn(image, *m_console); }

OverlayDrawing ShapeRenderer::drawing(const LatLonToImage& toImage) {
    OverlayDrawing out;
    // A failed load returns an empty drawing; since the reader is then still not loaded, the next
    // call tries again.
    if (!m_shapefile.load(*m_console)) return out;
    switch (static_cast<ShapeType>(m_shapefile.header().shapeType)) {
        case ShapeType::PolyLine: addPolyLines(out, toImage); break;
        case ShapeType::Polygon: addPolygons(out, toImage); break;
        case ShapeType::Point:
            // Without filters the table is not consulted, so the points get no labels even when a
            // text column is set.
            if (m_filters.empty()) {
                addPoints(out, toImage);
            } else {
                addFilteredPoints(out, toImage);
            }
            break;
        default: break;  // other shape types draw nothing
    }
    return out;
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
        // Pushed for every record, even one without points, so that the index into ends is also
        // the record's row in the table. Records of 3, 0 and 2 points give the ends 3, 3 and 5.
        layer.ends.push_back(layer.points.size());
    });
    return layer;
}

std::vector<MapPixel> ShapeRenderer::convert(const LayerPoints& layer, const LatLonToImage& toImage) {
    std::vector<LatLon> points;
    points.reserve(layer.points.size());
    // Shapefiles store longitude first, the conversion takes latitude first. The order of the
    // points is kept because the callers pair each pixel with its point by index.
    for (const ShapePoint& p : layer.points) points.push_back({p.y, p.x});
    return toImage(points);
}

void ShapeRenderer::endChain(OverlayDrawing& out, std::vector<cv::Point>& chain) const {
    out.addChain(std::move(chain), m_colour, m_thickness);
    // A vector that has been moved from may hold anything, so it is emptied before it is used
    // again.
    chain.clear();
}

void ShapeRenderer::extendChain(OverlayDrawing& out, std::vector<cv::Point>& chain, const MapPixel& pixel) const {
    if (pixel.visible) {
        chain.emplace_back(toPixel(pixel.x), toPixel(pixel.y));
    } else if (chain.size() >= 2) {
        // Two visible points, a hidden one and two more visible ones give two separate chains,
        // with no line across the gap.
        endChain(out, chain);
    }
}

void ShapeRenderer::addPolyLines(OverlayDrawing& out, const LatLonToImage& toImage) const {
    const LayerPoints layer = gatherPoints();
    const std::vector<MapPixel> pixels = convert(layer, toImage);
    std::vector<cv::Point> chain;
    size_t begin = 0;
    for (const size_t end : layer.ends) {
        chain.clear();
        for (size_t i = begin; i < end; ++i) extendChain(out, chain, pixels[i]);
        // Closes the record's last chain, so that no line runs on into the next record.
        endChain(out, chain);
        begin = end;
    }
}

// The rings are told apart by their closing points, not by the record's part table. Points A B C A
// D E F D give the chains A B C and D E F: the second A ends the first ring and D, coming next,
// starts another.
void ShapeRenderer::addPolygons(OverlayDrawing& out, const LatLonToImage& toImage) const {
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
                // Compares the map coordinates rather than the pixels, so a ring's end is found
                // even when its start is not visible.
                startsRing = false;
            } else if (std::abs(p.x - ringStart.x) <= kSameCoordinate && std::abs(p.y - ringStart.y) <= kSameCoordinate) {
                // The closing point ends the ring; the edge back to its start is not drawn.
                endChain(out, chain);
                startsRing = true;
                // Skips extendChain, which keeps the closing point out of the chain.
                continue;
            }
            extendChain(out, chain, pixels[i]);
        }
        // An unclosed ring at the end of the record is dropped.
        begin = end;
    }
}

void ShapeRenderer::addPoints(OverlayDrawing& out, const LatLonToImage& toImage) const {
    const LayerPoints layer = gatherPoints();
    for (const MapPixel& p : convert(layer, toImage))
        if (p.visible) out.addDot({toPixel(p.x), toPixel(p.y)}, m_pointRadius, m_colour);
}

void ShapeRenderer::addFilteredPoints(OverlayDrawing& out, const LatLonToImage& toImage) const {
    if (!m_shapefile.isDbfLoaded()) return;
    const DbfReader& table = m_shapefile.dbf();
    const std::vector<DbfField>& fields = table.fields();
    const LayerPoints layer = gatherPoints();
    const std::vector<MapPixel> pixels = convert(layer, toImage);
    // The index serves both the record and its table row, so the two files must list the places in
    // the same order.
    for (uint32_t i = 0; i < layer.ends.size(); ++i) {
        const size_t begin = i == 0 ? 0 : layer.ends[i - 1];
        if (layer.ends[i] == begin) continue;  // a record without its point
        // A Point record adds at most one point, so the one at begin is the whole record.
        const MapPixel& p = pixels[begin];
        if (!p.visible) continue;
        const DbfReader::Record record = table.read(i);
        // The notice does not end the work on the row: if it has values, they are filtered like
        // any other's. Hidden points never get here and give no notice.
        if (record.deleted) out.addNotice(DbfReader::deletedNotice(i));
        const std::vector<std::string>& values = record.values;
        if (values.empty()) continue;

        bool drawn = false;
        std::optional<size_t> labelField;
        // A row may hold fewer values than the table has fields, so both sizes bound the loop.
        for (size_t j = 0; j < fields.size() && j < values.size(); ++j) {
            const auto filter = m_filters.find(fields[j].name);
            if (filter != m_filters.end()) {
                const std::optional<int> value = leadingInteger(values[j]);
                // One passing column is enough. Each further one adds the same dot again, which
                // covers the same pixels.
                if (value && *value >= filter->second) {
                    out.addDot({toPixel(p.x), toPixel(p.y)}, m_pointRadius, m_colour);
                    drawn = true;
                }
            }
            if (fields[j].name == m_textColumn) labelField = j;
        }
        // Waits until all columns are seen, because the text column may come before the filter
        // column; the label also lands on top of its dot.
        if (drawn && labelField) addLabel(out, values[*labelField], p.x, p.y);
    }
}

void ShapeRenderer::addLabel(OverlayDrawing& out, const std::string& text, double x, double y) const {
    // The black outline is stroked one unit wider than the text, so it is that width which must be
    // drawable.
    if (m_fontSize <= 0 || !isDrawableThickness(m_fontWidth + 1)) return;
    const double scale = cv::getFontScaleFromHeight(kLabelFont, m_fontSize, m_fontWidth);
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, kLabelFont, scale, m_fontWidth, &baseline);
    // Centres the text on the point and lifts its baseline above it. A text 101 wide and 30 high
    // with a baseline of 12, at (300, 200), starts from (250, 182).
    const cv::Point origin(toPixel(x - size.width / 2), toPixel(y - size.height + baseline));
    out.addLabel({text, origin, kLabelFont, scale, m_fontWidth, size, baseline, m_colour});
}

}  // namespace imaging
