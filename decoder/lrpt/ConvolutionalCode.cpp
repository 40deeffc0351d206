#include "lrpt/ConvolutionalCode.h"

#include <array>

namespace decoder::protocol::lrpt {

namespace {

// For every encoder state (last 6 input bits) and input nibble: the 8 code
// bits, most significant first, and the state afterwards.
struct NibbleStep {
    uint8_t codeBits;
    uint8_t nextState;
};

std::array<NibbleStep, conv::kStates * 16> buildNibbleTable() {
    std::array<NibbleStep, conv::kStates * 16> table{};
    for (unsigned state = 0; state < conv::kStates; ++state) {
        for (unsigned nibble = 0; nibble < 16; ++nibble) {
            unsigned reg = state;
            unsigned bits = 0;
            for (int k = 3; k >= 0; --k) {
                reg = ((reg << 1) | ((nibble >> k) & 1u)) & 0x7F;
                bits = (bits << 2) | static_cast<unsigned>(conv::outputs(reg));
            }
            table[state * 16 + nibble] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(reg & 0x3F)};
        }
    }
    return table;
}

const std::array<NibbleStep, conv::kStates * 16> kNibbleTable = buildNibbleTable();

}  // namespace

std::vector<uint8_t> convolutionalEncode(const uint8_t* message, size_t count) {
    std::vector<uint8_t> encoded(2 * (count + 1));
    unsigned state = 0;
    for (size_t i = 0; i <= count; ++i) {
        const unsigned byte = i < count ? message[i] : 0u;  // the last byte is the flush
        const NibbleStep high = kNibbleTable[state * 16 + (byte >> 4)];
        const NibbleStep low = kNibbleTable[high.nextState * 16 + (byte & 15u)];
        encoded[2 * i] = high.codeBits;
        encoded[2 * i + 1] = low.codeBits;
        state = low.nextState;
    }
    return encoded;
}

}  // namespace decoder::protocol::lrpt
