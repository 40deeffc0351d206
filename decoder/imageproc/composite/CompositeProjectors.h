#pragma once
// The composite projector sets of the map projections.

#include "imageproc/ProjectImage.h"
#include "imageproc/composite/CompositeStep.h"

namespace imaging {

// One map projector per geometry with a common centre and output frame.
CompositeProjectors makeMapCompositeProjectors(CompositeProjection type,
                                               const std::vector<const PassGeometry*>& geometries, float scale,
                                               const ProjectorOptions& options);

// makeMapCompositeProjectors with these options, for the composite step.
MakeCompositeProjectors mapCompositeProjectors(ProjectorOptions options);

}  // namespace imaging
