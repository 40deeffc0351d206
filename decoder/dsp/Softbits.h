#pragma once
// The softbit file: two signed bytes per demodulated symbol, quadrature first.

#include <complex>
#include <cstdint>

namespace DSP {

// One component scaled by 127, clamped to -128..127 and truncated toward zero.
int8_t softbit(float component);

struct SoftbitPair {
    int8_t quadrature;
    int8_t inPhase;
};

inline SoftbitPair softbitPair(const std::complex<float>& symbol) {
    return {softbit(symbol.imag()), softbit(symbol.real())};
}

}  // namespace DSP
