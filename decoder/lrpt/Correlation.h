#pragma once
// Search for the encoded sync marker in a soft symbol stream, against every
// phase ambiguity of the constellation: 8 patterns for QPSK, 16 for OQPSK
// (the second eight with the second value of every pair delayed one pair).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "dsp/InstructionSets.h"

namespace decoder::protocol::lrpt {

class Correlation {
public:
    static constexpr size_t kLength = 64;       // soft values compared per position
    static constexpr uint32_t kThreshold = 54;  // matches needed for a hit

    struct CorellationResult {
        uint32_t correlation;  // matching symbol bits, 54..64
        uint32_t position;     // index of the first soft value of the match
    };
    // Receives a hit and its pattern index; returns how many soft values it
    // consumed from the hit position. The search continues one value after.
    using HitCallback = std::function<size_t(const CorellationResult&, uint16_t pattern)>;

    using Pattern = std::array<uint8_t, kLength>;  // 0xFF for a 1 bit, 0x00 for a 0

    Correlation(uint32_t syncLow, uint32_t syncHigh, bool oqpsk);

    const std::vector<Pattern>& patterns() const { return m_patterns; }

    // How the packed search counts: scalar code, the popcount instruction
    // (Popcnt), or eight positions at once with AVX-512 (Avx512).
    using Kernel = cpu::InstructionSet;
    static bool supported(Kernel kernel);
    static Kernel fastestKernel();

    // Bit-packed search, the production path (fastest kernel by default).
    void search(const int8_t* soft, size_t length, const HitCallback& onHit) const;
    void search(const int8_t* soft, size_t length, const HitCallback& onHit, Kernel kernel) const;
    // Matching symbol bits of one pattern over the 64 values at `soft`.
    uint32_t matches(const int8_t* soft, uint16_t pattern) const;

    // Value-by-value comparison: the reference the packed search must equal.
    void searchReference(const int8_t* soft, size_t length, const HitCallback& onHit) const;

    // A soft value reads as a 1 when it is negative, as the block pipeline
    // takes it (its decoder soft bit 127 - v then leans to 1): the most
    // confident positive value, +127, reads as a 0 like every other.
    static bool readsAsOne(int8_t v) { return v < 0; }

    // Patterns 4g .. 4g + 3 differ only by inverted pair values and share
    // one base word: pattern 4g + v is the base with the first values
    // inverted when v is 2 or 3 and the second values when v is 1 or 2.
    // Bit k of a word belongs to soft value k.
    struct Group {
        uint64_t base;
        uint64_t first;   // bits of the first values of the pairs
        uint64_t second;  // bits of the second values that inversion touches
        uint64_t fixed;   // bits no inversion touches (the empty slot of the delayed patterns)
    };

private:
    std::vector<Pattern> m_patterns;
    std::vector<Group> m_groups;
};

}  // namespace decoder::protocol::lrpt
