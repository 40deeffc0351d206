#include <gtest/gtest.h>

#include <random>

#include "Fixtures.h"
#include "lrpt/Deinterleaver.h"

using namespace fixtures;

namespace {

constexpr int64_t kTotalDelay = 1398784, kBranchDelay = 73728, kBranches = 36;
constexpr uint8_t kMarkerByte = 0x27;

void appendMarker(std::vector<int8_t>& out, uint8_t hard) {
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<int8_t>(((hard >> k) & 1u) ? -90 : 90));
}

// The inverse of the deinterleaver: data value j of the interleaved stream
// carries x[j + 1398784 - 73728 (j mod 36)] (noise where that is outside x);
// every 72 data values follow an 8-value marker. `brokenGroup` gets a wrong
// marker.
std::vector<int8_t> interleave(const std::vector<int8_t>& x, size_t dataValues, size_t leadIn, size_t brokenGroup,
                               std::mt19937& rng) {
    std::vector<int8_t> out;
    for (size_t i = 0; i < leadIn; ++i) out.push_back(static_cast<int8_t>(rng()));
    for (size_t j = 0; j < dataValues; ++j) {
        if (j % 72 == 0) appendMarker(out, j / 72 == brokenGroup ? static_cast<uint8_t>(~kMarkerByte) : kMarkerByte);
        const int64_t src =
            static_cast<int64_t>(j) + kTotalDelay - kBranchDelay * (static_cast<int64_t>(j) % kBranches);
        out.push_back(src >= 0 && src < static_cast<int64_t>(x.size()) ? x[src] : static_cast<int8_t>(rng()));
    }
    return out;
}

TEST(Deinterleaver, InterleavedStreamDecodesTheSameFrames) {
    std::mt19937 rng(6);
    const auto sent = randomFrames(3, 12);
    // Only values from 1398784 on are reached by every interleaver branch.
    const auto x = encodeFrames(sent, {false, static_cast<size_t>(kTotalDelay) + 1000, 3});
    const size_t groups = (x.size() + (kBranches - 1) * kBranchDelay - kTotalDelay) / 72 + 2;
    auto soft = interleave(x, groups * 72, 37, 5000, rng);
    const auto r = decodeAll(soft, true, false, false);
    EXPECT_EQ(r.frames, sent);
    // The marker is learned at offset 37 of the first search window; the
    // progress lines leave the console in fixed notation, which the status
    // lines' BER then uses.
    EXPECT_EQ(r.console.rfind("Deinterleaving...\n0.00% Found sync at 0\t\t\t\r", 0), 0u) << r.console.substr(0, 80);
    EXPECT_NE(r.console.find("% Sync lost at "), std::string::npos);
    EXPECT_NE(r.console.find(" | BER: 0.00 | "), std::string::npos);
}

// The interleaved stream of three frames, its first marker `leadIn` values in.
std::vector<int8_t> interleavedFrames(const std::vector<Frame>& sent, size_t leadIn, std::mt19937& rng,
                                      std::vector<int8_t>* deinterleaved = nullptr) {
    // Only values from 1398784 on are reached by every interleaver branch.
    const auto x = encodeFrames(sent, {false, static_cast<size_t>(kTotalDelay) + 1000, 3});
    const size_t groups = (x.size() + (kBranches - 1) * kBranchDelay - kTotalDelay) / 72 + 2;
    if (deinterleaved) *deinterleaved = x;
    return interleave(x, groups * 72, leadIn, 5000, rng);
}

// The first offset whose hard byte repeats in the next four groups need not
// be the marker: the value before it the same in the first five groups
// makes the offset before it repeat too; noise in one value of the second
// group's marker and the value after the marker the same in the first five
// groups make only the offset after it repeat. The marker repeats in every
// group after them, which tells it from both.
TEST(Deinterleaver, MarkerIsToldFromTheOffsetsBesideItThatRepeatAWhile) {
    constexpr size_t lead = 37;
    struct Case {
        const char* name;
        size_t constantValue;  // in the first five groups, relative to the marker
        bool noisyMarker;
    } cases[] = {{"before", lead - 1, false}, {"after", lead + 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(8);
        std::vector<int8_t> x;
        auto soft = interleavedFrames(randomFrames(3, 12), lead, rng, &x);
        for (size_t g = 0; g < 5; ++g) {
            const size_t at = c.constantValue + 80 * g;
            soft[at] = -70;
            if (at < lead) continue;  // in the lead-in
            // The data value's place after deinterleaving.
            const int64_t j = static_cast<int64_t>((at - lead) / 80 * 72 + (at - lead) % 80 - 8);
            const int64_t place = j + kTotalDelay - kBranchDelay * (j % kBranches);
            if (place >= 0 && place < static_cast<int64_t>(x.size())) x[static_cast<size_t>(place)] = -70;
        }
        if (c.noisyMarker) soft[lead + 80] = negate(soft[lead + 80]);
        std::vector<int8_t> out(soft.size());
        std::ostringstream console;
        const size_t count = decoder::protocol::lrpt::deinterleave(soft.data(), soft.size(), out.data(), console);
        // Where every branch reaches (but for the last group's values), each
        // value is back in its place.
        const size_t first = static_cast<size_t>(kTotalDelay);
        const size_t end = count + static_cast<size_t>(kTotalDelay - (kBranches - 1) * kBranchDelay) - 72;
        ASSERT_GT(end, first + 16384);
        size_t misplaced = 0;
        for (size_t i = first; i < end; ++i) misplaced += out[i] != x[i] ? 1 : 0;
        EXPECT_EQ(misplaced, 0u);
    }
}

// What a carrier loop locked at each quarter turn makes of the stream: the
// values of one or both components negated and, locked at ±90°, the stream
// one value later; and all that again with the two values of every pair
// exchanged (I and Q recorded the other way round, or the in-phase
// component sent first). Deinterleaved as they come, exchanged pairs give
// nothing; the stream is then decoded again with each pair exchanged back.
TEST(Deinterleaver, EveryQuarterTurnAndExchangedPairsDecode) {
    struct Case {
        bool exchanged;
        size_t leadIn;  // odd: the stream one value later
        bool negateFirst, negateSecond;
    } cases[] = {{false, 40, false, false}, {false, 40, true, true}, {false, 41, false, true},
                 {true, 40, true, false},   {true, 41, false, false}, {true, 41, true, true}};
    const auto sent = randomFrames(3, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "exchanged " << c.exchanged << ", lead-in " << c.leadIn << ", negated "
                                        << c.negateFirst << c.negateSecond);
        std::mt19937 rng(5);
        auto soft = interleavedFrames(sent, c.leadIn, rng);
        for (size_t k = c.leadIn; k + 1 < soft.size(); k += 2) {
            if (c.exchanged) std::swap(soft[k], soft[k + 1]);
        }
        for (size_t k = 0; k + 1 < soft.size(); k += 2) {
            if (c.negateFirst) soft[k] = negate(soft[k]);
            if (c.negateSecond) soft[k + 1] = negate(soft[k + 1]);
        }
        const auto r = decodeAll(soft, true, false, false);
        EXPECT_EQ(r.frames, sent);
        const bool again = r.console.find("Deinterleaving with the two values of each pair exchanged...\n") !=
                           std::string::npos;
        EXPECT_EQ(again, c.exchanged);
    }
}

// 300 groups whose marker reads otherwise (a fade, or the carrier loop
// slipped and came back) in the middle of the frames' values, the stream
// one value shorter there or not: the marker is lost and found again
// 300 groups on, and the groups in between keep their room as values of no
// information, so the values after them keep their interleaver branches
// and every frame still decodes.
TEST(Deinterleaver, GroupsMissedBetweenLosingAndRefindingTheMarkerKeepTheirRoom) {
    const auto sent = randomFrames(3, 12);
    for (const size_t slip : {0u, 1u}) {
        SCOPED_TRACE(slip);
        std::mt19937 rng(5);
        auto soft = interleavedFrames(sent, 40, rng);
        const size_t first = 40 + 80 * (1000 + 5 * static_cast<size_t>(kBranchDelay) / 72);
        for (size_t g = 0; g < 300; ++g)
            for (size_t k = 0; k < 8; ++k) soft[first + 80 * g + k] = negate(soft[first + 80 * g + k]);
        soft.erase(soft.begin() + static_cast<std::ptrdiff_t>(first + 80 * 150), soft.begin() + static_cast<std::ptrdiff_t>(first + 80 * 150 + slip));
        const auto r = decodeAll(soft, true, false, false);
        EXPECT_EQ(r.frames, sent);
        EXPECT_NE(r.console.find("% Sync lost at "), r.console.rfind("% Sync lost at ")) << "the marker was lost";
    }
}

TEST(Deinterleaver, SlipLosesAndRefindsTheMarker) {
    std::mt19937 rng(4);
    std::vector<int8_t> soft;
    auto groups = [&](int count) {
        for (int g = 0; g < count; ++g) {
            appendMarker(soft, kMarkerByte);
            for (int k = 0; k < 72; ++k) soft.push_back(static_cast<int8_t>(rng()));
        }
    };
    for (int k = 0; k < 37; ++k) soft.push_back(static_cast<int8_t>(rng()));
    groups(10);
    for (int k = 0; k < 13; ++k) soft.push_back(static_cast<int8_t>(rng()));  // the slip
    groups(10);
    std::ostringstream console;
    const size_t length = soft.size();
    std::vector<int8_t> deinterleaved(length);
    const size_t out = decoder::protocol::lrpt::deinterleave(soft.data(), length, deinterleaved.data(), console);
    // The last group is not copied: copying needs 80 values after its start.
    EXPECT_EQ(out, 19u * 72u);
    EXPECT_EQ(console.str(),
              "0.00% Found sync at 0\t\t\t\r"
              "50.73% Sync lost at 837\t\t\t\r"
              "50.73% Found sync at 837\t\t\t\r"
              "95.15% Sync lost at 1570\t\t\t\r\n");
    EXPECT_EQ(length, 1650u);
}

TEST(Deinterleaver, NoMarkerCopiesNothing) {
    std::mt19937 rng(2);
    std::vector<int8_t> soft(5000);
    for (auto& v : soft) v = static_cast<int8_t>(rng());
    std::ostringstream console;
    std::vector<int8_t> out(soft.size());
    EXPECT_EQ(decoder::protocol::lrpt::deinterleave(soft.data(), soft.size(), out.data(), console), 0u);
    EXPECT_EQ(console.str(), "\n");
}

// Soft value +127 reads as 0 (only negative values are 1 bits), as in the
// correlator.
TEST(Deinterleaver, PlusOneTwentySevenIsAZeroBit) {
    for (int8_t v : {int8_t{127}, int8_t{0}}) {
        std::vector<int8_t> soft;
        for (int g = 0; g < 6; ++g) {
            for (int k = 0; k < 8; ++k) soft.push_back(k == 0 && g == 5 ? v : 90);  // marker 0x00
            for (int k = 0; k < 72; ++k) soft.push_back(-90);
        }
        std::ostringstream console;
        // The sixth group's marker reads 0x00 as well, so all copyable groups pass.
        std::vector<int8_t> out(soft.size());
        EXPECT_EQ(decoder::protocol::lrpt::deinterleave(soft.data(), soft.size(), out.data(), console), 5u * 72u)
            << int(v);
    }
}

}  // namespace

// The deinterleaver needs the whole stream: pushed in pieces, it runs at the
// end, and everything comes out as from the whole buffer.
TEST(Deinterleaver, PiecesDecodeLikeTheWholeBuffer) {
    std::mt19937 rng(9);
    const auto sent = randomFrames(2, 13);
    const auto x = encodeFrames(sent, {false, static_cast<size_t>(kTotalDelay) + 500, 4});
    const size_t groups = (x.size() + (kBranches - 1) * kBranchDelay - kTotalDelay) / 72 + 2;
    const auto soft = interleave(x, groups * 72, 11, 7000, rng);
    const auto whole = decodeAll(soft, true, false, false);
    ASSERT_EQ(whole.frames, sent);

    FrameDecoder decoder(true, false, false);
    std::ostringstream console;
    decoder.setConsole(console);
    std::vector<Frame> frames;
    decoder.begin([&](const uint8_t* f, size_t n) { frames.emplace_back(f, f + n); });
    for (size_t at = 0; at < soft.size(); at += 70001) {
        decoder.push(soft.data() + at, std::min<size_t>(70001, soft.size() - at));
    }
    EXPECT_EQ(decoder.end(), whole.reported);
    EXPECT_EQ(frames, whole.frames);
    EXPECT_EQ(console.str(), whole.console);
}
