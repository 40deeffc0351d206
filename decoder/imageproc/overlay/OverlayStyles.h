#pragma once
// How the decorations of projected images look: the map layers, the
// receiver marker and the watermark. Plain values, filled by the run from
// its settings.

#include <opencv2/core.hpp>
#include <string>

namespace imaging {

// One line layer of the map overlays: a shapefile's lines in one colour.
// An empty path draws nothing.
struct LineLayerStyle {
    std::string path;
    cv::Scalar colour;  // blue, green, red
    int thickness = 1;
};

// The populated places: a point and a label for every record whose numeric
// filter column holds at most the filter value. An empty path draws nothing.
struct PlacesLayerStyle {
    std::string path;
    cv::Scalar colour;  // blue, green, red
    int width = 2;
    int size = 40;         // label size before the projection's scale
    int pointRadius = 10;  // before the projection's scale
    std::string filterColumnName = "ADM0CAP";
    int numericFilter = 1;
    std::string textColumnName = "NAME";
};

struct ReceiverMarkerStyle {
    bool draw = false;
    double latitude = 0;   // degrees
    double longitude = 0;  // degrees
    cv::Scalar colour;     // blue, green, red
    int size = 5;
    int thickness = 5;
    std::string markType;
};

// Everything a projector draws on each image after the pass itself, in
// this order: graticules, boundary lines, coast lines, places, then the
// receiver marker.
struct MapOverlayStyle {
    LineLayerStyle graticules;
    LineLayerStyle boundaryLines;
    LineLayerStyle coastLines;
    PlacesLayerStyle places;
    ReceiverMarkerStyle receiver;
};

struct WatermarkStyle {
    std::string place;  // "top_left" … "bottom_right"; anything else is top_center
    cv::Scalar colour;  // blue, green, red
    int size = 80;
    int width = 3;
    std::string text;
    float projectionScale = 0.75f;
};

}  // namespace imaging
