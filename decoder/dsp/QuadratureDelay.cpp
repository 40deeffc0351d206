/*
 * Delays the imaginary part of a sample stream against the real part with a short FIR filter. The
 * constructor picks the filter from the delay: none, one unit tap, or an eight-tap interpolator.
 * process() runs it in place and carries the tail of each block into the next, so splitting the
 * stream differently does not change the result.
 */
#include "dsp/QuadratureDelay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {

QuadratureDelay::QuadratureDelay(float delay) : m_qDelay(std::max(delay, 0.0f)) {
    if (!active()) {
        return;
    }
    const float whole = std::round(m_qDelay);
    // Near-whole delays must leave here, since the sinc below would divide by zero at x = 0.
    if (std::fabs(m_qDelay - whole) < 1e-3f) {
        m_firstTap = static_cast<size_t>(whole);
        m_taps = {1.0f};
        return;
    }
    // A Blackman-windowed sinc centred on the delay, both components
    // delayed by the interpolator's half-width more.
    m_iDelay = InterpolatorHalfWidth;
    const double centre = static_cast<double>(InterpolatorHalfWidth) + m_qDelay;
    // For a delay of 1.5 the centre is 5.5 and the first tap 2, so the taps cover delays 2 to 9,
    // four on each side.
    m_firstTap = static_cast<size_t>(std::floor(centre)) - (InterpolatorHalfWidth - 1);
    const size_t count = 2 * InterpolatorHalfWidth;
    const double halfSpan = static_cast<double>(InterpolatorHalfWidth) + 0.5;
    double sum = 0.0;
    std::vector<double> taps(count);
    for (size_t k = 0; k < count; ++k) {
        const double x = static_cast<double>(m_firstTap + k) - centre;
        const double sinc = std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * x / halfSpan) +
                         0.08 * std::cos(2.0 * std::numbers::pi * x / halfSpan);
        taps[k] = sinc * w;
        sum += taps[k];
    }
    // Dividing by the sum gives a constant input unit gain.
    for (double t : taps) {
        m_taps.push_back(static_cast<float>(t / sum));
    }
}

void QuadratureDelay::process(std::complex<float>* samples, size_t count) {
    if (!active()) {
        return;
    }
    // The furthest look-back of either component; 9 samples for a delay of 1.5.
    const size_t kept = std::max(m_iDelay, m_firstTap + m_taps.size() - 1);
    // True on the first call only, which starts from silence.
    if (m_history.size() < kept) {
        m_history.assign(kept, {});
    }
    m_history.resize(kept + count);
    std::copy(samples, samples + count, m_history.begin() + static_cast<std::ptrdiff_t>(kept));
    // Sample n of the block sits at history position kept + n.
    for (size_t n = 0; n < count; ++n) {
        const size_t at = kept + n;
        float q = 0.0f;
        for (size_t k = 0; k < m_taps.size(); ++k) {
            q += m_taps[k] * m_history[at - m_firstTap - k].imag();
        }
        samples[n] = {m_history[at - m_iDelay].real(), q};
    }
    std::copy(m_history.end() - static_cast<std::ptrdiff_t>(kept), m_history.end(), m_history.begin());
    m_history.resize(kept);
}

}  // namespace dsp
