#include "imageproc/Imaging.h"

#include <ctime>

#include "frontend/DecoderSettings.h"
#include "imageproc/Products.h"
#include "imageproc/composite/CompositeProjectors.h"
#include "imageproc/composite/CompositeStep.h"

namespace imaging {

int runImaging(const decoder::protocol::lrpt::Decoder& decoder, TimePoint, TimeInterval, const std::string& base) {
    const std::optional<ProductQueue> products = buildProducts(decoder, base);
    if (!products) return 0;  // no usable channel: no projections, no composites
    // The projection stage of the queued products is not built yet.
    makeComposites();
    return 0;
}

void makeComposites() {
    const DecoderSettings& settings = DecoderSettings::instance();
    runCompositeStep(
        CompositeStepSettings::current(), std::time(nullptr),
        [&settings](const std::string& name) { return settings.satelliteSettings(name); }, makeMapCompositeProjectors);
}

}  // namespace imaging
