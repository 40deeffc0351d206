#pragma once
// One MSU-MR image segment: 14 consecutive 8x8 blocks of a channel's 8-row
// line, transformed, quantised and Huffman-coded, behind its 14-byte header.

#include <array>
#include <cstdint>
#include <vector>

#include "BlockTransform.h"

namespace synth {

constexpr int kBlocksPerSegment = 14;
constexpr int kSegmentsPerLine = 14;
constexpr int kLineWidth = 1568;   // pixels, 196 blocks
constexpr int kSegmentHeaderSize = 14;

// Time stamp carried in the first 8 header bytes (not used for placement).
struct SegmentTime {
    uint16_t day = 0;
    uint32_t millisecondOfDay = 0;
    uint16_t microsecond = 0;
};

struct EncodedSegment {
    std::vector<uint8_t> bytes;                                       // header + coded blocks
    std::array<CoefficientBlock, kBlocksPerSegment> coefficients{};  // what was coded
    std::array<PixelBlock, kBlocksPerSegment> decoded{};             // what a decoder reconstructs
    int adjustedBlocks = 0;  // blocks with a coefficient moved off a rounding tie
    int residualTies = 0;    // pixels still near a rounding boundary
};

// Huffman-codes the blocks of one segment (DC predictor starting at 0);
// the data are completed with 1 bits to a whole byte.
std::vector<uint8_t> huffmanEncode(const std::array<CoefficientBlock, kBlocksPerSegment>& blocks);

class SegmentEncoder {
public:
    explicit SegmentEncoder(int quality);

    int quality() const { return m_quality; }
    const std::array<int, 64>& quantisation() const { return m_quant; }

    // Encodes blocks mcu .. mcu + 13 of an 8-row strip (row-major, kLineWidth
    // pixels per row).
    EncodedSegment encode(const uint8_t* strip, int mcu, const SegmentTime& time) const;

private:
    int m_quality;
    std::array<int, 64> m_quant;
};

}  // namespace synth
