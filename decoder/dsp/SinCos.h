#pragma once
// Sine and cosine of a float angle, bit for bit what the C library's sincosf
// (glibc 2.36 on x86-64) returns, but inline: the Costas loop needs both on
// every sample, and on its serial path the library call, its stack traffic
// and the results passed back through memory cost more than the arithmetic.
// The library evaluates the same double-precision polynomials with fused
// multiply-adds on processors with FMA and AVX2 and without them elsewhere;
// `Fused` selects the matching form (see fusedLikeLibrary()). The fused form
// must be compiled for FMA (a target attribute) and without contraction of
// the caller's own arithmetic.

#include <bit>
#include <cmath>
#include <cstdint>

namespace DSP {

struct SinCos {
    float sin;
    float cos;
};

namespace sincos_detail {

// Cosine coefficients c0..c4 and sine coefficients s1..s3 in the order the
// evaluation uses them; the second set serves quadrants 2 and 3.
struct Polynomial {
    double c0, c1, s1, c2, s2, c3, s3, c4;
};
inline constexpr Polynomial Polynomials[2] = {
    {0x1p0, -0x1.ffffffd0c621cp-2, -0x1.555545995a603p-3, 0x1.55553e1068f19p-5, 0x1.1107605230bc4p-7,
     -0x1.6c087e89a359dp-10, -0x1.994eb3774cf24p-13, 0x1.99343027bf8c3p-16},
    {-0x1p0, 0x1.ffffffd0c621cp-2, -0x1.555545995a603p-3, -0x1.55553e1068f19p-5, 0x1.1107605230bc4p-7,
     0x1.6c087e89a359dp-10, -0x1.994eb3774cf24p-13, -0x1.99343027bf8c3p-16},
};
inline constexpr double QuadrantSign[4] = {1.0, -1.0, -1.0, 1.0};
inline constexpr double TwoOverPiScaled = 0x1.45f306dc9c883p+23;  // 2/pi × 2^24
inline constexpr double HalfPi = 0x1.921fb54442d18p+0;

template <bool Fused>
inline double mulAdd(double a, double b, double c) {
    if constexpr (Fused) {
        return __builtin_fma(a, b, c);
    } else {
        return a * b + c;
    }
}

// The polynomials at the reduced angle r (r2 = r²) with the first set of
// coefficients. The library evaluates them at r·sign with the quadrant's set;
// both only flip signs of exact results (the second set is the first with the
// cosine coefficients negated), so the quadrant is applied afterwards, off
// the path from the angle to the polynomials.
template <bool Fused>
inline SinCos polynomial(double r, double r2) {
    const Polynomial& p = Polynomials[0];
    const double r3 = r2 * r;
    const double r4 = r2 * r2;
    const double s1 = mulAdd<Fused>(r2, p.s3, p.s2);
    const double c2 = mulAdd<Fused>(r2, p.c4, p.c3);
    const double c1 = mulAdd<Fused>(r2, p.c1, p.c0);
    const double r5 = r3 * r2;
    const double r6 = r4 * r2;
    const double s = mulAdd<Fused>(r3, p.s1, r);
    const double c = mulAdd<Fused>(r4, p.c2, c1);
    return {static_cast<float>(mulAdd<Fused>(r5, s1, s)), static_cast<float>(mulAdd<Fused>(r6, c2, c))};
}

// Quadrant n: the sine part takes the sign of n mod 4 (+, −, −, +), the
// cosine part is negated when n & 2, and odd quadrants exchange the two.
inline SinCos inQuadrant(SinCos parts, int n) {
    const float sinPart = QuadrantSign[n & 3] < 0 ? -parts.sin : parts.sin;
    const float cosPart = (n & 2) ? -parts.cos : parts.cos;
    return (n & 1) ? SinCos{cosPart, sinPart} : SinCos{sinPart, cosPart};
}

// The top 12 bits of |y| without the sign: compares magnitudes cheaply.
inline uint32_t magnitudeTop(float y) { return (std::bit_cast<uint32_t>(y) >> 20) & 0x7ff; }

}  // namespace sincos_detail

template <bool Fused>
inline SinCos sinCos(float y) {
    using namespace sincos_detail;
    const uint32_t top = magnitudeTop(y);
    if (top < magnitudeTop(0x1p-12f)) {
        return {y, 1.0f};
    }
    if (top >= magnitudeTop(120.0f)) {
        return {std::sin(y), std::cos(y)};  // large angles, infinities and NaN: the library itself
    }
    // The library reduces by the nearest multiple n of pi/2, n = (int32(x ·
    // 2^24 · 2/pi) + 2^23) >> 24, except below |y| = 0.75, where n is 0
    // anyway and r = x exactly. The fused form computes n in floating point
    // (exact: every step is on integers below 2^53), which is quicker than
    // the round trip through an integer register.
    const double x = y;
    if constexpr (Fused) {
        const double n = __builtin_floor((__builtin_trunc(x * TwoOverPiScaled) + 0x1p23) * 0x1p-24);
        const double r = __builtin_fma(-n, HalfPi, x);
        return inQuadrant(polynomial<true>(r, r * r), static_cast<int>(n));
    } else {
        const int n = (static_cast<int32_t>(x * TwoOverPiScaled) + 0x800000) >> 24;
        const double r = x - n * HalfPi;
        return inQuadrant(polynomial<false>(r, r * r), n);
    }
}

// Whether the library takes its fused form on this processor.
bool fusedLikeLibrary();

// sinCos in the form the library uses here (for tests and one-off calls).
SinCos sinCosLikeLibrary(float y);

}  // namespace DSP
