#include "lrpt/Correlation.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace decoder::protocol::lrpt {

namespace {

constexpr int kMaxMismatches = static_cast<int>(Correlation::kLength - Correlation::kThreshold);

using Pattern = Correlation::Pattern;

// Per pair: exchange the two values and/or invert each. `invertFirst` and
// `invertSecond` apply after the exchange.
Pattern transformPairs(const Pattern& p, bool exchange, bool invertFirst, bool invertSecond) {
    Pattern out{};
    for (size_t k = 0; k < Correlation::kLength; k += 2) {
        uint8_t a = p[k], b = p[k + 1];
        if (exchange) std::swap(a, b);
        out[k] = invertFirst ? static_cast<uint8_t>(~a) : a;
        out[k + 1] = invertSecond ? static_cast<uint8_t>(~b) : b;
    }
    return out;
}

// The second value of every pair taken from the pair before; the first pair
// gets 0x00.
Pattern delaySecond(const Pattern& p) {
    Pattern out = p;
    out[1] = 0x00;
    for (size_t k = 2; k < Correlation::kLength; k += 2) out[k + 1] = p[k - 1];
    return out;
}

uint64_t packedWord(const Pattern& p) {
    uint64_t w = 0;
    for (size_t k = 0; k < Correlation::kLength; ++k) w |= static_cast<uint64_t>(p[k] != 0) << k;
    return w;
}

constexpr uint64_t kFirstValues = 0x5555555555555555ull;

// Packs the hard readings of `count` soft values into words, bit k of word w
// being value 64w + k; the last word is padded with zeros.
void packHardBits(const int8_t* soft, size_t count, uint64_t* words) {
    size_t i = 0, w = 0;
#if defined(__SSE2__)
    for (; i + 64 <= count; i += 64, ++w) {
        uint64_t word = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(soft + i + 16 * part));
            // The sign bits: a 1 for each negative value.
            word |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v))) << (16 * part);
        }
        words[w] = word;
    }
#endif
    for (; i < count; i += 64, ++w) {
        uint64_t word = 0;
        for (size_t k = 0; k < 64 && i + k < count; ++k)
            word |= static_cast<uint64_t>(Correlation::readsAsOne(soft[i + k])) << k;
        words[w] = word;
    }
}

struct Hit {
    size_t position;
    uint16_t pattern;
    int mismatches;
};

// Mismatch counts of the four patterns of a group against the window; the
// first within the limit, in index order, is the hit.
inline bool matchGroup(const Correlation::Group& g, uint64_t window, int& variant, int& mismatches) {
    const int firstCount = std::popcount(g.first), secondCount = std::popcount(g.second);
    const uint64_t diff = window ^ g.base;
    const int f = std::popcount(diff & g.fixed);
    const int a = std::popcount(diff & g.first);
    const int b = std::popcount(diff & g.second);
    const int counts[4] = {f + a + b, f + a + secondCount - b, f + firstCount - a + secondCount - b,
                           f + firstCount - a + b};
    for (int v = 0; v < 4; ++v) {
        if (counts[v] <= kMaxMismatches) {
            variant = v;
            mismatches = counts[v];
            return true;
        }
    }
    return false;
}

// A cheap test that is true whenever some pattern of a group may hit. With a
// and b the mismatches over the first and second values, t = a + b and
// u = a - b, the four counts are t, 64 - t, 32 + u and 32 - u, one of which
// is within the limit only when t or u lies outside a middle range. The
// delayed groups leave one second value fixed, which moves their true
// counts by at most one from these, so the limit is taken one higher.
constexpr unsigned kFilterLimit = kMaxMismatches + 1;

__attribute__((always_inline)) inline bool mayHit(uint64_t window, uint64_t base) {
    const uint64_t diff = window ^ base;
    const int t = std::popcount(diff);
    const int u = 2 * std::popcount(diff & kFirstValues) - t;
    constexpr unsigned span = 64 - 2 * (kFilterLimit + 1);
    return (static_cast<unsigned>(t) - (kFilterLimit + 1) > span) |
           (static_cast<unsigned>(u) - (kFilterLimit + 1 - 32) > span);
}

// Scans the window positions [0, positions) of the packed words for the first
// hit; G groups of patterns.
template <size_t G>
__attribute__((always_inline)) inline bool scanWords(const uint64_t* words, size_t positions,
                                                     const Correlation::Group* groups, Hit& hit) {
    uint64_t bases[G];
    for (size_t g = 0; g < G; ++g) bases[g] = groups[g].base;
    for (size_t base = 0; base < positions; base += 64) {
        const uint64_t lo = words[base / 64];
        const uint64_t hiShifted = words[base / 64 + 1] << 1;
        const size_t n = std::min<size_t>(64, positions - base);
        for (size_t s = 0; s < n; ++s) {
            const uint64_t window = (lo >> s) | (hiShifted << (63 - s));
            bool maybe = false;
            for (size_t g = 0; g < G; ++g) maybe |= mayHit(window, bases[g]);
            if (__builtin_expect(!maybe, 1)) continue;
            for (size_t g = 0; g < G; ++g) {
                int variant, mismatches;
                if (matchGroup(groups[g], window, variant, mismatches)) {
                    hit = {base + s, static_cast<uint16_t>(4 * g + static_cast<size_t>(variant)), mismatches};
                    return true;
                }
            }
        }
    }
    return false;
}

bool scanScalar(const uint64_t* words, size_t positions, const Correlation::Group* groups, size_t groupCount,
                Hit& hit) {
    return groupCount == 2 ? scanWords<2>(words, positions, groups, hit) : scanWords<4>(words, positions, groups, hit);
}

#if defined(__x86_64__)
__attribute__((target("popcnt"))) bool scanPopcnt(const uint64_t* words, size_t positions,
                                                  const Correlation::Group* groups, size_t groupCount, Hit& hit) {
    return groupCount == 2 ? scanWords<2>(words, positions, groups, hit) : scanWords<4>(words, positions, groups, hit);
}
#endif

#if defined(__x86_64__)
// GCC 12 reports the undefined start value inside its own variable-shift
// intrinsics as possibly uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Eight window positions at once: the same filter on 64-bit lanes, with the
// exact count only where a lane passes it.
template <size_t G>
__attribute__((target("avx512f,avx512vpopcntdq,popcnt"), always_inline)) inline bool scanWordsAvx512(
    const uint64_t* words, size_t positions, const Correlation::Group* groups, Hit& hit) {
    __m512i bases[G];
    for (size_t g = 0; g < G; ++g) bases[g] = _mm512_set1_epi64(static_cast<long long>(groups[g].base));
    const __m512i firstValues = _mm512_set1_epi64(static_cast<long long>(kFirstValues));
    const long long limit = kFilterLimit;
    const __m512i tLow = _mm512_set1_epi64(limit + 1), uLow = _mm512_set1_epi64(limit + 1 - 32);
    const __m512i span = _mm512_set1_epi64(64 - 2 * (limit + 1));
    const __m512i lane = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
    for (size_t base = 0; base < positions; base += 64) {
        const __m512i lo = _mm512_set1_epi64(static_cast<long long>(words[base / 64]));
        const __m512i hi = _mm512_set1_epi64(static_cast<long long>(words[base / 64 + 1]));
        const size_t n = std::min<size_t>(64, positions - base);
        for (size_t s = 0; s < n; s += 8) {
            // Shifts of 64 give 0, so position 0 needs no special case.
            const __m512i shift = _mm512_add_epi64(lane, _mm512_set1_epi64(static_cast<long long>(s)));
            const __m512i window = _mm512_or_si512(
                _mm512_srlv_epi64(lo, shift), _mm512_sllv_epi64(hi, _mm512_sub_epi64(_mm512_set1_epi64(64), shift)));
            __mmask8 maybe = 0;
            for (size_t g = 0; g < G; ++g) {
                const __m512i diff = _mm512_xor_si512(window, bases[g]);
                const __m512i t = _mm512_popcnt_epi64(diff);
                const __m512i a = _mm512_popcnt_epi64(_mm512_and_si512(diff, firstValues));
                const __m512i u = _mm512_sub_epi64(_mm512_add_epi64(a, a), t);
                maybe |= _mm512_cmpgt_epu64_mask(_mm512_sub_epi64(t, tLow), span) |
                         _mm512_cmpgt_epu64_mask(_mm512_sub_epi64(u, uLow), span);
            }
            if (__builtin_expect(maybe == 0, 1)) continue;
            // Exact counts, in position order, for the lanes that passed.
            const uint64_t pair[2] = {words[base / 64], words[base / 64 + 1]};
            for (size_t k = s; k < std::min(s + 8, n); ++k) {
                if (!((maybe >> (k - s)) & 1u)) continue;
                const uint64_t w = (pair[0] >> k) | ((pair[1] << 1) << (63 - k));
                for (size_t g = 0; g < G; ++g) {
                    int variant, mismatches;
                    if (matchGroup(groups[g], w, variant, mismatches)) {
                        hit = {base + k, static_cast<uint16_t>(4 * g + static_cast<size_t>(variant)), mismatches};
                        return true;
                    }
                }
            }
        }
    }
    return false;
}

__attribute__((target("avx512f,avx512vpopcntdq,popcnt"))) bool scanAvx512(const uint64_t* words, size_t positions,
                                                                          const Correlation::Group* groups,
                                                                          size_t groupCount, Hit& hit) {
    return groupCount == 2 ? scanWordsAvx512<2>(words, positions, groups, hit)
                           : scanWordsAvx512<4>(words, positions, groups, hit);
}

#pragma GCC diagnostic pop
#endif

using ScanFunction = bool (*)(const uint64_t*, size_t, const Correlation::Group*, size_t, Hit&);

// The packed searches, best first.
const cpu::Variant<ScanFunction> kScanVariants[] = {
#if defined(__x86_64__)
    {cpu::InstructionSet::Avx512, cpu::kAvx512f | cpu::kAvx512Vpopcntdq, scanAvx512},
    {cpu::InstructionSet::Popcnt, cpu::kPopcnt, scanPopcnt},
#endif
    {cpu::InstructionSet::Scalar, 0, scanScalar},
};

constexpr size_t kChunkPositions = 1 << 16;

}  // namespace

Correlation::Correlation(uint32_t syncLow, uint32_t syncHigh, bool oqpsk) {
    const uint64_t word = (static_cast<uint64_t>(syncHigh) << 32) | syncLow;
    Pattern sync{};
    for (size_t k = 0; k < kLength; ++k) sync[k] = ((word >> (63 - k)) & 1u) ? 0xFF : 0x00;

    // Rotation order of the table: keep, invert second, invert both, invert
    // first; plain, then with the pair values exchanged.
    for (bool exchange : {false, true}) {
        m_patterns.push_back(transformPairs(sync, exchange, false, false));
        m_patterns.push_back(transformPairs(sync, exchange, false, true));
        m_patterns.push_back(transformPairs(sync, exchange, true, true));
        m_patterns.push_back(transformPairs(sync, exchange, true, false));
    }
    if (oqpsk)
        for (size_t i = 0; i < 8; ++i) m_patterns.push_back(delaySecond(m_patterns[i]));

    for (size_t g = 0; g < m_patterns.size() / 4; ++g) {
        const uint64_t base = packedWord(m_patterns[4 * g]);
        const uint64_t second = base ^ packedWord(m_patterns[4 * g + 1]);
        const Group group{base, kFirstValues, second, ~(kFirstValues | second)};
        const bool consistent = packedWord(m_patterns[4 * g + 2]) == (base ^ group.first ^ group.second) &&
                                packedWord(m_patterns[4 * g + 3]) == (base ^ group.first) &&
                                (second & kFirstValues) == 0;
        if (!consistent) throw std::logic_error("correlation patterns do not form inversion groups");
        m_groups.push_back(group);
    }
}

uint32_t Correlation::matches(const int8_t* soft, uint16_t pattern) const {
    uint32_t count = 0;
    for (size_t k = 0; k < kLength; ++k) count += readsAsOne(soft[k]) == (m_patterns[pattern][k] != 0);
    return count;
}

void Correlation::searchReference(const int8_t* soft, size_t length, const HitCallback& onHit) const {
    for (size_t p = 0; length > kLength && p < length - kLength;) {
        bool hit = false;
        for (size_t i = 0; i < m_patterns.size() && !hit; ++i) {
            uint32_t matches = 0;
            for (size_t k = 0; k < kLength; ++k) matches += readsAsOne(soft[p + k]) == (m_patterns[i][k] != 0);
            if (matches >= kThreshold) {
                hit = true;
                const size_t consumed = onHit({matches, static_cast<uint32_t>(p)}, static_cast<uint16_t>(i));
                p += consumed + 1;
            }
        }
        if (!hit) ++p;
    }
}

bool Correlation::supported(Kernel kernel) { return cpu::find(kScanVariants, kernel) != nullptr; }

Correlation::Kernel Correlation::fastestKernel() { return cpu::best(kScanVariants).set; }

void Correlation::search(const int8_t* soft, size_t length, const HitCallback& onHit) const {
    search(soft, length, onHit, fastestKernel());
}

void Correlation::search(const int8_t* soft, size_t length, const HitCallback& onHit, Kernel kernel) const {
    if (length <= kLength) return;
    const auto* variant = cpu::find(kScanVariants, kernel);
    const ScanFunction scan = variant != nullptr ? variant->function : scanScalar;
    const size_t end = length - kLength;  // positions p < end are searched
    std::vector<uint64_t> words(kChunkPositions / 64 + 3);
    size_t p = 0;
    while (p < end) {
        const size_t positions = std::min(kChunkPositions, end - p);
        const size_t values = std::min(positions + kLength, length - p);
        std::fill(words.begin(), words.end(), 0);
        packHardBits(soft + p, values, words.data());
        Hit hit{};
        if (!scan(words.data(), positions, m_groups.data(), m_groups.size(), hit)) {
            p += positions;
            continue;
        }
        const size_t at = p + hit.position;
        const uint32_t matches = static_cast<uint32_t>(kLength) - static_cast<uint32_t>(hit.mismatches);
        const size_t consumed = onHit({matches, static_cast<uint32_t>(at)}, hit.pattern);
        p = at + consumed + 1;
    }
}

}  // namespace decoder::protocol::lrpt
