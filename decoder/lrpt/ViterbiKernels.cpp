#include "lrpt/ViterbiKernels.h"

#include <array>
#include <cstring>

#include "lrpt/ConvolutionalCode.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace decoder::protocol::lrpt::viterbi {

namespace {

// Both generators tap the newest and the oldest register bit, so the two
// branches into a state, and the two states leaving one predecessor, carry
// complementary code bits. Every butterfly k (predecessors k and k + 32, new
// states 2k and 2k + 1) is therefore described by the outputs of register 2k.
struct ButterflyMasks {
    std::array<uint16_t, 32> first;   // 0xFF where the first code bit of register 2k is 1
    std::array<uint16_t, 32> second;  // same for the second code bit
};

ButterflyMasks buildMasks() {
    ButterflyMasks m{};
    for (unsigned k = 0; k < 32; ++k) {
        const int out = conv::outputs(2 * k);
        m.first[k] = (out & 2) ? 0xFF : 0;
        m.second[k] = (out & 1) ? 0xFF : 0;
    }
    return m;
}

const ButterflyMasks kMasks = buildMasks();

// 255 - r equals r ^ 0xFF for an 8-bit r, so the distance of a branch is a
// pair of XORs and an add; the complementary branch is 510 minus it.
constexpr uint16_t kComplementSum = 510;

}  // namespace

void acsScalar(uint16_t* metrics, const uint8_t* soft, size_t steps, uint64_t* decisions) {
    std::array<uint16_t, 64> next{};
    for (size_t s = 0; s < steps; ++s) {
        const uint16_t r0 = soft[2 * s];
        const uint16_t r1 = soft[2 * s + 1];
        uint64_t word = 0;
        for (unsigned k = 0; k < 32; ++k) {
            const uint16_t d = static_cast<uint16_t>((r0 ^ kMasks.first[k]) + (r1 ^ kMasks.second[k]));
            const uint16_t dc = static_cast<uint16_t>(kComplementSum - d);
            const uint16_t fromLow = metrics[k];
            const uint16_t fromHigh = metrics[k + 32];
            // New state 2k: register 2k from k (distance d), 2k+64 from k+32 (dc).
            const uint16_t e0 = static_cast<uint16_t>(fromLow + d);
            const uint16_t e1 = static_cast<uint16_t>(fromHigh + dc);
            // New state 2k+1: register 2k+1 from k (dc), 2k+65 from k+32 (d).
            const uint16_t o0 = static_cast<uint16_t>(fromLow + dc);
            const uint16_t o1 = static_cast<uint16_t>(fromHigh + d);
            // On a tie the predecessor whose leaving bit is 0 wins.
            const bool evenFromHigh = e1 < e0;
            const bool oddFromHigh = o1 < o0;
            next[2 * k] = evenFromHigh ? e1 : e0;
            next[2 * k + 1] = oddFromHigh ? o1 : o0;
            word |= static_cast<uint64_t>(evenFromHigh) << (2 * k);
            word |= static_cast<uint64_t>(oddFromHigh) << (2 * k + 1);
        }
        decisions[s] = word;
        for (int n = 0; n < 64; ++n) metrics[n] = next[n];
    }
}

#if defined(__x86_64__)

namespace {

// The SIMD kernels look the branch distances up instead of computing them per
// butterfly: per step the four distances of the output pairs 00, 01, 10, 11
// are packed into one 64-bit word (16 bits each, from two tables indexed by
// the soft bits), and a byte shuffle spreads them over the butterflies.
struct DistanceTables {
    std::array<uint64_t, 256> first{};                   // share of the first soft bit in each packed distance
    std::array<uint64_t, 256> second{};                  // share of the second soft bit
    alignas(64) std::array<uint8_t, 64> toDistance{};    // butterfly k: bytes of its pair's entry
    alignas(64) std::array<uint8_t, 64> toComplement{};  // same for the complementary pair
};

DistanceTables buildDistanceTables() {
    DistanceTables t;
    for (unsigned r = 0; r < 256; ++r) {
        for (unsigned pair = 0; pair < 4; ++pair) {
            t.first[r] |= static_cast<uint64_t>((pair & 2) ? 255 - r : r) << (16 * pair);
            t.second[r] |= static_cast<uint64_t>((pair & 1) ? 255 - r : r) << (16 * pair);
        }
    }
    for (unsigned k = 0; k < 32; ++k) {
        const unsigned pair = static_cast<unsigned>(conv::outputs(2 * k));
        t.toDistance[2 * k] = static_cast<uint8_t>(2 * pair);
        t.toDistance[2 * k + 1] = static_cast<uint8_t>(2 * pair + 1);
        t.toComplement[2 * k] = static_cast<uint8_t>(2 * (pair ^ 3));
        t.toComplement[2 * k + 1] = static_cast<uint8_t>(2 * (pair ^ 3) + 1);
    }
    return t;
}

const DistanceTables kDistances = buildDistanceTables();

inline uint64_t packedDistances(const uint8_t* soft) {
    return kDistances.first[soft[0]] + kDistances.second[soft[1]];  // no carries: each sum <= 510
}

}  // namespace

__attribute__((target("avx2"))) void acsAvx2(uint16_t* metrics, const uint8_t* soft, size_t steps,
                                             uint64_t* decisions) {
    const auto* dIdx = reinterpret_cast<const __m256i*>(kDistances.toDistance.data());
    const auto* cIdx = reinterpret_cast<const __m256i*>(kDistances.toComplement.data());
    const __m256i distanceA = _mm256_load_si256(dIdx), distanceB = _mm256_load_si256(dIdx + 1);
    const __m256i complementA = _mm256_load_si256(cIdx), complementB = _mm256_load_si256(cIdx + 1);

    // Predecessor halves: states 0..15, 16..31 (low) and 32..47, 48..63 (high).
    __m256i low0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(metrics));
    __m256i low1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(metrics + 16));
    __m256i high0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(metrics + 32));
    __m256i high1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(metrics + 48));

    for (size_t s = 0; s < steps; ++s) {
        const __m256i table = _mm256_set1_epi64x(static_cast<long long>(packedDistances(soft + 2 * s)));
        // Butterflies 0..15 (A) and 16..31 (B).
        const __m256i dA = _mm256_shuffle_epi8(table, distanceA), dcA = _mm256_shuffle_epi8(table, complementA);
        const __m256i dB = _mm256_shuffle_epi8(table, distanceB), dcB = _mm256_shuffle_epi8(table, complementB);

        // New state 2k: from k by register 2k (d), from k+32 by 2k+64 (dc).
        // New state 2k+1: from k by 2k+1 (dc), from k+32 by 2k+65 (d).
        const __m256i e0A = _mm256_add_epi16(low0, dA), e1A = _mm256_add_epi16(high0, dcA);
        const __m256i o0A = _mm256_add_epi16(low0, dcA), o1A = _mm256_add_epi16(high0, dA);
        const __m256i e0B = _mm256_add_epi16(low1, dB), e1B = _mm256_add_epi16(high1, dcB);
        const __m256i o0B = _mm256_add_epi16(low1, dcB), o1B = _mm256_add_epi16(high1, dB);

        const __m256i evenA = _mm256_min_epu16(e0A, e1A), oddA = _mm256_min_epu16(o0A, o1A);
        const __m256i evenB = _mm256_min_epu16(e0B, e1B), oddB = _mm256_min_epu16(o0B, o1B);

        // The low-predecessor branch survives where the minimum equals it
        // (ties included); the decision bit is the complement of that.
        // Interleaving the even and odd masks like the metrics puts the bits
        // in state order within each 128-bit lane.
        const __m256i keepEvenA = _mm256_cmpeq_epi16(evenA, e0A), keepOddA = _mm256_cmpeq_epi16(oddA, o0A);
        const __m256i keepEvenB = _mm256_cmpeq_epi16(evenB, e0B), keepOddB = _mm256_cmpeq_epi16(oddB, o0B);
        const __m256i keepA =
            _mm256_packs_epi16(_mm256_unpacklo_epi16(keepEvenA, keepOddA), _mm256_unpackhi_epi16(keepEvenA, keepOddA));
        const __m256i keepB =
            _mm256_packs_epi16(_mm256_unpacklo_epi16(keepEvenB, keepOddB), _mm256_unpackhi_epi16(keepEvenB, keepOddB));
        const uint32_t lowStates = ~static_cast<uint32_t>(_mm256_movemask_epi8(keepA));
        const uint32_t highStates = ~static_cast<uint32_t>(_mm256_movemask_epi8(keepB));
        decisions[s] = (static_cast<uint64_t>(highStates) << 32) | lowStates;

        // Interleave even and odd survivors back into state order.
        const __m256i loA = _mm256_unpacklo_epi16(evenA, oddA), hiA = _mm256_unpackhi_epi16(evenA, oddA);
        const __m256i loB = _mm256_unpacklo_epi16(evenB, oddB), hiB = _mm256_unpackhi_epi16(evenB, oddB);
        low0 = _mm256_permute2x128_si256(loA, hiA, 0x20);
        low1 = _mm256_permute2x128_si256(loA, hiA, 0x31);
        high0 = _mm256_permute2x128_si256(loB, hiB, 0x20);
        high1 = _mm256_permute2x128_si256(loB, hiB, 0x31);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(metrics), low0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(metrics + 16), low1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(metrics + 32), high0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(metrics + 48), high1);
}

__attribute__((target("avx512f,avx512bw,bmi2"))) void acsAvx512(uint16_t* metrics, const uint8_t* soft, size_t steps,
                                                                uint64_t* decisions) {
    const __m512i toDistance = _mm512_load_si512(kDistances.toDistance.data());
    const __m512i toComplement = _mm512_load_si512(kDistances.toComplement.data());
    // Word indices interleaving even (0..31) and odd (32..63) survivors.
    alignas(64) uint16_t lowIndex[32], highIndex[32];
    for (int k = 0; k < 16; ++k) {
        lowIndex[2 * k] = static_cast<uint16_t>(k);
        lowIndex[2 * k + 1] = static_cast<uint16_t>(32 + k);
        highIndex[2 * k] = static_cast<uint16_t>(16 + k);
        highIndex[2 * k + 1] = static_cast<uint16_t>(48 + k);
    }
    const __m512i lowPerm = _mm512_load_si512(lowIndex);
    const __m512i highPerm = _mm512_load_si512(highIndex);

    __m512i low = _mm512_loadu_si512(metrics);
    __m512i high = _mm512_loadu_si512(metrics + 32);
    for (size_t s = 0; s < steps; ++s) {
        const __m512i table = _mm512_set1_epi64(static_cast<long long>(packedDistances(soft + 2 * s)));
        const __m512i d = _mm512_shuffle_epi8(table, toDistance);
        const __m512i dc = _mm512_shuffle_epi8(table, toComplement);
        const __m512i e0 = _mm512_add_epi16(low, d), e1 = _mm512_add_epi16(high, dc);
        const __m512i o0 = _mm512_add_epi16(low, dc), o1 = _mm512_add_epi16(high, d);
        const uint32_t evenBits = _mm512_cmplt_epu16_mask(e1, e0);
        const uint32_t oddBits = _mm512_cmplt_epu16_mask(o1, o0);
        decisions[s] = _pdep_u64(evenBits, 0x5555555555555555ull) | _pdep_u64(oddBits, 0xAAAAAAAAAAAAAAAAull);
        const __m512i even = _mm512_min_epu16(e0, e1);
        const __m512i odd = _mm512_min_epu16(o0, o1);
        low = _mm512_permutex2var_epi16(even, lowPerm, odd);
        high = _mm512_permutex2var_epi16(even, highPerm, odd);
    }
    _mm512_storeu_si512(metrics, low);
    _mm512_storeu_si512(metrics + 32, high);
}

#endif

BerCounts berScalar(const uint8_t* soft, const uint8_t* code, size_t codeBytes) {
    BerCounts c;
    for (size_t i = 0; i < 8 * codeBytes; ++i) {
        if (soft[i] == 128) continue;
        const unsigned codeBit = (code[i / 8] >> (7 - i % 8)) & 1u;
        ++c.counted;
        c.mismatches += static_cast<unsigned>(soft[i] > 128) != codeBit;
    }
    return c;
}

#if defined(__x86_64__)
// Reversing each group of eight soft bits before movemask gives code-byte
// order: bit j of mask byte k is soft bit 8k + 7 - j, like bit j of code byte k.
__attribute__((target("avx2,popcnt"))) BerCounts berAvx2(const uint8_t* soft, const uint8_t* code, size_t codeBytes) {
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,  //
                                             7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    const __m256i noInformation = _mm256_set1_epi8(static_cast<char>(0x80));
    BerCounts c;
    for (size_t byte = 0; byte < codeBytes; byte += 4) {
        const __m256i v =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(soft + 8 * byte)), reverse);
        const uint32_t unknown = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, noInformation)));
        const uint32_t high = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_xor_si256(v, noInformation), _mm256_setzero_si256())));
        uint32_t bits;
        std::memcpy(&bits, code + byte, sizeof bits);  // little-endian: code byte k is mask byte k
        c.counted += static_cast<uint32_t>(__builtin_popcount(~unknown));
        c.mismatches += static_cast<uint32_t>(__builtin_popcount((high ^ bits) & ~unknown));
    }
    return c;
}
#endif

}  // namespace decoder::protocol::lrpt::viterbi
