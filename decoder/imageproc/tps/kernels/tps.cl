// Thin-plate spline evaluation: output[i] is the spline of the control
// points and parameter rows evaluated at input[i], for every i < n.
// The arithmetic is the host's, step for step, in single precision:
//   U(r²) = r² · L(r² + 2⁻²³), L the exponent-and-quartic logarithm,
//   x′ = ((ax·x + a0) + ay·y) + Σ U(|c_i − (x, y)|²) · w_i, summed in order.
// The global size has nothing to do with n: every work item strides over
// the points by the global size and never writes at or beyond n.

#pragma OPENCL FP_CONTRACT OFF

inline float fast_log(float v)
{
    const uint bits = as_uint(v);
    const int exponent = (int)((bits >> 23) & 0xffu) - 127;
    const float m = as_float((bits & 0x007fffffu) | 0x3f800000u);
    const float poly = (((0.44717956f - 0.05657085f * m) * m - 1.4699568f) * m + 2.8212025f) * m - 1.7417939f;
    return (float)exponent * 0.6931472f + poly;
}

inline float radial_basis(float r2)
{
    if (!(r2 > 0.0f)) r2 = 0.0f;
    return r2 * fast_log(r2 + 1.1920929e-07f);
}

__kernel void apply(__global const float2* control,
                    __global const float2* parameters,
                    __global const float2* input,
                    const int c,
                    const int p,
                    const int n,
                    __global float2* output)
{
    // Rows c, c + 1, c + 2 of the parameters: a0, ax, ay.
    const float2 a0 = parameters[p - 3];
    const float2 ax = parameters[p - 2];
    const float2 ay = parameters[p - 1];
    const size_t stride = get_global_size(0);
    for (size_t i = get_global_id(0); i < (size_t)n; i += stride) {
        const float x = input[i].x;
        const float y = input[i].y;
        float sum_x = 0.0f;
        float sum_y = 0.0f;
        for (int k = 0; k < c; ++k) {
            const float dx = control[k].x - x;
            const float dy = control[k].y - y;
            const float u = radial_basis(dx * dx + dy * dy);
            sum_x += u * parameters[k].x;
            sum_y += u * parameters[k].y;
        }
        output[i] = (float2)(ax.x * x + a0.x + ay.x * y + sum_x,
                             ax.y * x + a0.y + ay.y * y + sum_y);
    }
}
