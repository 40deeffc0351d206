#pragma once
// Channel values to symbols: value 2i is the quadrature component of symbol
// i and value 2i + 1 the in-phase one, a 1 bit being positive. Rotations
// model the receiver's phase ambiguity.

#include <cstdint>

namespace synth {

struct Symbol {
    float i = 0;  // in-phase
    float q = 0;  // quadrature
};

inline Symbol symbolOf(uint8_t quadratureBit, uint8_t inPhaseBit) {
    return {inPhaseBit ? 1.0f : -1.0f, quadratureBit ? 1.0f : -1.0f};
}

// Rotation k: for k >= 4 the in-phase and quadrature components are first
// exchanged; then the constellation turns by (k mod 4) x 90 degrees
// counter-clockwise.
inline Symbol rotate(Symbol s, int k) {
    if (k >= 4) s = {s.q, s.i};
    switch (k & 3) {
        case 1: return {-s.q, s.i};
        case 2: return {-s.i, -s.q};
        case 3: return {s.q, -s.i};
        default: return s;
    }
}

}  // namespace synth
