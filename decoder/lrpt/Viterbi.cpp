#include "lrpt/Viterbi.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "lrpt/ConvolutionalCode.h"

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
        case Kernel::Avx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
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
    : m_kernel(kernel), m_acs(kernelFunction(kernel)), m_decisions(kStored), m_bits(kStored) {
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
            word |= static_cast<uint64_t>(fromHigh) << viterbi::decisionBit(n);
        }
        m_decisions[stored] = word;
        m_metrics = next;
        if ((stored + 1) % kRenormInterval == 0) renormalise();
    }
}

unsigned ViterbiDecoder::bestState() const {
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
    for (size_t i = 0; i < skip + count; ++i) {
        --t;
        const unsigned bit = static_cast<unsigned>(m_decisions[t] >> viterbi::decisionBit(state)) & 1u;
        if (i >= skip) m_bits[t] = static_cast<uint8_t>(bit);
        state = (state >> 1) | (bit << 5);
    }
}

void ViterbiDecoder::packBits(uint8_t* out) const {
    for (size_t byte = 0; byte < kDecodedBytes; ++byte) {
        const uint8_t* b = &m_bits[8 * byte];
        out[byte] = static_cast<uint8_t>((b[0] << 7) | (b[1] << 6) | (b[2] << 5) | (b[3] << 4) | (b[4] << 3) |
                                         (b[5] << 2) | (b[6] << 1) | b[7]);
    }
}

size_t ViterbiDecoder::decodeSoft(const uint8_t* soft, uint8_t* out) {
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
    for (size_t byte = 0; byte < code.size(); ++byte) {
        const uint8_t* r = soft + 8 * byte;
        uint32_t known = 0, high = 0;
        for (int k = 0; k < 8; ++k) {
            known |= static_cast<uint32_t>(r[k] != 128) << (7 - k);
            high |= static_cast<uint32_t>(r[k] > 128) << (7 - k);
        }
        counted += static_cast<uint32_t>(std::popcount(known));
        mismatches += static_cast<uint32_t>(std::popcount((high ^ code[byte]) & known));
    }
    m_ber = counted ? static_cast<float>(mismatches) / static_cast<float>(counted) : 0.0f;
}

}  // namespace decoder::protocol::lrpt
