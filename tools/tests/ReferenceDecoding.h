/*
 * Turns a Huffman bit stream back into coefficient blocks, and one such block into 8x8 pixels, so
 * that tests can compare both with what an encoder reports. decodeBlocks reads through one
 * BitReader, taking a DC code and then AC codes for each block, and carries the DC predictor from
 * block to block. Coefficients stay in zigzag order until decoderPixels reorders them. Bad codes
 * are reported as test expectations, so callers must be running inside a test.
 */
#pragma once
// Decoding written for the tests from the published formats, independent of
// the generator's encoders: the standard luminance Huffman tables, a
// canonical Huffman decoder and the single-precision block reconstruction
// of the segment format.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BlockTransform.h"

namespace reference {

using synth::CoefficientBlock;
using synth::PixelBlock;

// The standard luminance tables (ITU-T T.81 Annex K.3), kept apart from the
// generator's copy: code counts per length 1..16, then the symbols.
const int kDcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// The counts add up to 162, the length of kAcSymbols. HuffmanTable receives no array size, so the
// two must stay in step.
const int kAcCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 125};
const int kAcSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14,
    0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09,
    0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a,
    0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65,
    0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88,
    0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9,
    0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca,
    0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
    0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
// Maps a zigzag position to a row-major index: position 2 gives 8, the first coefficient of the
// second row.
const int kNaturalOrder[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                               41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                               30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    int bit() {
        const size_t byte = m_pos / 8;
        // Bits come most significant first. Past the end zeros are returned while the position
        // still advances, so position() can exceed the data size.
        const int b = byte < m_size ? (m_data[byte] >> (7 - m_pos % 8)) & 1 : 0;
        ++m_pos;
        return b;
    }
    int bits(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) v = (v << 1) | bit();
        return v;
    }
    size_t position() const { return m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Canonical Huffman decoding, one bit at a time.
class HuffmanTable {
public:
    // Stores, for each length, the first code and the index of its symbol. With the DC counts,
    // length 2 holds only 00, then (0 + 1) << 1 makes length 3 start at 010. The symbol array is
    // not copied and must outlive the table.
    HuffmanTable(const int* counts, const int* symbols) {
        int code = 0, k = 0;
        for (int len = 1; len <= 16; ++len) {
            m_first[len] = code;
            m_index[len] = k;
            m_count[len] = counts[len - 1];
            code += counts[len - 1];
            k += counts[len - 1];
            code <<= 1;
        }
        m_symbols = symbols;
    }
    int decode(BitReader& r) const {
        int code = 0;
        for (int len = 1; len <= 16; ++len) {
            code = (code << 1) | r.bit();
            // The difference cannot be negative, because a code that failed at a shorter length
            // lies beyond that length's last code. DC bits 110 give 6 - 2 = 4, below the count of
            // 5, so the symbol is at index 1 + 4.
            if (code - m_first[len] < m_count[len]) return m_symbols[m_index[len] + code - m_first[len]];
        }
        return -1;
    }

private:
    int m_first[17]{}, m_index[17]{}, m_count[17]{};
    const int* m_symbols;
};

// Values with a leading zero bit are negative: with size 3, bits 101 stay 5, while 010 becomes 2 -
// 8 + 1 = -5.
inline int extend(int bits, int size) { return size == 0 ? 0 : (bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits); }

// On a bad code the blocks finished so far are returned and bitsUsed is left untouched, so callers
// should check the block count first.
inline std::vector<CoefficientBlock> decodeBlocks(const std::vector<uint8_t>& data, int blocks, size_t* bitsUsed = nullptr) {
    static const int dcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    static const HuffmanTable dc(kDcCounts, dcSymbols), ac(kAcCounts, kAcSymbols);
    BitReader r(data.data(), data.size());
    std::vector<CoefficientBlock> out;
    int predictor = 0;
    for (int b = 0; b < blocks; ++b) {
        CoefficientBlock c{};
        const int size = dc.decode(r);
        EXPECT_GE(size, 0) << "bad DC code in block " << b;
        if (size < 0) return out;
        // The stream holds DC differences, so the sum must run across blocks and starts at zero
        // once per call.
        predictor += extend(r.bits(size), size);
        c[0] = predictor;
        for (int m = 1; m < 64;) {
            const int rs = ac.decode(r);
            EXPECT_GE(rs, 0) << "bad AC code in block " << b;
            if (rs < 0) return out;
            // End of block: the remaining coefficients keep the zeros they were initialised with.
            // A block whose last coefficient is at 63 leaves the loop without this code.
            if (rs == 0) break;
            const int run = rs >> 4, sz = rs & 15;
            m += run;
            if (sz) {
                EXPECT_LT(m, 64);
                if (m < 64) c[m] = extend(r.bits(sz), sz);
            }
            // Steps over the coefficient just placed. For 0xF0 it adds the sixteenth zero to the
            // run of 15.
            ++m;
        }
        out.push_back(c);
    }
    if (bitsUsed) *bitsUsed = r.position();
    return out;
}

// The decoder's reconstruction as the segment format defines it: dequantise
// into natural order, single-precision inverse DCT with the cosine table,
// +128, rounded half away from zero, clamped.
inline PixelBlock decoderPixels(const CoefficientBlock& c, const std::array<int, 64>& quant) {
    float T[8][8], C[8];
    for (int k = 0; k < 8; ++k)
        for (int u = 0; u < 8; ++u) T[k][u] = static_cast<float>(std::cos((2 * k + 1) * u * M_PI / 16));
    for (int u = 0; u < 8; ++u) C[u] = u == 0 ? static_cast<float>(1 / std::sqrt(2.0)) : 1.0f;
    float block[64];
    // Coefficients are indexed in zigzag order but the quantiser in natural order, hence the
    // lookup on both sides.
    for (int n = 0; n < 64; ++n) block[kNaturalOrder[n]] = static_cast<float>(c[n] * quant[kNaturalOrder[n]]);
    PixelBlock px{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            float s = 0;
            // u is the horizontal frequency and v the vertical one; swapping them would transpose
            // the picture.
            for (int u = 0; u < 8; ++u)
                for (int v = 0; v < 8; ++v) s += C[u] * C[v] * block[8 * v + u] * T[x][u] * T[y][v];
            const float f = 0.25f * s + 128.0f;
            // Clamping comes before the narrowing cast, so 260 becomes 255 instead of wrapping to
            // 4.
            px[y * 8 + x] = static_cast<uint8_t>(std::clamp(std::lround(f), 0L, 255L));
        }
    return px;
}

}  // namespace reference
