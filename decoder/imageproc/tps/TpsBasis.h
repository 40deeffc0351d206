#pragma once
// The radial basis of the thin-plate spline and the evaluation of one point,
// in single precision. Fitting and every evaluation path (serial, SIMD,
// OpenCL kernel) share this arithmetic; the kernel file repeats it in
// OpenCL C and must stay in step with it. The definitions live in a unit
// compiled without multiply-add fusion, so the results are the same on
// every processor.

namespace tps {

// Added to the squared distance before the logarithm so that U(0) = 0.
inline constexpr float kLogBias = 1.0f / 8388608.0f;  // 2^-23
inline constexpr float kLn2 = 0.6931472f;

struct Point2f {
    float x;
    float y;
};

// L(v) from the exponent e of v (as a float) and its mantissa m ∈ [1, 2):
// e·ln 2 plus a quartic in m. For floats and for vectors of them alike; only
// instantiated in units compiled without multiply-add fusion.
template <typename T>
[[gnu::always_inline]] inline T logOfParts(const T& e, const T& m) {
    const T poly = (((0.44717956f - 0.05657085f * m) * m - 1.4699568f) * m + 2.8212025f) * m - 1.7417939f;
    return e * kLn2 + poly;
}

// Natural logarithm of a positive normal float from its exponent and a
// quartic in its mantissa m ∈ [1, 2).
float fastLog(float v);

// U(r²) = r² · L(r² + 2⁻²³), with r² clamped at 0.
float radialBasis(float r2);

// (ax − bx)² + (ay − by)².
float squaredDistance(float ax, float ay, float bx, float by);

// A fitted spline as plain arrays: c control points (x, y pairs) and c + 3
// parameter rows (the weights, then the affine rows a0, ax, ay).
struct SplineView {
    const float* control;     // 2c floats
    const float* parameters;  // 2(c + 3) floats
    int count;                // c
};

// One point: (ax·x + a0) + ay·y plus the weighted bases summed on their own
// in control point order.
Point2f evaluatePoint(const SplineView& spline, float x, float y);

}  // namespace tps
