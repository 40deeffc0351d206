#pragma once
// A plain map for the fuzz targets of the drawing code.

#include "imageproc/MapDecorations.h"

namespace fuzzsupport {

// Longitude and latitude straight to pixels of a width × height world map
// (equirectangular); points off the map are not visible.
inline imaging::LatLonToImage plainMap(int width, int height) {
    return imaging::LatLonToImage([width, height](double& latitude, double& longitude) {
        const double x = (longitude + 180.0) / 360.0 * width;
        const double y = (90.0 - latitude) / 180.0 * height;
        latitude = x;
        longitude = y;
        return x >= 0 && x < width && y >= 0 && y < height;
    });
}

}  // namespace fuzzsupport
