#pragma once
// The compression building blocks of MSU-MR segments: the luminance
// Huffman tables with 16-bit look-ahead decoding, the quality-scaled
// quantisation table, the zigzag order and the 8x8 inverse DCT.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace decoder::protocol::lrpt::msumr {

// Most-significant-bit-first reader that yields 0 bits past the end.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t length) : m_data(data), m_bytes(length) {}

    // The next 32 bits, without consuming them.
    uint32_t peek32() const {
        const size_t byte = m_pos >> 3;
        uint64_t window;
        if (byte + 5 <= m_bytes) {
            window = (uint64_t(m_data[byte]) << 32) | (uint64_t(m_data[byte + 1]) << 24) |
                     (uint64_t(m_data[byte + 2]) << 16) | (uint64_t(m_data[byte + 3]) << 8) | m_data[byte + 4];
        } else {
            window = 0;
            for (size_t i = 0; i < 5; ++i) window = (window << 8) | (byte + i < m_bytes ? m_data[byte + i] : 0u);
        }
        return static_cast<uint32_t>(window >> (8 - (m_pos & 7)));
    }
    uint32_t peek16() const { return peek32() >> 16; }
    void skip(unsigned bits) { m_pos += bits; }
    // Up to 16 bits.
    uint32_t read(unsigned bits) {
        if (bits == 0) return 0;
        const uint32_t value = peek16() >> (16 - bits);
        m_pos += bits;
        return value;
    }

private:
    const uint8_t* m_data;
    size_t m_bytes;
    size_t m_pos = 0;
};

// A coefficient of `size` bits as sent: values whose top bit is 0 are negative.
inline int extendSigned(uint32_t bits, unsigned size) {
    if (size == 0) return 0;
    const int value = static_cast<int>(bits);
    return (bits >> (size - 1)) ? value : value - (1 << size) + 1;
}

struct AcCode {
    uint8_t run;
    uint8_t size;
    uint8_t length;  // code length in bits
};

// Code lengths and symbols of a canonical Huffman table, as JPEG lists them.
struct HuffmanTableDefinition {
    std::array<uint8_t, 16> countsPerLength;  // codes of length 1 .. 16
    std::vector<uint8_t> symbols;
};
const HuffmanTableDefinition& luminanceDcSpec();
const HuffmanTableDefinition& luminanceAcSpec();

// The canonical code of each symbol of a table, in the order of its symbols.
struct HuffmanCode {
    uint16_t code;
    uint8_t length;
    uint8_t symbol;
};
std::vector<HuffmanCode> canonicalCodes(const HuffmanTableDefinition& definition);

class HuffmanTables {
public:
    HuffmanTables();

    // Category (0 .. 11) of the DC code that starts the 16-bit look-ahead, or -1.
    int dcCategory(uint32_t lookahead) const { return m_dc[lookahead]; }
    unsigned dcCodeLength(int category) const { return m_dcLength[category]; }
    // Index into acCodes() of the AC code that starts the look-ahead, or -1.
    int acIndex(uint32_t lookahead) const { return m_ac[lookahead]; }
    const AcCode& acCode(int index) const { return m_acCodes[index]; }
    const std::vector<AcCode>& acCodes() const { return m_acCodes; }

private:
    std::vector<int8_t> m_dc;
    std::array<uint8_t, 12> m_dcLength{};
    std::vector<int16_t> m_ac;
    std::vector<AcCode> m_acCodes;
};

// Zigzag position of the coefficient at natural (row-major) position n.
extern const std::array<uint8_t, 64> kZigzagOfNatural;
// The luminance quantisation table of baseline JPEG, natural order.
extern const std::array<uint8_t, 64> kStandardQuantisation;

// Quantisation table of quality factor q, natural order.
std::array<int, 64> quantisationTable(int quality);

// f(x, y) = 1/4 sum_u sum_v C(u) C(v) F[8v + u] cos((2x+1)u pi/16) cos((2y+1)v pi/16),
// evaluated separably (rows, then columns) in single precision.
class InverseDct {
public:
    InverseDct();
    // coefficients: 64 values in natural order; pixels: row-major 8x8, out[8y + x].
    void transform(const float* coefficients, float* pixels) const;
    // T[k][u] = cos((2k + 1) u pi / 16)
    float cosine(int k, int u) const { return m_cos[k][u]; }
    float scale(int u) const { return m_scale[u]; }

private:
    float m_cos[8][8];
    float m_scale[8];
    float m_basis[8][8];   // C(u) * T[k][u] / 2
    float m_basisT[8][8];  // the same, transposed
};

}  // namespace decoder::protocol::lrpt::msumr
