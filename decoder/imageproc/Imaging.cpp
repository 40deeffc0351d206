// Placeholder until products, projections and composites land.
#include "imageproc/Imaging.h"

namespace imaging {

int runImaging(const decoder::protocol::lrpt::Decoder&, TimePoint, TimeInterval, const std::string&) {
    makeComposites();
    return 0;
}

void makeComposites() {}

}  // namespace imaging
