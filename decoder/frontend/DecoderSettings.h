#pragma once
// The one settings object of drovix: the command line and settings.ini.
// Filled once at start-up, read-only afterwards.

#include <map>
#include <string>
#include <vector>

#include "orbit/TimePoint.h"

struct RgbColour {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// One satellite section of settings.ini.
struct SatelliteSettings {
    std::string satNameInTle;
    float scanAngle = 110.8f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    float timeOffset = 0.0f;  // milliseconds
};

class DecoderSettings {
public:
    static DecoderSettings& instance();

    // --- command line ---
    void parse(int argc, const char* const* argv);  // throws std::runtime_error with no argument
    bool isHelpRequested() const;
    std::string helpText() const;

    std::string satelliteName() const;
    std::string inputPath() const;
    std::string tlePath() const;
    std::string outputFolder() const;  // always ends in "/"
    std::string imageFormat() const;
    std::string mode() const;
    float symbolRate() const;
    bool differential() const;
    bool deinterleave() const;
    bool brokenM2() const;
    int compositeMaxAge() const;  // hours
    TimePoint passDate() const;

    // --- settings file ---
    void load(const std::string& path);
    void setResourcesFolder(const std::string& folder);  // ends in "/"
    const std::string& resourcesFolder() const;
    SatelliteSettings satelliteSettings(const std::string& name) const;

    // [Program]
    bool azimuthalEquidistantProjection() const;
    bool mercatorProjection() const;
    bool spreadImage() const;
    bool addRainOverlay() const;
    int jpgQuality() const;
    float nightPassTreshold() const;
    float projectionScale() const;
    float compositeProjectionScale() const;
    bool compositeAzimuthalEquidistantProjection() const;
    bool compositeMercatorProjection() const;
    bool generateComposite321() const;
    bool generateComposite125() const;
    bool generateComposite221() const;
    bool generateComposite224() const;
    bool generateComposite68() const;
    bool generateCompositeThermal() const;
    bool generateComposite68Rain() const;
    // [Demodulator]
    int costasBandwidth() const;
    int rrcFilterOrder() const;
    bool waitForLock() const;
    // [Treatment]
    bool fillBlackLines() const;
    // [Watermark]
    std::string watermarkPlace() const;
    RgbColour watermarkColor() const;
    int watermarkSize() const;
    int watermarkWidth() const;
    std::string watermarkText() const;
    // [ReceiverLocation]
    bool receiverDraw() const;
    float receiverLatitude() const;
    float receiverLongitude() const;
    RgbColour receiverColor() const;
    int receiverSize() const;
    int receiverThickness() const;
    std::string receiverMarkType() const;
    // [ShapeFile*]: one layer of the map overlays
    struct ShapeLayer {
        std::string fileName;
        RgbColour color;
        int thickness = 1;
    };
    ShapeLayer graticules() const;
    ShapeLayer coastLines() const;
    ShapeLayer boundaryLines() const;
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
    PlacesLayer populatedPlaces() const;

private:
    DecoderSettings() = default;
    struct Impl;
    Impl& impl() const;
};
