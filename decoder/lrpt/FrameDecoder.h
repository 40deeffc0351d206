#pragma once
// Softbits to corrected 1024-byte CADU frames: sync search, Viterbi,
// derandomisation, Reed-Solomon.

#include <cstddef>
#include <cstdint>
#include <functional>

class FrameDecoder {
public:
    using FrameCallback = std::function<void(const uint8_t* frame, size_t length)>;

    FrameDecoder(bool deinterleave, bool oqpsk, bool differential);

    // Decodes a whole softbit buffer (modified in place by the deinterleaver),
    // calling onFrame once per corrected frame; returns the number delivered.
    uint32_t decode(int8_t* softbits, size_t length, const FrameCallback& onFrame);

private:
    bool m_deinterleave;
    bool m_oqpsk;
    bool m_differential;
};
