#include "imageproc/Imaging.h"

#include "imageproc/Products.h"
#include "imageproc/ProjectionStage.h"

namespace imaging {

int runImaging(const decoder::protocol::lrpt::Decoder& decoder, TimePoint passStart, TimeInterval passLength,
               const std::string& base) {
    const std::optional<ProductQueue> products = buildProducts(decoder, base);
    if (!products) return 0;  // no usable channel: no projections, no composites
    const ProjectedPass pass{passStart, passLength, decoder.satelliteId()};
    if (runProjectionStage(*products, base, pass) != 0) return -1;  // satellite not in the TLE file
    makeComposites();
    return 0;
}

// Not built yet: the multi-pass composites.
void makeComposites() {}

}  // namespace imaging
