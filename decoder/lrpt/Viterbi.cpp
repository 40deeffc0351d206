#include "lrpt/Viterbi.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "lrpt/ConvolutionalCode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace decoder::protocol::lrpt {

namespace {

constexpr size_t kMemory = 6;                                 // steps before every state is reachable
constexpr size_t kStored = ViterbiDecoder::kSteps - kMemory;  // steps that store decisions
constexpr size_t kHistory = 140;                              // survivor history traced back at once
constexpr size_t kTracebackDepth = 35;                        // newest steps traced without output
constexpr size_t kOutputGroup = kHistory - kTracebackDepth;   // 105
constexpr size_t kRenormInterval = 128;
constexpr size_t kMainSteps = kStored - kMemory;  // the steps before the zero tail

// Periodic tracebacks and renormalisations all fall before the tail.
static_assert(((kMainSteps - kHistory) / kOutputGroup + 1) * kOutputGroup + kHistory > kStored);
static_assert((kMainSteps / kRenormInterval + 1) * kRenormInterval > kStored);

uint16_t branchDistance(unsigned reg, uint8_t r0, uint8_t r1) {
    const int out = conv::outputs(reg);
    const unsigned d0 = (out & 2) ? 255u - r0 : r0;
    const unsigned d1 = (out & 1) ? 255u - r1 : r1;
    return static_cast<uint16_t>(d0 + d1);
}

// The add-compare-select kernels, best first.
const cpu::Variant<viterbi::AcsKernel> kAcsVariants[] = {
#if defined(__x86_64__)
    {cpu::InstructionSet::Avx512, cpu::kAvx512f | cpu::kAvx512bw | cpu::kBmi2, viterbi::acsAvx512},
    {cpu::InstructionSet::Avx2, cpu::kAvx2, viterbi::acsAvx2},
#endif
    {cpu::InstructionSet::Scalar, 0, viterbi::acsScalar},
};

viterbi::AcsKernel kernelFunction(ViterbiDecoder::Kernel kernel) {
    const auto* variant = cpu::find(kAcsVariants, kernel);
    return variant != nullptr ? variant->function : viterbi::acsScalar;
}

}  // namespace

bool ViterbiDecoder::supported(Kernel kernel) { return cpu::find(kAcsVariants, kernel) != nullptr; }

ViterbiDecoder::Kernel ViterbiDecoder::fastestKernel() { return cpu::best(kAcsVariants).set; }

ViterbiDecoder::ViterbiDecoder() : ViterbiDecoder(fastestKernel()) {}

ViterbiDecoder::ViterbiDecoder(Kernel kernel)
    : m_kernel(kernel),
      m_acs(kernelFunction(kernel)),
      m_berKernel(berKernelFor(kernel)),
      m_decisions(kStored),
      m_bits(kStored) {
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

namespace {

// One traceback: a state after stored step `next - 1`, walking back.
struct Walk {
    unsigned state;
    size_t next;
};

__attribute__((always_inline)) inline uint64_t walkBack(Walk& w, const uint64_t* decisions) {
    --w.next;
    const uint64_t bit = (decisions[w.next] >> w.state) & 1u;
    w.state = (w.state >> 1) | static_cast<unsigned>(bit << 5);
    return bit;
}

__attribute__((always_inline)) inline void walkBackWriting(Walk& w, const uint64_t* decisions, uint8_t* bits) {
    const uint64_t bit = walkBack(w, decisions);
    bits[w.next] = static_cast<uint8_t>(bit);
}

// Every traceback depends only on its start and the stored decisions, so
// they run after the block, several side by side to hide the latency of
// each walk. All but the last have the same shape: 35 steps without output,
// then 105 written.
__attribute__((always_inline)) inline void walkAll(const std::vector<ViterbiDecoder::TracebackStart>& starts,
                                                   size_t finalCount, const uint64_t* d, uint8_t* bits) {
    const size_t count = starts.size();
    for (size_t first = 0; first < count; first += 4) {
        // Four named walks stay in registers; spare ones repeat the last start.
        auto startAt = [&](size_t i) {
            const auto& s = starts[std::min(i, count - 1)];
            return Walk{s.state, s.stored};
        };
        Walk a = startAt(first), b = startAt(first + 1), c = startAt(first + 2), e = startAt(first + 3);
        for (size_t i = 0; i < kTracebackDepth; ++i) {
            walkBack(a, d);
            walkBack(b, d);
            walkBack(c, d);
            walkBack(e, d);
        }
        for (size_t i = 0; i < kOutputGroup; ++i) {
            walkBackWriting(a, d, bits);
            walkBackWriting(b, d, bits);
            walkBackWriting(c, d, bits);
            walkBackWriting(e, d, bits);
        }
    }
    Walk last{0, kStored};
    for (size_t i = 0; i < finalCount; ++i) walkBackWriting(last, d, bits);
}

void walkAllScalar(const std::vector<ViterbiDecoder::TracebackStart>& starts, size_t finalCount, const uint64_t* d,
                   uint8_t* bits) {
    walkAll(starts, finalCount, d, bits);
}

#if defined(__x86_64__)
// Shifts by a register other than CL let the four walks run independently.
__attribute__((target("bmi2"))) void walkAllBmi2(const std::vector<ViterbiDecoder::TracebackStart>& starts,
                                                 size_t finalCount, const uint64_t* d, uint8_t* bits) {
    walkAll(starts, finalCount, d, bits);
}
#endif

using WalkFunction = void (*)(const std::vector<ViterbiDecoder::TracebackStart>&, size_t, const uint64_t*, uint8_t*);

const cpu::Variant<WalkFunction> kWalkVariants[] = {
#if defined(__x86_64__)
    {cpu::InstructionSet::Bmi2, cpu::kBmi2, walkAllBmi2},
#endif
    {cpu::InstructionSet::Scalar, 0, walkAllScalar},
};

const WalkFunction kWalkAll = cpu::best(kWalkVariants).function;

}  // namespace

void ViterbiDecoder::traceBackAll(size_t finalCount) {
    kWalkAll(m_starts, finalCount, m_decisions.data(), m_bits.data());
}

// Eight bit-bytes, the first as the most significant bit.
void ViterbiDecoder::packBits(uint8_t* out) const {
    for (size_t byte = 0; byte < kDecodedBytes; ++byte) {
        const uint8_t* b = &m_bits[8 * byte];
        if constexpr (std::endian::native == std::endian::little) {
            uint64_t eight;
            std::memcpy(&eight, b, sizeof eight);
            out[byte] = static_cast<uint8_t>((eight * 0x8040201008040201ull) >> 56);
        } else {
            out[byte] = static_cast<uint8_t>((b[0] << 7) | (b[1] << 6) | (b[2] << 5) | (b[3] << 4) | (b[4] << 3) |
                                             (b[5] << 2) | (b[6] << 1) | b[7]);
        }
    }
}

size_t ViterbiDecoder::decodeSoft(const uint8_t* soft, uint8_t* out) {
    m_starts.clear();
    warmUp(soft);
    size_t stored = 0;   // decisions stored so far
    size_t pending = 0;  // oldest stored step whose bit is not yet written
    size_t nextTraceback = kHistory;
    size_t nextRenorm = kRenormInterval;
    while (stored < kMainSteps) {
        const size_t until = std::min({kMainSteps, nextTraceback, nextRenorm});
        m_acs(m_metrics.data(), soft + 2 * (stored + kMemory), until - stored, &m_decisions[stored]);
        stored = until;
        if (stored == nextRenorm) {
            renormalise();
            nextRenorm += kRenormInterval;
        }
        if (stored == nextTraceback) {
            m_starts.push_back({bestState(), stored});
            pending = stored - kTracebackDepth;
            nextTraceback += kOutputGroup;
        }
    }
    tail(soft, stored);
    traceBackAll(kStored - pending);  // the last one from state 0 through all that is left
    packBits(out);
    updateBer(soft, out);
    return kDecodedBytes;
}

viterbi::BerKernel ViterbiDecoder::berKernelFor(Kernel kernel) {
#if defined(__x86_64__)
    // The scalar kernel keeps every part scalar.
    if (kernel != Kernel::Scalar && cpu::has(cpu::kAvx2 | cpu::kPopcnt)) return viterbi::berAvx2;
#endif
    (void)kernel;
    return viterbi::berScalar;
}

void ViterbiDecoder::updateBer(const uint8_t* soft, const uint8_t* decoded) {
    const std::vector<uint8_t> code = convolutionalEncode(decoded, kDecodedBytes);
    const viterbi::BerCounts c = m_berKernel(soft, code.data(), code.size());
    m_ber = c.counted ? static_cast<float>(c.mismatches) / static_cast<float>(c.counted) : 0.0f;
}

}  // namespace decoder::protocol::lrpt
