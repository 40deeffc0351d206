#pragma once
// Draws one shapefile layer onto a projected image through the projector's
// latitude/longitude conversion, all points of the layer converted in one
// batch before anything is drawn: PolyLine records as open chains broken
// where the line leaves the visible area, Polygon rings the same way, and
// Point records as filled circles with a black outline, optionally filtered
// on numeric attribute columns and labelled from a text column. What a
// layer draws through one conversion can be worked out once and drawn on
// many images.

#include <map>
#include <opencv2/core.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "imageproc/MapDecorations.h"
#include "imageproc/overlay/OverlayDrawing.h"
#include "imageproc/overlay/ShapeFileReader.h"

namespace imaging {

class ShapeRenderer {
public:
    // What the layer cannot draw, and why its files are not read, is
    // printed on the console.
    ShapeRenderer(const std::string& shapePath, std::ostream& console) : m_shapefile(shapePath), m_console(&console) {}

    void setColour(const cv::Scalar& bgr) { m_colour = bgr; }
    void setThickness(int thickness) { m_thickness = thickness; }
    void setPointRadius(int radius) { m_pointRadius = radius; }
    void setFontSize(int pixels) { m_fontSize = pixels; }
    void setFontWidth(int width) { m_fontWidth = width; }
    // A point passes when one of its filter columns holds at least the
    // minimum; the first minimum given for a column is kept.
    void addFilter(const std::string& column, int minimum) { m_filters.emplace(column, minimum); }
    void setTextColumn(const std::string& column) { m_textColumn = column; }

    // Draws every record; a file that does not load draws nothing.
    void draw(cv::Mat& image, const LatLonToImage& toImage);
    // What draw would draw through this conversion, on any image.
    OverlayDrawing drawing(const LatLonToImage& toImage);

private:
    // Every record's points in file order (at most one for Point records)
    // and where each record's points end.
    struct LayerPoints {
        std::vector<ShapePoint> points;
        std::vector<size_t> ends;
    };
    LayerPoints gatherPoints() const;
    static std::vector<MapPixel> convert(const LayerPoints& layer, const LatLonToImage& toImage);

    void addPolyLines(OverlayDrawing& out, const LatLonToImage& toImage) const;
    void addPolygons(OverlayDrawing& out, const LatLonToImage& toImage) const;
    void addPoints(OverlayDrawing& out, const LatLonToImage& toImage) const;
    void addFilteredPoints(OverlayDrawing& out, const LatLonToImage& toImage) const;
    // Adds a visible point to the chain; an invisible one ends a chain of two or more.
    void extendChain(OverlayDrawing& out, std::vector<cv::Point>& chain, const MapPixel& pixel) const;
    void endChain(OverlayDrawing& out, std::vector<cv::Point>& chain) const;
    void addLabel(OverlayDrawing& out, const std::string& text, double x, double y) const;

    ShapeFileReader m_shapefile;
    std::ostream* m_console;
    cv::Scalar m_colour;
    int m_thickness = 5;
    int m_pointRadius = 10;
    int m_fontSize = 40;
    int m_fontWidth = 2;
    std::map<std::string, int> m_filters;
    std::string m_textColumn;
};

}  // namespace imaging
