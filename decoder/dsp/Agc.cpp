/*
 * Subtracts a running mean from each sample and scales the result by a gain taken from the running
 * magnitude. The block overload feeds samples in order through the single-sample one.
 */
#include "dsp/Agc.h"

#include <cmath>

std::complex<float> Agc::process(const std::complex<float>& sample) {
    m_meanReal = (sample.real() + m_meanReal * (DcWindow - 1.0f)) / DcWindow;
    m_meanImag = (sample.imag() + m_meanImag * (DcWindow - 1.0f)) / DcWindow;
    const float dx = sample.real() - m_meanReal;
    const float dy = sample.imag() - m_meanImag;
    const float amplitude = std::sqrt(dx * dx + dy * dy);
    m_meanAmplitude = (amplitude + (AmplitudeWindow - 1.0f) * m_meanAmplitude) / AmplitudeWindow;
    m_gain = TargetAmplitude / m_meanAmplitude;
    // A mean magnitude of 0.001 would ask for 500 and gets 100.
    if (m_gain > MaxGain) {
        m_gain = MaxGain;
    }
    return {m_gain * dx, m_gain * dy};
}

void Agc::process(const std::complex<float>* input, std::complex<float>* output, size_t count) {
    // On a local copy, so that the state stays in registers.
    Agc local = *this;
    for (size_t i = 0; i < count; ++i) {
        output[i] = local.process(input[i]);
    }
    *this = local;
}
