#pragma once
// Undoes the phase ambiguity revealed by the sync pattern that hit: turns a
// block of signed soft values into decoder soft bits (0 certain 0, 255
// certain 1) with the pair values exchanged, inverted or realigned.

#include <cstddef>
#include <cstdint>

namespace decoder::protocol::lrpt {

struct Rotation {
    bool exchange;      // the pair's values swap places
    uint8_t firstXor;   // applied to the new first value: 0x7F keeps (127 - s), 0x80 inverts (s + 128)
    uint8_t secondXor;  // same for the new second value
    bool delayed;       // OQPSK patterns 8..15: one component arrives a pair late
};

Rotation rotationFor(uint16_t pattern);

// Converts `pairs` soft value pairs. For the delayed patterns the component
// that arrived late (the second before any exchange, so the first after one)
// is advanced by one pair, and the last pair's advanced value becomes 0.
void rotateBlock(const int8_t* in, size_t pairs, uint16_t pattern, uint8_t* out);

}  // namespace decoder::protocol::lrpt
