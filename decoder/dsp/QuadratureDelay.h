#pragma once
// OQPSK realignment beyond one sample: the carrier loop delays the
// quadrature component by one sample, which is half a symbol at 2 samples
// per symbol; at other rates this delays it by the rest of the half symbol.

#include <complex>
#include <cstddef>
#include <vector>

namespace dsp {

class QuadratureDelay {
public:
    // Half-width of the interpolator of fractional delays, in samples; the
    // in-phase component is delayed by as much, so that the two stay apart by
    // exactly `delay`.
    static constexpr size_t InterpolatorHalfWidth = 4;

    // Delays the quadrature component by `delay` samples relative to the
    // in-phase one (nothing for 0 and less).
    explicit QuadratureDelay(float delay);

    bool active() const { return m_qDelay > 0.0f; }
    // In place.
    void process(std::complex<float>* samples, size_t count);

private:
    float m_qDelay;                // quadrature, in samples
    size_t m_iDelay = 0;           // in-phase, whole samples
    size_t m_firstTap = 0;         // delay of the interpolator's first tap
    std::vector<float> m_taps;     // windowed sinc; one tap of 1 for a whole delay
    std::vector<std::complex<float>> m_history;  // the last samples, then the block
};

}  // namespace dsp
