/*
 * Runs FIR filters over a stream that arrives in blocks, and designs root-raised-cosine taps for
 * them. FilterBase carries the last inputs of one call into the next, so block boundaries leave no
 * mark on the output. The interpolating filter splits one longer tap set into phases, each a
 * filter with its own history, and interleaves their outputs.
 */
#include "dsp/Filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {

// The outputs are computed several at a time, each one still summed tap by
// tap in order, so every clone below gives the same bits as the plain loop.
// The real and imaginary parts of the samples are filtered alike, so the
// block is handled as a float array: out[j] = sum_i taps[i] * in[j + 2i].
__attribute__((target_clones("avx2", "default"))) void firBlock(const float* taps, size_t tapCount,
                                                                  const std::complex<float>* history,
                                                                  std::complex<float>* output, size_t count) {
    // 32 floats are 16 complex outputs; for count = 20, one wide pass is followed by 8 single
    // floats.
    constexpr size_t Width = 32;
    const float* in = reinterpret_cast<const float*>(history);
    float* out = reinterpret_cast<float*>(output);
    const size_t floats = 2 * count;
    size_t j = 0;
    for (; j + Width <= floats; j += Width) {
        float acc[Width] = {};
        for (size_t i = 0; i < tapCount; ++i) {
            const float t = taps[i];
            const float* x = in + j + 2 * i;
            for (size_t w = 0; w < Width; ++w) {
                acc[w] += t * x[w];
            }
        }
        std::copy(acc, acc + Width, out + j);
    }
    for (; j < floats; ++j) {
        float acc = 0.0f;
        for (size_t i = 0; i < tapCount; ++i) {
            acc += taps[i] * in[j + 2 * i];
        }
        out[j] = acc;
    }
}

FilterBase::FilterBase(std::vector<float> taps) { setTaps(std::move(taps)); }

void FilterBase::setTaps(std::vector<float> taps) {
    m_taps = std::move(taps);
    m_tapCount = m_taps.size();
    // Starts from zeros, as if silence came before the first sample; new taps therefore also
    // discard the old history.
    m_delayLine.assign(m_tapCount > 0 ? m_tapCount - 1 : 0, {0.0f, 0.0f});
}

void FilterBase::process(const std::complex<float>* input, std::complex<float>* output, size_t count) {
    if (m_tapCount == 0) {
        std::fill(output, output + count, std::complex<float>{0.0f, 0.0f});
        return;
    }
    const size_t kept = m_tapCount - 1;
    m_delayLine.resize(kept + count);
    // The input is copied before any output is written, which is what lets output be the same
    // array as input.
    std::copy(input, input + count, m_delayLine.begin() + static_cast<std::ptrdiff_t>(kept));
    firBlock(m_taps.data(), m_tapCount, m_delayLine.data(), output, count);
    // The newest inputs move to the front for the next call, even when the block is shorter than
    // the history: with 5 taps and count = 2, elements 2 to 5 move to 0 to 3.
    std::copy(m_delayLine.end() - static_cast<std::ptrdiff_t>(kept), m_delayLine.end(), m_delayLine.begin());
    m_delayLine.resize(kept);
}

std::vector<float> RRCFilter::designTaps(size_t taps, double alpha, double T) {
    constexpr double pi = std::numbers::pi;
    std::vector<float> h(taps);
    for (size_t i = 0; i < taps; ++i) {
        // Centres the taps on zero: 4 taps lie at −1.5, −0.5, 0.5 and 1.5, so only an odd number
        // has one at exactly 0, where the general formula would divide by zero.
        const double t = static_cast<double>(i) - static_cast<double>(taps) / 2.0 + 0.5;
        double value;
        if (t == 0.0) {
            value = (1.0 + alpha * (4.0 / pi - 1.0)) / T;
        } else if (std::fabs(std::fabs(t) - T / (4.0 * alpha)) < 1e-9) {
            // The general formula's denominator also vanishes here, so its limit is used; with
            // alpha = 0.5 and T = 4 that happens at t = ±2.
            value = alpha / (std::sqrt(2.0) * T) *
                    ((1.0 + 2.0 / pi) * std::sin(pi / (4.0 * alpha)) + (1.0 - 2.0 / pi) * std::cos(pi / (4.0 * alpha)));
        } else {
            const double u = t / T;
            value = (std::sin(pi * (1.0 - alpha) * u) + 4.0 * alpha * u * std::cos(pi * (1.0 + alpha) * u)) /
                    (pi * u * (1.0 - (4.0 * alpha * u) * (4.0 * alpha * u))) / T;
        }
        h[i] = static_cast<float>(value);
    }
    return h;
}

RRCFilter::RRCFilter(size_t taps, double rollOff, double samplesPerSymbol)
    : FilterBase(designTaps(taps, rollOff, samplesPerSymbol)) {}

InterpolatingRRCFilter::InterpolatingRRCFilter(size_t taps, double rollOff, double samplesPerSymbol, size_t factor) {
    factor = std::max<size_t>(factor, 1);
    std::vector<float> h = RRCFilter::designTaps(taps * factor, rollOff, samplesPerSymbol * static_cast<double>(factor));
    if (factor > 1) {
        // A phase holds only every factor-th tap, so its gain is about 1/factor. The root makes
        // that 1/√factor: at factor 4, samples have half the amplitude but are four times as many,
        // keeping the signal's energy about the same.
        const float gain = std::sqrt(static_cast<float>(factor));
        for (float& t : h) t *= gain;
    }
    // Output factor·n + p sums h[factor·k + factor − 1 − p] × input n − (taps − 1) + k,
    // oldest input first as FilterBase takes its taps.
    for (size_t p = 0; p < factor; ++p) {
        std::vector<float> phase(taps);
        // With 3 taps and factor 2, phase 0 takes h[1], h[3], h[5] and phase 1 takes h[0], h[2],
        // h[4].
        for (size_t k = 0; k < taps; ++k) phase[k] = h[factor * k + factor - 1 - p];
        m_phases.emplace_back(std::move(phase));
    }
}

// Writes factor × count samples. Above factor 1, output must not overlap input, since later phases
// read the input again after earlier ones have written.
void InterpolatingRRCFilter::process(const std::complex<float>* input, std::complex<float>* output, size_t count) {
    const size_t factor = m_phases.size();
    if (factor == 1) {
        m_phases[0].process(input, output, count);
        return;
    }
    m_phaseOutput.resize(count);
    for (size_t p = 0; p < factor; ++p) {
        m_phases[p].process(input, m_phaseOutput.data(), count);
        for (size_t n = 0; n < count; ++n) output[factor * n + p] = m_phaseOutput[n];
    }
}

}  // namespace dsp
