#include "lrpt/ConvolutionalCode.h"

#include <array>

namespace decoder::protocol::lrpt {

namespace {

// The code is linear: the 16 code bits of one input byte are those the byte
// makes from the zero state XOR those the previous state makes with a zero
// byte. Afterwards the state is the byte's low 6 bits.
struct ByteTables {
    std::array<uint16_t, 256> fromByte{};
    std::array<uint16_t, conv::kStates> fromState{};
};

uint16_t encodeByte(unsigned state, unsigned byte) {
    unsigned reg = state, bits = 0;
    for (int k = 7; k >= 0; --k) {
        reg = ((reg << 1) | ((byte >> k) & 1u)) & 0x7F;
        bits = (bits << 2) | static_cast<unsigned>(conv::outputs(reg));
    }
    return static_cast<uint16_t>(bits);
}

ByteTables buildTables() {
    ByteTables t;
    for (unsigned b = 0; b < 256; ++b) t.fromByte[b] = encodeByte(0, b);
    for (unsigned s = 0; s < conv::kStates; ++s) t.fromState[s] = encodeByte(s, 0);
    return t;
}

const ByteTables kTables = buildTables();

}  // namespace

std::vector<uint8_t> convolutionalEncode(const uint8_t* message, size_t count) {
    std::vector<uint8_t> encoded(2 * (count + 1));
    unsigned state = 0;
    for (size_t i = 0; i <= count; ++i) {
        const unsigned byte = i < count ? message[i] : 0u;  // the last byte is the flush
        const unsigned bits = kTables.fromByte[byte] ^ kTables.fromState[state];
        encoded[2 * i] = static_cast<uint8_t>(bits >> 8);
        encoded[2 * i + 1] = static_cast<uint8_t>(bits);
        state = byte & 0x3F;
    }
    return encoded;
}

}  // namespace decoder::protocol::lrpt
