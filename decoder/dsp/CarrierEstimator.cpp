#include "dsp/CarrierEstimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {

CarrierEstimator::CarrierEstimator(float sampleRate, float maxOffsetHz, size_t sideBlocks, size_t stride)
    : m_side(sideBlocks), m_stride(std::max<size_t>(stride, 1)), m_fft(FftSize), m_work(FftSize) {
    const float searched = std::min(maxOffsetHz, sampleRate / 8.0f);
    m_bins = std::min(static_cast<size_t>(4.0f * searched / sampleRate * FftSize), FftSize / 2 - 2);
    m_sum.assign(2 * m_bins + 1, 0.0);
}

void CarrierEstimator::add(const std::complex<float>* samples, size_t count) {
    const size_t block = m_added++;
    if (block % m_stride != 0) {
        return;
    }
    count = std::min(count, FftSize);
    // Each block is taken at unit mean power, so that the fourth power of
    // samples at any scale (16-bit ones before the gain control has
    // settled) stays far within the float range.
    double power = 0.0;
    for (size_t i = 0; i < count; ++i) power += std::norm(samples[i]);
    if (!(power > 0.0) || !std::isfinite(power)) {
        return;  // nothing to read a line from
    }
    const float scale = static_cast<float>(1.0 / std::sqrt(power / static_cast<double>(count)));
    for (size_t i = 0; i < count; ++i) {
        const float re = samples[i].real() * scale, im = samples[i].imag() * scale;
        const float sr = re * re - im * im, si = 2.0f * re * im;  // squared
        m_work[i] = {sr * sr - si * si, 2.0f * sr * si};
    }
    std::fill(m_work.begin() + static_cast<std::ptrdiff_t>(count), m_work.end(), std::complex<float>{});
    m_fft.transform(m_work.data());
    Spectrum s{block, std::vector<float>(2 * m_bins + 1)};
    double total = 0.0;
    for (size_t k = 0; k <= 2 * m_bins; ++k) {
        const std::complex<float> v = m_work[(k + FftSize - m_bins) % FftSize];  // bin k − m_bins
        s.power[k] = std::norm(v);
        total += s.power[k];
    }
    // And each spectrum at unit mean, so that all weigh alike in the sum: a
    // block made of a few large samples (a transient) has a flat spectrum,
    // far stronger than the others' but with no line in it.
    if (!(total > 0.0)) {
        return;
    }
    const float unit = static_cast<float>(static_cast<double>(s.power.size()) / total);
    for (float& v : s.power) v *= unit;
    accumulate(s.power, 1.0);
    m_window.push_back(std::move(s));
}

CarrierEstimator::Estimate CarrierEstimator::next() {
    const size_t block = m_next++;
    // The window of this block: spectra of blocks block − side .. block + side.
    while (!m_window.empty() && m_window.front().block + m_side < block) {
        accumulate(m_window.front().power, -1.0);
        m_window.pop_front();
    }
    return peak();
}

void CarrierEstimator::accumulate(const std::vector<float>& power, double sign) {
    for (size_t k = 0; k < power.size(); ++k) {
        m_sum[k] += sign * power[k];
    }
}

CarrierEstimator::Estimate CarrierEstimator::peak() const {
    Estimate e;
    if (m_window.empty()) {
        return e;
    }
    size_t best = 0;
    double total = 0.0;
    for (size_t k = 0; k < m_sum.size(); ++k) {
        total += m_sum[k];
        if (m_sum[k] > m_sum[best]) {
            best = k;
        }
    }
    const double mean = total / static_cast<double>(m_sum.size());
    if (!(mean > 0.0)) {
        return e;
    }
    // Each bin sums one exponentially distributed power per spectrum, so the
    // mean's standard deviation is the mean over the root of their number.
    e.strength = static_cast<float>((m_sum[best] / mean - 1.0) * std::sqrt(static_cast<double>(m_window.size())));
    e.found = e.strength >= MinStrength;
    // The peak's position between bins, from the parabola through it and
    // its neighbours.
    double offset = 0.0;
    if (best > 0 && best + 1 < m_sum.size()) {
        const double l = m_sum[best - 1], c = m_sum[best], r = m_sum[best + 1];
        const double curvature = l - 2.0 * c + r;
        if (curvature < 0.0) {
            offset = std::clamp(0.5 * (l - r) / curvature, -0.5, 0.5);
        }
    }
    const double bin = static_cast<double>(best) - static_cast<double>(m_bins) + offset;
    // Bin b of the fourth power lies at b·fs/N, the carrier at a quarter of it.
    e.frequency = static_cast<float>(2.0 * std::numbers::pi * bin / static_cast<double>(FftSize) / 4.0);
    return e;
}

}  // namespace dsp
