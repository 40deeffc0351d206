#pragma once
// The CCSDS pseudo-random sequence (x^8 + x^7 + x^5 + x^3 + 1, register
// started all ones), 255 bytes long, XORed over bytes 4..1023 of a frame.

#include <array>
#include <cstdint>

namespace synth {

const std::array<uint8_t, 255>& pseudoRandomSequence();

// XORs frame byte 4 + i with sequence byte i mod 255 (its own inverse).
void randomise(uint8_t* frame1024);

}  // namespace synth
