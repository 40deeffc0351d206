#pragma once
// Automatic gain control with DC removal.

#include <complex>
#include <cstddef>

// Removes the slowly averaged DC offset and scales the samples so that their
// averaged magnitude tends to 0.5, with a gain of at most 100.
class Agc {
public:
    static constexpr float DcWindow = 262144.0f;
    static constexpr float AmplitudeWindow = 65536.0f;
    static constexpr float TargetAmplitude = 0.5f;
    static constexpr float MaxGain = 100.0f;

    std::complex<float> process(const std::complex<float>& sample);
    // input and output may be the same buffer.
    void process(const std::complex<float>* input, std::complex<float>* output, size_t count);

    // Starts the DC average at a known centre instead of 0.
    void presetMean(std::complex<float> mean) {
        m_meanReal = mean.real();
        m_meanImag = mean.imag();
    }

    std::complex<float> mean() const { return {m_meanReal, m_meanImag}; }
    float meanAmplitude() const { return m_meanAmplitude; }
    float gain() const { return m_gain; }

private:
    float m_meanReal = 0.0f;
    float m_meanImag = 0.0f;
    float m_meanAmplitude = 0.5f;
    float m_gain = 1.0f;
};
