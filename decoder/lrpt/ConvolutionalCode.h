#pragma once
// The rate-1/2, constraint-length-7 convolutional code of the downlink:
// generator masks, the encoder, and the bit helpers shared by the decoder.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace decoder::protocol::lrpt {

namespace conv {

constexpr int kStates = 64;            // 6 bits of encoder memory
constexpr uint8_t kPolyFirst = 0x4F;   // first output bit of every step
constexpr uint8_t kPolySecond = 0x6D;  // second output bit

constexpr int parity(unsigned v) {
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return static_cast<int>(v & 1u);
}

// The two code bits (first in bit 1, second in bit 0) produced when the
// 7-bit shift register holds `reg` (newest input in bit 0).
constexpr int outputs(unsigned reg) {
    return (parity(reg & kPolyFirst) << 1) | parity(reg & kPolySecond);
}

}  // namespace conv

// Encodes message bytes (most significant bit first) from the all-zero state,
// followed by 8 zero flush bits; the code bits are packed most significant
// bit first: 2 * (8 * count + 8) bits.
std::vector<uint8_t> convolutionalEncode(const uint8_t* message, size_t count);

}  // namespace decoder::protocol::lrpt
