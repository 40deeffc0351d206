#pragma once
// The baseline JPEG tables the imager's segments are coded with: the
// luminance quantisation table, the zigzag order and the luminance Huffman
// codes, plus the quality scaling of the quantisation table.

#include <array>
#include <cstdint>

namespace synth {

// Luminance quantisation table in natural (row-major) order.
extern const std::array<int, 64> kLuminanceQuant;

// kZigzag[k] = natural index of the k-th coefficient in transmission order.
extern const std::array<int, 64> kZigzag;

struct HuffmanCode {
    uint16_t bits = 0;    // code, right-aligned
    uint8_t length = 0;   // 0 when the symbol has no code
};

// Codes of the luminance DC table indexed by category (0..11) and of the
// luminance AC table indexed by (run << 4) | size.
const std::array<HuffmanCode, 12>& dcLuminanceCodes();
const std::array<HuffmanCode, 256>& acLuminanceCodes();

// Code lengths (counts for lengths 1..16) and symbol lists of both tables,
// from which the canonical codes are built.
extern const std::array<uint8_t, 16> kDcLuminanceCounts;
extern const std::array<uint8_t, 12> kDcLuminanceSymbols;
extern const std::array<uint8_t, 16> kAcLuminanceCounts;
extern const std::array<uint8_t, 162> kAcLuminanceSymbols;

// Quantisation table for quality factor q, natural order: the luminance table
// scaled by (5000 / q for 21..49, otherwise 200 - 2q) / 100, rounded half
// away from zero, never below 1.
std::array<int, 64> quantisationTable(int quality);

}  // namespace synth
