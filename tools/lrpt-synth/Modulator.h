#pragma once
// Channel values to complex baseband samples: QPSK or OQPSK (quadrature
// leading, in-phase delayed by half a symbol, or the other way round) with root-raised-cosine pulses
// (roll-off 0.6), then carrier offset and phase, sample-clock offset and
// complex Gaussian noise, behind a lead-in and followed by a tail.

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "ChannelCoding.h"

namespace synth {

struct ModulatorOptions {
    double symbolRate = 72000;
    double sampleRate = 144000;
    bool oqpsk = false;
    bool quadratureLate = false;  // OQPSK: Q, not I, is the delayed component
    int rotation = 0;             // 0..7, see rotate()
    double carrierOffsetHz = 0;
    double carrierPhaseDeg = 0;
    // Doppler of a pass, added to the carrier offset: an S-curve falling from
    // +dopplerHz through 0 at the closest approach (dopplerTcaSeconds after the
    // signal's start) towards −dopplerHz, steepest there, dopplerHz /
    // dopplerTauSeconds Hz per second (the closest range over the orbital
    // speed: 850 km at 7.4 km/s for a high pass).
    double dopplerHz = 0;
    double dopplerTcaSeconds = 0;
    double dopplerTauSeconds = 115;
    double clockPpm = 0;          // the recorder's sample clock runs fast by this much
    double esn0Db = NAN;          // NaN: no noise
    double leadInSeconds = 0;     // noise only (silence without noise) before the signal
    double tailSeconds = 0;       // and after it
    uint64_t seed = 1;
};

constexpr double kRollOff = 0.6;
constexpr int kPulseSpan = 8;  // symbols on each side

// Root-raised-cosine pulse of a unit symbol period, t symbols from its centre
// (the modulator scales it to unit energy).
double rrcPulse(double t, double rollOff = kRollOff);

class Modulator {
public:
    using Sink = std::function<void(const float* iq, size_t samples)>;  // interleaved I, Q

    Modulator(const Bits& values, const ModulatorOptions& options);

    uint64_t totalSamples() const { return m_lead + m_signal + m_tail; }
    // Standard deviation of the noise per component (0 without noise); the
    // noise-free signal has unit power per component.
    double noiseSigma() const { return m_sigma; }

    // Produces every sample in order, in chunks.
    void run(const Sink& sink);

private:
    float pulseSum(const std::vector<int8_t>& component, double tau) const;
    // The carrier's phase at sample n, radians.
    double carrierPhase(uint64_t n) const;

    ModulatorOptions m_options;
    std::vector<int8_t> m_i, m_q;  // symbol components (+-1), kPulseSpan zeros on each side
    std::vector<float> m_phases;  // kPhases x (2 kPulseSpan) pulse taps
    double m_symbolsPerSample = 0;
    double m_sigma = 0;
    uint64_t m_lead = 0, m_signal = 0, m_tail = 0;
};

}  // namespace synth
