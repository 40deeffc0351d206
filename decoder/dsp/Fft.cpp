/*
 * Transforms an array in place, using tables built once. The constructor works out the twiddle
 * factors and index pairs; transform() reorders the input with those pairs, then merges transforms
 * of doubling length until one spans the array. It writes only to the caller's array.
 */
#include "dsp/Fft.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace dsp {

Fft::Fft(size_t size) : m_size(size) {
    if (size < 2 || !std::has_single_bit(size)) {
        throw std::invalid_argument("FFT size must be a power of two");
    }
    m_twiddles.resize(size / 2);
    for (size_t k = 0; k < size / 2; ++k) {
        const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
        m_twiddles[k] = {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    }
    const int bits = std::countr_zero(size);
    for (size_t i = 0; i < size; ++i) {
        size_t r = 0;
        for (int b = 0; b < bits; ++b) {
            r |= ((i >> b) & 1u) << (bits - 1 - b);
        }
        // Listing a pair only at its smaller index keeps a second swap from undoing the first: at
        // size 8, 1 and 4 pair up at i = 1 and are passed over at i = 4.
        if (i < r) {
            m_swaps.push_back(i);
            m_swaps.push_back(r);
        }
    }
}

void Fft::transform(std::complex<float>* data) const {
    for (size_t i = 0; i < m_swaps.size(); i += 2) {
        std::swap(data[m_swaps[i]], data[m_swaps[i + 1]]);
    }
    // Butterflies on plain floats: the complex product of the standard
    // library checks for infinities and would not be vectorised.
    float* v = reinterpret_cast<float*>(data);
    const float* w = reinterpret_cast<const float*>(m_twiddles.data());
    // stride stays m_size / (2·half), so one table serves each pass: at size 8 with half = 2, k =
    // 1 reads twiddle 2, −j.
    for (size_t half = 1, stride = m_size / 2; half < m_size; half *= 2, stride /= 2) {
        for (size_t start = 0; start < m_size; start += 2 * half) {
            for (size_t k = 0; k < half; ++k) {
                const float wr = w[2 * k * stride], wi = w[2 * k * stride + 1];
                float* a = v + 2 * (start + k);
                float* b = v + 2 * (start + k + half);
                const float tr = b[0] * wr - b[1] * wi;
                const float ti = b[0] * wi + b[1] * wr;
                b[0] = a[0] - tr;
                b[1] = a[1] - ti;
                a[0] += tr;
                a[1] += ti;
            }
        }
    }
}

}  // namespace dsp
