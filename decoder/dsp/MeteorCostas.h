#pragma once
// Carrier recovery for QPSK, OQPSK and the broken-M2 constellation.

#include <complex>
#include <cstddef>

#include "dsp/PhaseControlLoop.h"

namespace dsp {

// A Costas loop run on every sample. The lock detector is a slow average of
// the error magnitude; while it reads locked, the loop runs at a fifth of its
// configured bandwidth, in OQPSK mode too: at 4 samples per symbol the wide
// loop's phase noise alone costs OQPSK 1.5 dB.
class MeteorCostas final : public PLL {
public:
    static constexpr float LockThreshold = 0.18f;
    static constexpr float UnlockThreshold = 0.22f;

    // bandwidth: normalised loop bandwidth (radians per sample scale);
    // maxFrequency: frequency clamp in radians per sample, symmetric.
    MeteorCostas(float bandwidth, float maxFrequency, bool oqpsk, bool brokenM2);

    // Derotates the sample by the loop phase and updates the loop; returns the
    // derotated sample (in OQPSK mode with the previous sample's quadrature).
    std::complex<float> process(const std::complex<float>& sample) override;
    virtual void processBlock(const std::complex<float>* input, std::complex<float>* output, size_t count);

    // The loop error of a derotated sample.
    float error(const std::complex<float>& derotated) const;

    float lockDetector() const { return m_lockDetector; }
    bool isLocked() const { return m_locked; }
    bool hasLocked() const { return m_hasLocked; }
    float lastError() const { return m_error; }

private:
    template <bool BrokenM2, bool Fused>
    void run(const std::complex<float>* input, std::complex<float>* output, size_t count);
    template <bool Fused>
    void runBlock(const std::complex<float>* input, std::complex<float>* output, size_t count);
    // runBlock built for processors with AVX2 and FMA.
    void runBlockFused(const std::complex<float>* input, std::complex<float>* output, size_t count);
    static bool processorHasFma();

    bool m_oqpsk;
    bool m_brokenM2;
    LoopGains m_wideGains;    // of the configured bandwidth
    LoopGains m_narrowGains;  // of a fifth of it, while locked
    float m_error = 0.0f;
    float m_lockDetector = 0.0f;
    bool m_locked = false;
    bool m_hasLocked = false;
    float m_previousQuadrature = 0.0f;
};

}  // namespace dsp
