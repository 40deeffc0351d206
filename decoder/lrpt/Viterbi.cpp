#include "lrpt/Viterbi.h"

#include <algorithm>
#include <stdexcept>

#include "lrpt/ConvolutionalCode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace decoder::protocol::lrpt {

namespace {

constexpr size_t kMemory = 6;               // steps before every state is reachable
constexpr size_t kStored = ViterbiDecoder::kSteps - kMemory;  // steps that store decisions
constexpr size_t kHistory = 140;            // survivor history traced back at once
constexpr size_t kTracebackDepth = 35;      // newest steps traced without output
constexpr size_t kOutputGroup = kHistory - kTracebackDepth;  // 105
constexpr size_t kRenormInterval = 128;

uint16_t branchDistance(unsigned reg, uint8_t r0, uint8_t r1) {
    const int out = conv::outputs(reg);
    const unsigned d0 = (out & 2) ? 255u - r0 : r0;
    const unsigned d1 = (out & 1) ? 255u - r1 : r1;
    return static_cast<uint16_t>(d0 + d1);
}

// Portable bit count (the default x86-64 target has no popcount instruction).
int popcount64(uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((v * 0x0101010101010101ull) >> 56);
}

// Of 64 decoder soft bits, most significant first: which carry information
// (not 128), and which lean to 1 (above 128).
struct SoftMasks {
    uint64_t known, high;
};

uint8_t reverseBits(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

SoftMasks softMasks(const uint8_t* soft) {
#if defined(__SSE2__)
    // movemask yields value i at bit i; byte-wise bit reversal and a
    // byte-order swap turn that into value i at bit 63 - i.
    static const auto kReverse = [] {
        std::array<uint8_t, 256> t{};
        for (unsigned b = 0; b < 256; ++b) t[b] = reverseBits(static_cast<uint8_t>(b));
        return t;
    }();
    uint64_t unknown = 0, high = 0;
    const __m128i noInformation = _mm_set1_epi8(static_cast<char>(0x80));
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(soft + 16 * part));
        unknown |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, noInformation))) << (16 * part);
        // r > 128 unsigned is (r ^ 0x80) > 0 signed.
        high |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_xor_si128(v, noInformation),
                                                                       _mm_setzero_si128())))
                << (16 * part);
    }
    auto toMsbFirst = [&](uint64_t lsbFirst) {
        uint64_t out = 0;
        for (int k = 0; k < 8; ++k) out = (out << 8) | kReverse[(lsbFirst >> (8 * k)) & 0xFF];
        return out;
    };
    return {~toMsbFirst(unknown), toMsbFirst(high)};
#else
    SoftMasks m{0, 0};
    for (int i = 0; i < 64; ++i) {
        m.known = (m.known << 1) | static_cast<uint64_t>(soft[i] != 128);
        m.high = (m.high << 1) | static_cast<uint64_t>(soft[i] > 128);
    }
    return m;
#endif
}

viterbi::AcsKernel kernelFunction(ViterbiDecoder::Kernel kernel) {
    switch (kernel) {
#if defined(__x86_64__)
        case ViterbiDecoder::Kernel::Avx2: return viterbi::acsAvx2;
        case ViterbiDecoder::Kernel::Avx512: return viterbi::acsAvx512;
#endif
        default: return viterbi::acsScalar;
    }
}

}  // namespace

bool ViterbiDecoder::supported(Kernel kernel) {
    switch (kernel) {
        case Kernel::Scalar: return true;
#if defined(__x86_64__)
        case Kernel::Avx2: return __builtin_cpu_supports("avx2");
        case Kernel::Avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("bmi2");
#endif
        default: return false;
    }
}

ViterbiDecoder::Kernel ViterbiDecoder::fastestKernel() {
    for (Kernel k : {Kernel::Avx512, Kernel::Avx2})
        if (supported(k)) return k;
    return Kernel::Scalar;
}

ViterbiDecoder::ViterbiDecoder() : ViterbiDecoder(fastestKernel()) {}

ViterbiDecoder::ViterbiDecoder(Kernel kernel)
    : m_kernel(kernel), m_acs(kernelFunction(kernel)), m_decisions(kStored), m_bits((kStored + 63) / 64) {
    if (!supported(kernel)) throw std::runtime_error("Viterbi kernel not supported by this processor");
}

// Steps 0..5: the paths leave state 0 and fan out; no decision is needed.
void ViterbiDecoder::warmUp(const uint8_t* soft) {
    m_metrics.fill(0);
    std::array<uint16_t, 64> next{};
    for (size_t i = 0; i < kMemory; ++i) {
        const unsigned reachable = 2u << i;
        for (unsigned j = 0; j < reachable; ++j)
            next[j] = static_cast<uint16_t>(m_metrics[j >> 1] + branchDistance(j, soft[2 * i], soft[2 * i + 1]));
        std::copy(next.begin(), next.begin() + reachable, m_metrics.begin());
    }
}

// The last six steps carry the zero flush bits: only input 0 is followed, so
// after tail step k only the states whose low k bits are 0 stay alive.
void ViterbiDecoder::tail(const uint8_t* soft, size_t firstStored) {
    std::array<uint16_t, 64> next = m_metrics;
    for (size_t k = 1; k <= kMemory; ++k) {
        const size_t stored = firstStored + k - 1;
        const uint8_t r0 = soft[2 * (stored + kMemory)];
        const uint8_t r1 = soft[2 * (stored + kMemory) + 1];
        uint64_t word = 0;
        for (unsigned n = 0; n < 64; n += 1u << k) {
            const unsigned low = n >> 1, high = low | 32u;
            const uint16_t m0 = static_cast<uint16_t>(m_metrics[low] + branchDistance(n, r0, r1));
            const uint16_t m1 = static_cast<uint16_t>(m_metrics[high] + branchDistance(n | 64u, r0, r1));
            const bool fromHigh = m1 < m0;
            next[n] = fromHigh ? m1 : m0;
            word |= static_cast<uint64_t>(fromHigh) << n;
        }
        m_decisions[stored] = word;
        m_metrics = next;
        if ((stored + 1) % kRenormInterval == 0) renormalise();
    }
}

unsigned ViterbiDecoder::bestState() const {
#if defined(__SSE2__)
    // Unsigned minimum through the signed one: flip the top bit.
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    __m128i v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&m_metrics[8 * i])), flip);
    __m128i lowest = v[0];
    for (int i = 1; i < 8; ++i) lowest = _mm_min_epi16(lowest, v[i]);
    lowest = _mm_min_epi16(lowest, _mm_shuffle_epi32(lowest, 0x4E));
    lowest = _mm_min_epi16(lowest, _mm_shuffle_epi32(lowest, 0xB1));
    lowest = _mm_min_epi16(lowest, _mm_shufflelo_epi16(_mm_shufflehi_epi16(lowest, 0xB1), 0xB1));
    for (int i = 0; i < 8; ++i) {
        const int equal = _mm_movemask_epi8(_mm_cmpeq_epi16(v[i], lowest));
        if (equal) return static_cast<unsigned>(8 * i + __builtin_ctz(static_cast<unsigned>(equal)) / 2);
    }
#endif
    return static_cast<unsigned>(std::min_element(m_metrics.begin(), m_metrics.end()) - m_metrics.begin());
}

void ViterbiDecoder::renormalise() {
    const uint16_t lowest = m_metrics[bestState()];
    for (auto& m : m_metrics) m = static_cast<uint16_t>(m - lowest);
}

// From `state` after stored step fromStored - 1, follows `skip` decisions
// without output, then writes the bits of the next `count` older steps.
void ViterbiDecoder::traceBack(unsigned state, size_t fromStored, size_t skip, size_t count) {
    size_t t = fromStored;
    for (size_t i = 0; i < skip; ++i) {
        --t;
        state = (state >> 1) | (static_cast<unsigned>(m_decisions[t] >> state) & 1u) << 5;
    }
    uint64_t word = 0;  // bits gathered for m_bits[t / 64], kept out of memory
    for (size_t i = 0; i < count; ++i) {
        --t;
        const uint64_t bit = (m_decisions[t] >> state) & 1u;
        word |= bit << (63 - t % 64);
        if (t % 64 == 0 || i + 1 == count) {
            m_bits[t / 64] |= word;
            word = 0;
        }
        state = (state >> 1) | static_cast<unsigned>(bit << 5);
    }
}

// Bits are kept most significant first in 64-bit words: byte b of the
// output is byte b % 8 (from the top) of word b / 8.
void ViterbiDecoder::packBits(uint8_t* out) const {
    for (size_t byte = 0; byte < kDecodedBytes; ++byte)
        out[byte] = static_cast<uint8_t>(m_bits[byte / 8] >> (56 - 8 * (byte % 8)));
}

size_t ViterbiDecoder::decodeSoft(const uint8_t* soft, uint8_t* out) {
    std::fill(m_bits.begin(), m_bits.end(), 0);
    warmUp(soft);
    const size_t mainSteps = kStored - kMemory;
    size_t stored = 0;      // decisions stored so far
    size_t pending = 0;     // oldest stored step whose bit is not yet written
    size_t nextTraceback = kHistory;
    size_t nextRenorm = kRenormInterval;
    while (stored < mainSteps) {
        const size_t until = std::min({mainSteps, nextTraceback, nextRenorm});
        m_acs(m_metrics.data(), soft + 2 * (stored + kMemory), until - stored, &m_decisions[stored]);
        stored = until;
        if (stored == nextRenorm) {
            renormalise();
            nextRenorm += kRenormInterval;
        }
        if (stored == nextTraceback) {
            traceBack(bestState(), stored, kTracebackDepth, kOutputGroup);
            pending = stored - kTracebackDepth;
            nextTraceback += kOutputGroup;
        }
    }
    tail(soft, stored);
    traceBack(0, kStored, 0, kStored - pending);
    packBits(out);
    updateBer(soft, out);
    return kDecodedBytes;
}

void ViterbiDecoder::updateBer(const uint8_t* soft, const uint8_t* decoded) {
    const std::vector<uint8_t> code = convolutionalEncode(decoded, kDecodedBytes);
    uint32_t counted = 0, mismatches = 0;
    for (size_t byte = 0; byte < code.size(); byte += 8) {
        const auto [known, high] = softMasks(soft + 8 * byte);  // soft value i at bit 63 - i
        uint64_t bits = 0;
        for (size_t k = 0; k < 8; ++k) bits = (bits << 8) | code[byte + k];
        counted += static_cast<uint32_t>(popcount64(known));
        mismatches += static_cast<uint32_t>(popcount64((high ^ bits) & known));
    }
    m_ber = counted ? static_cast<float>(mismatches) / static_cast<float>(counted) : 0.0f;
}

}  // namespace decoder::protocol::lrpt
