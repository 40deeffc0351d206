#pragma once
// The imaging half of a run: products, projections and composites.

#include <ostream>
#include <string>

#include "imageproc/Products.h"
#include "imageproc/ProjectionStage.h"
#include "imageproc/composite/CompositeStep.h"
#include "lrpt/Decoder.h"
#include "orbit/TimePoint.h"

namespace imaging {

// Everything the imaging of a run is told; the composites are projected
// with the projection's projector options.
struct ImagingOptions {
    ProductOptions products;
    ProjectionOptions projection;
    CompositeStepSettings composites;
    SatelliteLookup satellites;  // the satellite sections, for the passes of the composites
};

// Everything after the pass information file; returns the run's exit status.
int runImaging(const decoder::protocol::lrpt::Decoder& decoder, TimePoint passStart, TimeInterval passLength,
               const std::string& base, const ImagingOptions& options, std::ostream& console);

// The multi-pass composites of the output folder (also run when nothing decoded).
void makeComposites(const ImagingOptions& options, std::ostream& console);

}  // namespace imaging
