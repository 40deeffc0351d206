#include "Modulator.h"

#include <complex>

#include "Constellation.h"
#include "Gaussian.h"

namespace synth {

namespace {
constexpr int kPhases = 1024;      // pulse phases per symbol
constexpr int kTaps = 2 * kPulseSpan;
constexpr size_t kChunk = 1 << 15; // samples per sink call
}  // namespace

double rrcPulse(double t, double a) {
    if (std::abs(t) < 1e-9) return 1.0 - a + 4.0 * a / M_PI;
    if (std::abs(std::abs(t) - 1.0 / (4.0 * a)) < 1e-9)
        return a / std::sqrt(2.0) * ((1 + 2 / M_PI) * std::sin(M_PI / (4 * a)) + (1 - 2 / M_PI) * std::cos(M_PI / (4 * a)));
    return (std::sin(M_PI * t * (1 - a)) + 4 * a * t * std::cos(M_PI * t * (1 + a))) /
           (M_PI * t * (1 - (4 * a * t) * (4 * a * t)));
}

Modulator::Modulator(const Bits& values, const ModulatorOptions& options) : m_options(options) {
    const size_t symbols = values.size() / 2;
    m_i.assign(symbols + 2 * kPulseSpan, 0);
    m_q.assign(symbols + 2 * kPulseSpan, 0);
    for (size_t k = 0; k < symbols; ++k) {
        const Symbol s = rotate(symbolOf(values[2 * k], values[2 * k + 1]), options.rotation);
        m_i[k + kPulseSpan] = static_cast<int8_t>(s.i);
        m_q[k + kPulseSpan] = static_cast<int8_t>(s.q);
    }

    // Pulse taps by phase: tap m of phase f weighs symbol floor(tau) - span + 1 + m
    // at the fractional position f / kPhases, i.e. offset f/kPhases + span - 1 - m.
    // The pulse has unit energy per symbol, so each component has power 1.
    m_phases.resize(static_cast<size_t>(kPhases) * kTaps);
    double energy = 0;
    for (int s = -kPulseSpan * kPhases; s < kPulseSpan * kPhases; ++s) {
        const double p = rrcPulse(double(s) / kPhases);
        energy += p * p / kPhases;
    }
    const double norm = 1.0 / std::sqrt(energy);
    for (int f = 0; f < kPhases; ++f)
        for (int m = 0; m < kTaps; ++m)
            m_phases[f * kTaps + m] = static_cast<float>(norm * rrcPulse(double(f) / kPhases + kPulseSpan - 1 - m));

    const double actualRate = options.sampleRate * (1.0 + options.clockPpm * 1e-6);
    m_symbolsPerSample = options.symbolRate / actualRate;
    // Es/N0 = (2 x samples per symbol) / (2 sigma^2) for unit-power components.
    if (!std::isnan(options.esn0Db))
        m_sigma = std::sqrt((options.sampleRate / options.symbolRate) / std::pow(10.0, options.esn0Db / 10.0));
    m_lead = static_cast<uint64_t>(std::llround(options.leadInSeconds * options.sampleRate));
    m_tail = static_cast<uint64_t>(std::llround(options.tailSeconds * options.sampleRate));
    // From the first pulse's start to the last one's end (plus the half symbol of OQPSK).
    m_signal = static_cast<uint64_t>(std::ceil((symbols + 2.0 * kPulseSpan + 1.0) / m_symbolsPerSample));
}

float Modulator::pulseSum(const std::vector<int8_t>& c, double tau) const {
    // tau counts symbols from the first padded slot.
    const long index = std::lround(tau * kPhases);
    const long base = index >= 0 ? index / kPhases : -((-index + kPhases - 1) / kPhases);
    const long phase = index - base * kPhases;
    const long first = base - kPulseSpan + 1;
    const float* taps = &m_phases[static_cast<size_t>(phase) * kTaps];
    float sum = 0;
    for (int m = 0; m < kTaps; ++m) {
        const long k = first + m;
        if (k >= 0 && k < static_cast<long>(c.size())) sum += taps[m] * static_cast<float>(c[k]);
    }
    return sum;
}

double Modulator::carrierPhase(uint64_t n) const {
    const double t = static_cast<double>(n) / (m_options.sampleRate * (1.0 + m_options.clockPpm * 1e-6));
    double cycles = m_options.carrierOffsetHz * t;
    if (m_options.dopplerHz != 0) {
        // The integral of −A·u / √(u² + τ²) over u = t − tca is −A·√(u² + τ²).
        const double tau = m_options.dopplerTauSeconds;
        const double u = t - m_options.leadInSeconds - m_options.dopplerTcaSeconds;
        const double u0 = -m_options.leadInSeconds - m_options.dopplerTcaSeconds;
        cycles -= m_options.dopplerHz * (std::hypot(u, tau) - std::hypot(u0, tau));
    }
    return m_options.carrierPhaseDeg * M_PI / 180.0 + 2 * M_PI * cycles;
}

void Modulator::run(const Sink& sink) {
    Gaussian noise(m_options.seed ^ 0xC4A2'11E5ull);
    std::vector<float> chunk;
    chunk.reserve(2 * kChunk);
    const double offset = m_options.oqpsk ? 0.5 : 0.0;
    const double iDelay = m_options.quadratureLate ? 0.0 : offset;
    const double qDelay = m_options.quadratureLate ? offset : 0.0;
    const uint64_t total = totalSamples();
    // The carrier turns by a fixed step per sample within each stretch of
    // kCarrierStretch samples, set afresh from the exact angles at its ends
    // so that neither rounding nor a drifting frequency accumulates.
    constexpr uint64_t kCarrierStretch = 1024;
    std::complex<double> step = 1.0, rotor = 1.0;
    for (uint64_t n = 0; n < total; ++n) {
        if (n % kCarrierStretch == 0) {
            const double angle = carrierPhase(n);
            rotor = std::polar(1.0, angle);
            step = std::polar(1.0, (carrierPhase(n + kCarrierStretch) - angle) / kCarrierStretch);
        } else {
            rotor *= step;
        }
        float x = 0, y = 0;
        if (n >= m_lead && n < m_lead + m_signal) {
            const double tau = static_cast<double>(n - m_lead) * m_symbolsPerSample;
            const float i = pulseSum(m_i, tau - iDelay);
            const float q = pulseSum(m_q, tau - qDelay);
            const float c = static_cast<float>(rotor.real()), s = static_cast<float>(rotor.imag());
            x = i * c - q * s;
            y = i * s + q * c;
        }
        if (m_sigma > 0) {
            x += static_cast<float>(m_sigma * noise());
            y += static_cast<float>(m_sigma * noise());
        }
        chunk.push_back(x);
        chunk.push_back(y);
        if (chunk.size() == 2 * kChunk || n + 1 == total) {
            sink(chunk.data(), chunk.size() / 2);
            chunk.clear();
        }
    }
}

}  // namespace synth
