#pragma once
// Evaluation of a fitted spline over many points on the processor: SIMD
// across points (same arithmetic and summation order per point as
// evaluatePoint), and the split of a long list over one task per hardware
// thread.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "imageproc/tps/TpsBasis.h"

namespace tps {

// The spline's arrays rearranged for SIMD: coordinates and weights in
// separate planes, the affine rows apart.
class PreparedSpline {
public:
    explicit PreparedSpline(const SplineView& spline);

    int count() const { return m_count; }
    const float* controlX() const { return m_cx.data(); }
    const float* controlY() const { return m_cy.data(); }
    const float* weightX() const { return m_wx.data(); }
    const float* weightY() const { return m_wy.data(); }
    // Affine rows: a0, ax, ay for column 0 (x) and column 1 (y).
    float a0(int column) const { return m_affine[column]; }
    float ax(int column) const { return m_affine[2 + column]; }
    float ay(int column) const { return m_affine[4 + column]; }

private:
    int m_count;
    std::vector<float> m_cx, m_cy, m_wx, m_wy;
    float m_affine[6];
};

// Which instruction set evaluateRange uses on this processor.
const char* simdLevelName();
// The instruction sets this processor can run, best first, and a switch to
// one of them by name for tests and benchmarks ("" restores the best; false
// for a name not in the list). Process-wide, not for use while evaluating.
std::vector<std::string> simdLevels();
bool useSimdLevel(const std::string& name);

// out[i] = evaluatePoint(in[i]) for i in [begin, end), bit for bit. Runs
// of points on one row (equal y, as in a list of output pixels built row by
// row) take a shorter route to the same bits.
void evaluateRange(const PreparedSpline& spline, const Point2f* in, Point2f* out, size_t begin, size_t end);

// out[i] = fastLog(v[i]) for positive normal finite v[i] (the values
// r² + 2⁻²³ it is used on), computed the way evaluateRange computes it with
// the chosen instruction set: for checking that route against the scalar one.
void fastLogLanes(const float* v, float* out, size_t n);

// Number of tasks of the processor path: the hardware threads (at least
// one) unless overridden, e.g. by a benchmark measuring scaling. 0 restores
// the hardware count.
unsigned processorTaskCount();
void setProcessorTaskCount(unsigned tasks);

// The processor path: one asynchronous task per chunk of ⌈n / tasks⌉
// points, with the console lines of each task; returns when all are done.
void evaluateOnAllCores(const SplineView& spline, const Point2f* in, Point2f* out, size_t n, std::ostream& console);

}  // namespace tps
