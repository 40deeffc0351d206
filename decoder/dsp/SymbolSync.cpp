#include "dsp/SymbolSync.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float TimingAlpha = 0.01f;
constexpr float TimingBeta = 0.000001f;

float decision(float v) { return v > 0.0f ? 1.0f : -1.0f; }

float clampUnit(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

std::vector<float> SymbolSync::prototype() {
    constexpr double pi = std::numbers::pi;
    constexpr size_t length = Phases * TapsPerPhase;
    std::vector<float> taps(length);
    for (size_t i = 0; i < length; ++i) {
        const double x = static_cast<double>(i) - static_cast<double>(length / 2) + 0.5;
        const double arg = pi * x / static_cast<double>(Phases);
        const double c = 2.0 * pi * (static_cast<double>(i) + 0.5) / static_cast<double>(length);
        const double window = 0.355768 - 0.487396 * std::cos(c) + 0.144232 * std::cos(2.0 * c) -
                              0.012604 * std::cos(3.0 * c);
        taps[i] = static_cast<float>(std::sin(arg) / arg * window);
    }
    return taps;
}

SymbolSync::SymbolSync(float sps)
    : m_loop(TimingAlpha, TimingBeta, 0.0f, sps, 0.0f, 1.0f, sps * 0.99f, sps * 1.01f, false),
      m_history(TapsPerPhase + MaxBlock, {0.0f, 0.0f}) {
    const std::vector<float> proto = prototype();
    for (size_t k = 0; k < Phases; ++k) {
        for (size_t t = 0; t < TapsPerPhase; ++t) {
            m_taps[k][t] = proto[Phases * t + (Phases - 1 - k)];
        }
    }
}

std::complex<float> SymbolSync::interpolate(size_t position, size_t phase) const {
    const std::array<float, TapsPerPhase>& taps = m_taps[phase];
    const std::complex<float>* x = m_history.data() + position;
    float re = 0.0f;
    float im = 0.0f;
    for (size_t t = 0; t < TapsPerPhase; ++t) {
        re += taps[t] * x[t].real();
        im += taps[t] * x[t].imag();
    }
    return {re, im};
}

void SymbolSync::updateTiming(const std::complex<float>& symbol) {
    m_values = {symbol, m_values[0], m_values[1]};
    m_decisions = {std::complex<float>{decision(symbol.real()), decision(symbol.imag())}, m_decisions[0],
                   m_decisions[1]};
    const auto& z = m_values;
    const auto& d = m_decisions;
    const float e = d[1].real() * (z[0].real() - z[2].real()) + d[1].imag() * (z[0].imag() - z[2].imag()) -
                    z[1].real() * (d[0].real() - d[2].real()) - z[1].imag() * (d[0].imag() - d[2].imag());
    m_loop.advance(clampUnit(e));
}
