// The settings file: its syntax, every key of the fixed sections and of the
// satellite sections, and what the values drive on a small map image: the
// map layers, the receiver marker and the watermark (their sizes, widths
// and radii are where careless values used to hang or overflow a run).
//
// Input: a settings.ini. Its shapefile names are taken relative to a
// resources folder of small layers with the shipped names.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <opencv2/core.hpp>
#include <sstream>
#include <string>

#include "FuzzMap.h"
#include "FuzzSupport.h"
#include "frontend/FileSettings.h"
#include "frontend/ImagingOptions.h"
#include "frontend/IniDocument.h"
#include "imageproc/MapDecorations.h"
#include "imageproc/overlay/ReceiverMarker.h"
#include "imageproc/overlay/Watermark.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ini::Document document;
    document.parse(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream messages;
    const frontend::FileSettings settings = frontend::FileSettings::read(document, messages);
    int sections = 0;
    for (const auto& section : document.sections()) {
        if (++sections > 8) break;
        (void)frontend::readSatelliteSettings(document, section.first, messages);
    }

    cv::Mat image(180, 360, CV_8UC3, cv::Scalar::all(90));
    const imaging::LatLonToImage map = fuzzsupport::plainMap(image.cols, image.rows);
    const std::string resources = fuzzsupport::smallResourcesFolder();
    const imaging::MapOverlayStyle style = frontend::mapOverlayStyleOf(settings, resources);
    imaging::lineOverlays(style, map, std::cout).drawOn(image, std::cout);
    imaging::placeOverlay(style.places, map, settings.projectionScale, std::cout).drawOn(image, std::cout);
    imaging::drawReceiverMarker(image, map, style.receiver);
    imaging::drawWatermark(image, "07/05/2023 09:03:12 UTC", "METEOR M2-3", frontend::watermarkStyleOf(settings));
    return 0;
}
