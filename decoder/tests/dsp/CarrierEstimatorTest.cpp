/*
 * Checks the FFT against a direct sum, then the carrier estimator on generated signals and on
 * noise. The estimator tests go through middleEstimate, which filters the samples, feeds them in
 * whole FFT blocks and reads estimates up to the middle one. Random generators have fixed seeds,
 * so the noise drawn here is the same on each run with a given standard library.
 */
#include "dsp/CarrierEstimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "QpskSignal.h"
#include "dsp/Fft.h"
#include "dsp/Filter.h"

namespace {

constexpr double Pi = std::numbers::pi;

TEST(FftTest, EqualsTheDirectTransform) {
    constexpr size_t n = 64;
    std::mt19937 rng(5);
    std::normal_distribution<float> value;
    std::vector<std::complex<float>> x(n);
    for (auto& v : x) v = {value(rng), value(rng)};
    std::vector<std::complex<float>> fast = x;
    dsp::Fft(n).transform(fast.data());
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> direct = 0.0;
        for (size_t m = 0; m < n; ++m) {
            // The defining sum of the forward transform, with a negative exponent, in double
            // precision so that its own rounding stays well below the 1e-4 tolerance.
            direct += std::complex<double>(x[m]) * std::polar(1.0, -2.0 * Pi * static_cast<double>(k * m) / n);
        }
        EXPECT_NEAR(fast[k].real(), direct.real(), 1e-4) << k;
        EXPECT_NEAR(fast[k].imag(), direct.imag(), 1e-4) << k;
    }
    // 48 is not a power of two and must be refused at construction.
    EXPECT_THROW(dsp::Fft(48), std::invalid_argument);
}

// The estimate of the middle block of a signal after the demodulator's
// matched filter, its whole window added.
dsp::CarrierEstimator::Estimate middleEstimate(std::vector<std::complex<float>> samples, float sampleRate) {
    dsp::RRCFilter(64, 0.6, sampleRate / 72000.0).process(samples.data(), samples.data(), samples.size());
    dsp::CarrierEstimator estimator(sampleRate, 12500.0f, 4, 1);
    constexpr size_t block = dsp::CarrierEstimator::FftSize;
    // Integer division drops a partial block at the end.
    const size_t blocks = samples.size() / block;
    for (size_t b = 0; b < blocks; ++b) estimator.add(samples.data() + b * block, block);
    dsp::CarrierEstimator::Estimate e;
    // Each call to next() moves on by one estimate, so the last of blocks / 2 + 1 calls is kept:
    // with 9 blocks that is the fifth, which has four blocks on either side.
    for (size_t b = 0; b <= blocks / 2; ++b) e = estimator.next();
    return e;
}

TEST(CarrierEstimatorTest, FindsTheOffsetOfQpskAndOqpskAcrossTheRange) {
    struct Case {
        double sampleRate;
        double offsetHz;
        bool oqpsk;
    } cases[] = {{144000, 11800, false}, {144000, -12000, true}, {288000, 5000, false},
                 {288000, -9300, true},  {256000, 700, true},    {160000, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " S/s, " << c.offsetHz << " Hz, oqpsk " << c.oqpsk);
        dsptest::SignalParams p;
        p.sampleRate = c.sampleRate;
        p.carrierOffsetHz = c.offsetHz;
        p.oqpsk = c.oqpsk;
        p.esn0Db = 3.0;
        // Enough symbols to fill nine FFT blocks at this sample rate, with 100 to spare.
        p.symbols = static_cast<size_t>(9 * dsp::CarrierEstimator::FftSize * p.symbolRate / c.sampleRate) + 100;
        const auto e = middleEstimate(dsptest::makeSignal(p).samples, static_cast<float>(c.sampleRate));
        EXPECT_TRUE(e.found) << e.strength;
        // The estimate is in radians per sample; dividing by 2π and multiplying by the sample rate
        // gives Hz.
        EXPECT_NEAR(e.frequency / (2.0 * Pi) * c.sampleRate, c.offsetHz, 10.0);
    }
}

// 16-bit samples reach the filter unscaled until the gain control settles:
// their fourth power must neither overflow nor outweigh the blocks after.
TEST(CarrierEstimatorTest, ScaleOfTheSamplesDoesNotMatter) {
    dsptest::SignalParams p;
    p.sampleRate = 288000;
    p.carrierOffsetHz = -3100;
    p.esn0Db = 3.0;
    p.symbols = static_cast<size_t>(9 * dsp::CarrierEstimator::FftSize * p.symbolRate / p.sampleRate) + 100;
    const std::vector<std::complex<float>> signal = dsptest::makeSignal(p).samples;
    const size_t block = dsp::CarrierEstimator::FftSize;
    // Scaling only the first block tests whether one loud block drowns the others; scaling all of
    // them tests the numeric range.
    for (const size_t scaled : {block, signal.size()}) {  // the first block, or all
        SCOPED_TRACE(scaled);
        std::vector<std::complex<float>> samples = signal;
        // For a sample of magnitude 1 the fourth power becomes 8.1e17, and the square of that
        // about 6.6e35, not far below the float limit of 3.4e38.
        for (size_t i = 0; i < scaled; ++i) samples[i] *= 30000.0f;
        const auto e = middleEstimate(samples, 288000.0f);
        EXPECT_TRUE(e.found) << e.strength;
        EXPECT_NEAR(e.frequency / (2.0 * Pi) * p.sampleRate, p.carrierOffsetHz, 10.0);
    }
}

TEST(CarrierEstimatorTest, NoiseAloneShowsNoLine) {
    std::mt19937 rng(9);
    std::normal_distribution<float> noise;
    // The generator is not reseeded between rounds, so each one tests fresh noise.
    for (int seed = 0; seed < 3; ++seed) {
        std::vector<std::complex<float>> samples(9 * dsp::CarrierEstimator::FftSize);
        for (auto& v : samples) v = {noise(rng), noise(rng)};
        EXPECT_FALSE(middleEstimate(samples, 288000.0f).found);
    }
}

}  // namespace
