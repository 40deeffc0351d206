#pragma once
// Hard symbol decisions without branches: the demodulator's data signs are
// random, so a branch on them would be mispredicted half of the time.

#include <bit>
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace dsp {

// 0 for v > 0, the sign bit otherwise (NaN counts as not positive).
inline uint32_t notPositiveMask(float v) { return static_cast<uint32_t>(!(v > 0.0f)) << 31; }

// +1 for v > 0, −1 otherwise.
inline float decision(float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(1.0f) | notPositiveMask(v)); }

// decision(v) × value, exactly (a product with ±1 only flips the sign). On
// the Costas loop's serial path: with SSE the comparison stays in vector
// registers instead of passing through integer ones.
inline float timesDecision(float value, float v) {
#if defined(__SSE__)
    const __m128 notPositive = _mm_cmpngt_ss(_mm_set_ss(v), _mm_setzero_ps());  // also true for NaN
    return _mm_cvtss_f32(_mm_xor_ps(_mm_set_ss(value), _mm_and_ps(notPositive, _mm_set_ss(-0.0f))));
#else
    return std::bit_cast<float>(std::bit_cast<uint32_t>(value) ^ notPositiveMask(v));
#endif
}

}  // namespace dsp
