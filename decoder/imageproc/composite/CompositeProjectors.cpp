#include "imageproc/composite/CompositeProjectors.h"

namespace imaging {

// Not built yet: the map projectors are not on this branch. An empty set
// makes the composite step skip the projection.
CompositeProjectors makeMapCompositeProjectors(CompositeProjection, const std::vector<const PassGeometry*>&, float) {
    return {};
}

}  // namespace imaging
