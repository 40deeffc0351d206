#pragma once
// Evaluation of a fitted spline on an OpenCL GPU with the kernel file's
// "apply". Every failure raises std::runtime_error with its fixed message;
// everything created for the run is released whatever happens.

#include <cstddef>
#include <string>

#include "imageproc/tps/TpsBasis.h"

namespace tps {

// out[i] for i in [0, n), through a device found by the search below.
void evaluateOnGpu(const SplineView& spline, const Point2f* in, Point2f* out, size_t n,
                   const std::string& kernelPath);

// Lets the device search accept CPU devices as well as GPUs, so that the
// kernel can be run on a processor OpenCL driver. For tests only.
void acceptCpuDevicesForTesting(bool accept);

}  // namespace tps
