#pragma once
// The imaging half of a run: products, projections and composites.

#include <string>

#include "lrpt/Decoder.h"
#include "orbit/TimePoint.h"

namespace imaging {

// Everything after the pass information file; returns the run's exit status.
int runImaging(const decoder::protocol::lrpt::Decoder& decoder, TimePoint passStart,
               TimeInterval passLength, const std::string& base);

// The multi-pass composites of the output folder (also run when nothing decoded).
void makeComposites();

}  // namespace imaging
