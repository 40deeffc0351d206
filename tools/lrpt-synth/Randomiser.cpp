#include "Randomiser.h"

namespace synth {

const std::array<uint8_t, 255>& pseudoRandomSequence() {
    static const std::array<uint8_t, 255> sequence = [] {
        // Bits a(n + 8) = a(n + 7) ^ a(n + 5) ^ a(n + 3) ^ a(n), a(0..7) = 1,
        // emitted a(0) first, most significant bit of each byte first.
        std::array<uint8_t, 255> seq{};
        uint8_t window = 0xFF;  // bit k holds a(n + k)
        for (auto& byte : seq) {
            for (int b = 0; b < 8; ++b) {
                const int bit = window & 1;
                byte = static_cast<uint8_t>((byte << 1) | bit);
                const int next = ((window >> 7) ^ (window >> 5) ^ (window >> 3) ^ window) & 1;
                window = static_cast<uint8_t>((window >> 1) | (next << 7));
            }
        }
        return seq;
    }();
    return sequence;
}

void randomise(uint8_t* frame) {
    const auto& pn = pseudoRandomSequence();
    for (int i = 0; i < 1020; ++i) frame[4 + i] ^= pn[i % 255];
}

}  // namespace synth
