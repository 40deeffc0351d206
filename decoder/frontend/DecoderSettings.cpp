// Placeholder: every accessor returns its default until the front end
// parses the command line and settings.ini.
#include "frontend/DecoderSettings.h"

struct DecoderSettings::Impl {
    std::string resources = "./resources/";
};

DecoderSettings& DecoderSettings::instance() {
    static DecoderSettings s;
    return s;
}

DecoderSettings::Impl& DecoderSettings::impl() const {
    static Impl i;
    return i;
}

void DecoderSettings::parse(int, const char* const*) {}
std::string DecoderSettings::helpText() const { return {}; }
TimePoint DecoderSettings::passDate() const { return TimePoint::nowUtc(); }
void DecoderSettings::load(const std::string&) {}
void DecoderSettings::setResourcesFolder(const std::string& f) { impl().resources = f; }
const std::string& DecoderSettings::resourcesFolder() const { return impl().resources; }
SatelliteSettings DecoderSettings::satelliteSettings(const std::string&) const { return {}; }
DecoderSettings::ShapeLayer DecoderSettings::graticules() const { return {{}, {200, 200, 200}, 1}; }
DecoderSettings::ShapeLayer DecoderSettings::coastLines() const { return {{}, {128, 128, 0}, 2}; }
DecoderSettings::ShapeLayer DecoderSettings::boundaryLines() const { return {{}, {200, 200, 200}, 2}; }
DecoderSettings::PlacesLayer DecoderSettings::populatedPlaces() const { return {}; }
bool DecoderSettings::azimuthalEquidistantProjection() const { return true; }
bool DecoderSettings::mercatorProjection() const { return true; }
bool DecoderSettings::spreadImage() const { return true; }
bool DecoderSettings::addRainOverlay() const { return true; }
int DecoderSettings::jpgQuality() const { return 90; }
float DecoderSettings::nightPassTreshold() const { return 10.0f; }
float DecoderSettings::projectionScale() const { return 0.75f; }
float DecoderSettings::compositeProjectionScale() const { return 0.75f; }
bool DecoderSettings::compositeAzimuthalEquidistantProjection() const { return true; }
bool DecoderSettings::compositeMercatorProjection() const { return false; }
bool DecoderSettings::generateComposite321() const { return true; }
bool DecoderSettings::generateComposite125() const { return true; }
bool DecoderSettings::generateComposite221() const { return true; }
bool DecoderSettings::generateComposite224() const { return true; }
bool DecoderSettings::generateComposite68() const { return true; }
bool DecoderSettings::generateCompositeThermal() const { return true; }
bool DecoderSettings::generateComposite68Rain() const { return true; }
int DecoderSettings::costasBandwidth() const { return 50; }
int DecoderSettings::rrcFilterOrder() const { return 64; }
bool DecoderSettings::waitForLock() const { return true; }
bool DecoderSettings::fillBlackLines() const { return true; }
std::string DecoderSettings::watermarkPlace() const { return {}; }
RgbColour DecoderSettings::watermarkColor() const { return RgbColour{173,136,12}; }
int DecoderSettings::watermarkSize() const { return 80; }
int DecoderSettings::watermarkWidth() const { return 3; }
std::string DecoderSettings::watermarkText() const { return {}; }
bool DecoderSettings::receiverDraw() const { return false; }
float DecoderSettings::receiverLatitude() const { return 0.0f; }
float DecoderSettings::receiverLongitude() const { return 0.0f; }
RgbColour DecoderSettings::receiverColor() const { return RgbColour{204,48,48}; }
int DecoderSettings::receiverSize() const { return 5; }
int DecoderSettings::receiverThickness() const { return 5; }
std::string DecoderSettings::receiverMarkType() const { return {}; }
std::string DecoderSettings::satelliteName() const { return {}; }
std::string DecoderSettings::inputPath() const { return {}; }
std::string DecoderSettings::tlePath() const { return {}; }
std::string DecoderSettings::outputFolder() const { return "./"; }
std::string DecoderSettings::imageFormat() const { return "bmp"; }
std::string DecoderSettings::mode() const { return "qpsk"; }
float DecoderSettings::symbolRate() const { return 72000.0f; }
bool DecoderSettings::differential() const { return false; }
bool DecoderSettings::deinterleave() const { return false; }
bool DecoderSettings::brokenM2() const { return false; }
int DecoderSettings::compositeMaxAge() const { return 6; }
bool DecoderSettings::isHelpRequested() const { return false; }
