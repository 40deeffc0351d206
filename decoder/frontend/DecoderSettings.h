#pragma once
// The one settings object of drovix: the command line and settings.ini.
// Filled once at start-up, read-only afterwards.

#include <string>

#include "frontend/FileSettings.h"
#include "frontend/IniDocument.h"
#include "orbit/TimePoint.h"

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
    // Noon of the --date day, else the current UTC time (with a message when
    // the date is malformed).
    TimePoint passDate() const;
    std::string passDateText() const;  // the value of --date / -d, empty when absent

    // --- settings file ---
    // Reads the file (a missing one only prints a message) and every key of
    // the fixed sections; keys not given keep their defaults.
    void load(const std::string& path);
    // The whole document, for sections and keys without a getter of their own.
    const ini::Document& iniDocument() const;
    // Every value of the fixed sections at once.
    const frontend::FileSettings& fileSettings() const;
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
    using ShapeLayer = frontend::ShapeLayer;
    using PlacesLayer = frontend::PlacesLayer;
    ShapeLayer graticules() const;
    ShapeLayer coastLines() const;
    ShapeLayer boundaryLines() const;
    PlacesLayer populatedPlaces() const;

private:
    DecoderSettings() = default;
    struct Impl;
    Impl& impl() const;
};
