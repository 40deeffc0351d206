#include "imageproc/Imaging.h"

#include "imageproc/Products.h"

namespace imaging {

int runImaging(const decoder::protocol::lrpt::Decoder& decoder, TimePoint, TimeInterval, const std::string& base) {
    const std::optional<ProductQueue> products = buildProducts(decoder, base);
    if (!products) return 0;  // no usable channel: no projections, no composites
    // The projection stage of the queued products is not built yet.
    makeComposites();
    return 0;
}

// Not built yet: the multi-pass composites.
void makeComposites() {}

}  // namespace imaging
