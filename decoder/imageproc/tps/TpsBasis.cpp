// No multiply-add fusion here: the SIMD and kernel paths repeat these
// operations one by one and must get the same bits.
#pragma GCC optimize("fp-contract=off")

#include "imageproc/tps/TpsBasis.h"

#include <bit>
#include <cstdint>

namespace tps {

float fastLog(float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xffu) - 127;
    const float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u);
    return logOfParts(static_cast<float>(exponent), m);
}

float radialBasis(float r2) {
    if (!(r2 > 0.0f)) r2 = 0.0f;
    return r2 * fastLog(r2 + kLogBias);
}

float squaredDistance(float ax, float ay, float bx, float by) {
    const float dx = ax - bx;
    const float dy = ay - by;
    return dx * dx + dy * dy;
}

Point2f evaluatePoint(const SplineView& s, float x, float y) {
    float sumX = 0.0f, sumY = 0.0f;
    for (int i = 0; i < s.count; ++i) {
        const float u = radialBasis(squaredDistance(s.control[2 * i], s.control[2 * i + 1], x, y));
        sumX += u * s.parameters[2 * i];
        sumY += u * s.parameters[2 * i + 1];
    }
    const float* affine = s.parameters + 2 * s.count;  // a0, ax, ay rows
    return {affine[2] * x + affine[0] + affine[4] * y + sumX, affine[3] * x + affine[1] + affine[5] * y + sumY};
}

}  // namespace tps
