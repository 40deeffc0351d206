#pragma once
// Radix-2 fast Fourier transform of complex floats.

#include <complex>
#include <cstddef>
#include <vector>

namespace dsp {

// A forward transform of one power-of-two size, X[k] = Σ x[n]·e^(−2πj·kn/N),
// with its twiddle factors and bit-reversal order worked out once.
class Fft {
public:
    // Throws std::invalid_argument unless size is a power of two ≥ 2.
    explicit Fft(size_t size);

    size_t size() const { return m_size; }
    // In place, on size() values.
    void transform(std::complex<float>* data) const;

private:
    size_t m_size;
    std::vector<std::complex<float>> m_twiddles;  // e^(−2πj·k/N), k < N/2
    std::vector<size_t> m_swaps;                  // index pairs of the bit-reversal permutation
};

}  // namespace dsp
