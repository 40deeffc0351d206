#pragma once
// Small synthetic QPSK/OQPSK recordings for the demodulator tests: random
// symbols shaped by a root-raised-cosine pulse evaluated at the receiver's
// (offset) sample instants, a carrier offset and complex white noise.

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/MemorySource.h"

namespace dsptest {

struct SignalParams {
    size_t symbols = 20000;
    double symbolRate = 72000.0;
    double sampleRate = 144000.0;
    double carrierOffsetHz = 0.0;
    double carrierPhase = 0.3;
    double clockPpm = 0.0;     // receiver sample clock error
    double esn0Db = 100.0;     // energy per symbol over noise density
    double amplitude = 0.5;    // mean magnitude of the noiseless signal, roughly
    double timingOffset = 0.37;  // symbol periods, so samples do not fall on the symbol centres
    bool oqpsk = false;        // quadrature leads in-phase by half a symbol
    uint32_t seed = 7;
};

struct Signal {
    std::vector<std::complex<float>> samples;
    std::vector<std::complex<int>> symbols;  // (±1, ±1)
};

// Root-raised-cosine pulse, roll-off a, t in symbol periods.
inline double rrcPulse(double t, double a) {
    constexpr double pi = std::numbers::pi;
    if (std::fabs(t) < 1e-9) {
        return 1.0 + a * (4.0 / pi - 1.0);
    }
    if (std::fabs(std::fabs(t) - 1.0 / (4.0 * a)) < 1e-9) {
        return a / std::sqrt(2.0) * ((1 + 2 / pi) * std::sin(pi / (4 * a)) + (1 - 2 / pi) * std::cos(pi / (4 * a)));
    }
    return (std::sin(pi * t * (1 - a)) + 4 * a * t * std::cos(pi * t * (1 + a))) /
           (pi * t * (1 - 16 * a * a * t * t));
}

// The pulse tabulated over ±span symbols, read with linear interpolation.
class PulseTable {
public:
    static constexpr int span = 8;
    static constexpr int steps = 1024;  // per symbol period

    explicit PulseTable(double rollOff) : m_values(2 * span * steps + 2) {
        for (size_t i = 0; i < m_values.size(); ++i) {
            m_values[i] = rrcPulse(static_cast<double>(i) / steps - span, rollOff);
        }
    }
    double operator()(double t) const {
        const double x = (t + span) * steps;
        if (x < 0 || x >= static_cast<double>(m_values.size() - 1)) {
            return 0.0;
        }
        const size_t i = static_cast<size_t>(x);
        const double f = x - static_cast<double>(i);
        return m_values[i] + f * (m_values[i + 1] - m_values[i]);
    }

private:
    std::vector<double> m_values;
};

inline Signal makeSignal(const SignalParams& p) {
    constexpr double pi = std::numbers::pi;
    constexpr int span = PulseTable::span;
    static const PulseTable pulse(0.6);
    std::mt19937 rng(p.seed);
    Signal sig;
    sig.symbols.resize(p.symbols);
    for (auto& s : sig.symbols) {
        s = {(rng() & 1) ? 1 : -1, (rng() & 1) ? 1 : -1};
    }
    const double realRate = p.sampleRate * (1.0 + p.clockPpm * 1e-6);
    const size_t count = static_cast<size_t>(static_cast<double>(p.symbols) / p.symbolRate * realRate);
    sig.samples.resize(count);
    const double scale = p.amplitude / std::sqrt(2.0);
    // Components of symbol k are centred on k + timingOffset (quadrature) and,
    // in OQPSK, half a symbol later for the in-phase one.
    const double iDelay = p.oqpsk ? 0.5 : 0.0;
    double power = 0.0;
    for (size_t n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / realRate * p.symbolRate - p.timingOffset;  // in symbols
        double re = 0.0;
        double im = 0.0;
        const long centre = std::lround(t);
        for (long k = centre - span; k <= centre + span; ++k) {
            if (k < 0 || k >= static_cast<long>(p.symbols)) {
                continue;
            }
            re += sig.symbols[k].real() * pulse(t - static_cast<double>(k) - iDelay);
            im += sig.symbols[k].imag() * pulse(t - static_cast<double>(k));
        }
        const double seconds = static_cast<double>(n) / realRate;
        const std::complex<double> carrier = std::polar(1.0, 2 * pi * p.carrierOffsetHz * seconds + p.carrierPhase);
        const std::complex<double> v = std::complex<double>(re, im) * scale * carrier;
        power += std::norm(v);
        sig.samples[n] = std::complex<float>(v);
    }
    power /= static_cast<double>(count);
    const double sps = p.sampleRate / p.symbolRate;
    const double sigma = std::sqrt(power * sps / std::pow(10.0, p.esn0Db / 10.0) / 2.0);
    std::normal_distribution<double> noise(0.0, sigma);
    for (auto& s : sig.samples) {
        s += std::complex<float>(static_cast<float>(noise(rng)), static_cast<float>(noise(rng)));
    }
    return sig;
}

using MemorySource = dsp::MemorySource;

// How the received symbols line up with the sent ones: a delay, one of a
// set of rotations (and exchanges), and for OQPSK a skew, the quadrature
// taken that many symbols later.
struct Alignment {
    long delay = 0;
    int transform = 0;
    long skew = 0;
    double agreement = -1.0;
};

// The alignment within the ranges given (inclusive) that agrees best:
// agreement(delay, transform, skew) is the share of symbols that agree.
template <typename Agreement>
Alignment bestAlignment(Agreement agreement, long firstDelay, long lastDelay, int transforms, long firstSkew,
                        long lastSkew) {
    Alignment best;
    for (long delay = firstDelay; delay <= lastDelay; ++delay) {
        for (int t = 0; t < transforms; ++t) {
            for (long skew = firstSkew; skew <= lastSkew; ++skew) {
                const double a = agreement(delay, t, skew);
                if (a > best.agreement) best = {delay, t, skew, a};
            }
        }
    }
    return best;
}

// Fraction of transmitted symbols recovered after the first `settle` output
// symbols. The quarter-turn rotation and the delay between input and output
// (within ±64 symbols) are taken from the first 2000 symbols after settling
// and then held, so a cycle slip later on counts against the result. OQPSK
// locked at ±90° pairs each in-phase value with the quadrature of the next
// or previous symbol (`oqpsk` allows that skew).
inline double recoveredFraction(const std::vector<std::complex<int>>& sent,
                                const std::vector<std::complex<float>>& received, size_t settle, bool oqpsk = false) {
    auto decide = [](float re, float im) { return std::complex<int>(re > 0 ? 1 : -1, im > 0 ? 1 : -1); };
    const std::complex<int> turns[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    auto agreement = [&](long delay, int turn, long skew, size_t from, size_t to) {
        size_t matches = 0;
        size_t compared = 0;
        for (size_t m = from; m < std::min(to, received.size()); ++m) {
            const long k = static_cast<long>(m) - delay;
            const long q = static_cast<long>(m) + skew;
            if (k >= 0 && k < static_cast<long>(sent.size()) && q >= 0 && q < static_cast<long>(received.size())) {
                ++compared;
                const std::complex<int> z = decide(received[m].real(), received[static_cast<size_t>(q)].imag());
                matches += z * turns[turn] == sent[k] ? 1 : 0;
            }
        }
        return compared > 0 ? static_cast<double>(matches) / static_cast<double>(compared) : 0.0;
    };
    const Alignment a = bestAlignment(
        [&](long delay, int turn, long skew) { return agreement(delay, turn, skew, settle, settle + 2000); }, -64, 64,
        4, oqpsk ? -1 : 0, oqpsk ? 1 : 0);
    return agreement(a.delay, a.transform, a.skew, settle, received.size());
}

}  // namespace dsptest
