/*
 * Runs the imaging stages in order: products from the decoder, their projections, then the
 * composites. Each stage needs the one before: without products the run ends early with 0, and a
 * failed projection stage ends it with -1 before any composite is made.
 */
#include "imageproc/Imaging.h"

#include <ctime>

#include "imageproc/composite/CompositeProjectors.h"

namespace imaging {

int runImaging(const decoder::protocol::lrpt::Decoder& decoder, TimePoint passStart, TimeInterval passLength,
               const std::string& base, const ImagingOptions& options, std::ostream& console) {
    const std::optional<ProductQueue> products = buildProducts(decoder, base, options.products, console);
    if (!products) return 0;  // no usable channel: no projections, no composites
    const ProjectedPass pass{passStart, passLength, decoder.satelliteId()};
    // -1: the satellite is not in the TLE file
    if (runProjectionStage(*products, base, pass, options.projection, console) != 0) return -1;
    makeComposites(options, console);
    return 0;
}

void makeComposites(const ImagingOptions& options, std::ostream& console) {
    // A copy, because the options are const and only the console pointer has to change.
    ProjectorOptions printing = options.projection.projector;
    printing.console = &console;
    runCompositeStep(options.composites, std::time(nullptr), options.satellites, mapCompositeProjectors(printing),
                     console);
}

}  // namespace imaging
