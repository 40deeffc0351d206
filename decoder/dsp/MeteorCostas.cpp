#include "dsp/MeteorCostas.h"

#include <cmath>

namespace DSP {

namespace {

float decision(float v) { return v > 0.0f ? 1.0f : -1.0f; }

// The four points of the broken-M2 constellation, in radians.
constexpr float BrokenM2Points[4] = {0.4743999f, 2.177784f, 3.868235f, -0.29067248f};

}  // namespace

MeteorCostas::MeteorCostas(float bandwidth, float maxFrequency, bool oqpsk, bool brokenM2)
    : PLL(bandwidth, -maxFrequency, maxFrequency), m_oqpsk(oqpsk), m_brokenM2(brokenM2), m_bandwidth(bandwidth) {}

float MeteorCostas::error(const std::complex<float>& s) const {
    const float x = s.real();
    const float y = s.imag();
    if (!m_brokenM2) {
        return decision(x) * y - decision(y) * x;
    }
    const float theta = std::atan2(y, x);
    float nearest = wrapAngle(theta - BrokenM2Points[0]);
    for (int i = 1; i < 4; ++i) {
        const float d = wrapAngle(theta - BrokenM2Points[i]);
        if (std::fabs(d) < std::fabs(nearest)) {
            nearest = d;
        }
    }
    return std::sqrt(x * x + y * y) * nearest;
}

void MeteorCostas::updateLock(float e) {
    m_lockDetector = 0.99999f * m_lockDetector + 0.00001f * std::fabs(e);
    if (m_lockDetector < LockThreshold && !m_locked) {
        m_locked = true;
        if (!m_oqpsk) {
            setBandwidth(m_bandwidth / 5.0f);
        }
    } else if (m_lockDetector > UnlockThreshold && m_locked) {
        m_locked = false;
        if (!m_oqpsk) {
            setBandwidth(m_bandwidth);
        }
    }
    if (m_lockDetector < LockThreshold) {
        m_hasLocked = true;
    }
}

std::complex<float> MeteorCostas::process(const std::complex<float>& sample) {
    const float c = std::cos(m_phase);
    const float s = std::sin(m_phase);
    // sample × e^(−j·phase)
    std::complex<float> out{sample.real() * c + sample.imag() * s, sample.imag() * c - sample.real() * s};
    m_error = error(out);
    updateLock(m_error);
    advance(m_error < -1.0f ? -1.0f : (m_error > 1.0f ? 1.0f : m_error));
    if (m_oqpsk) {
        const float current = out.imag();
        out.imag(m_previousQuadrature);
        m_previousQuadrature = current;
    }
    return out;
}

void MeteorCostas::processBlock(const std::complex<float>* input, std::complex<float>* output, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        output[i] = process(input[i]);
    }
}

}  // namespace DSP
