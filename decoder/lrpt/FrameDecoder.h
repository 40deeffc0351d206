#pragma once
// Softbits to corrected 1024-byte CADU frames: sync search, Viterbi,
// derandomisation, Reed-Solomon.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <vector>

#include "lrpt/Correlation.h"
#include "lrpt/ReedSolomon.h"
#include "lrpt/Viterbi.h"

class FrameDecoder {
public:
    using FrameCallback = std::function<void(const uint8_t* frame, size_t length)>;

    static constexpr size_t kFrameBytes = 1024;
    static constexpr size_t kBlockSoftValues = 16384;  // soft values per frame

    FrameDecoder(bool deinterleave, bool oqpsk, bool differential);

    // Decodes a whole softbit buffer (modified in place by the deinterleaver),
    // calling onFrame once per corrected frame; returns the number delivered.
    uint32_t decode(int8_t* softbits, size_t length, const FrameCallback& onFrame);

    // Where the progress and status lines go (standard output by default).
    void setConsole(std::ostream& console) { m_console = &console; }

private:
    // The hit callback: decodes blocks from the hit while they pass
    // Reed-Solomon; returns the soft values consumed.
    size_t decodeBlocks(const int8_t* soft, size_t length, uint32_t position, uint16_t pattern,
                        const FrameCallback& onFrame);
    // One block at `start`: true when all four codewords decoded.
    bool decodeBlock(const int8_t* soft, size_t start, uint16_t pattern);
    void printStatus(size_t position, uint16_t pattern, uint32_t syncValue) const;

    bool m_deinterleave;
    bool m_differential;
    decoder::protocol::lrpt::Correlation m_correlation;
    decoder::protocol::lrpt::ViterbiDecoder m_viterbi;
    decoder::protocol::lrpt::ReedSolomon m_reedSolomon;
    std::vector<uint8_t> m_softBlock;
    std::array<uint8_t, kFrameBytes> m_decodedFrame{};
    std::array<uint8_t, kFrameBytes> m_outputFrame{};
    std::array<int32_t, 4> m_rsResults{};
    uint32_t m_syncCount = 0;
    uint32_t m_frameCount = 0;
    std::ostream* m_console = &std::cout;
};
