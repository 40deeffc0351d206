#pragma once
// Plain output files: CADU frames one after the other, binary PGM images.

#include <cstdint>
#include <string>
#include <vector>

#include "TransferFrames.h"

namespace synth {

// Throw std::runtime_error when the file cannot be written.
void writeCadu(const std::vector<Frame>& frames, const std::string& path);
void writePgm(const std::vector<uint8_t>& pixels, int width, int height, const std::string& path);

}  // namespace synth
