// The Costas loop's inline sine and cosine return bit for bit what the C
// library returns, so that the demodulator's output does not change.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/SinCos.h"

namespace {

struct Mismatch {
    uint64_t count = 0;
    float first = 0.0f;
};

// Compares every float whose bit pattern lies in [from, to] in steps of `step`
// (both signs) with std::sin and std::cos.
Mismatch compare(float from, float to, uint32_t step) {
    Mismatch m;
    for (uint32_t sign : {0u, 0x80000000u}) {
        for (uint32_t bits = std::bit_cast<uint32_t>(from); bits <= std::bit_cast<uint32_t>(to); bits += step) {
            const float y = std::bit_cast<float>(bits | sign);
            const DSP::SinCos r = DSP::sinCosLikeLibrary(y);
            const bool same = std::bit_cast<uint32_t>(r.sin) == std::bit_cast<uint32_t>(std::sin(y)) &&
                              std::bit_cast<uint32_t>(r.cos) == std::bit_cast<uint32_t>(std::cos(y));
            if (!same && m.count++ == 0) {
                m.first = y;
            }
        }
    }
    return m;
}

TEST(SinCos, EqualsTheLibraryOverTheLoopPhaseRange) {
    // The loop's phase stays within [-pi, pi]; the ranges around the branch
    // points (2^-12, 0.75, pi/4, 3pi/4, pi) are taken whole, the rest sampled.
    const struct {
        float from, to;
        uint32_t step;
    } ranges[] = {
        {0.0f, 3.1415927f, 97},
        {0x1.fff0p-13f, 0x1.0010p-12f, 1},
        {0.7499f, 0.7501f, 1},
        {0.78535f, 0.78545f, 1},
        {2.35615f, 2.35625f, 1},
        {3.14150f, 3.1415927f, 1},
    };
    for (const auto& r : ranges) {
        const Mismatch m = compare(r.from, r.to, r.step);
        EXPECT_EQ(m.count, 0u) << "in [" << r.from << ", " << r.to << "], first at " << m.first;
    }
}

TEST(SinCos, SpecialValuesAndLargeAnglesComeFromTheLibrary) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float y : {0.0f, -0.0f, 1e-40f, -1e-30f, 100.0f, -119.9f, 120.0f, 1e6f, -3e38f, inf, -inf}) {
        const DSP::SinCos r = DSP::sinCosLikeLibrary(y);
        EXPECT_EQ(std::bit_cast<uint32_t>(r.sin), std::bit_cast<uint32_t>(std::sin(y))) << y;
        EXPECT_EQ(std::bit_cast<uint32_t>(r.cos), std::bit_cast<uint32_t>(std::cos(y))) << y;
    }
    const DSP::SinCos nan = DSP::sinCosLikeLibrary(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(nan.sin) && std::isnan(nan.cos));
}

}  // namespace
