#pragma once
// Second-order phase and frequency tracking loops.

#include <complex>
#include <numbers>

namespace dsp {

// A proportional-integral loop filter driving a phase accumulator.
class PhaseControlLoop {
public:
    // Gains from a normalised loop bandwidth with damping sqrt(2)/2.
    PhaseControlLoop(float bandwidth, float phase, float frequency, float phaseMin, float phaseMax, float freqMin,
                     float freqMax, bool wrap);
    // Gains given directly.
    PhaseControlLoop(float alpha, float beta, float phase, float frequency, float phaseMin, float phaseMax,
                     float freqMin, float freqMax, bool wrap);

    void setBandwidth(float bandwidth);
    void setGains(float alpha, float beta) {
        m_alpha = alpha;
        m_beta = beta;
    }

    // Integrates the error into the frequency (clamped), advances the phase
    // by the proportional term and the frequency, and wraps it if asked.
    void advance(float error) {
        m_frequency += m_beta * error;
        if (m_frequency < m_frequencyMin) {
            m_frequency = m_frequencyMin;
        } else if (m_frequency > m_frequencyMax) {
            m_frequency = m_frequencyMax;
        }
        m_phase = m_phase + m_alpha * error + m_frequency;
        if (m_wrap) {
            while (m_phase > m_phaseMax) {
                m_phase -= m_phaseRange;
            }
            while (m_phase < m_phaseMin) {
                m_phase += m_phaseRange;
            }
        }
    }

    float alpha() const { return m_alpha; }
    float beta() const { return m_beta; }
    float phase() const { return m_phase; }
    float frequency() const { return m_frequency; }
    void setPhase(float phase) { m_phase = phase; }
    // Within the frequency clamp.
    void setFrequency(float frequency) {
        m_frequency = frequency < m_frequencyMin ? m_frequencyMin
                                                 : (frequency > m_frequencyMax ? m_frequencyMax : frequency);
    }

protected:
    float m_alpha;
    float m_beta;
    float m_frequency;
    float m_phase;
    float m_phaseMin;
    float m_phaseMax;
    float m_frequencyMin;
    float m_frequencyMax;
    float m_phaseRange;
    bool m_wrap;
};

// Gains of a second-order loop of normalised bandwidth bw, damping sqrt(2)/2.
struct LoopGains {
    float alpha;
    float beta;
};
LoopGains loopGains(float bandwidth);

// Wraps an angle into (-pi, pi].
inline float wrapAngle(float angle) {
    constexpr float pi = std::numbers::pi_v<float>;
    while (angle > pi) {
        angle -= 2.0f * pi;
    }
    while (angle <= -pi) {
        angle += 2.0f * pi;
    }
    return angle;
}

// A phase-locked loop on the argument of its input, phase kept in -pi..pi.
class PLL : public PhaseControlLoop {
public:
    PLL(float bandwidth, float freqMin, float freqMax);
    virtual ~PLL() = default;

    // Tracks the sample's argument; returns the oscillator (cos, sin) of the
    // updated phase.
    virtual std::complex<float> process(const std::complex<float>& sample);
};

}  // namespace dsp
