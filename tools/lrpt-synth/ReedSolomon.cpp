/*
 * Computes the check bytes of the interleaved codewords by polynomial division over GF(2^8). The
 * field tables and the generator polynomial are built on the first call and only read afterwards.
 * addReedSolomon gathers each codeword's data from the frame and writes the remainder into the
 * same interleaved positions further on, so the data must be final before it is called.
 */
#include "ReedSolomon.h"

namespace synth {

namespace {

class GaloisField {
public:
    GaloisField() {
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            // Stored twice in a row because mul adds two logarithms, up to 254 + 254 = 508,
            // without reducing the sum.
            m_exp[i] = m_exp[i + 255] = static_cast<uint8_t>(x);
            m_log[x] = i;
            x <<= 1;
            if (x & 0x100) x ^= 0x187;
        }
    }
    // Zero has no logarithm and needs its own case.
    uint8_t mul(uint8_t a, uint8_t b) const { return (a && b) ? m_exp[m_log[a] + m_log[b]] : 0; }
    uint8_t power(int e) const { return m_exp[((e % 255) + 255) % 255]; }

private:
    std::array<uint8_t, 510> m_exp{};
    std::array<int, 256> m_log{};
};

struct Generator {
    GaloisField gf;
    std::array<uint8_t, kRsCheckBytes + 1> g{};  // g[k] = coefficient of x^k, monic
    Generator() {
        g[0] = 1;
        for (int j = 112; j <= 143; ++j) {
            // Multiply by (x + alpha^(11 j)).
            const uint8_t root = gf.power(11 * j);
            // Runs downwards so that g[k - 1] still holds the coefficient from before this
            // multiplication.
            for (int k = kRsCheckBytes; k >= 0; --k) {
                const uint8_t shifted = k > 0 ? g[k - 1] : 0;
                g[k] = static_cast<uint8_t>(shifted ^ gf.mul(g[k], root));
            }
        }
    }
};

const Generator& generator() {
    static const Generator gen;
    return gen;
}

}  // namespace

std::array<uint8_t, kRsCheckBytes> reedSolomonCheckBytes(const uint8_t* data) {
    const auto& gen = generator();
    // Remainder of data(x) * x^32 modulo g(x); rem[0] is the x^31 coefficient.
    std::array<uint8_t, kRsCheckBytes> rem{};
    for (int i = 0; i < kRsDataBytes; ++i) {
        const uint8_t feedback = data[i] ^ rem[0];
        for (int k = 0; k < kRsCheckBytes - 1; ++k) rem[k] = rem[k + 1];
        rem[kRsCheckBytes - 1] = 0;
        if (feedback)
            for (int k = 0; k < kRsCheckBytes; ++k) rem[k] ^= gen.gf.mul(feedback, gen.g[kRsCheckBytes - 1 - k]);
    }
    return rem;
}

void addReedSolomon(uint8_t* frame) {
    for (int i = 0; i < kRsInterleave; ++i) {
        uint8_t data[kRsDataBytes];
        // Codeword 1 takes its byte 2 from frame[4 + 1 + 8] = frame[13].
        for (int k = 0; k < kRsDataBytes; ++k) data[k] = frame[4 + i + kRsInterleave * k];
        const auto check = reedSolomonCheckBytes(data);
        for (int k = 0; k < kRsCheckBytes; ++k) frame[4 + i + kRsInterleave * (kRsDataBytes + k)] = check[k];
    }
}

}  // namespace synth
