#pragma once
// The values of settings.ini: the fixed sections with their defaults, and
// the per-satellite sections.

#include <ostream>
#include <string>

#include "frontend/IniDocument.h"
#include "imageproc/SatelliteSettings.h"

using RgbColour = ini::Colour;

// The values a numeric key may take, ends included. A value read outside
// them is replaced by the nearer end, with a message naming the key.
template <typename T>
struct ValueRange {
    T low;
    T high;
};

namespace frontend {

// One line layer of the map overlays.
struct ShapeLayer {
    std::string fileName;
    RgbColour color;
    int thickness = 1;
};

struct PlacesLayer {
    std::string fileName;
    RgbColour color{90, 66, 245};
    int width = 2;
    int size = 40;
    int pointRadius = 10;
    std::string filterColumnName = "ADM0CAP";
    int numericFilter = 1;
    std::string textColumnName = "NAME";
};

// Every key of the fixed sections; the initial values are the defaults.
struct FileSettings {
    // [Program]
    bool azimuthalEquidistantProjection = true;
    bool mercatorProjection = true;
    bool spreadImage = true;
    bool addRainOverlay = true;
    int jpgQuality = 90;
    float nightPassTreshold = 10.0f;
    float projectionScale = 0.75f;
    float compositeProjectionScale = 0.75f;
    bool compositeAzimuthalEquidistantProjection = true;
    bool compositeMercatorProjection = false;
    bool generateComposite321 = true;
    bool generateComposite125 = true;
    bool generateComposite221 = true;
    bool generateComposite224 = true;
    bool generateComposite68 = true;
    bool generateCompositeThermal = true;
    bool generateComposite68Rain = true;
    // [Demodulator]
    int costasBandwidth = 50;
    int rrcFilterOrder = 64;
    bool waitForLock = true;
    // [Treatment]
    bool fillBlackLines = true;
    // [Watermark]
    std::string watermarkPlace;
    RgbColour watermarkColor{173, 136, 12};
    int watermarkSize = 80;
    int watermarkWidth = 3;
    std::string watermarkText;
    // [ReceiverLocation]
    bool receiverDraw = false;
    float receiverLatitude = 0.0f;
    float receiverLongitude = 0.0f;
    RgbColour receiverColor{204, 48, 48};
    int receiverSize = 5;
    int receiverThickness = 5;
    std::string receiverMarkType;
    // [ShapeFile*]
    ShapeLayer graticules{"", {200, 200, 200}, 1};
    ShapeLayer coastLines{"", {128, 128, 0}, 2};
    ShapeLayer boundaryLines{"", {200, 200, 200}, 2};
    PlacesLayer populatedPlaces;

    // Reads every key in the order of the sections above; the messages of
    // unreadable colours and of values out of range go to messages.
    static FileSettings read(const ini::Document& doc, std::ostream& messages);
};

// The satellite section of that name; a missing section gives the defaults. Values
// out of their range are reported to messages.
SatelliteSettings readSatelliteSettings(const ini::Document& doc, const std::string& name, std::ostream& messages);

}  // namespace frontend
