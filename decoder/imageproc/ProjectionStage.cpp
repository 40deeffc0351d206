/*
 * Turns the queued images of one pass into watermarked map images on disk. The orbit from the TLE
 * file and the pass times give one geometry, which every enabled projector points to; each
 * projector is then fitted, has its overlays prepared and projects the whole queue. That order
 * matters, because the overlays belong to a fit. A projector whose fit fails is dropped, while a
 * pass without a usable orbit ends the stage before any projector is made.
 */
#include "imageproc/ProjectionStage.h"

#include <cstdio>
#include <future>
#include <optional>
#include <vector>

#include "imageproc/PassGeometry.h"
#include "imageproc/overlay/Watermark.h"
#include "orbit/OrbitLookup.h"

namespace imaging {

namespace {

// The geometry and the projectors are both given these two values and must agree on them.
constexpr int32_t kEarthRadiusKm = 6378;
constexpr int32_t kAltitudeKm = 825;

// One enabled projector and the lines around the fitting of its tables.
struct EnabledProjector {
    ProjectImage projector;
    const char* startLine;  // nullptr: the fit is not announced
    const char* doneLine;
};

// The projectors keep a pointer to the geometry, which must therefore outlive the returned list.
// Nothing is fitted yet: calculateTransformation has to come before any projecting.
std::vector<EnabledProjector> enabledProjectors(const ProjectionOptions& options, const PassGeometry& geometry,
                                                std::ostream& console) {
    ProjectorOptions printing = options.projector;
    printing.console = &console;
    const auto projector = [&](ProjectImage::Type type) {
        return ProjectImage(type, geometry, options.scale, kEarthRadiusKm, kAltitudeKm, printing);
    };
    std::vector<EnabledProjector> list;
    if (options.spread) list.push_back({projector(ProjectImage::Spread), nullptr, nullptr});
    if (options.mercator)
        list.push_back({projector(ProjectImage::Mercator), "Calculate Mercator TPS", "Calculate Mercator TPS Done"});
    if (options.azimuthalEquidistant)
        list.push_back(
            {projector(ProjectImage::AzimuthalEquidistant), "Calculate Equidistant TPS", "Calculate Equidistant Done"});
    return list;
}

// Each projector works its overlays out on a thread of its own; an error
// of any of them comes out here.
void prepareOverlaysSideBySide(const std::vector<EnabledProjector>& projectors) {
    // The tasks hold references into the list, which must not change until they finish. If one
    // get() throws, the remaining futures still wait for their threads when destroyed, so no task
    // outlives the list.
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

int runProjectionStage(const ProductQueue& queue, const std::string& base, const ProjectedPass& pass,
                       const ProjectionOptions& options, std::ostream& console) {
    if (queue.empty()) return 0;
    const SatelliteSettings& satellite = options.satellite;
    const std::optional<TleRecord> orbit = lookUpOrbit(options.tlePath, satellite.satNameInTle, console);
    if (!orbit) {
        console << "TLE data not found in TLE file, unable to create projected images..." << std::endl;
        return -1;
    }

    // The size of this one image sets the geometry and the tables that then serve the whole queue.
    const cv::Mat& first = queue.front().image;
    std::optional<PassGeometry> geometry;
    try {
        geometry.emplace(*orbit, pass.start, pass.length, satellite.scanAngle, satellite.roll, satellite.pitch,
                         satellite.yaw, first.cols, first.rows, kEarthRadiusKm, kAltitudeKm);
        ProjectImage::checkPropagation(*geometry);
    } catch (const std::exception& e) {
        // The elements passed the look-up's checks but the pass time cannot
        // be propagated (the orbit decayed by then, say): no map images.
        console << "No projected images, the orbit cannot be propagated over the pass: " << e.what() << std::endl;
        // Unlike a missing TLE entry, which gives −1, this counts as a normal end.
        return 0;
    }

    const std::string dateText = watermarkDateText(pass.start);
    const std::string satelliteText = decoder::protocol::lrpt::Decoder::satelliteName(pass.satelliteId);

    std::vector<EnabledProjector> projectors;
    for (EnabledProjector& p : enabledProjectors(options, *geometry, console)) {
        if (p.startLine != nullptr) console << p.startLine << std::endl;
        try {
            p.projector.calculateTransformation(first.cols, first.rows);
        } catch (const std::exception& e) {
            // A frame refused (empty, or with tables past the limit), or the
            // image library failing on one: the other projections go on.
            console << e.what() << std::endl;
            continue;
        }
        if (p.doneLine != nullptr) console << p.doneLine << std::endl;
        // Moved because a ProjectImage cannot be copied. If no projector gets this far, the loops
        // below write nothing and the stage still returns 0.
        projectors.push_back(std::move(p));
    }
    prepareOverlaysSideBySide(projectors);

    for (const QueuedProduct& product : queue) {
        const std::string name = product.prefix + base + "." + options.imageFormat;
        for (const EnabledProjector& p : projectors) {
            cv::Mat projected = p.projector.project(product.image);
            // Drawn after projecting, so the map does not warp the text and the queued image stays
            // clean for the next projector.
            drawWatermark(projected, dateText, satelliteText, options.watermark);
            // With the default options a Mercator image becomes "./mercator_", then the product's
            // prefix, the base and ".bmp".
            const std::string path = options.outputFolder + ProjectImage::filePrefix(p.projector.type()) + name;
            console << "Saving " << path << std::endl;
            saveImage(path, projected, options.writer, console);
        }
    }
    console << "Save images done" << std::endl;
    return 0;
}

}  // namespace imaging
