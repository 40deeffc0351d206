#pragma once
// FIR filters with real taps on complex samples.

#include <complex>
#include <cstddef>
#include <vector>

namespace dsp {

// A direct-form FIR filter. Each output is the sum, in tap order, of
// taps[i] × the i-th oldest value of the delay line (the newest sample being
// the last one), so the result does not depend on how the input is split
// into calls.
class FilterBase {
public:
    explicit FilterBase(std::vector<float> taps);
    virtual ~FilterBase() = default;

    // input and output may be the same buffer.
    void process(const std::complex<float>* input, std::complex<float>* output, size_t count);

    const std::vector<float>& taps() const { return m_taps; }
    size_t tapCount() const { return m_tapCount; }

protected:
    FilterBase() = default;
    void setTaps(std::vector<float> taps);

private:
    std::vector<float> m_taps;
    // The last tapCount − 1 input samples followed by the block being filtered.
    std::vector<std::complex<float>> m_delayLine;
    size_t m_tapCount = 0;
};

// Root-raised-cosine matched filter.
class RRCFilter : public FilterBase {
public:
    // taps: filter order; rollOff: alpha; samplesPerSymbol: T in samples.
    RRCFilter(size_t taps, double rollOff, double samplesPerSymbol);

    static std::vector<float> designTaps(size_t taps, double rollOff, double samplesPerSymbol);
};

// The root-raised-cosine matched filter that also raises the sample rate by
// an integer factor: the filter of factor × taps taps designed at the higher
// rate, run on the input with zeros between its samples, computed as one
// filter of `taps` taps per output phase. Its gain of √factor keeps the
// output's level that of a recording made at the higher rate, whose noise
// spreads over a band wider by the factor. With factor 1 it is RRCFilter.
class InterpolatingRRCFilter {
public:
    InterpolatingRRCFilter(size_t taps, double rollOff, double samplesPerSymbol, size_t factor);

    size_t factor() const { return m_phases.size(); }
    // factor × count outputs, output[factor·n + p] from phase p after input
    // n. With a factor above 1 the output must not overlap the input.
    void process(const std::complex<float>* input, std::complex<float>* output, size_t count);

private:
    std::vector<FilterBase> m_phases;
    std::vector<std::complex<float>> m_phaseOutput;
};

// Sums a block of outputs; exposed for the benchmark and the tests.
// history holds tapCount − 1 + count samples; output[k] uses history[k .. k + tapCount − 1].
void firBlock(const float* taps, size_t tapCount, const std::complex<float>* history, std::complex<float>* output,
              size_t count);

}  // namespace dsp
