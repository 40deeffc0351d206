#pragma once
// The composite step of a run: the recent passes of the output folder
// reprojected into one common frame per projection and blended, one image
// per composite product.

#include <ctime>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "imageproc/ImageWriter.h"
#include "imageproc/PassGeometry.h"
#include "imageproc/composite/CompositeProducts.h"
#include "imageproc/composite/PassGathering.h"

namespace imaging {

// One pass's projector of a composite set: all of a set share one centre
// and one output frame.
class CompositeProjector {
public:
    virtual ~CompositeProjector() = default;
    virtual void calculateTransformation(int32_t width, int32_t height) = 0;
    // The image in the common frame with the map overlays and the receiver marker.
    virtual cv::Mat project(const cv::Mat& image) const = 0;
};

using CompositeProjectors = std::vector<std::unique_ptr<CompositeProjector>>;

enum class CompositeProjection : int32_t { AzimuthalEquidistant = 0, Mercator = 1 };

// One projector per geometry, in order.
using MakeCompositeProjectors = std::function<CompositeProjectors(
    CompositeProjection type, const std::vector<const PassGeometry*>& geometries, float scale)>;

struct CompositeStepSettings {
    std::string outputFolder;  // ends in "/"
    std::string tlePath;
    std::string resourcesFolder;  // the colour tables; ends in "/"
    std::string imageFormat = "bmp";
    int maxAgeHours = 6;
    float scale = 0.75f;
    bool azimuthal = true;
    bool mercator = false;
    CompositeSwitches products;
    WriterOptions writer;
};

// "%Y-%m-%d-%H-%M-%S" of the local time `now`.
std::string compositeTimeText(std::time_t now);

// The whole step; `now` dates the files and limits the age of the passes.
void runCompositeStep(const CompositeStepSettings& settings, std::time_t now, const SatelliteLookup& satellites,
                      const MakeCompositeProjectors& makeProjectors, std::ostream& console);

}  // namespace imaging
