#pragma once
// Coarse carrier frequency of a QPSK or OQPSK signal, read from the signal
// itself, so that the carrier loop can start where it locks at once.

#include <complex>
#include <cstddef>
#include <deque>
#include <vector>

#include "dsp/Fft.h"

namespace dsp {

// The fourth power of matched-filtered QPSK samples carries a spectral line
// at four times the carrier offset: the modulation's four phases all fold
// onto one. OQPSK, whose quadrature runs half a symbol late, shows the same
// line almost as strongly, so one estimator serves both.
//
// The signal arrives in blocks. Every `stride`-th block's power spectrum of
// the fourth power is kept, and the estimate for a block comes from the sum
// of the spectra kept for the blocks within `sideBlocks` before and after
// it: a window centred on the block, so that a carrier drifting with
// Doppler is estimated without lag, and one that sees the signal coming
// before it arrives. The result depends only on the samples, never on when
// the estimates are asked for.
class CarrierEstimator {
public:
    static constexpr size_t FftSize = 8192;
    // How far a line must stand above the mean of the spectrum, in standard
    // deviations of that mean, to count as found. Over noise alone the
    // highest bin of the searched range stays near 4.
    static constexpr float MinStrength = 8.0f;

    struct Estimate {
        bool found = false;    // a line stood out of the noise
        float frequency = 0;   // carrier offset, radians per sample
        float strength = 0;    // of the line, see MinStrength
    };

    // Carrier offsets up to ±maxOffsetHz are searched (at most an eighth of
    // the sample rate, beyond which the fourth power's line would alias).
    CarrierEstimator(float sampleRate, float maxOffsetHz, size_t sideBlocks, size_t stride);

    // Blocks that must follow a block before its estimate is final.
    size_t lookahead() const { return m_side; }

    // The next block of matched-filtered samples (at most FftSize).
    void add(const std::complex<float>* samples, size_t count);
    // The estimate of the oldest block added and not yet estimated, from the
    // spectra added so far from its window's start on: that is its window
    // once lookahead() blocks after it have been added (and no more), or
    // when none will follow.
    Estimate next();

private:
    struct Spectrum {
        size_t block;
        std::vector<float> power;  // of the searched bins
    };
    void accumulate(const std::vector<float>& power, double sign);
    Estimate peak() const;

    size_t m_side;
    size_t m_stride;
    size_t m_bins;  // searched bins on each side of 0
    Fft m_fft;
    std::vector<std::complex<float>> m_work;
    std::deque<Spectrum> m_window;  // oldest first
    std::vector<double> m_sum;      // of m_window's spectra
    size_t m_added = 0;
    size_t m_next = 0;
};

}  // namespace dsp
