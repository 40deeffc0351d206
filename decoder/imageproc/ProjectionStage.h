#pragma once
// The projection stage of a run: every queued product written as spread,
// Mercator and azimuthal map images.

#include <ostream>
#include <string>

#include "imageproc/ImageWriter.h"
#include "imageproc/Products.h"
#include "imageproc/ProjectImage.h"
#include "imageproc/SatelliteSettings.h"
#include "orbit/TimePoint.h"

namespace imaging {

struct ProjectionOptions {
    std::string outputFolder = "./";  // ends in "/"
    std::string imageFormat = "bmp";
    std::string tlePath;
    SatelliteSettings satellite;  // the section of the --satellite option
    float scale = 0.75f;          // pixels per kilometre
    bool spread = true;
    bool mercator = true;
    bool azimuthalEquidistant = true;
    ProjectorOptions projector;
    WatermarkStyle watermark;
    WriterOptions writer;
};

// The pass whose products are projected.
struct ProjectedPass {
    TimePoint start;
    TimeInterval length;
    int satelliteId = 0;
};

// Looks up the orbit of the satellite in the TLE file, builds
// the pass geometry and the enabled projectors, and saves every entry of
// the queue through each of them, watermarked. Returns 0, or −1 when the
// satellite is not in the TLE file (nothing is written then). An empty
// queue has no image size to project: the stage then does nothing.
int runProjectionStage(const ProductQueue& queue, const std::string& base, const ProjectedPass& pass,
                       const ProjectionOptions& options, std::ostream& console);

// "07/05/2023 09:03:12 UTC": the watermark's date text of a pass start.
std::string watermarkDateText(TimePoint passStart);

}  // namespace imaging
