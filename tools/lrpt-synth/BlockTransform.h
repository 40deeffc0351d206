#pragma once
// 8x8 block transforms of the imager's segments: the forward DCT with
// quantisation, and the reconstruction a decoder makes from the quantised
// coefficients (its inverse DCT, +128, rounded half away from zero, clamped).

#include <array>
#include <cstddef>
#include <cstdint>

namespace synth {

using PixelBlock = std::array<uint8_t, 64>;   // row-major, y * 8 + x
using CoefficientBlock = std::array<int, 64>; // transmission (zigzag) order

// Largest magnitudes the Huffman tables can carry.
constexpr int kMaxDc = 1023;  // keeps every DC difference within category 11
constexpr int kMaxAc = 1023;  // size 10

// Forward DCT of (pixel - 128), divided by the quantisation table (natural
// order) and rounded half away from zero; clamped to the codable range.
CoefficientBlock quantiseBlock(const PixelBlock& pixels, const std::array<int, 64>& quant);

// The pixels a decoder reconstructs from quantised coefficients. `ties`, when
// given, receives the number of pixels whose unrounded value lies within
// `margin` of a rounding boundary, where single-precision arithmetic in a
// different summation order could round the other way.
PixelBlock reconstructBlock(const CoefficientBlock& coefficients, const std::array<int, 64>& quant,
                            int* ties = nullptr, double margin = 1e-3);

}  // namespace synth
