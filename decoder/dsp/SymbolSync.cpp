/*
 * Builds the coefficient bank that the interpolator reads: the constructor computes one long
 * filter and deals it out to 128 rows of 8 taps, one row per fraction of a sample.
 */
#include "dsp/SymbolSync.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float TimingAlpha = 0.01f;
constexpr float TimingBeta = 0.000001f;

}  // namespace

std::vector<float> SymbolSync::prototype() {
    constexpr double pi = std::numbers::pi;
    constexpr size_t length = Phases * TapsPerPhase;
    std::vector<float> taps(length);
    for (size_t i = 0; i < length; ++i) {
        // The half-sample offset keeps x off zero (…, −0.5, 0.5, …), so sin(arg) / arg never
        // divides by zero.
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
            // Rows run backwards through the prototype, so a larger phase interpolates later in
            // time: row 0 peaks at tap 3 (proto[511]), row 127 at tap 4 (proto[512]).
            m_taps[k][t] = proto[Phases * t + (Phases - 1 - k)];
        }
    }
}
