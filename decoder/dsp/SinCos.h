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

// The polynomials at the reduced angle x (x2 = its square, taken before the
// quadrant's sign was applied); odd quadrants exchange sine and cosine.
template <bool Fused>
inline SinCos polynomial(double x, double x2, const Polynomial& p, int quadrant) {
    const double x3 = x2 * x;
    const double x4 = x2 * x2;
    const double s1 = mulAdd<Fused>(x2, p.s3, p.s2);
    const double c2 = mulAdd<Fused>(x2, p.c4, p.c3);
    const double c1 = mulAdd<Fused>(x2, p.c1, p.c0);
    const double x5 = x3 * x2;
    const double x6 = x4 * x2;
    const double s = mulAdd<Fused>(x3, p.s1, x);
    const double c = mulAdd<Fused>(x4, p.c2, c1);
    const float sinPart = static_cast<float>(mulAdd<Fused>(x5, s1, s));
    const float cosPart = static_cast<float>(mulAdd<Fused>(x6, c2, c));
    return (quadrant & 1) ? SinCos{cosPart, sinPart} : SinCos{sinPart, cosPart};
}

// The top 12 bits of |y| without the sign: compares magnitudes cheaply.
inline uint32_t magnitudeTop(float y) { return (std::bit_cast<uint32_t>(y) >> 20) & 0x7ff; }

}  // namespace sincos_detail

template <bool Fused>
inline SinCos sinCos(float y) {
    using namespace sincos_detail;
    const double x = y;
    const uint32_t top = magnitudeTop(y);
    if (top < magnitudeTop(0x1.921fb6p-1f)) {  // |y| < pi/4: no reduction
        if (top < magnitudeTop(0x1p-12f)) {
            return {y, 1.0f};
        }
        return polynomial<Fused>(x, x * x, Polynomials[0], 0);
    }
    if (top < magnitudeTop(120.0f)) {
        const int quadrant = (static_cast<int32_t>(x * TwoOverPiScaled) + 0x800000) >> 24;
        const double n = quadrant;
        const double reduced = Fused ? __builtin_fma(-n, HalfPi, x) : x - n * HalfPi;
        return polynomial<Fused>(reduced * QuadrantSign[quadrant & 3], reduced * reduced,
                                 Polynomials[(quadrant & 2) ? 1 : 0], quadrant);
    }
    return {std::sin(y), std::cos(y)};  // large angles, infinities and NaN: the library itself
}

// Whether the library takes its fused form on this processor.
bool fusedLikeLibrary();

// sinCos in the form the library uses here (for tests and one-off calls).
SinCos sinCosLikeLibrary(float y);

}  // namespace DSP
