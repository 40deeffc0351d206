/*
 * Builds the 255-byte XOR sequence once, on first use, and applies it to buffers in place.
 */
#include "lrpt/Derandomiser.h"

namespace decoder::protocol::lrpt {

namespace {

std::array<uint8_t, 255> buildSequence() {
    std::array<uint8_t, 255> seq{};
    unsigned reg = 0xFF;  // bit 0 is the next output bit
    for (auto& byte : seq) {
        unsigned value = 0;
        for (int k = 0; k < 8; ++k) {
            // The earliest output bit becomes the most significant; the first byte is 0xFF, the
            // register's starting ones.
            value = (value << 1) | (reg & 1u);
            const unsigned feedback = (reg ^ (reg >> 3) ^ (reg >> 5) ^ (reg >> 7)) & 1u;
            reg = (reg >> 1) | (feedback << 7);
        }
        byte = static_cast<uint8_t>(value);
    }
    return seq;
}

}  // namespace

const std::array<uint8_t, 255>& pseudoRandomSequence() {
    static const std::array<uint8_t, 255> seq = buildSequence();
    return seq;
}

void derandomise(uint8_t* data, size_t length) {
    const auto& seq = pseudoRandomSequence();
    // Each call restarts the sequence at byte 0, so a frame must be passed whole, from just after
    // its marker.
    for (size_t i = 0; i < length; ++i) data[i] ^= seq[i % seq.size()];
}

}  // namespace decoder::protocol::lrpt
