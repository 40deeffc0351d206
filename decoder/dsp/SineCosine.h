#pragma once
// Sine and cosine of a float angle for the carrier loop, whose phase always
// lies in [−π, π]. The loop needs both for every sample and cannot start the
// next sample before they are known, so what counts is the latency of one
// evaluation, not throughput: no call, no table, no division by quadrants.
//
// Both come from one odd polynomial for sin on [−π/2, π/2] (error about
// 10⁻¹⁶), evaluated in double precision: cos x = sin(π/2 − |x|), and
// beyond ±π/2 sin x = sin(±π − x). π and π/2 are split into two doubles, so the reduced arguments stay
// accurate next to the zeros of sin and cos. The double result is rounded
// once to float. Checked on every float of [−π, π]: sin and cos equal the
// C library's double results rounded to float but for six angles whose
// exact value lies next to a halfway point between two floats, and the
// fused and unfused variants differ for two angles, by one unit of the last
// place. Angles outside
// [−π, π] (never produced by the loop) and NaN go to the C library.

#include <cmath>

namespace dsp {

namespace sincos_detail {

inline constexpr double PiHi = 3.141592653589793116;          // π rounded to double
inline constexpr double PiLo = 1.2246467991473532072e-16;     // π − PiHi
inline constexpr double HalfPiHi = 1.5707963267948965580;     // π/2 rounded to double
inline constexpr double HalfPiLo = 6.123233995736766036e-17;  // π/2 − HalfPiHi

// sin r ≈ r · P(r²) on [−π/2, π/2]: coefficients of r, r³, … r¹⁵, printed
// by tools/make_sine_coefficients.py (the Taylor series to r¹⁹ economised
// to degree 15; error about 10⁻¹⁶ relative).
inline constexpr double C[8] = {
    0.999999999999999,      -0.16666666666664778,   0.008333333333226181,  -0.0001984126981394872,
    2.7557315528455263e-06, -2.505182464816347e-08, 1.6046621389723215e-10, -7.35768906962512e-13,
};

// a·b + c, fused where the instruction set has it (the double result then
// differs in its last bits only, far below what the rounding to float keeps).
template <bool Fused>
[[gnu::always_inline]] inline double multiplyAdd(double a, double b, double c) {
    if constexpr (Fused) {
        return __builtin_fma(a, b, c);
    } else {
        return a * b + c;
    }
}

// sin(r + low) for |r| ≤ π/2 and |low| ≤ 2⁻⁵²·|r| or low = ±0: r · P(r²),
// P evaluated by pairs (Estrin's scheme) to keep the chain of dependent
// operations short, plus the low part, which near r = 0 is all the
// correction it needs (sin(r + low) = sin r + low·cos r) and elsewhere is
// far below the double's last bit.
template <bool Fused>
[[gnu::always_inline]] inline double sinOfReduced(double r, double low) {
    const double z = r * r;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double p01 = multiplyAdd<Fused>(C[1], z, C[0]);
    const double p23 = multiplyAdd<Fused>(C[3], z, C[2]);
    const double p45 = multiplyAdd<Fused>(C[5], z, C[4]);
    const double p67 = multiplyAdd<Fused>(C[7], z, C[6]);
    const double q0 = multiplyAdd<Fused>(p23, z2, p01);
    const double q1 = multiplyAdd<Fused>(p67, z2, p45);
    return multiplyAdd<Fused>(r, multiplyAdd<Fused>(q1, z4, q0), low);
}

}  // namespace sincos_detail

struct SineCosine {
    float sin;
    float cos;
};

template <bool Fused = false>
[[gnu::always_inline]] inline SineCosine sineCosine(float angle) {
    using namespace sincos_detail;
    const double x = angle;
    if (!(std::fabs(x) <= PiHi + 1e-6)) [[unlikely]] {
        return {std::sin(angle), std::cos(angle)};
    }
    // sin x = sin(±π − x) beyond ±π/2; the sign of a zero x is kept.
    double forSin = x;
    double forSinLow = std::copysign(0.0, x);
    if (x > HalfPiHi) {
        forSin = PiHi - x;
        forSinLow = PiLo;
    } else if (x < -HalfPiHi) {
        forSin = -PiHi - x;
        forSinLow = -PiLo;
    }
    // cos x = sin(π/2 − |x|) (a branch on the sign, like the one above, is
    // predicted: the phase turns slowly)
    double forCos = HalfPiHi - x;
    if (x < 0.0) {
        forCos = HalfPiHi + x;
    }
    return {static_cast<float>(sinOfReduced<Fused>(forSin, forSinLow)),
            static_cast<float>(sinOfReduced<Fused>(forCos, HalfPiLo))};
}

}  // namespace dsp
