/*
 * Converts 8x8 pixel blocks to quantised DCT coefficients and back, each way as two passes of
 * one-dimensional sums over one shared cosine table. The forward path centres the pixels on zero,
 * transforms rows then columns, and divides by the quantisation table; the inverse multiplies
 * back, transforms and adds 128. Coefficients are in zigzag order but the quantisation table is in
 * natural order, so both directions map through kZigzag.
 */
#include "BlockTransform.h"

#include <algorithm>
#include <cmath>

#include "JpegTables.h"

namespace synth {

namespace {

struct CosineTable {
    double t[8][8];  // t[k][u] = C(u) * cos((2k + 1) u pi / 16)
    CosineTable() {
        for (int k = 0; k < 8; ++k)
            for (int u = 0; u < 8; ++u)
                t[k][u] = (u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * k + 1) * u * M_PI / 16.0);
    }
};

const CosineTable& cosines() {
    static const CosineTable table;
    return table;
}

int roundHalfAway(double v) { return static_cast<int>(std::round(v)); }

}  // namespace

CoefficientBlock quantiseBlock(const PixelBlock& pixels, const std::array<int, 64>& quant) {
    const auto& c = cosines();
    // Rows first: r[y][u] = sum_x f(x, y) t[x][u].
    double rows[8][8];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x) s += (pixels[y * 8 + x] - 128.0) * c.t[x][u];
            rows[y][u] = s;
        }
    CoefficientBlock out{};
    for (int k = 0; k < 64; ++k) {
        const int n = kZigzag[k];
        const int v = n / 8, u = n % 8;
        double s = 0;
        for (int y = 0; y < 8; ++y) s += rows[y][u] * c.t[y][v];
        const int q = roundHalfAway(0.25 * s / quant[n]);
        // A flat block of zeros sums to 0.25 * 64 * -128 * 0.5 = -1024, so with a divisor of 1 its
        // DC term is clamped to -1023.
        const int limit = k == 0 ? kMaxDc : kMaxAc;
        out[k] = std::clamp(q, -limit, limit);
    }
    return out;
}

PixelBlock reconstructBlock(const CoefficientBlock& coefficients, const std::array<int, 64>& quant, int* ties,
                            double margin) {
    const auto& c = cosines();
    double block[64];
    for (int k = 0; k < 64; ++k) block[kZigzag[k]] = static_cast<double>(coefficients[k]) * quant[kZigzag[k]];
    // Columns of frequencies first: cols[v][x] = sum_u block[8v + u] t[x][u].
    double cols[8][8];
    for (int v = 0; v < 8; ++v)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int u = 0; u < 8; ++u) s += block[8 * v + u] * c.t[x][u];
            cols[v][x] = s;
        }
    PixelBlock out{};
    int near = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int v = 0; v < 8; ++v) s += cols[v][x] * c.t[y][v];
            const double value = 0.25 * s + 128.0;
            // Values at or beyond -1 and 256 are left out because clamping gives the same pixel
            // whichever way they round. With the default margin, 17.4995 counts, being 0.0005 from
            // 17.5.
            if (value > -1.0 && value < 256.0 && std::abs(value - std::floor(value) - 0.5) < margin) ++near;
            out[y * 8 + x] = static_cast<uint8_t>(std::clamp(roundHalfAway(value), 0, 255));
        }
    if (ties) *ties = near;
    return out;
}

}  // namespace synth
