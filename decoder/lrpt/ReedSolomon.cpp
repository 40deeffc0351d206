/*
 * Corrects byte errors in 255-byte Reed-Solomon codewords, using log and antilog tables that the
 * constructor fills and decoding only reads. Syndromes come from a scalar or an AVX2 routine,
 * chosen once per object. Non-zero syndromes lead through Berlekamp-Massey to an error locator,
 * whose roots give the positions and, by Forney's formula, the values to XOR in. Callers either
 * pass a codeword directly, or call gather, correct and scatter in that order, which share one
 * working buffer and so cannot be interleaved between codewords.
 */
#include "lrpt/ReedSolomon.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace decoder::protocol::lrpt {

namespace {
constexpr unsigned kFieldPolynomial = 0x187;
constexpr int kFirstRoot = 112;
constexpr int kRootSpacing = 11;
constexpr int kSpacingInverse = 116;  // 11 * 116 = 1 mod 255
constexpr int kOrder = 255;

int mod255(int v) {
    // C++ remainders keep the sign of the dividend, hence the second step: -3 gives 252.
    return ((v % kOrder) + kOrder) % kOrder;
}
}  // namespace

bool ReedSolomon::supported(Kernel kernel) {
#if defined(__x86_64__)
    if (kernel == Kernel::Avx2) return cpu::has(cpu::kAvx2);
#endif
    return kernel == Kernel::Scalar;
}

ReedSolomon::ReedSolomon() : ReedSolomon(supported(Kernel::Avx2) ? Kernel::Avx2 : Kernel::Scalar) {}

// An unsupported request falls back to scalar, so the AVX2 routine is never entered on a processor
// without it.
ReedSolomon::ReedSolomon(Kernel kernel) : m_kernel(supported(kernel) ? kernel : Kernel::Scalar) {
    unsigned x = 1;
    for (int i = 0; i < kOrder; ++i) {
        m_exp[i] = static_cast<uint8_t>(x);
        m_log[x] = i;
        x <<= 1;
        // Reduces back to eight bits: 0x80 doubles to 0x100, which becomes 0x87.
        if (x & 0x100) x ^= kFieldPolynomial;
    }
    // The repeated cycle lets multiply add two logs, at most 254 + 254 = 508, without a modulo. It
    // must be in place before the tables below, which are built with multiply.
    for (int i = kOrder; i < 512; ++i) m_exp[i] = m_exp[i - kOrder];
    for (int j = 0; j < kRoots; ++j) {
        const uint8_t root = m_exp[mod255(kRootSpacing * (kFirstRoot + j))];
        for (int v = 0; v < 256; ++v) m_timesRoot[j][v] = multiply(static_cast<uint8_t>(v), root);
    }
    for (int r = 0; r < 256; ++r) {
        for (int x = 0; x < 16; ++x) {
            m_timesLowNibble[r][x] = multiply(static_cast<uint8_t>(r), static_cast<uint8_t>(x));
            m_timesHighNibble[r][x] = multiply(static_cast<uint8_t>(r), static_cast<uint8_t>(x << 4));
        }
    }
    // Byte n is the coefficient of x^(254 - n): it meets point j raised to 254 - n.
    for (int n = 0; n < kLength; ++n) {
        for (int j = 0; j < kRoots; ++j) {
            const uint8_t power = m_exp[mod255(kRootSpacing * (kFirstRoot + j) * (kLength - 1 - n))];
            m_powerLowNibble[n][j] = power & 0x0F;
            m_powerHighNibble[n][j] = power >> 4;
        }
    }
}

uint8_t ReedSolomon::multiply(uint8_t a, uint8_t b) const {
    // Zero has no logarithm, so it cannot go through the tables.
    if (a == 0 || b == 0) return 0;
    return m_exp[m_log[a] + m_log[b]];
}

void ReedSolomon::syndromes(const uint8_t* codeword, uint8_t* s) const {
#if defined(__x86_64__)
    if (m_kernel == Kernel::Avx2) return syndromesAvx2(codeword, s);
#endif
    syndromesScalar(codeword, s);
}

// S_j = r(alpha^(11 (112 + j))) by Horner's rule, first byte highest power.
void ReedSolomon::syndromesScalar(const uint8_t* codeword, uint8_t* s) const {
    std::fill(s, s + kRoots, 0);
    for (int n = 0; n < kLength; ++n) {
        const uint8_t r = codeword[n];
        for (int j = 0; j < kRoots; ++j) s[j] = static_cast<uint8_t>(m_timesRoot[j][s[j]] ^ r);
    }
}

#if defined(__x86_64__)
// All 32 syndromes at once: S = XOR over n of r_n * power_n, each product
// looked up by nibble of the power in the two 16-entry tables of r_n.
__attribute__((target("avx2"))) void ReedSolomon::syndromesAvx2(const uint8_t* codeword, uint8_t* s) const {
    __m256i sum = _mm256_setzero_si256();
    for (int n = 0; n < kLength; ++n) {
        const uint8_t r = codeword[n];
        // The byte shuffle looks up within each 128-bit lane, so both lanes need the same 16-entry
        // table. The aligned loads rely on the alignas(32) of the tables and their 16- and 32-byte
        // rows.
        const __m256i low =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m_timesLowNibble[r].data())));
        const __m256i high =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m_timesHighNibble[r].data())));
        const __m256i powerLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(m_powerLowNibble[n].data()));
        const __m256i powerHigh = _mm256_load_si256(reinterpret_cast<const __m256i*>(m_powerHighNibble[n].data()));
        sum = _mm256_xor_si256(
            sum, _mm256_xor_si256(_mm256_shuffle_epi8(low, powerLow), _mm256_shuffle_epi8(high, powerHigh)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s), sum);
}
#endif

int ReedSolomon::correct(uint8_t* codeword) const {
    uint8_t s[kRoots];
    syndromes(codeword, s);
    if (std::all_of(s, s + kRoots, [](uint8_t v) { return v == 0; })) return 0;

    // Berlekamp-Massey: the shortest locator Lambda(x) = prod (1 - X_l x)
    // generating the syndrome sequence.
    uint8_t lambda[kRoots + 1] = {1};
    uint8_t prior[kRoots + 1] = {1};
    int degree = 0;  // current length L
    int shift = 1;   // steps since prior was last updated
    uint8_t priorDiscrepancy = 1;
    for (int n = 0; n < kRoots; ++n) {
        uint8_t discrepancy = s[n];
        for (int i = 1; i <= degree; ++i) discrepancy ^= multiply(lambda[i], s[n - i]);
        if (discrepancy == 0) {
            ++shift;
            continue;
        }
        // Adding 255 keeps the index between 1 and 509, inside the doubled table.
        const uint8_t scale = m_exp[m_log[discrepancy] + kOrder - m_log[priorDiscrepancy]];
        uint8_t before[kRoots + 1];
        std::copy(lambda, lambda + kRoots + 1, before);
        for (int i = 0; i + shift <= kRoots; ++i) lambda[i + shift] ^= multiply(scale, prior[i]);
        // The register grows only when it is too short for the n + 1 syndromes seen. A first
        // discrepancy at n = 1 takes the length from 0 to 2. The locator saved before the update
        // then becomes the new prior.
        if (2 * degree <= n) {
            degree = n + 1 - degree;
            std::copy(before, before + kRoots + 1, prior);
            priorDiscrepancy = discrepancy;
            shift = 1;
        } else {
            ++shift;
        }
    }
    int lambdaDegree = kRoots;
    while (lambdaDegree > 0 && lambda[lambdaDegree] == 0) --lambdaDegree;
    // The syndromes are not all zero, yet the locator names no error position.
    if (lambdaDegree == 0) return -1;

    // Chien search over every non-zero element alpha^i.
    int rootLogs[kRoots];
    int rootCount = 0;
    for (int i = 0; i < kOrder; ++i) {
        uint8_t value = lambda[0];
        for (int d = 1; d <= lambdaDegree; ++d)
            if (lambda[d]) value ^= m_exp[(m_log[lambda[d]] + d * i) % kOrder];
        if (value == 0) {
            if (rootCount == lambdaDegree) return -1;
            rootLogs[rootCount++] = i;
        }
    }
    // A locator with fewer distinct roots than its degree does not describe a valid error pattern,
    // so the codeword is given up.
    if (rootCount != lambdaDegree) return -1;

    // Error evaluator Omega(x) = S(x) Lambda(x) mod x^32.
    uint8_t omega[kRoots] = {};
    for (int i = 0; i < kRoots; ++i)
        for (int d = 0; d <= std::min(i, lambdaDegree); ++d) omega[i] ^= multiply(lambda[d], s[i - d]);

    // All error values first, so that a failure leaves the codeword as received.
    int errorIndex[kRoots];
    uint8_t errorValue[kRoots];
    for (int r = 0; r < rootCount; ++r) {
        // Root alpha^i = X^-1 with X = alpha^(11 e): e = -i / 11 mod 255.
        const int inverseLog = rootLogs[r];
        // For root log 244, -244 * 116 mod 255 is 1, so the error sits at x^1, which is byte 253.
        const int position = mod255(-inverseLog * kSpacingInverse);  // power of x
        const int xLog = mod255(-inverseLog);
        // Forney: Y = X^(1 - 112) Omega(X^-1) / Lambda'(X^-1).
        uint8_t num = 0;
        for (int i = 0; i < kRoots; ++i)
            if (omega[i]) num ^= m_exp[(m_log[omega[i]] + i * inverseLog) % kOrder];
        uint8_t den = 0;
        // In characteristic 2 the even terms of the derivative vanish, and an odd term d becomes
        // lambda[d] x^(d-1).
        for (int d = 1; d <= lambdaDegree; d += 2)
            if (lambda[d]) den ^= m_exp[(m_log[lambda[d]] + (d - 1) * inverseLog) % kOrder];
        if (den == 0) return -1;
        errorIndex[r] = kLength - 1 - position;
        // A zero numerator has no logarithm and means that nothing changes at this position.
        errorValue[r] = num ? m_exp[mod255(m_log[num] - m_log[den] + xLog * (1 - kFirstRoot))] : 0;
    }
    int changedData = 0;
    for (int r = 0; r < rootCount; ++r) {
        codeword[errorIndex[r]] ^= errorValue[r];
        // Parity bytes are repaired too but not counted, so 0 can also mean that only parity was
        // changed.
        if (errorIndex[r] < kData && errorValue[r] != 0) ++changedData;
    }
    return changedData;
}

int ReedSolomon::correct() {
    return correct(m_codeword.data());
}

void ReedSolomon::gather(const uint8_t* frame, int i) {
    // i must be 0 to 3; i = 3 with k = 254 reaches byte 1023, the last of the frame.
    for (int k = 0; k < kLength; ++k) m_codeword[k] = frame[kFrameOffset + i + kDepth * k];
}

void ReedSolomon::scatter(uint8_t* frame, int i) const {
    for (int k = 0; k < kLength; ++k) frame[kFrameOffset + i + kDepth * k] = m_codeword[k];
}

}  // namespace decoder::protocol::lrpt
