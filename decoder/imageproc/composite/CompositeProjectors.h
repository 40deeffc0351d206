#pragma once
// The composite projector sets of the map projections.

#include "imageproc/composite/CompositeStep.h"

namespace imaging {

// One map projector per geometry with a common centre and output frame.
CompositeProjectors makeMapCompositeProjectors(CompositeProjection type,
                                               const std::vector<const PassGeometry*>& geometries, float scale);

}  // namespace imaging
