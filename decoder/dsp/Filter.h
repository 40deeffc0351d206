#pragma once
// FIR filters with real taps on complex samples.

#include <complex>
#include <cstddef>
#include <vector>

namespace DSP {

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

// Sums a block of outputs; exposed for the benchmark and the tests.
// history holds tapCount − 1 + count samples; output[k] uses history[k .. k + tapCount − 1].
void firBlock(const float* taps, size_t tapCount, const std::complex<float>* history, std::complex<float>* output,
              size_t count);

}  // namespace DSP
