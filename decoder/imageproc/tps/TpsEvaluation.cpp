// The SIMD lanes must give the scalar results bit for bit: no multiply-add
// fusion anywhere in this unit (AVX-512 would otherwise fuse). The other two
// options keep the order in which the evaluation loops are written, side by
// side across independent vectors, instead of regrouping each vector's
// operations into one long dependent chain (about a quarter faster).
#pragma GCC optimize("fp-contract=off", "no-tree-ter", "no-schedule-insns2")

#include "imageproc/tps/TpsEvaluation.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <future>
#include <ostream>
#include <string>
#include <thread>

#include "dsp/InstructionSets.h"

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

typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef int32_t I16 __attribute__((vector_size(64)));

// K vectors treated as one value: every operation is applied to all K before
// the next one starts, so K independent chains of dependent operations
// advance side by side and the processor always has ready work, instead of
// waiting on the latency of one long chain.
template <typename F, int K>
struct Wide {
    F v[K];
};

// Element-wise operators; plain loops, no lambdas, so that an unoptimised
// build inlines them too and vectors never cross a call between code of
// different instruction sets.
#define TPS_WIDE_OPERATOR(op)                                                                       \
    template <typename F, int K>                                                                    \
    [[gnu::always_inline]] inline Wide<F, K> operator op(const Wide<F, K>& a, const Wide<F, K>& b) { \
        Wide<F, K> r;                                                                               \
        for (int k = 0; k < K; ++k) r.v[k] = a.v[k] op b.v[k];                                      \
        return r;                                                                                   \
    }                                                                                               \
    template <typename F, int K>                                                                    \
    [[gnu::always_inline]] inline Wide<F, K> operator op(const Wide<F, K>& a, float b) {             \
        Wide<F, K> r;                                                                               \
        for (int k = 0; k < K; ++k) r.v[k] = a.v[k] op b;                                           \
        return r;                                                                                   \
    }                                                                                               \
    template <typename F, int K>                                                                    \
    [[gnu::always_inline]] inline Wide<F, K> operator op(float a, const Wide<F, K>& b) {             \
        Wide<F, K> r;                                                                               \
        for (int k = 0; k < K; ++k) r.v[k] = a op b.v[k];                                           \
        return r;                                                                                   \
    }
TPS_WIDE_OPERATOR(+)
TPS_WIDE_OPERATOR(-)
TPS_WIDE_OPERATOR(*)
#undef TPS_WIDE_OPERATOR

// The mantissa m ∈ [1, 2) of positive floats, from their bits.
template <typename F, typename I, int K>
[[gnu::always_inline]] inline Wide<F, K> mantissaOf(const Wide<F, K>& v) {
    Wide<F, K> m;
    for (int k = 0; k < K; ++k)
        m.v[k] = __builtin_bit_cast(F, (__builtin_bit_cast(I, v.v[k]) & 0x007fffff) | 0x3f800000);
    return m;
}

// Exponent and mantissa taken from the float's bits, as the scalar code
// does. v = r² + 2⁻²³ is positive, so its sign bit is clear and the
// shifted bits are the biased exponent already.
template <typename F, typename I>
struct BitFieldLog {
    template <int K>
    [[gnu::always_inline]] static inline Wide<F, K> of(const Wide<F, K>& v) {
        Wide<F, K> e;
        for (int k = 0; k < K; ++k)
            e.v[k] = __builtin_convertvector((__builtin_bit_cast(I, v.v[k]) >> 23) - 127, F);
        return logOfParts(e, mantissaOf<F, I>(v));
    }
};

#if (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__)
// The exponent in one instruction: for a positive normal v, vgetexpps gives
// exactly float(e), and v ≥ 2⁻²³ is always normal. (+∞ gives e = +∞ instead
// of 128, which leaves U = r² · L = +∞ as before.) Written as assembly
// because the intrinsic cannot be inlined into this ISA-neutral template;
// the code only ever runs inside the AVX-512 entry point.
struct Avx512Log {
    template <int K>
    [[gnu::always_inline]] static inline Wide<F16, K> of(const Wide<F16, K>& v) {
        Wide<F16, K> e;
        for (int k = 0; k < K; ++k) asm("vgetexpps %1, %0" : "=v"(e.v[k]) : "v"(v.v[k]));
        return logOfParts(e, mantissaOf<F16, I16>(v));
    }
};
#endif

// (cy[i] − y)² for every control point i, for the row last asked for.
class RowOfSquares {
public:
    explicit RowOfSquares(const PreparedSpline& spline) : m_spline(spline), m_squares(spline.count()) {}

    const float* at(float y) {
        if (!m_filled || std::bit_cast<uint32_t>(y) != std::bit_cast<uint32_t>(m_y)) {
            const float* cy = m_spline.controlY();
            for (int i = 0; i < m_spline.count(); ++i) {
                const float dy = cy[i] - y;
                m_squares[i] = dy * dy;
            }
            m_y = y;
            m_filled = true;
        }
        return m_squares.data();
    }

private:
    const PreparedSpline& m_spline;
    std::vector<float> m_squares;
    float m_y = 0.0f;
    bool m_filled = false;
};

// Points are evaluated in blocks of K vectors of N lanes, one point per
// lane; the K vectors share every load of a control point's coordinates and
// weights. Every lane performs exactly the scalar operations of
// evaluatePoint, in the same order and without fused multiply-adds, so the
// results are identical to the scalar ones.
template <typename F, typename I, typename Log, int K>
struct Lanes {
    using W = Wide<F, K>;
    static constexpr int N = sizeof(F) / sizeof(float);
    static constexpr int kBlock = N * K;

    // U(r²) · w summed over the control points for the block's lanes, each
    // lane with its own y.
    [[gnu::always_inline]] static inline void sumAnyRows(const PreparedSpline& s, const W& x, const W& y, W& sumX,
                                                        W& sumY) {
        const float* cx = s.controlX();
        const float* cy = s.controlY();
        const float* wx = s.weightX();
        const float* wy = s.weightY();
        for (int i = 0; i < s.count(); ++i) {
            // cx − x and x − cx differ in sign only, so their squares agree.
            const W dx = x - cx[i];
            const W dy = y - cy[i];
            // A sum of two squares is never negative: the scalar clamp at 0
            // could only act on a NaN, which would make the point's affine
            // part NaN as well, so it is left out here.
            const W r2 = dx * dx + dy * dy;
            const W u = r2 * Log::of(r2 + kLogBias);
            sumX = sumX + u * wx[i];
            sumY = sumY + u * wy[i];
        }
    }

    // The same when every lane lies on one row y: dy2[i] = (cy[i] − y)²,
    // computed once per row, is the very float every lane would compute.
    [[gnu::always_inline]] static inline void sumOneRow(const PreparedSpline& s, const float* dy2, const W& x,
                                                       W& sumX, W& sumY) {
        const float* cx = s.controlX();
        const float* wx = s.weightX();
        const float* wy = s.weightY();
        for (int i = 0; i < s.count(); ++i) {
            const W dx = x - cx[i];
            const W r2 = dx * dx + dy2[i];
            const W u = r2 * Log::of(r2 + kLogBias);
            sumX = sumX + u * wx[i];
            sumY = sumY + u * wy[i];
        }
    }

    [[gnu::always_inline]] static inline void run(const PreparedSpline& s, const Point2f* in, Point2f* out,
                                                 size_t begin, size_t end) {
        RowOfSquares row(s);
        for (size_t p = begin; p < end; p += kBlock) {
            const size_t count = std::min<size_t>(kBlock, end - p);
            // A short block repeats its last point in the spare lanes.
            float xs[kBlock], ys[kBlock];
            for (int l = 0; l < kBlock; ++l) {
                const Point2f& q = in[p + std::min<size_t>(l, count - 1)];
                xs[l] = q.x;
                ys[l] = q.y;
            }
            W x, y, sumX = {}, sumY = {};
            std::memcpy(&x, xs, sizeof x);
            std::memcpy(&y, ys, sizeof y);
            // A NaN equals nothing, so a block holding one takes the general route.
            if (std::all_of(ys, ys + kBlock, [&](float v) { return v == ys[0]; }))
                sumOneRow(s, row.at(ys[0]), x, sumX, sumY);
            else
                sumAnyRows(s, x, y, sumX, sumY);
            const W outX = s.ax(0) * x + s.a0(0) + s.ay(0) * y + sumX;
            const W outY = s.ax(1) * x + s.a0(1) + s.ay(1) * y + sumY;
            std::memcpy(xs, &outX, sizeof outX);
            std::memcpy(ys, &outY, sizeof outY);
            for (size_t l = 0; l < count; ++l) out[p + l] = Point2f{xs[l], ys[l]};
        }
    }

    [[gnu::always_inline]] static inline void logs(const float* v, float* out, size_t n) {
        for (size_t p = 0; p < n; p += kBlock) {
            const size_t count = std::min<size_t>(kBlock, n - p);
            float lanes[kBlock];
            for (int l = 0; l < kBlock; ++l) lanes[l] = v[p + std::min<size_t>(l, count - 1)];
            W x;
            std::memcpy(&x, lanes, sizeof x);
            x = Log::of(x);
            std::memcpy(lanes, &x, sizeof x);
            std::copy(lanes, lanes + count, out + p);
        }
    }
};

#if defined(__x86_64__) || defined(__i386__)
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__)
using Avx512Lanes = Lanes<F16, I16, Avx512Log, 4>;
#else
// Clang 14 takes no 512-bit vector operand in assembly: the exponent from the bits.
using Avx512Lanes = Lanes<F16, I16, BitFieldLog<F16, I16>, 4>;
#endif
using Avx2Lanes = Lanes<F8, I8, BitFieldLog<F8, I8>, 2>;

__attribute__((target("avx512f"))) void runAvx512(const PreparedSpline& s, const Point2f* in, Point2f* out,
                                                  size_t begin, size_t end) {
    Avx512Lanes::run(s, in, out, begin, end);
}
__attribute__((target("avx512f"))) void logsAvx512(const float* v, float* out, size_t n) {
    Avx512Lanes::logs(v, out, n);
}
__attribute__((target("avx2"))) void runAvx2(const PreparedSpline& s, const Point2f* in, Point2f* out,
                                             size_t begin, size_t end) {
    Avx2Lanes::run(s, in, out, begin, end);
}
__attribute__((target("avx2"))) void logsAvx2(const float* v, float* out, size_t n) { Avx2Lanes::logs(v, out, n); }
#endif

using ScalarLanes = Lanes<F4, I4, BitFieldLog<F4, I4>, 2>;
void runScalar(const PreparedSpline& s, const Point2f* in, Point2f* out, size_t begin, size_t end) {
    ScalarLanes::run(s, in, out, begin, end);
}
void logsScalar(const float* v, float* out, size_t n) { ScalarLanes::logs(v, out, n); }

using RangeFunction = void (*)(const PreparedSpline&, const Point2f*, Point2f*, size_t, size_t);
using LogFunction = void (*)(const float*, float*, size_t);

struct Dispatch {
    RangeFunction range;
    LogFunction logs;
    const char* name;
};

struct Functions {
    RangeFunction range;
    LogFunction logs;
};

// The evaluations, best first.
const cpu::Variant<Functions> kVariants[] = {
#if defined(__x86_64__) || defined(__i386__)
    {cpu::InstructionSet::Avx512, cpu::kAvx512f, {runAvx512, logsAvx512}},
    {cpu::InstructionSet::Avx2, cpu::kAvx2, {runAvx2, logsAvx2}},
#endif
    {cpu::InstructionSet::Scalar, 0, {runScalar, logsScalar}},
};

// Every instruction set this processor can run, best first.
std::vector<Dispatch> supportedLevels() {
    std::vector<Dispatch> levels;
    for (const auto& variant : kVariants)
        if (cpu::has(variant.needs))
            levels.push_back({variant.function.range, variant.function.logs, cpu::name(variant.set)});
    return levels;
}

const std::vector<Dispatch>& levels() {
    static const std::vector<Dispatch> supported = supportedLevels();
    return supported;
}

const Dispatch* g_chosenLevel = nullptr;  // null: the best

const Dispatch& dispatch() { return g_chosenLevel != nullptr ? *g_chosenLevel : levels().front(); }

unsigned g_taskOverride = 0;

}  // namespace

const char* simdLevelName() { return dispatch().name; }

std::vector<std::string> simdLevels() {
    std::vector<std::string> names;
    for (const Dispatch& level : levels()) names.emplace_back(level.name);
    return names;
}

bool useSimdLevel(const std::string& name) {
    if (name.empty()) {
        g_chosenLevel = nullptr;
        return true;
    }
    for (const Dispatch& level : levels())
        if (name == level.name) {
            g_chosenLevel = &level;
            return true;
        }
    return false;
}

void evaluateRange(const PreparedSpline& spline, const Point2f* in, Point2f* out, size_t begin, size_t end) {
    if (begin < end) dispatch().range(spline, in, out, begin, end);
}

void fastLogLanes(const float* v, float* out, size_t n) { dispatch().logs(v, out, n); }

unsigned processorTaskCount() {
    if (g_taskOverride > 0) return g_taskOverride;
    return std::max(1u, std::thread::hardware_concurrency());
}

void setProcessorTaskCount(unsigned tasks) { g_taskOverride = tasks; }

void evaluateOnAllCores(const SplineView& view, const Point2f* in, Point2f* out, size_t n, std::ostream& console) {
    const PreparedSpline spline(view);
    const size_t cores = processorTaskCount();
    const size_t chunk = (n + cores - 1) / cores;
    console << "numberofCores=" << cores << " cols=" << n << std::endl;
    std::vector<std::future<void>> tasks;
    tasks.reserve(cores);
    for (size_t k = 0; k < cores; ++k) {
        const size_t start = std::min(n, k * chunk);
        const size_t end = std::min(n, (k + 1) * chunk);
        tasks.push_back(std::async(std::launch::async, [&spline, &console, in, out, start, end] {
            console << ("Start=" + std::to_string(start) + " end=" + std::to_string(end) + "\n") << std::flush;
            evaluateRange(spline, in, out, start, end);
        }));
    }
    for (auto& task : tasks) task.get();
}

}  // namespace tps
