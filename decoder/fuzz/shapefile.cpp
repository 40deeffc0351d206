// A map layer: a shapefile and its dBASE table read and drawn on a small
// world map, once as a layer of places (filtered on a column, labelled
// from another) and once as a plain layer of lines, polygons or points.
//
// Input: the length of the .shp part as 4 little-endian bytes, the .shp
// file, then the .dbf file.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <opencv2/core.hpp>

#include "FuzzMap.h"
#include "FuzzSupport.h"
#include "imageproc/overlay/ShapeRenderer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t declared = uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                              uint32_t{data[3]} << 24;
    const size_t shpSize = std::min<size_t>(declared, size - 4);
    const std::string shp = fuzzsupport::scratchFile("layer.shp", data + 4, shpSize);
    fuzzsupport::scratchFile("layer.dbf", data + 4 + shpSize, size - 4 - shpSize);

    cv::Mat image(180, 360, CV_8UC3, cv::Scalar::all(90));
    const imaging::LatLonToImage map = fuzzsupport::plainMap(image.cols, image.rows);

    imaging::ShapeRenderer places(shp, std::cout);
    places.setColour(cv::Scalar(245, 66, 90));
    places.setFontSize(12);
    places.setFontWidth(1);
    places.setPointRadius(3);
    places.addFilter("ADM0CAP", 1);
    places.setTextColumn("NAME");
    places.draw(image, map);

    imaging::ShapeRenderer plain(shp, std::cout);
    plain.setColour(cv::Scalar(200, 200, 200));
    plain.setThickness(2);
    plain.setPointRadius(2);
    plain.draw(image, map);
    return 0;
}
