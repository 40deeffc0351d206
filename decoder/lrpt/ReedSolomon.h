#pragma once
// Errors-only decoder of the (255, 223) Reed-Solomon code over GF(2^8) with
// field polynomial 0x187 and generator roots alpha^(11 j), j = 112..143, in
// conventional representation; frames carry four codewords interleaved
// byte by byte after the 4-byte marker.

#include <array>
#include <cstdint>

#include "dsp/InstructionSets.h"

namespace decoder::protocol::lrpt {

class ReedSolomon {
public:
    static constexpr int kLength = 255;
    static constexpr int kData = 223;
    static constexpr int kRoots = 32;
    static constexpr int kDepth = 4;        // codewords per frame
    static constexpr int kFrameOffset = 4;  // the marker precedes them

    // How the syndromes are computed: Horner's rule with byte tables, or
    // byte shuffles over 32 syndromes at once.
    // Scalar or Avx2.
    using Kernel = cpu::InstructionSet;
    static bool supported(Kernel kernel);

    ReedSolomon();  // the fastest kernel this processor runs
    explicit ReedSolomon(Kernel kernel);

    // Copies codeword i (frame bytes 4 + i + 4k) into the working buffer.
    void gather(const uint8_t* frame, int i);
    // Corrects the working codeword: the number of data bytes changed
    // (0..16), or -1 when it cannot be decoded.
    int correct();
    // Writes the corrected codeword to the same interleaved frame positions.
    void scatter(uint8_t* frame, int i) const;

    // Corrects one codeword in place, same result as correct().
    int correct(uint8_t* codeword) const;

    std::array<uint8_t, kLength>& codeword() { return m_codeword; }

private:
    uint8_t multiply(uint8_t a, uint8_t b) const;
    void syndromes(const uint8_t* codeword, uint8_t* s) const;
    void syndromesScalar(const uint8_t* codeword, uint8_t* s) const;
#if defined(__x86_64__)
    void syndromesAvx2(const uint8_t* codeword, uint8_t* s) const;
#endif

    std::array<uint8_t, 512> m_exp{};  // alpha^i for i = 0..511
    std::array<int, 256> m_log{};      // log of the non-zero elements; m_log[0] unused
    // Horner steps of the syndromes: multiplication by each evaluation point.
    std::array<std::array<uint8_t, 256>, kRoots> m_timesRoot{};
    // Products split by nibble: r * x and r * (x << 4) for x = 0..15, and
    // the nibbles of every evaluation point's power for each codeword byte.
    alignas(32) std::array<std::array<uint8_t, 16>, 256> m_timesLowNibble{};
    alignas(32) std::array<std::array<uint8_t, 16>, 256> m_timesHighNibble{};
    alignas(32) std::array<std::array<uint8_t, kRoots>, kLength> m_powerLowNibble{};
    alignas(32) std::array<std::array<uint8_t, kRoots>, kLength> m_powerHighNibble{};
    Kernel m_kernel;
    std::array<uint8_t, kLength> m_codeword{};
};

}  // namespace decoder::protocol::lrpt
