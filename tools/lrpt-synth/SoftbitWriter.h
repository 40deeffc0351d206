#pragma once
// The softbit file: two signed bytes per symbol, quadrature then in-phase,
// each value the symbol component times the amplitude plus Gaussian noise,
// rounded and clamped to -128..127.

#include <cstdint>
#include <string>

#include "ChannelCoding.h"

namespace synth {

struct SoftbitOptions {
    float amplitude = 80.0f;
    double noiseSigma = 0.0;  // per value, in soft-value units
    int rotation = 0;         // 0..7, see rotate()
    // Delay the in-phase value of every pair by one symbol (an offset
    // stream read with the wrong component delayed).
    bool skewPairs = false;
    uint64_t seed = 1;
};

// Writes the whole value stream; throws std::runtime_error when the file
// cannot be written.
void writeSoftbits(const Bits& values, const SoftbitOptions& options, const std::string& path);

}  // namespace synth
