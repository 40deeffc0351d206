#pragma once
// Kernels of the Viterbi decoder, add-compare-select and the BER count: one
// portable reference each and SIMD variants chosen at run time, all giving
// identical results.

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

// Agreement of decoder soft bits with code bits (packed most significant
// first): soft bits of 128 are not counted; the others disagree when their
// leaning (above 128 = 1) differs from the code bit. codeBytes is a multiple
// of 4.
struct BerCounts {
    uint32_t counted = 0;
    uint32_t mismatches = 0;
};
using BerKernel = BerCounts (*)(const uint8_t* soft, const uint8_t* code, size_t codeBytes);

BerCounts berScalar(const uint8_t* soft, const uint8_t* code, size_t codeBytes);
#if defined(__x86_64__)
BerCounts berAvx2(const uint8_t* soft, const uint8_t* code, size_t codeBytes);
#endif

}  // namespace decoder::protocol::lrpt::viterbi
