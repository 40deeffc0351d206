#include <gtest/gtest.h>

#include <random>

#include "Fixtures.h"
#include "lrpt/CodewordFeedback.h"
#include "lrpt/Differential.h"
#include "lrpt/Viterbi.h"

using namespace fixtures;
using namespace decoder::protocol::lrpt;

namespace {

// A message of random bytes after the marker, as the Viterbi decoder would
// give it, and the output frame the block pipeline makes of it.
struct Block {
    Frame message;
    Frame output;
};

Block randomBlock(std::mt19937& rng, bool inverted) {
    Block b{Frame(kFrame), {}};
    for (size_t i = 0; i < kFrame; ++i) b.message[i] = i < 4 ? kMarker[i] : static_cast<uint8_t>(rng());
    if (inverted)
        for (size_t i = 0; i < 4; ++i) b.message[i] = static_cast<uint8_t>(~b.message[i]);
    b.output = b.message;
    derandomise(b.output.data() + 4, kFrame - 4);
    if (inverted)
        for (auto& v : b.output) v = static_cast<uint8_t>(~v);
    return b;
}

bool inCodeword(size_t byte, const std::array<bool, 4>& corrected) {
    return byte >= 4 && corrected[(byte - 4) % 4];
}

TEST(CodewordFeedback, KnownMessageTakesTheCorrectedCodewordsBackToTheDecodersBytes) {
    std::mt19937 rng(3);
    for (bool inverted : {false, true}) {
        const Block b = randomBlock(rng, inverted);
        const std::array<bool, 4> corrected = {true, false, true, true};
        const KnownMessage known = knownMessage(b.output.data(), corrected, inverted);
        for (size_t i = 0; i < kFrame; ++i) {
            const bool expected = i < 4 || inCodeword(i, corrected);
            ASSERT_EQ(known.known[i], expected) << i;
            if (expected) {
                EXPECT_EQ(known.value[i], b.message[i]) << "inverted " << inverted << ", byte " << i;
            }
        }
    }
}

// Soft bits leaning well towards the code bits of `message` (encoded from
// the zero state after differential coding that starts from `previousBit`),
// but for a burst of four steps confidently wrong inside the known bytes
// 99..101: decoded as they are, the burst breaks those bytes. Reinforced
// with codewords 0, 1 and 3, the steps whose register holds known bits only
// get their true code bits, the others keep what was received, and the
// decoder gives back every known byte.
TEST(CodewordFeedback, ReinforcedBlockDecodesToTheKnownBytes) {
    struct Case {
        bool differential;
        unsigned previousBit;  // the coded bit before the block, unknown to the decoder
    } cases[] = {{false, 0}, {true, 0}, {true, 1}};
    constexpr size_t kBurst = 800;  // first step, in byte 100
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "differential " << c.differential << ", previous " << c.previousBit);
        const Block b = randomBlock(rng, false);
        std::vector<uint8_t> coded = b.message;
        if (c.differential) differentialEncode(coded, c.previousBit);
        const std::vector<uint8_t> code = convolutionalEncode(coded.data(), coded.size());
        auto codeBit = [&](size_t i) { return ((code[i / 8] >> (7 - i % 8)) & 1u) != 0; };
        std::vector<uint8_t> soft(ViterbiDecoder::kSoftBits);
        for (size_t i = 0; i < soft.size(); ++i) {
            const bool wrong = i >= 2 * kBurst && i < 2 * (kBurst + 4);
            soft[i] = codeBit(i) != wrong ? (wrong ? 255 : 228) : (wrong ? 0 : 28);
        }
        const std::vector<uint8_t> received = soft;
        ViterbiDecoder viterbi;
        auto decode = [&](const std::vector<uint8_t>& block) {
            Frame decoded(kFrame);
            viterbi.decodeSoft(block.data(), decoded.data());
            if (c.differential) differentialDecode(decoded.data(), decoded.size());
            return decoded;
        };
        const Frame unaided = decode(received);
        ASSERT_NE(Frame(unaided.begin() + 99, unaided.begin() + 102), Frame(b.message.begin() + 99, b.message.begin() + 102))
            << "the burst must break the bytes it falls in";

        const std::array<bool, 4> corrected = {true, true, false, true};
        const size_t set = reinforce(soft.data(), knownMessage(b.output.data(), corrected, false), c.differential);
        // The marker and codewords 0 and 1 make a first run of 6 known bytes,
        // fixing steps 6..47; then 254 runs of 3 bytes fix 18 steps each (the
        // last byte alone, in the zero tail, none).
        EXPECT_EQ(set, size_t{42} + 254 * 18);
        for (size_t step = 0; step < ViterbiDecoder::kSteps; ++step) {
            bool registerKnown = step >= 6 && step < ViterbiDecoder::kSteps - 6;
            for (size_t bit = step >= 6 ? step - 6 : 0; bit <= step; ++bit)
                registerKnown = registerKnown && (bit < 32 || inCodeword(bit / 8, corrected));
            for (size_t i = 2 * step; i < 2 * step + 2; ++i) {
                if (registerKnown) {
                    EXPECT_EQ(soft[i], codeBit(i) ? 255 : 0) << "step " << step;
                } else {
                    EXPECT_EQ(soft[i], received[i]) << "step " << step;
                }
            }
        }
        const Frame decoded = decode(soft);
        for (size_t i = 1; i + 1 < kFrame; ++i) {
            if (i < 4 || inCodeword(i, corrected)) {
                EXPECT_EQ(decoded[i], b.message[i]) << "byte " << i;
            }
        }
    }
}

}  // namespace
