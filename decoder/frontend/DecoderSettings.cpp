/*
 * Gathers the command line and the settings file behind one object whose state sits in a single
 * static Impl. parse fills the command-line half and load the file half; neither needs the other,
 * but each must run before its getters give more than defaults. Most getters only forward to one
 * half. Satellite sections are the exception: they are read from the kept document on request,
 * because their names are not fixed.
 */
#include "frontend/DecoderSettings.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "frontend/CommandLine.h"
#include "frontend/PassTime.h"

// document keeps the whole parsed text for lookups by section, while file holds the fixed sections
// already converted. load refreshes file from document, so the two agree after each load.
struct DecoderSettings::Impl {
    frontend::CommandLine commandLine;
    ini::Document document;
    frontend::FileSettings file;
    std::string resources = "./resources/";
    std::set<std::string> reportedSatellites;  // sections whose messages were printed
};

DecoderSettings& DecoderSettings::instance() {
    static DecoderSettings s;
    return s;
}

// The state is a function-local static, not a member, so const methods get a mutable reference to
// it, which satelliteSettings needs to record a name. A copy of DecoderSettings would share the
// same state.
DecoderSettings::Impl& DecoderSettings::impl() const {
    static Impl i;
    return i;
}

// --- command line ---

void DecoderSettings::parse(int argc, const char* const* argv) { impl().commandLine.parse(argc, argv); }
bool DecoderSettings::isHelpRequested() const { return impl().commandLine.isHelpRequested(); }
std::string DecoderSettings::helpText() const { return frontend::helpText(); }

// The text is looked up and converted again on each call, so a later parse takes effect at once.
std::string DecoderSettings::satelliteName() const { return impl().commandLine.satelliteName(); }
std::string DecoderSettings::inputPath() const { return impl().commandLine.inputPath(); }
std::string DecoderSettings::tlePath() const { return impl().commandLine.tlePath(); }
std::string DecoderSettings::outputFolder() const { return impl().commandLine.outputFolder(); }
std::string DecoderSettings::imageFormat() const { return impl().commandLine.imageFormat(); }
std::string DecoderSettings::mode() const { return impl().commandLine.mode(); }
float DecoderSettings::symbolRate() const { return impl().commandLine.symbolRate(); }
bool DecoderSettings::differential() const { return impl().commandLine.differential(); }
bool DecoderSettings::deinterleave() const { return impl().commandLine.deinterleave(); }
bool DecoderSettings::brokenM2() const { return impl().commandLine.brokenM2(); }
int DecoderSettings::compositeMaxAge() const { return impl().commandLine.compositeMaxAge(); }
std::string DecoderSettings::passDateText() const { return impl().commandLine.passDateText(); }

// The clock is read on each call, so without a usable date two calls can return different times. A
// caller that needs one fixed time must keep the result.
TimePoint DecoderSettings::passDate() const {
    return frontend::passDateFrom(passDateText(), TimePoint::nowUtc(), std::cout);
}

// --- settings file ---

void DecoderSettings::load(const std::string& path) {
    std::ifstream in;
    std::error_code ec;
    // On some platforms a directory opens as a stream and fails only when read, which would skip
    // the message below. The error_code overload returns false for a missing path instead of
    // throwing.
    if (!std::filesystem::is_directory(path, ec)) {
        in.open(path);
    }
    if (in.is_open()) {
        impl().document.parse(in);
    } else {
        std::cout << "Unable to open settings.ini at: '" << path << "' Program will use default settings."
                  << std::endl;
    }
    // Runs even when no file was opened, so the defaults and their messages take the same path.
    // The document is left untouched in that case, and on a first load it is still empty.
    impl().file = frontend::FileSettings::read(impl().document, std::cout);
}

const ini::Document& DecoderSettings::iniDocument() const { return impl().document; }
const frontend::FileSettings& DecoderSettings::fileSettings() const { return impl().file; }
// Stored as given: unlike outputFolder, no slash is added, so the caller must supply it.
void DecoderSettings::setResourcesFolder(const std::string& f) { impl().resources = f; }
const std::string& DecoderSettings::resourcesFolder() const { return impl().resources; }

SatelliteSettings DecoderSettings::satelliteSettings(const std::string& name) const {
    // Read afresh every time, its messages printed the first time only.
    std::ostringstream repeated;
    // insert reports true only for a new name. The first request for a satellite prints to the
    // console; a repeated one writes into the local stream, which is discarded on return. The set
    // outlives a new load, so a name already reported stays silent even if its section has
    // changed.
    std::ostream& messages = impl().reportedSatellites.insert(name).second ? std::cout : repeated;
    return frontend::readSatelliteSettings(impl().document, name, messages);
}

// Defines a getter that returns a copy of the field of the same name: (int, jpgQuality) becomes
// int DecoderSettings::jpgQuality() const, returning impl().file.jpgQuality. A new setting
// therefore needs the same name in FileSettings, in the class declaration and in the list below.
#define DROVIX_FILE_GETTER(type, name) \
    type DecoderSettings::name() const { return impl().file.name; }

// The type must match the class declaration, or the definition does not compile. The layer types
// carry the DecoderSettings:: prefix because a leading return type is looked up outside the class
// scope.
DROVIX_FILE_GETTER(bool, azimuthalEquidistantProjection)
DROVIX_FILE_GETTER(bool, mercatorProjection)
DROVIX_FILE_GETTER(bool, spreadImage)
DROVIX_FILE_GETTER(bool, addRainOverlay)
DROVIX_FILE_GETTER(int, jpgQuality)
DROVIX_FILE_GETTER(float, nightPassTreshold)
DROVIX_FILE_GETTER(float, projectionScale)
DROVIX_FILE_GETTER(float, compositeProjectionScale)
DROVIX_FILE_GETTER(bool, compositeAzimuthalEquidistantProjection)
DROVIX_FILE_GETTER(bool, compositeMercatorProjection)
DROVIX_FILE_GETTER(bool, generateComposite321)
DROVIX_FILE_GETTER(bool, generateComposite125)
DROVIX_FILE_GETTER(bool, generateComposite221)
DROVIX_FILE_GETTER(bool, generateComposite224)
DROVIX_FILE_GETTER(bool, generateComposite68)
DROVIX_FILE_GETTER(bool, generateCompositeThermal)
DROVIX_FILE_GETTER(bool, generateComposite68Rain)
DROVIX_FILE_GETTER(int, costasBandwidth)
DROVIX_FILE_GETTER(int, rrcFilterOrder)
DROVIX_FILE_GETTER(bool, waitForLock)
DROVIX_FILE_GETTER(bool, fillBlackLines)
DROVIX_FILE_GETTER(std::string, watermarkPlace)
DROVIX_FILE_GETTER(RgbColour, watermarkColor)
DROVIX_FILE_GETTER(int, watermarkSize)
DROVIX_FILE_GETTER(int, watermarkWidth)
DROVIX_FILE_GETTER(std::string, watermarkText)
DROVIX_FILE_GETTER(bool, receiverDraw)
DROVIX_FILE_GETTER(float, receiverLatitude)
DROVIX_FILE_GETTER(float, receiverLongitude)
DROVIX_FILE_GETTER(RgbColour, receiverColor)
DROVIX_FILE_GETTER(int, receiverSize)
DROVIX_FILE_GETTER(int, receiverThickness)
DROVIX_FILE_GETTER(std::string, receiverMarkType)
DROVIX_FILE_GETTER(DecoderSettings::ShapeLayer, graticules)
DROVIX_FILE_GETTER(DecoderSettings::ShapeLayer, coastLines)
DROVIX_FILE_GETTER(DecoderSettings::ShapeLayer, boundaryLines)
DROVIX_FILE_GETTER(DecoderSettings::PlacesLayer, populatedPlaces)

#undef DROVIX_FILE_GETTER
