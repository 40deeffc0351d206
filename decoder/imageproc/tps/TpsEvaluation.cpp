// The SIMD lanes must give the scalar results bit for bit: no multiply-add
// fusion anywhere in this unit (AVX-512 would otherwise fuse).
#pragma GCC optimize("fp-contract=off")

#include "imageproc/tps/TpsEvaluation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <future>
#include <iostream>
#include <string>
#include <thread>

// Vectors only live inside always-inlined code of one instruction set, so
// the ABI of passing them between sets never comes into play.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tps {

PreparedSpline::PreparedSpline(const SplineView& spline)
    : m_count(spline.count), m_cx(spline.count), m_cy(spline.count), m_wx(spline.count), m_wy(spline.count) {
    for (int i = 0; i < m_count; ++i) {
        m_cx[i] = spline.control[2 * i];
        m_cy[i] = spline.control[2 * i + 1];
        m_wx[i] = spline.parameters[2 * i];
        m_wy[i] = spline.parameters[2 * i + 1];
    }
    std::memcpy(m_affine, spline.parameters + 2 * m_count, sizeof m_affine);
}

namespace {

// N output points at a time, one per lane. Every lane performs exactly the
// scalar operations of evaluatePoint, in the same order and without fused
// multiply-adds, so the results are identical to the scalar ones.
typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef int32_t I16 __attribute__((vector_size(64)));

template <typename F, typename I>
struct Lanes {
    static constexpr int N = sizeof(F) / sizeof(float);

    [[gnu::always_inline]] static inline F fastLog(F v) {
        // v = r² + 2⁻²³ is positive, so its sign bit is clear and the
        // shifted bits are the biased exponent already.
        const I bits = __builtin_bit_cast(I, v);
        const I exponent = (bits >> 23) - 127;
        const I mantissaBits = (bits & 0x007fffff) | 0x3f800000;
        const F m = __builtin_bit_cast(F, mantissaBits);
        const F poly = (((0.44717956f - 0.05657085f * m) * m - 1.4699568f) * m + 2.8212025f) * m - 1.7417939f;
        return __builtin_convertvector(exponent, F) * kLn2 + poly;
    }

    [[gnu::always_inline]] static inline void run(const PreparedSpline& s, const Point2f* in, Point2f* out,
                                                 size_t begin, size_t end) {
        const int c = s.count();
        const float* cx = s.controlX();
        const float* cy = s.controlY();
        const float* wx = s.weightX();
        const float* wy = s.weightY();
        const F zero = {};
        for (size_t p = begin; p < end; p += N) {
            const size_t lanes = std::min<size_t>(N, end - p);
            F x, y;
            for (int l = 0; l < N; ++l) {
                const Point2f& q = in[p + std::min<size_t>(l, lanes - 1)];
                x[l] = q.x;
                y[l] = q.y;
            }
            F sumX = zero, sumY = zero;
            for (int i = 0; i < c; ++i) {
                const F dx = cx[i] - x;
                const F dy = cy[i] - y;
                // A sum of two squares is never negative: the scalar clamp at
                // 0 could only act on a NaN, which would make the point's
                // affine part NaN as well, so it is left out here.
                const F r2 = dx * dx + dy * dy;
                const F u = r2 * fastLog(r2 + kLogBias);
                sumX += u * wx[i];
                sumY += u * wy[i];
            }
            const F outX = s.ax(0) * x + s.a0(0) + s.ay(0) * y + sumX;
            const F outY = s.ax(1) * x + s.a0(1) + s.ay(1) * y + sumY;
            for (size_t l = 0; l < lanes; ++l) out[p + l] = Point2f{outX[l], outY[l]};
        }
    }
};

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx512f"))) void runAvx512(const PreparedSpline& s, const Point2f* in, Point2f* out,
                                                  size_t begin, size_t end) {
    Lanes<F16, I16>::run(s, in, out, begin, end);
}
__attribute__((target("avx2"))) void runAvx2(const PreparedSpline& s, const Point2f* in, Point2f* out,
                                             size_t begin, size_t end) {
    Lanes<F8, I8>::run(s, in, out, begin, end);
}
#endif
void runPortable(const PreparedSpline& s, const Point2f* in, Point2f* out, size_t begin, size_t end) {
    Lanes<F4, I4>::run(s, in, out, begin, end);
}

using RangeFunction = void (*)(const PreparedSpline&, const Point2f*, Point2f*, size_t, size_t);

struct Dispatch {
    RangeFunction function;
    const char* name;
};

Dispatch chooseDispatch() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return {runAvx512, "avx512f"};
    if (__builtin_cpu_supports("avx2")) return {runAvx2, "avx2"};
#endif
    return {runPortable, "portable"};
}

const Dispatch& dispatch() {
    static const Dispatch chosen = chooseDispatch();
    return chosen;
}

unsigned g_taskOverride = 0;

}  // namespace

const char* simdLevelName() { return dispatch().name; }

void evaluateRange(const PreparedSpline& spline, const Point2f* in, Point2f* out, size_t begin, size_t end) {
    if (begin < end) dispatch().function(spline, in, out, begin, end);
}

unsigned processorTaskCount() {
    if (g_taskOverride > 0) return g_taskOverride;
    return std::max(1u, std::thread::hardware_concurrency());
}

void setProcessorTaskCount(unsigned tasks) { g_taskOverride = tasks; }

void evaluateOnAllCores(const SplineView& view, const Point2f* in, Point2f* out, size_t n) {
    const PreparedSpline spline(view);
    const size_t cores = processorTaskCount();
    const size_t chunk = (n + cores - 1) / cores;
    std::cout << "numberofCores=" << cores << " cols=" << n << std::endl;
    std::vector<std::future<void>> tasks;
    tasks.reserve(cores);
    for (size_t k = 0; k < cores; ++k) {
        const size_t start = std::min(n, k * chunk);
        const size_t end = std::min(n, (k + 1) * chunk);
        tasks.push_back(std::async(std::launch::async, [&spline, in, out, start, end] {
            std::cout << ("Start=" + std::to_string(start) + " end=" + std::to_string(end) + "\n") << std::flush;
            evaluateRange(spline, in, out, start, end);
        }));
    }
    for (auto& task : tasks) task.get();
}

}  // namespace tps
