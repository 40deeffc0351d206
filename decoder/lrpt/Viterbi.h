#pragma once
// Soft-decision Viterbi decoder for one block of 16 384 soft bits (8192
// steps of the rate-1/2, K = 7 code), with the channel bit error estimate of
// the block.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/InstructionSets.h"
#include "lrpt/ViterbiKernels.h"

namespace decoder::protocol::lrpt {

class ViterbiDecoder {
public:
    // Scalar, Avx2 or Avx512.
    using Kernel = cpu::InstructionSet;

    static constexpr size_t kSteps = 8192;
    static constexpr size_t kSoftBits = 2 * kSteps;
    static constexpr size_t kDecodedBytes = (kSteps - 6) / 8;  // 1023

    ViterbiDecoder();                        // the fastest kernel this processor runs
    explicit ViterbiDecoder(Kernel kernel);  // a kernel the processor supports

    static bool supported(Kernel kernel);
    static Kernel fastestKernel();
    Kernel kernel() const { return m_kernel; }

    // Decodes 16 384 decoder soft bits (0 = certain 0, 255 = certain 1) into
    // `out` and updates the BER. Writes bytes 0..1022 and returns their count;
    // later bytes of `out` are left alone.
    size_t decodeSoft(const uint8_t* soft, uint8_t* out);

    // Share of the known soft bits of the last block that disagree with the
    // re-encoded decoded bytes.
    float ber() const { return m_ber; }

    // Where a traceback starts: recorded while decoding, walked at the end.
    struct TracebackStart {
        unsigned state;  // best state when the history was full
        size_t stored;   // decisions stored at that time
    };

private:
    void warmUp(const uint8_t* soft);
    void tail(const uint8_t* soft, size_t firstStored);
    void renormalise();
    void traceBackAll(size_t finalCount);
    unsigned bestState() const;
    void packBits(uint8_t* out) const;
    void updateBer(const uint8_t* soft, const uint8_t* decoded);

    static viterbi::BerKernel berKernelFor(Kernel kernel);

    Kernel m_kernel;
    viterbi::AcsKernel m_acs;
    viterbi::BerKernel m_berKernel;
    std::array<uint16_t, 64> m_metrics{};
    std::vector<uint64_t> m_decisions;  // one word per stored step
    std::vector<uint8_t> m_bits;        // decoded message bits, one per byte
    std::vector<TracebackStart> m_starts;
    float m_ber = 0.0f;
};

}  // namespace decoder::protocol::lrpt
