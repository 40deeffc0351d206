#pragma once
// Demodulated symbols to the softbit file: two signed bytes per symbol,
// quadrature first, each component scaled by 127 and clamped.

#include <array>
#include <complex>
#include <cstdint>
#include <ostream>

namespace frontend {

std::array<int8_t, 2> softbitRecord(const std::complex<float>& symbol);

class SoftbitWriter {
public:
    explicit SoftbitWriter(std::ostream& out) : m_out(out) {}
    // The demodulator's symbol callback; the second value is not stored.
    void operator()(const std::complex<float>& symbol, float) const;

private:
    std::ostream& m_out;
};

}  // namespace frontend
