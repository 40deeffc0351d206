#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>
#include <set>

#include "Fixtures.h"
#include "lrpt/Differential.h"
#include "lrpt/PhaseRotation.h"
#include "lrpt/ReedSolomon.h"
#include "lrpt/Viterbi.h"

using namespace fixtures;

namespace {

constexpr size_t kBlock = FrameDecoder::kBlockSoftValues;

void expectFrames(const DecodeResult& r, const std::vector<Frame>& sent, const std::string& what) {
    EXPECT_EQ(r.reported, r.frames.size()) << what;
    ASSERT_EQ(r.frames.size(), sent.size()) << what;
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(r.frames[i], sent[i]) << what << ", frame " << i;
}

// All sign and pairing ambiguities; with the OQPSK delay as well, 16.
std::vector<Channel> channels(bool withDelay) {
    std::vector<Channel> out;
    for (bool delay : {false, true}) {
        if (delay && !withDelay) continue;
        for (bool exchange : {false, true})
            for (bool negFirst : {false, true})
                for (bool negSecond : {false, true}) out.push_back({exchange, negFirst, negSecond, delay});
    }
    return out;
}

TEST(FrameDecoder, EveryPhaseAmbiguityDecodesTheSameFrames) {
    const auto sent = randomFrames(3, 42);
    for (bool differential : {false, true}) {
        const auto clean = encodeFrames(sent, {differential, 334, 9});  // pairs start at even positions
        for (bool oqpsk : {false, true}) {
            std::set<long> phases;
            for (const Channel& ch : channels(oqpsk)) {
                const std::string what = "oqpsk " + std::to_string(oqpsk) + " diff " + std::to_string(differential) +
                                         " channel " + std::to_string(ch.exchange) + std::to_string(ch.negateFirst) +
                                         std::to_string(ch.negateSecond) + std::to_string(ch.delaySecond);
                const auto r = decodeAll(applyChannel(clean, ch), false, oqpsk, differential);
                expectFrames(r, sent, what);
                const auto p = statusValues(r.console, " | Phase:");
                phases.insert(p.begin(), p.end());
            }
            EXPECT_EQ(phases.size(), oqpsk ? 16u : 8u) << "every pattern was met";
        }
    }
}

TEST(FrameDecoder, NoisyStreamStillDecodes) {
    const auto sent = randomFrames(4, 5);
    auto soft = encodeFrames(sent, {false, 1000, 2});
    addNoise(soft, 60.0, 17);  // about 9% of the values read wrong
    const auto r = decodeAll(soft, false, false, false);
    expectFrames(r, sent, "noisy");
    // The status lines report the channel errors as a non-zero BER.
    EXPECT_EQ(r.console.find("BER: 0 "), std::string::npos);
}

// Breaks `count` data bytes of codeword 0 of a frame after its parity was
// made, so that Reed-Solomon must reject it.
Frame withErrors(Frame f, int count) {
    for (int k = 0; k < count; ++k) f[4 + 4 * (3 * k + 1)] ^= 0x3C;
    return f;
}

TEST(FrameDecoder, FailedBlockIsDroppedAndTheSearchResumesAtItsStart) {
    const size_t lead = 777;
    struct Case {
        size_t failing;                 // index of the frame with 17 errors
        std::vector<long> positions;    // every block that reached Reed-Solomon
        std::vector<size_t> delivered;  // frames that come out
    } cases[] = {
        // A failed block is followed by the block where the next frame must
        // start, which decodes.
        {0, {0, 1, 2, 3, 4}, {1, 2, 3, 4}},
        {2, {0, 1, 2, 3, 4}, {0, 1, 3, 4}},
        // No block follows the last one: the search restarts exactly at its
        // first value, hits it again and fails as a first block.
        {4, {0, 1, 2, 3, 4, 4}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        auto sent = randomFrames(5, 77);
        sent[c.failing] = withErrors(sent[c.failing], 17);
        auto soft = encodeFrames(sent, {false, lead, 4});
        soft.resize(soft.size() + 100, 0);
        const auto r = decodeAll(soft, false, false, false);
        std::vector<long> expectedPositions;
        for (long b : c.positions) expectedPositions.push_back(static_cast<long>(lead) + b * static_cast<long>(kBlock));
        EXPECT_EQ(statusValues(r.console, " | Current Pos:"), expectedPositions) << "failing " << c.failing;
        std::vector<Frame> expected;
        for (size_t i : c.delivered) expected.push_back(sent[i]);
        expectFrames(r, expected, "failing " + std::to_string(c.failing));
    }
}

TEST(FrameDecoder, SixteenErrorsPerCodewordAreCorrected) {
    auto sent = randomFrames(2, 8);
    auto damaged = sent;
    damaged[1] = withErrors(damaged[1], 16);
    const auto r = decodeAll(encodeFrames(damaged, {false, 10, 1}), false, false, false);
    expectFrames(r, sent, "16 errors");
    EXPECT_NE(r.console.find("RS: (16, 0, 0, "), std::string::npos);
}

TEST(FrameDecoder, StatusLineFormat) {
    const auto sent = randomFrames(1, 3);
    auto soft = encodeFrames(sent, {false, 5, 1});
    const auto r = decodeAll(soft, false, false, false);
    ASSERT_EQ(r.frames.size(), 1u);
    // Pattern 0 delivers the complemented marker 1ACFFC1D: E5 30 03 E2 read
    // little-endian. The BER is not 0: the block's end is not flushed.
    const std::string first = r.console.substr(0, r.console.find('\r') + 1);
    EXPECT_TRUE(std::regex_match(first, std::regex("SyncWordFound:1 \\| Decoded Packets:0 \\| Current Pos:5 \\| "
                                                   "Phase:0 \\| synch:e20330e5 \\| BER: [0-9.e-]+ \\| "
                                                   "RS: \\(0, 0, 0, 0\\)\t\t\r")))
        << first;
    EXPECT_EQ(r.console.back(), '\n');
}

TEST(FrameDecoder, GarbageGivesNoFrame) {
    std::mt19937 rng(1);
    std::vector<int8_t> random(3 * kBlock + 11);
    for (auto& v : random) v = static_cast<int8_t>(rng());
    // A single frame cut short: its marker hits but no whole block follows.
    auto shortFrame = encodeFrames(randomFrames(1, 2), {false, 0, 1});
    shortFrame.resize(kBlock - 1);
    const std::vector<std::pair<std::string, std::vector<int8_t>>> inputs = {
        {"empty", {}},
        {"one value", {42}},
        {"zeros", std::vector<int8_t>(2 * kBlock, 0)},
        {"random", random},
        {"short", shortFrame}};
    for (const auto& [name, soft] : inputs) {
        for (bool oqpsk : {false, true})
            for (bool deinterleave : {false, true}) {
                const auto r = decodeAll(soft, deinterleave, oqpsk, false);
                EXPECT_EQ(r.reported, 0u) << name;
                EXPECT_TRUE(r.frames.empty()) << name;
            }
    }
}

}  // namespace

// Weakens the encoded marker at the start of frame `index` of a stream that
// begins `lead` values in, by reading `flips` of its 64 values wrong.
void weakenMarker(std::vector<int8_t>& soft, size_t lead, size_t index, int flips) {
    const size_t at = lead + index * kBlock;
    for (int k = 0; k < flips; ++k) {
        const size_t v = at + static_cast<size_t>(k) * 64 / static_cast<size_t>(flips);
        soft[v] = negate(soft[v]);
    }
}

TEST(FrameDecoder, FlywheelTriesTheBlocksAfterAFailedOneOnWeakMarkers) {
    const size_t lead = 300;
    struct Case {
        const char* name;
        int flips;                      // in the markers of frames 2 and 3
        std::vector<long> positions;    // every block that reached Reed-Solomon
        std::vector<size_t> delivered;
    } cases[] = {
        // 12 of 64 wrong: below the search's 54 matches, above the flywheel's
        // 40, so frames 2 and 3 still come out after frame 1 failed.
        {"weak markers", 12, {0, 1, 2, 3, 4}, {0, 2, 3, 4}},
        // 26 wrong: no marker there any more; the flywheel passes over both,
        // decodes frame 4 where its marker must be.
        {"lost markers", 26, {0, 1, 4}, {0, 4}},
    };
    for (const auto& c : cases) {
        auto sent = randomFrames(5, 91);
        sent[1] = withErrors(sent[1], 17);
        auto soft = encodeFrames(sent, {false, lead, 6});
        weakenMarker(soft, lead, 2, c.flips);
        weakenMarker(soft, lead, 3, c.flips);
        const auto r = decodeAll(soft, false, false, false);
        std::vector<long> expectedPositions;
        for (long b : c.positions) expectedPositions.push_back(static_cast<long>(lead) + b * static_cast<long>(kBlock));
        EXPECT_EQ(statusValues(r.console, " | Current Pos:"), expectedPositions) << c.name;
        std::vector<Frame> expected;
        for (size_t i : c.delivered) expected.push_back(sent[i]);
        expectFrames(r, expected, c.name);
    }
}

TEST(FrameDecoder, FlywheelGivesUpAfterItsBlocksAndSearchesFromTheFailure) {
    // Frame 1 fails, the next eight markers are gone and their frames broken:
    // the search resumes at frame 1 and finds frame 10 by its marker.
    const size_t lead = 50;
    auto sent = randomFrames(11, 13);
    for (size_t i = 1; i <= 9; ++i) sent[i] = withErrors(sent[i], 17);
    auto soft = encodeFrames(sent, {false, lead, 2});
    for (size_t i = 2; i <= 9; ++i) weakenMarker(soft, lead, i, 26);
    const auto r = decodeAll(soft, false, false, false);
    expectFrames(r, {sent[0], sent[10]}, "after the flywheel");
}

TEST(FrameDecoder, NoFrameComesOutComplementedWhateverItsSignallingByte) {
    // The frame is inverted before correction when its signalling byte reads
    // 0xFF. A byte error there turns that decision, and since a complemented
    // codeword is a codeword too, the frame then passes Reed-Solomon
    // complemented. Without differential coding these streams decode
    // complemented and read 0xFF: an error to 0x01 reads 0xFE. With it they
    // decode the right way round: an error to 0xFF inverts a good frame.
    struct Case {
        bool differential;
        uint8_t damage;  // the signalling byte of frames 1 and 2 on the air
    } cases[] = {{false, 0x01}, {true, 0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.differential);
        const auto sent = randomFrames(4, 23);
        auto onAir = sent;
        for (size_t i : {1, 2}) onAir[i][9] = c.damage;  // one byte error each, corrected
        const auto r = decodeAll(encodeFrames(onAir, {c.differential, 120, 3}), false, false, c.differential);
        expectFrames(r, sent, "damaged signalling bytes");
    }
}

namespace {

// How many codewords of the block at `position` one pass of the pipeline
// corrects: rotation for pattern 0, Viterbi, differential decoding,
// derandomisation, the inversion on the signalling byte, Reed-Solomon.
int codewordsInOnePass(const std::vector<int8_t>& soft, size_t position, bool differential) {
    using namespace decoder::protocol::lrpt;
    std::vector<uint8_t> block(kBlock);
    rotateBlock(soft.data() + position, kBlock / 2, 0, block.data());
    ViterbiDecoder viterbi;
    Frame frame(kFrame);
    viterbi.decodeSoft(block.data(), frame.data());
    if (differential) differentialDecode(frame.data(), frame.size());
    derandomise(frame.data() + 4, kFrame - 4);
    if (frame[9] == 0xFF)
        for (auto& b : frame) b = static_cast<uint8_t>(~b);
    ReedSolomon rs;
    int corrected = 0;
    for (int i = 0; i < 4; ++i) {
        rs.gather(frame.data(), i);
        corrected += rs.correct() >= 0 ? 1 : 0;
    }
    return corrected;
}

}  // namespace

// At Es/N0 = 1.5 dB one pass through the Viterbi decoder leaves a block's
// errors beyond Reed-Solomon in some of its four codewords now and then;
// decoded again with the others' code bits made certain, most come through.
TEST(FrameDecoder, BlocksMissingSomeCodewordsAreDecodedAgainWithTheOthersKnown) {
    const size_t lead = 700;
    for (bool differential : {false, true}) {
        SCOPED_TRACE(differential);
        const auto sent = randomFrames(48, 77);
        auto soft = encodeFrames(sent, {differential, lead, 4});
        addNoise(soft, 80.0 / std::pow(10.0, 1.5 / 20.0), differential ? 8 : 9);
        int whole = 0, partial = 0;
        for (size_t i = 0; i < sent.size(); ++i) {
            const int corrected = codewordsInOnePass(soft, lead + i * kBlock, differential);
            whole += corrected == 4 ? 1 : 0;
            partial += corrected > 0 && corrected < 4 ? 1 : 0;
        }
        const auto r = decodeAll(soft, false, false, differential);
        // Every frame delivered is one sent, in order.
        size_t next = 0;
        for (const Frame& f : r.frames) {
            while (next < sent.size() && sent[next] != f) ++next;
            ASSERT_LT(next, sent.size()) << "a frame that was not sent, or out of order";
            ++next;
        }
        ASSERT_GE(partial, 4) << "the noise must leave blocks partly corrected";
        EXPECT_GE(static_cast<int>(r.frames.size()), whole + (3 * partial + 3) / 4);
    }
}
