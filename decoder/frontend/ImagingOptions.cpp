/*
 * Translates the run's settings into the option structs of the imaging layer. imagingOptionsOf
 * assembles three groups, for products, projection and composites, each built by its own helper
 * from DecoderSettings and the FileSettings inside it. The map overlay and watermark styles need
 * only FileSettings, plus the resources folder for the overlay, so they can also be built on their
 * own. Little is computed on the way: colours change channel order and file names gain the
 * resources folder.
 */
#include "frontend/ImagingOptions.h"

#include "frontend/DecoderSettings.h"

namespace frontend {

namespace {

// OpenCV's usual channel order is blue, green, red, so the default watermark colour {173, 136, 12}
// becomes (12, 136, 173, 0).
cv::Scalar bgr(const RgbColour& c) { return cv::Scalar(c.blue, c.green, c.red, 0); }

// An empty file name stays empty: no layer.
std::string resourcePath(const std::string& resources, const std::string& fileName) {
    // Plain concatenation, with no separator added: the folder has to end in one. "res/" and
    // "coast.shp" give "res/coast.shp", but "res" would give "rescoast.shp".
    return fileName.empty() ? std::string() : resources + fileName;
}

// The result is filled by position, so path, colour and thickness must stay in the order in which
// LineLayerStyle declares them.
imaging::LineLayerStyle lineLayerStyleOf(const ShapeLayer& layer, const std::string& resources) {
    return {resourcePath(resources, layer.fileName), bgr(layer.color), layer.thickness};
}

imaging::PlacesLayerStyle placesLayerStyleOf(const PlacesLayer& places, const std::string& resources) {
    imaging::PlacesLayerStyle style;
    style.path = resourcePath(resources, places.fileName);
    style.colour = bgr(places.color);
    style.width = places.width;
    style.size = places.size;
    style.pointRadius = places.pointRadius;
    style.filterColumnName = places.filterColumnName;
    style.numericFilter = places.numericFilter;
    style.textColumnName = places.textColumnName;
    return style;
}

imaging::ReceiverMarkerStyle receiverMarkerStyleOf(const FileSettings& settings) {
    imaging::ReceiverMarkerStyle style;
    // The position and style are copied even when draw is false; the flag alone tells the imaging
    // layer whether a marker is wanted.
    style.draw = settings.receiverDraw;
    style.latitude = settings.receiverLatitude;
    style.longitude = settings.receiverLongitude;
    style.colour = bgr(settings.receiverColor);
    style.size = settings.receiverSize;
    style.thickness = settings.receiverThickness;
    style.markType = settings.receiverMarkType;
    return style;
}

imaging::ProductOptions productOptionsOf(const DecoderSettings& settings) {
    const FileSettings& file = settings.fileSettings();
    imaging::ProductOptions options;
    options.outputFolder = settings.outputFolder();
    options.resourcesFolder = settings.resourcesFolder();
    options.fillBlackLines = file.fillBlackLines;
    options.addRainOverlay = file.addRainOverlay;
    options.nightPassThreshold = file.nightPassTreshold;
    // The same quality is copied into the writer options of products, projection and composites. A
    // further writer setting has to be added in all three helpers to apply to every image group.
    options.writer.jpgQuality = file.jpgQuality;
    return options;
}

imaging::ProjectionOptions projectionOptionsOf(const DecoderSettings& settings, const SatelliteSettings& satellite) {
    const FileSettings& file = settings.fileSettings();
    imaging::ProjectionOptions options;
    options.outputFolder = settings.outputFolder();
    options.imageFormat = settings.imageFormat();
    options.tlePath = settings.tlePath();
    // The caller supplies the pass satellite already read, so building the options does not read
    // that section a second time.
    options.satellite = satellite;
    options.scale = file.projectionScale;
    options.spread = file.spreadImage;
    options.mercator = file.mercatorProjection;
    options.azimuthalEquidistant = file.azimuthalEquidistantProjection;
    options.projector.overlays = mapOverlayStyleOf(file, settings.resourcesFolder());
    // Relies on the trailing separator of the resources folder in the same way as resourcePath.
    options.projector.kernelPath = settings.resourcesFolder() + "kernels/tps.cl";
    options.watermark = watermarkStyleOf(file);
    options.writer.jpgQuality = file.jpgQuality;
    return options;
}

// Composites have their own scale and projection switches, independent of those for a single pass:
// by default a pass gets both projections, a composite only the azimuthal one. The maximum age
// comes from DecoderSettings, not from the file settings.
imaging::CompositeStepSettings compositeSettingsOf(const DecoderSettings& settings) {
    const FileSettings& file = settings.fileSettings();
    imaging::CompositeStepSettings options;
    options.outputFolder = settings.outputFolder();
    options.tlePath = settings.tlePath();
    options.resourcesFolder = settings.resourcesFolder();
    options.imageFormat = settings.imageFormat();
    options.maxAgeHours = settings.compositeMaxAge();
    options.scale = file.compositeProjectionScale;
    options.azimuthal = file.compositeAzimuthalEquidistantProjection;
    options.mercator = file.compositeMercatorProjection;
    options.products.composite221 = file.generateComposite221;
    options.products.composite321 = file.generateComposite321;
    options.products.composite125 = file.generateComposite125;
    options.products.composite224 = file.generateComposite224;
    options.products.composite68 = file.generateComposite68;
    options.products.thermal = file.generateCompositeThermal;
    options.products.rain68 = file.generateComposite68Rain;
    options.writer.jpgQuality = file.jpgQuality;
    return options;
}

}  // namespace

imaging::ImagingOptions imagingOptionsOf(const DecoderSettings& settings, const SatelliteSettings& passSatellite) {
    imaging::ImagingOptions options;
    options.products = productOptionsOf(settings);
    options.projection = projectionOptionsOf(settings, passSatellite);
    options.composites = compositeSettingsOf(settings);
    // The lambda holds a reference to settings, so the DecoderSettings object must outlive the
    // returned options and every copy of this function. Sections are looked up by name when it is
    // called, not here.
    options.satellites = [&settings](const std::string& name) { return settings.satelliteSettings(name); };
    return options;
}

imaging::MapOverlayStyle mapOverlayStyleOf(const FileSettings& settings, const std::string& resources) {
    imaging::MapOverlayStyle style;
    style.graticules = lineLayerStyleOf(settings.graticules, resources);
    style.boundaryLines = lineLayerStyleOf(settings.boundaryLines, resources);
    style.coastLines = lineLayerStyleOf(settings.coastLines, resources);
    style.places = placesLayerStyleOf(settings.populatedPlaces, resources);
    style.receiver = receiverMarkerStyleOf(settings);
    return style;
}

imaging::WatermarkStyle watermarkStyleOf(const FileSettings& settings) {
    imaging::WatermarkStyle style;
    style.place = settings.watermarkPlace;
    style.colour = bgr(settings.watermarkColor);
    style.size = settings.watermarkSize;
    style.width = settings.watermarkWidth;
    style.text = settings.watermarkText;
    // This is the scale of the single-pass projection; compositeProjectionScale plays no part in
    // the watermark style.
    style.projectionScale = settings.projectionScale;
    return style;
}

}  // namespace frontend
