#pragma once
// The pseudo-random sequence XORed over transfer frames (polynomial
// x^8 + x^7 + x^5 + x^3 + 1, register started all ones), period 255 bytes.

#include <array>
#include <cstddef>
#include <cstdint>

namespace decoder::protocol::lrpt {

const std::array<uint8_t, 255>& pseudoRandomSequence();

// XORs data[i] with byte i mod 255 of the sequence.
void derandomise(uint8_t* data, size_t length);

}  // namespace decoder::protocol::lrpt
