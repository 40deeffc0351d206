// No multiply-add fusion here, also in the variant built for processors
// with FMA: the loop's float arithmetic stays the same on every processor.
// (sineCosine fuses explicitly; its float results do not depend on it.)
#pragma GCC optimize("fp-contract=off")

#include "dsp/MeteorCostas.h"

#include <cmath>

#include "dsp/InstructionSets.h"
#include "dsp/QpskError.h"
#include "dsp/SineCosine.h"

namespace dsp {

namespace {

// The four points of the broken-M2 constellation, in radians.
constexpr float BrokenM2Points[4] = {0.4743999f, 2.177784f, 3.868235f, -0.29067248f};

// |s| × the signed angle to the nearest constellation point (the first one
// on equal distances).
float brokenM2Error(float x, float y) {
    const float theta = std::atan2(y, x);
    float nearest = wrapAngle(theta - BrokenM2Points[0]);
    for (int i = 1; i < 4; ++i) {
        const float d = wrapAngle(theta - BrokenM2Points[i]);
        if (std::fabs(d) < std::fabs(nearest)) {
            nearest = d;
        }
    }
    return std::sqrt(x * x + y * y) * nearest;
}

}  // namespace

float MeteorCostas::error(const std::complex<float>& s) const {
    return m_brokenM2 ? brokenM2Error(s.real(), s.imag()) : qpskError(s.real(), s.imag());
}

MeteorCostas::MeteorCostas(float bandwidth, float maxFrequency, bool oqpsk, bool brokenM2)
    : PLL(bandwidth, -maxFrequency, maxFrequency),
      m_oqpsk(oqpsk),
      m_brokenM2(brokenM2),
      m_wideGains(loopGains(bandwidth)),
      m_narrowGains(loopGains(bandwidth / 5.0f)) {}

// The per-sample loop, on local copies of the state so that it stays in
// registers; written back at the end. Each sample's phase depends on the
// previous sample's error, so the loop runs at the speed of its chain of
// dependent operations: sine and cosine are inlined for that reason.
template <bool BrokenM2, bool Fused>
[[gnu::always_inline]] inline void MeteorCostas::run(const std::complex<float>* input, std::complex<float>* output,
                                                    size_t count) {
    PhaseControlLoop loop = *this;
    float detector = m_lockDetector;
    bool locked = m_locked;
    bool hasLocked = m_hasLocked;
    float previousQuadrature = m_previousQuadrature;
    float e = m_error;
    const bool oqpsk = m_oqpsk;
    const LoopGains narrow = m_narrowGains;
    const LoopGains wide = m_wideGains;
    for (size_t i = 0; i < count; ++i) {
        const SineCosine oscillator = sineCosine<Fused>(loop.phase());
        const float c = oscillator.cos;
        const float s = oscillator.sin;
        const float re = input[i].real();
        const float im = input[i].imag();
        // sample × e^(−j·phase)
        const float x = re * c + im * s;
        const float y = im * c - re * s;
        e = BrokenM2 ? brokenM2Error(x, y) : qpskErrorBySelection(x, y);

        detector = 0.99999f * detector + 0.00001f * std::fabs(e);
        // Rare branches, kept as branches (the empty volatile statement stops
        // the compiler from turning them into selections): selecting the
        // gains on every sample would put the lock detector on the loop's
        // chain of dependent operations and slow the loop by a fifth.
        if (detector < LockThreshold && !locked) {
            asm volatile("");
            locked = true;
            loop.setGains(narrow.alpha, narrow.beta);
        } else if (detector > UnlockThreshold && locked) {
            asm volatile("");
            locked = false;
            loop.setGains(wide.alpha, wide.beta);
        }
        hasLocked = hasLocked || detector < LockThreshold;

        loop.advance(e < -1.0f ? -1.0f : (e > 1.0f ? 1.0f : e));
        if (oqpsk) {
            output[i] = {x, previousQuadrature};
            previousQuadrature = y;
        } else {
            output[i] = {x, y};
        }
    }
    static_cast<PhaseControlLoop&>(*this) = loop;
    m_lockDetector = detector;
    m_locked = locked;
    m_hasLocked = hasLocked;
    m_previousQuadrature = previousQuadrature;
    m_error = e;
}

std::complex<float> MeteorCostas::process(const std::complex<float>& sample) {
    std::complex<float> out;
    processBlock(&sample, &out, 1);
    return out;
}

template <bool Fused>
[[gnu::always_inline]] inline void MeteorCostas::runBlock(const std::complex<float>* input,
                                                         std::complex<float>* output, size_t count) {
    if (m_brokenM2) {
        run<true, Fused>(input, output, count);
    } else {
        run<false, Fused>(input, output, count);
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void MeteorCostas::runBlockFused(const std::complex<float>* input,
                                                                     std::complex<float>* output, size_t count) {
    runBlock<true>(input, output, count);
}

bool MeteorCostas::processorHasFma() { return cpu::has(cpu::kAvx2 | cpu::kFma); }
#else
void MeteorCostas::runBlockFused(const std::complex<float>* input, std::complex<float>* output, size_t count) {
    runBlock<false>(input, output, count);
}

bool MeteorCostas::processorHasFma() { return false; }
#endif

void MeteorCostas::processBlock(const std::complex<float>* input, std::complex<float>* output, size_t count) {
    if (processorHasFma()) {
        runBlockFused(input, output, count);
    } else {
        runBlock<false>(input, output, count);
    }
}

}  // namespace dsp
