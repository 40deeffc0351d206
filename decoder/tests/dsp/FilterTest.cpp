#include "dsp/Filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace {

std::vector<std::complex<float>> noise(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<std::complex<float>> x(count);
    for (auto& v : x) {
        v = {u(rng), u(rng)};
    }
    return x;
}

// The filter by its definition: push each sample, sum taps × delay line.
std::vector<std::complex<float>> directForm(const std::vector<float>& taps, const std::vector<std::complex<float>>& x) {
    std::vector<std::complex<float>> line(taps.size());
    std::vector<std::complex<float>> y;
    for (const auto& s : x) {
        line.erase(line.begin());
        line.push_back(s);
        float re = 0.0f;
        float im = 0.0f;
        for (size_t i = 0; i < taps.size(); ++i) {
            re += taps[i] * line[i].real();
            im += taps[i] * line[i].imag();
        }
        y.emplace_back(re, im);
    }
    return y;
}

TEST(FilterTest, BlocksOfAnySizeGiveTheDirectFormExactly) {
    const std::vector<float> taps = dsp::RRCFilter::designTaps(64, 0.6, 2.0);
    const auto x = noise(3000, 1);
    const auto expected = directForm(taps, x);
    // Block sizes around the vector width and odd splits, in place and not.
    for (const size_t block : {1u, 7u, 16u, 17u, 64u, 1000u, 3000u}) {
        SCOPED_TRACE(block);
        dsp::FilterBase filter(taps);
        std::vector<std::complex<float>> y(x.size());
        for (size_t i = 0; i < x.size(); i += block) {
            const size_t n = std::min(block, x.size() - i);
            if (block % 2) {
                std::copy_n(x.begin() + i, n, y.begin() + i);
                filter.process(y.data() + i, y.data() + i, n);
            } else {
                filter.process(x.data() + i, y.data() + i, n);
            }
        }
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_EQ(y[i], expected[i]) << "sample " << i;
        }
    }
}

// Raising the rate by a factor is the filter of factor × 64 taps designed
// at the higher rate, gained by √factor, over the input with factor − 1
// zeros after each sample; factor 1 is the plain matched filter.
TEST(FilterTest, InterpolatingFilterIsTheLongFilterOverTheZeroStuffedInput) {
    const auto x = noise(700, 3);
    for (const size_t factor : {1u, 2u, 3u}) {
        SCOPED_TRACE(factor);
        std::vector<float> taps = dsp::RRCFilter::designTaps(64 * factor, 0.6, 2.0 * static_cast<double>(factor));
        for (float& t : taps) t *= factor > 1 ? std::sqrt(static_cast<float>(factor)) : 1.0f;
        std::vector<std::complex<float>> stuffed(x.size() * factor);
        for (size_t i = 0; i < x.size(); ++i) stuffed[i * factor] = x[i];
        const auto expected = directForm(taps, stuffed);

        dsp::InterpolatingRRCFilter filter(64, 0.6, 2.0, factor);
        EXPECT_EQ(filter.factor(), factor);
        std::vector<std::complex<float>> y(stuffed.size());
        for (size_t i = 0; i < x.size(); i += 300) {  // in blocks, as the demodulator calls it
            const size_t n = std::min<size_t>(300, x.size() - i);
            filter.process(x.data() + i, y.data() + i * factor, n);
        }
        for (size_t i = 0; i < y.size(); ++i) {
            // Summed in another order than the direct form: equal to rounding.
            ASSERT_NEAR(y[i].real(), expected[i].real(), 1e-5) << "sample " << i;
            ASSERT_NEAR(y[i].imag(), expected[i].imag(), 1e-5) << "sample " << i;
        }
    }
}

TEST(FilterTest, RootRaisedCosineCascadeHasNoIntersymbolInterference) {
    // Two matched filters make a raised cosine: zero at every nonzero multiple
    // of the symbol period, the truncation to 64 taps aside.
    for (const double sps : {2.0, 4.0}) {
        SCOPED_TRACE(sps);
        const std::vector<float> h = dsp::RRCFilter::designTaps(64, 0.6, sps);
        std::vector<double> c(2 * h.size() - 1, 0.0);
        for (size_t i = 0; i < h.size(); ++i) {
            for (size_t j = 0; j < h.size(); ++j) {
                c[i + j] += h[i] * h[j];
            }
        }
        const size_t centre = h.size() - 1;
        const size_t step = static_cast<size_t>(sps);
        EXPECT_NEAR(c[centre], 1.0 / sps, 0.01);
        for (size_t k = step; k <= centre; k += step) {
            EXPECT_NEAR(c[centre + k] / c[centre], 0.0, 2e-3) << "offset " << k;
            EXPECT_NEAR(c[centre - k], c[centre + k], 1e-6);
        }
    }
}

TEST(FilterTest, SpecialTapsMatchTheLimitOfTheGeneralFormula) {
    // An odd count puts a tap on t = 0; α = 0.5 with T = 2 puts taps on
    // t = ±T/(4α) = ±1. Both must continue their neighbours smoothly, which
    // the general formula evaluated just beside those points shows.
    constexpr double pi = std::numbers::pi;
    const double a = 0.5;
    const double T = 2.0;
    auto general = [&](double t) {
        const double u = t / T;
        return (std::sin(pi * (1 - a) * u) + 4 * a * u * std::cos(pi * (1 + a) * u)) /
               (pi * u * (1 - 16 * a * a * u * u)) / T;
    };
    const std::vector<float> h = dsp::RRCFilter::designTaps(5, a, T);  // t = −2 .. 2
    EXPECT_NEAR(h[2], general(1e-6), 1e-5);
    EXPECT_NEAR(h[1], general(-1.0 + 1e-6), 1e-5);
    EXPECT_NEAR(h[3], general(1.0 + 1e-6), 1e-5);
    EXPECT_FLOAT_EQ(h[0], h[4]);
}

}  // namespace
