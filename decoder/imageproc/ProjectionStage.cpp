#include "imageproc/ProjectionStage.h"

#include <cstdio>
#include <future>
#include <iostream>
#include <optional>
#include <vector>

#include "frontend/DecoderSettings.h"
#include "imageproc/ImageWriter.h"
#include "imageproc/MapDecorations.h"
#include "imageproc/PassGeometry.h"
#include "imageproc/ProjectImage.h"
#include "orbit/OrbitLookup.h"

namespace imaging {

namespace {

constexpr int32_t kEarthRadiusKm = 6378;
constexpr int32_t kAltitudeKm = 825;

// One enabled projector and the lines around the fitting of its tables.
struct EnabledProjector {
    ProjectImage projector;
    const char* startLine;  // nullptr: the fit is not announced
    const char* doneLine;
};

std::vector<EnabledProjector> enabledProjectors(const DecoderSettings& settings, const PassGeometry& geometry) {
    const float scale = settings.projectionScale();
    std::vector<EnabledProjector> list;
    if (settings.spreadImage())
        list.push_back({ProjectImage(ProjectImage::Spread, geometry, scale, kEarthRadiusKm, kAltitudeKm), nullptr,
                        nullptr});
    if (settings.mercatorProjection())
        list.push_back({ProjectImage(ProjectImage::Mercator, geometry, scale, kEarthRadiusKm, kAltitudeKm),
                        "Calculate Mercator TPS", "Calculate Mercator TPS Done"});
    if (settings.azimuthalEquidistantProjection())
        list.push_back({ProjectImage(ProjectImage::AzimuthalEquidistant, geometry, scale, kEarthRadiusKm, kAltitudeKm),
                        "Calculate Equidistant TPS", "Calculate Equidistant Done"});
    return list;
}

// Each projector works its overlays out on a thread of its own; an error
// of any of them comes out here.
void prepareOverlaysSideBySide(const std::vector<EnabledProjector>& projectors) {
    std::vector<std::future<void>> prepared;
    for (const EnabledProjector& p : projectors)
        prepared.push_back(std::async(std::launch::async, [&p] { p.projector.prepareOverlays(); }));
    for (std::future<void>& done : prepared) done.get();
}

}  // namespace

std::string watermarkDateText(TimePoint passStart) {
    const TimePoint::Fields f = passStart.fields();
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%d %02d:%02d:%02d UTC", f.day, f.month, f.year, f.hour, f.minute,
                  f.second);
    return text;
}

int runProjectionStage(const ProductQueue& queue, const std::string& base, const ProjectedPass& pass) {
    if (queue.empty()) return 0;
    const DecoderSettings& settings = DecoderSettings::instance();
    const SatelliteSettings satellite = settings.satelliteSettings(settings.satelliteName());
    const std::optional<TleRecord> orbit = lookUpOrbit(settings.tlePath(), satellite.satNameInTle);
    if (!orbit) {
        std::cout << "TLE data not found in TLE file, unable to create projected images..." << std::endl;
        return -1;
    }

    const cv::Mat& first = queue.front().image;
    std::optional<PassGeometry> geometry;
    try {
        geometry.emplace(*orbit, pass.start, pass.length, satellite.scanAngle, satellite.roll, satellite.pitch,
                         satellite.yaw, first.cols, first.rows, kEarthRadiusKm, kAltitudeKm);
        ProjectImage::checkPropagation(*geometry);
    } catch (const std::exception& e) {
        // The elements passed the look-up's checks but the pass time cannot
        // be propagated (the orbit decayed by then, say): no map images.
        std::cout << "No projected images, the orbit cannot be propagated over the pass: " << e.what() << std::endl;
        return 0;
    }

    const std::string dateText = watermarkDateText(pass.start);
    const std::string satelliteText = decoder::protocol::lrpt::Decoder::satelliteName(pass.satelliteId);

    std::vector<EnabledProjector> projectors;
    for (EnabledProjector& p : enabledProjectors(settings, *geometry)) {
        if (p.startLine != nullptr) std::cout << p.startLine << std::endl;
        try {
            p.projector.calculateTransformation(first.cols, first.rows);
        } catch (const std::exception& e) {
            // A frame refused (empty, or with tables past the limit), or the
            // image library failing on one: the other projections go on.
            std::cout << e.what() << std::endl;
            continue;
        }
        if (p.doneLine != nullptr) std::cout << p.doneLine << std::endl;
        projectors.push_back(std::move(p));
    }
    prepareOverlaysSideBySide(projectors);

    for (const QueuedProduct& product : queue) {
        const std::string name = product.prefix + base + "." + settings.imageFormat();
        for (const EnabledProjector& p : projectors) {
            cv::Mat projected = p.projector.project(product.image);
            drawWatermark(projected, dateText, satelliteText);
            const std::string path = settings.outputFolder() + ProjectImage::filePrefix(p.projector.type()) + name;
            std::cout << "Saving " << path << std::endl;
            saveImage(path, projected);
        }
    }
    std::cout << "Save images done" << std::endl;
    return 0;
}

}  // namespace imaging
