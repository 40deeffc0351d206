#pragma once
// Add-compare-select kernels of the Viterbi decoder: one portable reference
// and SIMD variants chosen at run time, all giving identical decisions.

#include <cstddef>
#include <cstdint>

namespace decoder::protocol::lrpt::viterbi {

// Decision words keep the decision of state n at bit (n & 1) * 32 + (n >> 1):
// even states in the low half, odd states in the high half, which is the
// order the butterflies produce them in.
constexpr int decisionBit(unsigned state) { return static_cast<int>(((state & 1u) << 5) | (state >> 1)); }

// Runs `steps` full trellis steps. `metrics` holds the 64 path metrics in
// state order (read and updated), `soft` two decoder soft bits per step, and
// one decision word per step is written to `decisions`.
using AcsKernel = void (*)(uint16_t* metrics, const uint8_t* soft, size_t steps, uint64_t* decisions);

void acsScalar(uint16_t* metrics, const uint8_t* soft, size_t steps, uint64_t* decisions);
#if defined(__x86_64__)
void acsAvx2(uint16_t* metrics, const uint8_t* soft, size_t steps, uint64_t* decisions);
void acsAvx512(uint16_t* metrics, const uint8_t* soft, size_t steps, uint64_t* decisions);
#endif

}  // namespace decoder::protocol::lrpt::viterbi
