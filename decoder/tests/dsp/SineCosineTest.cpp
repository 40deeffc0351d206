#include "dsp/SineCosine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "dsp/InstructionSets.h"

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) dsp::SineCosine fusedSineCosine(float angle) {
    return dsp::sineCosine<true>(angle);
}
bool processorHasFma() { return cpu::has(cpu::kAvx2 | cpu::kFma); }
#else
dsp::SineCosine fusedSineCosine(float angle) { return dsp::sineCosine<true>(angle); }
bool processorHasFma() { return true; }
#endif

// Distance in units of the last place between two finite floats of the same sign.
int64_t ulpsApart(float a, float b) {
    if (a == b) return 0;
    if (std::signbit(a) != std::signbit(b)) return std::numeric_limits<int64_t>::max();
    return std::abs(static_cast<int64_t>(std::bit_cast<int32_t>(a)) - std::bit_cast<int32_t>(b));
}

// The double-precision C library rounded once to float: correctly rounded
// but for values next to a halfway point.
float referenceSin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float referenceCos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }

// Every 251st float of [0, π] and its negative: about 8.6 million angles,
// dense near 0 as floats are.
template <typename Check>
void forSweepOfAngles(Check check) {
    for (uint32_t bits = 0;; bits += 251) {
        const float a = std::bit_cast<float>(bits);
        if (!(a <= Pi)) break;
        check(a);
        check(-a);
    }
}

TEST(SineCosineTest, MatchesTheCorrectlyRoundedValuesOverTheLoopsRange) {
    int64_t worst = 0;
    int64_t differing = 0;
    forSweepOfAngles([&](float x) {
        const dsp::SineCosine sc = dsp::sineCosine(x);
        const int64_t apart = std::max(ulpsApart(sc.sin, referenceSin(x)), ulpsApart(sc.cos, referenceCos(x)));
        worst = std::max(worst, apart);
        differing += apart != 0;
    });
    EXPECT_LE(worst, 1);
    // Only angles whose exact value lies next to a halfway point may round
    // the other way; on all floats of [−π, π] there are six.
    EXPECT_LE(differing, 6);
}

TEST(SineCosineTest, FusedAndUnfusedVariantsAgree) {
    if (!processorHasFma()) GTEST_SKIP() << "no FMA on this processor";
    int64_t worst = 0;
    forSweepOfAngles([&](float x) {
        const dsp::SineCosine plain = dsp::sineCosine<false>(x);
        const dsp::SineCosine fused = fusedSineCosine(x);
        worst = std::max({worst, ulpsApart(plain.sin, fused.sin), ulpsApart(plain.cos, fused.cos)});
    });
    EXPECT_LE(worst, 1);
}

TEST(SineCosineTest, SpecialAngles) {
    const float halfPi = Pi / 2.0f;  // the float next to π/2, a little above it
    const float angles[] = {
        0.0f,
        1e-30f,
        std::numeric_limits<float>::denorm_min(),
        std::nextafter(halfPi, 0.0f),
        halfPi,
        std::nextafter(halfPi, 2.0f),
        std::nextafter(Pi, 0.0f),
        Pi,  // the loop's largest phase, a little above π
        Pi / 4.0f,
        3.0f * Pi / 4.0f,
    };
    for (const float angle : angles) {
        for (const float x : {angle, -angle}) {
            const dsp::SineCosine sc = dsp::sineCosine(x);
            EXPECT_EQ(sc.sin, referenceSin(x)) << x;
            EXPECT_EQ(sc.cos, referenceCos(x)) << x;
            EXPECT_EQ(std::signbit(sc.sin), std::signbit(referenceSin(x))) << x;
        }
    }
}

TEST(SineCosineTest, AnglesOutsideTheRangeAndNaNGoToTheLibrary) {
    for (const float x : {4.0f, -10.0f, 1e6f}) {
        const dsp::SineCosine sc = dsp::sineCosine(x);
        EXPECT_EQ(sc.sin, std::sin(x)) << x;
        EXPECT_EQ(sc.cos, std::cos(x)) << x;
    }
    for (const float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        const dsp::SineCosine sc = dsp::sineCosine(x);
        EXPECT_TRUE(std::isnan(sc.sin)) << x;
        EXPECT_TRUE(std::isnan(sc.cos)) << x;
    }
}

}  // namespace
