/*
 * Derives the coding tables for baseline JPEG luminance blocks from literal arrays. The count and
 * symbol arrays feed canonicalCodes(), and the two accessors keep its results in function-local
 * statics, built at the first call and shared by later callers. quantisationTable() keeps no state
 * and scales kLuminanceQuant anew at each call.
 */
#include "JpegTables.h"

#include <cmath>

namespace synth {

const std::array<int, 64> kLuminanceQuant = {
    16, 11, 10, 16, 24,  40,  51,  61,   //
    12, 12, 14, 19, 26,  58,  60,  55,   //
    14, 13, 16, 24, 40,  57,  69,  56,   //
    14, 17, 22, 29, 51,  87,  80,  62,   //
    18, 22, 37, 56, 68,  109, 103, 77,   //
    24, 35, 55, 64, 81,  104, 113, 92,   //
    49, 64, 78, 87, 103, 121, 120, 101,  //
    72, 92, 95, 98, 112, 100, 103, 99};

const std::array<int, 64> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,   //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,  //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,  //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

const std::array<uint8_t, 16> kDcLuminanceCounts = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const std::array<uint8_t, 12> kDcLuminanceSymbols = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

const std::array<uint8_t, 16> kAcLuminanceCounts = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const std::array<uint8_t, 162> kAcLuminanceSymbols = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
    0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
    0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa};

namespace {

// Canonical code assignment: codes of each length follow the previous
// length's last code, shifted left by one.
template <size_t N, size_t S>
std::array<HuffmanCode, N> canonicalCodes(const std::array<uint8_t, 16>& counts, const std::array<uint8_t, S>& symbols) {
    // Value-initialised, so a symbol absent from the list keeps length 0. Neither index below is
    // checked: the counts must add up to S (162 for AC) and N must exceed the largest symbol
    // (0xfa, under 256).
    std::array<HuffmanCode, N> codes{};
    uint16_t code = 0;
    size_t next = 0;
    for (int length = 1; length <= 16; ++length) {
        // With the DC counts 0, 1, 5, 1, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and
        // symbol 6 gets 1110.
        for (int i = 0; i < counts[length - 1]; ++i) {
            codes[symbols[next++]] = {code, static_cast<uint8_t>(length)};
            ++code;
        }
        code <<= 1;
    }
    return codes;
}

}  // namespace

const std::array<HuffmanCode, 12>& dcLuminanceCodes() {
    static const auto codes = canonicalCodes<12>(kDcLuminanceCounts, kDcLuminanceSymbols);
    return codes;
}

const std::array<HuffmanCode, 256>& acLuminanceCodes() {
    static const auto codes = canonicalCodes<256>(kAcLuminanceCounts, kAcLuminanceSymbols);
    return codes;
}

std::array<int, 64> quantisationTable(int quality) {
    // Quality 80 gives 40 percent, 40 gives 125 percent, and 100 gives 0.
    const double percent = (quality >= 21 && quality <= 49) ? 5000.0 / quality : 200.0 - 2.0 * quality;
    const float scale = static_cast<float>(percent) / 100.0f;
    std::array<int, 64> table{};
    for (int k = 0; k < 64; ++k) {
        const float entry = std::round(static_cast<float>(kLuminanceQuant[k]) * scale);
        // At quality 80 the entry 16 scales to 6.4 and is stored as 6. From quality 100 up the
        // scale is zero or negative, so this floor sets every entry to 1 and no quantiser step
        // becomes zero.
        table[k] = entry < 1.0f ? 1 : static_cast<int>(entry);
    }
    return table;
}

}  // namespace synth
