#pragma once
// Reed-Solomon (255, 223) encoder of the transfer frames: GF(2^8) generated
// by x^8 + x^7 + x^2 + x + 1, generator roots alpha^(11 j) for j = 112..143,
// conventional (polynomial) representation, codewords interleaved 4 deep.

#include <array>
#include <cstdint>

namespace synth {

constexpr int kRsDataBytes = 223;
constexpr int kRsCheckBytes = 32;
constexpr int kRsInterleave = 4;

// The 32 check bytes of one codeword (coefficients of x^31 .. x^0).
std::array<uint8_t, kRsCheckBytes> reedSolomonCheckBytes(const uint8_t* data223);

// Fills bytes 896..1023 of a 1024-byte frame: codeword i takes the bytes
// 4 + i + 4k, k = 0..254, its data being bytes 4..895.
void addReedSolomon(uint8_t* frame);

}  // namespace synth
