/*
 * Turns a loop bandwidth into proportional and integral gains, and builds on them a loop that
 * follows the angle of its input. PLL::process measures the angle error, and advance() moves
 * frequency and phase by it.
 */
#include "dsp/PhaseControlLoop.h"

#include <cmath>
#include <numbers>

namespace dsp {

LoopGains loopGains(float bw) {
    const float zeta = std::sqrt(2.0f) / 2.0f;
    const float denominator = 1.0f + 2.0f * zeta * bw + bw * bw;
    // For bw = 0.1 the denominator is about 1.1514, giving alpha 0.2456 and beta 0.0347.
    return {4.0f * zeta * bw / denominator, 4.0f * bw * bw / denominator};
}

PhaseControlLoop::PhaseControlLoop(float bandwidth, float phase, float frequency, float phaseMin, float phaseMax,
                                   float freqMin, float freqMax, bool wrap)
    : PhaseControlLoop(0.0f, 0.0f, phase, frequency, phaseMin, phaseMax, freqMin, freqMax, wrap) {
    // The gains are zero until here; the delegated constructor has already set the limits.
    setBandwidth(bandwidth);
}

PhaseControlLoop::PhaseControlLoop(float alpha, float beta, float phase, float frequency, float phaseMin,
                                   float phaseMax, float freqMin, float freqMax, bool wrap)
    : m_alpha(alpha),
      m_beta(beta),
      m_frequency(frequency),
      m_phase(phase),
      m_phaseMin(phaseMin),
      m_phaseMax(phaseMax),
      m_frequencyMin(freqMin),
      m_frequencyMax(freqMax),
      m_phaseRange(phaseMax - phaseMin),
      m_wrap(wrap) {}

void PhaseControlLoop::setBandwidth(float bandwidth) {
    const LoopGains g = loopGains(bandwidth);
    setGains(g.alpha, g.beta);
}

PLL::PLL(float bandwidth, float freqMin, float freqMax)
    : PhaseControlLoop(bandwidth, 0.0f, 0.0f, -std::numbers::pi_v<float>, std::numbers::pi_v<float>, freqMin,
                       freqMax, true) {}

std::complex<float> PLL::process(const std::complex<float>& sample) {
    // The raw difference can approach 2 pi: input angle 3.0 against phase -3.0 gives 6.0, wrapped
    // to -0.283, so the loop turns the short way.
    advance(wrapAngle(std::atan2(sample.imag(), sample.real()) - m_phase));
    return {std::cos(m_phase), std::sin(m_phase)};
}

}  // namespace dsp
