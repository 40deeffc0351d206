/*
 * Supplies the tables and the inverse transform for decoding 8x8 JPEG-style blocks. The Huffman
 * definitions are expanded into canonical codes, which the HuffmanTables constructor spreads over
 * 65536-entry arrays, so one 16-bit look-ahead finds a code without a bit-by-bit search. The
 * quantisation table is scaled from a quality value, and InverseDct turns 64 coefficients into 64
 * pixels with a basis computed once in its constructor.
 */
#include "lrpt/msumr/Codec.h"

#include <cmath>

namespace decoder::protocol::lrpt::msumr {

// Entry n - 1 of the first list counts the codes of n bits; the second lists the symbols in order
// of increasing code.
const HuffmanTableDefinition& luminanceDcSpec() {
    static const HuffmanTableDefinition definition{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    return definition;
}

const HuffmanTableDefinition& luminanceAcSpec() {
    static const HuffmanTableDefinition definition{
        {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
        {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
         0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
         0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
         0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
         0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
         0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
         0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
         0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
         0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
         0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
         0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
    return definition;
}

// Codes count upwards within a length and gain a zero bit at each longer one. For the DC table,
// the single 2-bit code is 00, the five 3-bit codes are 010 to 110, and the next is 1110. The
// second loop condition stops at the end of a symbol list shorter than its counts.
std::vector<HuffmanCode> canonicalCodes(const HuffmanTableDefinition& definition) {
    std::vector<HuffmanCode> codes;
    uint32_t code = 0;
    size_t next = 0;
    for (unsigned length = 1; length <= 16; ++length) {
        for (unsigned i = 0; i < definition.countsPerLength[length - 1] && next < definition.symbols.size(); ++i)
            codes.push_back({static_cast<uint16_t>(code++), static_cast<uint8_t>(length), definition.symbols[next++]});
        code <<= 1;
    }
    return codes;
}

namespace {

// Marks every 16-bit look-ahead that starts with `code` by `value`.
template <typename T>
void fillPrefix(std::vector<T>& table, const HuffmanCode& code, T value) {
    // The bits after the code can take any value, so a 3-bit code 010 fills the 8192 entries from
    // 16384 to 24575. No code is a prefix of another, so these ranges don't overlap.
    const unsigned free = 16 - code.length;
    const uint32_t first = static_cast<uint32_t>(code.code) << free;
    for (uint32_t i = 0; i < (1u << free); ++i) table[first + i] = value;
}

}  // namespace

// Look-aheads that match no code keep the value -1.
HuffmanTables::HuffmanTables() : m_dc(65536, -1), m_ac(65536, -1) {
    for (const HuffmanCode& c : canonicalCodes(luminanceDcSpec())) {
        m_dcLength[c.symbol] = c.length;
        fillPrefix<int8_t>(m_dc, c, static_cast<int8_t>(c.symbol));
    }
    for (const HuffmanCode& c : canonicalCodes(luminanceAcSpec())) {
        // The AC table stores an index into m_acCodes, not the symbol, so the size must be read
        // before the push below. Symbol 0x31 is stored there as 3 and 1 with its code length.
        fillPrefix<int16_t>(m_ac, c, static_cast<int16_t>(m_acCodes.size()));
        m_acCodes.push_back({static_cast<uint8_t>(c.symbol >> 4), static_cast<uint8_t>(c.symbol & 15), c.length});
    }
}

// Indexed by row-major position, giving the place in the zigzag scan: entry 8, the start of the
// second row, is 2.
const std::array<uint8_t, 64> kZigzagOfNatural = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42, 3,  8,  12, 17, 25, 30,
    41, 43, 9,  11, 18, 24, 31, 40, 44, 53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38,
    46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};

const std::array<uint8_t, 64> kStandardQuantisation = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// Returns the steps in row-major order, like the base table. Quality 50 gives scale 1; quality 25
// doubles the first entry to 32, and quality 80 reduces it from 16 to 6.
std::array<int, 64> quantisationTable(int quality) {
    const double percent = (quality >= 21 && quality <= 49) ? 5000.0 / quality : 200.0 - 2.0 * quality;
    const float scale = static_cast<float>(percent) / 100.0f;
    std::array<int, 64> table{};
    for (int k = 0; k < 64; ++k) {
        const int entry = static_cast<int>(std::round(kStandardQuantisation[k] * scale));
        // At quality 100 the scale is 0, and this floor turns every entry into 1.
        table[k] = entry < 1 ? 1 : entry;
    }
    return table;
}

InverseDct::InverseDct() {
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 8; ++k)
        for (int u = 0; u < 8; ++u) m_cos[k][u] = static_cast<float>(std::cos((2 * k + 1) * u * pi / 16.0));
    m_scale[0] = static_cast<float>(1.0 / std::sqrt(2.0));
    for (int u = 1; u < 8; ++u) m_scale[u] = 1.0f;
    // The factor 0.5 is applied once per pass, giving the 1/4 of the two-dimensional transform.
    // The transposed copy puts the eight outputs of one frequency side by side, ready for load4.
    for (int k = 0; k < 8; ++k)
        for (int u = 0; u < 8; ++u) m_basis[k][u] = m_basisT[u][k] = m_scale[u] * m_cos[k][u] * 0.5f;
}

namespace {
// Four floats side by side (GCC vector extension: SSE on x86-64, NEON on
// aarch64, plain code elsewhere). Lanes are independent, so every output is
// summed in the same order as a scalar loop would.
typedef float Float4 __attribute__((vector_size(16)));

// Copying through memcpy lets p have any float alignment.
Float4 load4(const float* p) {
    Float4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
void store4(float* p, Float4 v) { __builtin_memcpy(p, &v, sizeof v); }
}  // namespace

// All coefficients are read before the first pixel is stored, so both pointers may name the same
// block. A lone first coefficient of 8 gives about 1 in every pixel; no offset or clamping is
// applied here.
void InverseDct::transform(const float* coefficients, float* pixels) const {
    // Rows of frequencies v: g[v][x] = sum_u B[x][u] F[8v + u]. Rows of zero
    // coefficients give zero and are left out of the column sums (adding an
    // exact zero changes nothing).
    Float4 rows[8][2];
    bool nonZero[8];
    for (int v = 0; v < 8; ++v) {
        const float* f = coefficients + 8 * v;
        Float4 low = {0, 0, 0, 0}, high = {0, 0, 0, 0};
        bool any = false;
        for (int u = 0; u < 8; ++u) any |= f[u] != 0.0f;
        if (any) {
            for (int u = 0; u < 8; ++u) {
                low += load4(m_basisT[u]) * f[u];
                high += load4(m_basisT[u] + 4) * f[u];
            }
        }
        rows[v][0] = low;
        rows[v][1] = high;
        nonZero[v] = any;
    }
    // Columns: f(x, y) = sum_v B[y][v] g[v][x]
    for (int y = 0; y < 8; ++y) {
        Float4 low = {0, 0, 0, 0}, high = {0, 0, 0, 0};
        for (int v = 0; v < 8; ++v) {
            if (!nonZero[v]) continue;
            low += rows[v][0] * m_basis[y][v];
            high += rows[v][1] * m_basis[y][v];
        }
        store4(pixels + 8 * y, low);
        store4(pixels + 8 * y + 4, high);
    }
}

}  // namespace decoder::protocol::lrpt::msumr
