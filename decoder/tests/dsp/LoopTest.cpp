/*
 * Checks carrier tracking from its arithmetic up to the whole loop. A bandwidth becomes two gains,
 * and each phase error then corrects the frequency through beta and the phase through alpha. The
 * loops carry phase, frequency and lock state from one sample to the next, so samples go in order
 * and a run starts from a newly built loop. Expected values come from hand arithmetic, from
 * synthetic carriers of known offset, or from a second implementation compared bit for bit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

#include "dsp/MeteorCostas.h"
#include "dsp/PhaseControlLoop.h"
#include "dsp/QpskError.h"

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

TEST(PhaseControlLoopTest, GainsFromBandwidth) {
    // bw = 0.01: 1 + 2ζ·bw + bw² = 1.0142421; alpha = 0.0282843/1.0142421, beta = 0.0004/1.0142421.
    const dsp::LoopGains g = dsp::loopGains(0.01f);
    EXPECT_NEAR(g.alpha, 0.02788708, 1e-7);
    // Beta is about 70 times smaller than alpha, so it needs the tighter tolerance to be checked
    // to a similar relative precision.
    EXPECT_NEAR(g.beta, 0.00039438, 1e-8);
}

TEST(PhaseControlLoopTest, AdvanceClampsFrequencyAndWrapsPhase) {
    struct Case {
        const char* name;
        bool wrap;
        float phase, frequency, error;
        float expectedPhase, expectedFrequency;
    };
    // alpha 0.5, beta 0.25, phase range −1 .. 1, frequency range −0.3 .. 0.3.
    const Case cases[] = {
        {"plain", true, 0.0f, 0.1f, 0.2f, 0.0f + 0.1f + 0.15f, 0.15f},
        {"frequency_clamped_high", true, 0.0f, 0.25f, 1.0f, 0.5f + 0.3f, 0.3f},
        {"frequency_clamped_low", true, 0.0f, -0.25f, -1.0f, -0.5f - 0.3f, -0.3f},
        {"wraps_above", true, 0.9f, 0.2f, 0.0f, 1.1f - 2.0f, 0.2f},
        {"wraps_below", true, -0.9f, -0.2f, 0.0f, -1.1f + 2.0f, -0.2f},
        {"no_wrap", false, 0.9f, 0.2f, 0.0f, 1.1f, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dsp::PhaseControlLoop loop(0.5f, 0.25f, c.phase, c.frequency, -1.0f, 1.0f, -0.3f, 0.3f, c.wrap);
        loop.advance(c.error);
        EXPECT_FLOAT_EQ(loop.frequency(), c.expectedFrequency);
        EXPECT_NEAR(loop.phase(), c.expectedPhase, 1e-6);
    }
}

TEST(PLLTest, FollowsAConstantPhaseAndAFrequency) {
    dsp::PLL pll(0.05f, -0.5f, 0.5f);
    std::complex<float> osc;
    for (int n = 0; n < 4000; ++n) {
        osc = pll.process(std::polar(1.0f, dsp::wrapAngle(0.02f * static_cast<float>(n) + 1.0f)));
    }
    EXPECT_NEAR(pll.frequency(), 0.02f, 1e-4);
    // The output is the oscillator one step ahead of the last input.
    EXPECT_NEAR(std::arg(osc * std::polar(1.0f, -(0.02f * 4000.0f + 1.0f))), 0.0f, 1e-3);
}

// Bits are compared because == would accept +0 for −0. Two infinities make the error inf − inf,
// which is NaN; NaN has many bit patterns, so there only its being NaN counts.
TEST(QpskErrorTest, SelectionGivesTheSameBitsAsTheDecisions) {
    // Every pair of these, signed zeros, equal and opposite values, tiny,
    // huge and infinite ones included.
    const float values[] = {0.0f,   -0.0f,   0.5f,  -0.5f,  0.25f, -0.25f, 1e-30f, -1e-30f, 1e30f,
                            -1e30f, 3.0f,    -3.0f, 1e-45f, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (const float x : values) {
        for (const float y : values) {
            const float expected = dsp::qpskError(x, y);
            const float selected = dsp::qpskErrorBySelection(x, y);
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(selected)) << x << ", " << y;
            } else {
                EXPECT_EQ(std::bit_cast<uint32_t>(selected), std::bit_cast<uint32_t>(expected)) << x << ", " << y;
            }
        }
    }
    // And on noisy constellation samples.
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.4f);
    for (int i = 0; i < 100000; ++i) {
        const float x = noise(rng), y = noise(rng);
        ASSERT_EQ(std::bit_cast<uint32_t>(dsp::qpskErrorBySelection(x, y)),
                  std::bit_cast<uint32_t>(dsp::qpskError(x, y)))
            << x << ", " << y;
    }
    // Comparisons with NaN are false, so a selection could turn it into an ordinary number; it
    // must come through from either argument.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(dsp::qpskErrorBySelection(nan, 1.0f)));
    EXPECT_TRUE(std::isnan(dsp::qpskErrorBySelection(1.0f, nan)));
}

// Default loop of the demodulator: 50 Hz at 72 000 symbols/s.
constexpr float Bandwidth = 50.0f * 2.0f * Pi / 72000.0f;
// Radians per sample at 144 000 samples/s, about 0.436, whereas the bandwidth above is taken per
// symbol.
constexpr float MaxFrequency = 2.0f * Pi * 10000.0f / 144000.0f;

// One sample must take the loop from unlocked to locked and cut its bandwidth to a fifth: alpha
// falls from about 0.01227 to 0.00247.
TEST(MeteorCostasTest, LocksAtTheFirstSampleAndNarrows) {
    for (const bool oqpsk : {false, true}) {
        SCOPED_TRACE(oqpsk);
        dsp::MeteorCostas costas(Bandwidth, MaxFrequency, oqpsk, false);
        const dsp::LoopGains wide = dsp::loopGains(Bandwidth);
        EXPECT_FLOAT_EQ(costas.alpha(), wide.alpha);
        EXPECT_FALSE(costas.isLocked());
        costas.process({0.3f, 0.2f});
        EXPECT_TRUE(costas.isLocked());
        EXPECT_TRUE(costas.hasLocked());
        const dsp::LoopGains expected = dsp::loopGains(Bandwidth / 5.0f);
        EXPECT_FLOAT_EQ(costas.alpha(), expected.alpha);
        EXPECT_FLOAT_EQ(costas.beta(), expected.beta);
    }
}

TEST(MeteorCostasTest, UnlocksAndWidensWhenTheErrorStaysLarge) {
    dsp::MeteorCostas costas(Bandwidth, MaxFrequency, false, false);
    // A carrier 9 kHz off spins far faster than the narrow loop can follow.
    const double step = 2.0 * std::numbers::pi * 9000.0 / 144000.0;
    // The loop starts unlocked, so without n == 0 no sample would be fed. It stops at the sample
    // that unlocks; the cap ends the test if none does.
    for (int n = 0; n < 400000 && (costas.isLocked() || n == 0); ++n) {
        // The angle grows to about 157 000 rad, where floats are 1/64 apart, so it is reduced in
        // double before narrowing.
        costas.process(std::polar(0.5f, static_cast<float>(std::remainder(step * n, 2.0 * std::numbers::pi))));
    }
    ASSERT_FALSE(costas.isLocked());
    EXPECT_GT(costas.lockDetector(), dsp::MeteorCostas::UnlockThreshold);
    EXPECT_TRUE(costas.hasLocked());
    EXPECT_FLOAT_EQ(costas.alpha(), dsp::loopGains(Bandwidth).alpha);
}

TEST(MeteorCostasTest, TracksACarrierOffsetButNotBeyondTenKilohertz) {
    struct Case {
        float offsetHz;
        bool tracks;
    };
    for (const Case c : {Case{300.0f, true}, Case{-1000.0f, true}, Case{12000.0f, false}}) {
        SCOPED_TRACE(c.offsetHz);
        dsp::MeteorCostas costas(Bandwidth, MaxFrequency, false, false);
        const double step = 2.0 * std::numbers::pi * c.offsetHz / 144000.0;
        std::minstd_rand rng(3);
        unsigned point = 0;
        double phase = 0.0;
        for (int n = 0; n < 600000; ++n) {
            if (n % 2 == 0) {
                point = (rng() >> 7) & 3;  // a new QPSK symbol every other sample
            }
            // The four points lie a quarter turn apart, on the diagonals where the error is zero,
            // so a symbol change alone does not disturb a settled loop.
            costas.process(std::polar(0.5f, dsp::wrapAngle(static_cast<float>(phase) + Pi / 4.0f + Pi / 2.0f * point)));
            phase = std::remainder(phase + step, 2.0 * std::numbers::pi);
        }
        // Radians per sample back to Hz: 0.01309 gives 300 Hz. The 12 kHz case would need 0.524,
        // above the limit of 0.436.
        const float carrierHz = costas.frequency() / (2.0f * Pi) * 144000.0f;
        EXPECT_LE(std::fabs(carrierHz), 10000.0f);
        EXPECT_EQ(costas.isLocked(), c.tracks);
        if (c.tracks) {
            EXPECT_NEAR(carrierHz, c.offsetHz, 1.0f);
            EXPECT_LT(std::fabs(costas.lastError()), 1e-3f);
        }
    }
}

TEST(MeteorCostasTest, OqpskDelaysTheQuadratureByOneSample) {
    dsp::MeteorCostas oqpsk(Bandwidth, MaxFrequency, true, false);
    dsp::MeteorCostas qpsk(Bandwidth, MaxFrequency, false, false);
    const std::complex<float> input[] = {{0.4f, 0.1f}, {-0.3f, 0.2f}, {0.2f, -0.35f}};
    // Phase starts at 0, so the first output equals its input.
    const std::complex<float> first = oqpsk.process(input[0]);
    EXPECT_EQ(first, std::complex<float>(0.4f, 0.0f));
    const std::complex<float> reference = qpsk.process(input[0]);
    const std::complex<float> second = oqpsk.process(input[1]);
    // Exact equality holds because the quadrature is delayed after the rotation; delayed before
    // it, the old value would be turned by the phase of the second step.
    EXPECT_EQ(second.imag(), reference.imag());
}

TEST(MeteorCostasTest, BrokenM2ErrorIsTheDistanceToTheNearestPoint) {
    dsp::MeteorCostas costas(Bandwidth, MaxFrequency, false, true);
    struct Case {
        float angle;
        float magnitude;
        float expected;  // magnitude × signed angle to the nearest point
    };
    const Case cases[] = {
        {0.4744f, 1.0f, 0.0f},      {2.177784f, 0.5f, 0.0f},   {-2.414950f, 1.0f, 0.0f},  // 3.868235 − 2π
        {-0.2906725f, 2.0f, 0.0f},  {0.6744f, 1.0f, 0.2f},     {0.0f, 1.0f, 0.2906725f},
        {3.5f, 0.5f, 0.5f * (3.5f - 3.868235f)},               {1.4f, 1.0f, 1.4f - 2.177784f},
        {3.0f, 1.0f, 3.0f - 2.177784f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(costas.error(std::polar(c.magnitude, c.angle)), c.expected, 2e-5);
    }
    dsp::MeteorCostas normal(Bandwidth, MaxFrequency, false, false);
    // sign(x)·y − sign(y)·x, with sign(0) = −1.
    EXPECT_FLOAT_EQ(normal.error({0.3f, 0.1f}), 0.1f - 0.3f);
    EXPECT_FLOAT_EQ(normal.error({-0.3f, 0.1f}), -0.1f + 0.3f);
    EXPECT_FLOAT_EQ(normal.error({0.0f, 0.2f}), -0.2f - 0.0f);
}

}  // namespace
