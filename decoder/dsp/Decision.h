#pragma once
// Hard symbol decisions without branches: the demodulator's data signs are
// random, so a branch on them would be mispredicted half of the time.

#include <bit>
#include <cstdint>

namespace DSP {

// 0 for v > 0, the sign bit otherwise (NaN counts as not positive).
inline uint32_t notPositiveMask(float v) { return static_cast<uint32_t>(!(v > 0.0f)) << 31; }

// +1 for v > 0, −1 otherwise.
inline float decision(float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(1.0f) | notPositiveMask(v)); }

// decision(v) × value, exactly (a product with ±1 only flips the sign).
inline float timesDecision(float value, float v) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(value) ^ notPositiveMask(v));
}

}  // namespace DSP
