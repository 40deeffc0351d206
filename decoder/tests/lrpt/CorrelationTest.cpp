/*
 * Checks the marker search on soft values built from a known 64-bit word. Tests plant markers in a
 * buffer, run a search that reports hits through a callback, and compare the collected list with
 * expected hits or with those of the slower reference search. They also pin the sign rule, the
 * rotation patterns, the threshold and the shortest buffer searched.
 */
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "Fixtures.h"
#include "lrpt/Correlation.h"

using decoder::protocol::lrpt::Correlation;
using fixtures::negate;

namespace {

constexpr uint32_t kHigh = 0xFCA2B63D, kLow = 0xB00D9794;

// The encoded marker (the complement of the sync word) as soft values.
std::vector<int8_t> markerSoft(int8_t forOne, int8_t forZero) {
    // Widening comes before the shift because shifting a 32-bit value by 32 is undefined.
    const uint64_t encoded = ~((uint64_t{kHigh} << 32) | kLow);
    std::vector<int8_t> soft;
    for (int k = 63; k >= 0; --k) soft.push_back(((encoded >> k) & 1u) ? forOne : forZero);
    return soft;
}

struct Hit {
    uint32_t correlation, position;
    uint16_t pattern;
    bool operator==(const Hit&) const = default;
};

// The callback's return value sets the search's jump and depends only on the hit's position: at
// position 10 with consumed 63 it is 66. Searches that report the same hits therefore get the same
// jumps, and their lists can be compared whole.
template <typename Search>
std::vector<Hit> collect(const std::vector<int8_t>& soft, Search search, size_t consumed = 0) {
    std::vector<Hit> hits;
    search(soft.data(), soft.size(), [&](const Correlation::CorellationResult& r, uint16_t pattern) {
        hits.push_back({r.correlation, r.position, pattern});
        return consumed + (r.position % 7);  // vary the jump a little
    });
    return hits;
}

TEST(Correlation, ReadingOfSoftValues) {
    const std::pair<int8_t, bool> cases[] = {{-128, true}, {-1, true},   {0, false},
                                             {1, false},   {126, false}, {127, false}};
    for (auto [v, one] : cases) EXPECT_EQ(Correlation::readsAsOne(v), one) << int(v);
}

TEST(Correlation, MarkerPolarityPicksPatternTwoOrZero) {
    const Correlation c(kLow, kHigh, false);
    // Negative reads as one, so -100 for ones spells the encoded marker and pattern 2 matches; the
    // opposite signs spell the sync word itself, pattern 0.
    for (auto [forOne, forZero, pattern] : {std::tuple<int8_t, int8_t, uint16_t>{-100, 100, 2}, {100, -100, 0}}) {
        std::vector<int8_t> soft(10, 0);
        const auto m = markerSoft(forOne, forZero);
        soft.insert(soft.end(), m.begin(), m.end());
        soft.insert(soft.end(), 5, 0);
        const auto hits = collect(soft, [&](auto... a) { c.search(a...); });
        ASSERT_FALSE(hits.empty());
        EXPECT_EQ(hits[0], (Hit{64, 10, pattern}));
    }
}

TEST(Correlation, PatternsFollowTheRotationTable) {
    const Correlation c(kLow, kHigh, true);
    const auto& p = c.patterns();
    ASSERT_EQ(p.size(), 16u);
    EXPECT_EQ(Correlation(kLow, kHigh, false).patterns().size(), 8u);
    for (size_t k = 0; k < 64; k += 2) {
        const uint8_t a = p[0][k], b = p[0][k + 1];
        const uint8_t na = static_cast<uint8_t>(~a), nb = static_cast<uint8_t>(~b);
        const std::pair<uint8_t, uint8_t> expected[8] = {{a, b}, {a, nb}, {na, nb}, {na, b},
                                                         {b, a}, {b, na}, {nb, na}, {nb, a}};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(p[i][k], expected[i].first) << "pattern " << i << " pair " << k / 2;
            EXPECT_EQ(p[i][k + 1], expected[i].second) << "pattern " << i << " pair " << k / 2;
            EXPECT_EQ(p[8 + i][k], p[i][k]);
            // Patterns 8 to 15 take their second value from the pair before: p[8][3] equals
            // p[0][1]. The first pair has no predecessor, so 0 stands there.
            EXPECT_EQ(p[8 + i][k + 1], k == 0 ? 0 : p[i][k - 1]);
        }
    }
}

// Noise with markers planted under every pattern, some right at the
// threshold (10 wrong values: a hit; 11: none).
std::vector<int8_t> plantedStream(const Correlation& c, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<int8_t> soft(200000);
    for (auto& v : soft) v = static_cast<int8_t>(rng());
    const auto& patterns = c.patterns();
    for (size_t at = 500, n = 0; at + 64 < soft.size(); at += 997 + rng() % 3000, ++n) {
        const auto& p = patterns[n % patterns.size()];
        for (size_t k = 0; k < 64; ++k)
            soft[at + k] = p[k] ? static_cast<int8_t>(-1 - rng() % 100) : static_cast<int8_t>(rng() % 127);
        const size_t wrong = n % 13;  // 0..12 flipped values
        for (size_t e = 0; e < wrong; ++e) {
            const size_t k = (e * 5 + n) % 64;
            soft[at + k] = p[k] ? 5 : -5;
        }
        // This write can mend a flip: for n = 23 both formulas give index 33, leaving 9 of 10
        // wrong. The planted count is thus an upper bound, which is enough for a comparison with
        // the reference.
        soft[at + (n * 7) % 64] = p[(n * 7) % 64] ? -1 : 0;  // the edge of the reading
    }
    return soft;
}

TEST(Correlation, PackedSearchEqualsReference) {
    for (bool oqpsk : {false, true}) {
        const Correlation c(kLow, kHigh, oqpsk);
        const auto soft = plantedStream(c, oqpsk ? 2 : 1);
        for (size_t consumed : {size_t{0}, size_t{63}, size_t{16383}}) {
            const auto reference = collect(
                soft, [&](auto... a) { c.searchReference(a...); }, consumed);
            // Two empty lists would also compare equal, so a minimum of hits is required first.
            EXPECT_GT(reference.size(), 10u);
            for (auto kernel :
                 {Correlation::Kernel::Scalar, Correlation::Kernel::Popcnt, Correlation::Kernel::Avx512}) {
                if (!Correlation::supported(kernel)) continue;
                const auto fast = collect(
                    soft, [&](auto... a) { c.search(a..., kernel); }, consumed);
                EXPECT_EQ(fast, reference)
                    << "oqpsk " << oqpsk << " consumed " << consumed << " kernel " << static_cast<int>(kernel);
            }
        }
    }
}

TEST(Correlation, ThresholdIsFiftyFourMatches) {
    const Correlation c(kLow, kHigh, false);
    for (int wrong : {0, 9, 10, 11, 12}) {
        auto m = markerSoft(100, -100);
        // Indices 1, 6, 11 and so on are distinct and reach at most 56, inside the marker. Ten
        // flips leave 54 matches, still a hit; eleven leave 53.
        for (int e = 0; e < wrong; ++e) m[5 * e + 1] = negate(m[5 * e + 1]);
        std::vector<int8_t> soft(m);
        soft.push_back(0);
        const auto hits = collect(soft, [&](auto... a) { c.search(a...); });
        if (wrong <= 10) {
            ASSERT_EQ(hits.size(), 1u) << wrong;
            EXPECT_EQ(hits[0], (Hit{static_cast<uint32_t>(64 - wrong), 0, 0}));
        } else {
            EXPECT_TRUE(hits.empty()) << wrong;
        }
    }
}

TEST(Correlation, ShortAndEmptyBuffersGiveNoHit) {
    const Correlation c(kLow, kHigh, true);
    const auto m = markerSoft(100, -100);
    // A position is searched only if at least one value follows the marker, so even 64 values give
    // no hit. Below 64, an unsigned size - 64 would wrap to a huge limit.
    for (size_t length : {size_t{0}, size_t{1}, size_t{63}, size_t{64}}) {
        std::vector<int8_t> soft(m.begin(), m.begin() + std::min<size_t>(length, 64));
        EXPECT_TRUE(collect(soft, [&](auto... a) { c.search(a...); }).empty()) << length;
        EXPECT_TRUE(collect(soft, [&](auto... a) { c.searchReference(a...); }).empty()) << length;
    }
    // One more value and the marker at 0 is searched.
    auto soft = m;
    soft.push_back(0);
    EXPECT_EQ(collect(soft, [&](auto... a) { c.search(a...); }).size(), 1u);
}

}  // namespace
