#pragma once
// Add-compare-select kernels of the Viterbi decoder: one portable reference
// and SIMD variants chosen at run time, all giving identical decisions.

#include <cstddef>
#include <cstdint>

namespace decoder::protocol::lrpt::viterbi {

// Runs `steps` full trellis steps. `metrics` holds the 64 path metrics in
// state order (read and updated), `soft` two decoder soft bits per step, and
// one decision word per step is written to `decisions`: bit n is 1 when
// state n was reached from its predecessor whose leaving bit is 1.
using AcsKernel = void (*)(uint16_t* metrics, const uint8_t* soft, size_t steps, uint64_t* decisions);

void acsScalar(uint16_t* metrics, const uint8_t* soft, size_t steps, uint64_t* decisions);
#if defined(__x86_64__)
void acsAvx2(uint16_t* metrics, const uint8_t* soft, size_t steps, uint64_t* decisions);
void acsAvx512(uint16_t* metrics, const uint8_t* soft, size_t steps, uint64_t* decisions);
#endif

}  // namespace decoder::protocol::lrpt::viterbi
