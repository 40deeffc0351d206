// Decoding a softbit stream that arrives in pieces gives what decoding the
// whole buffer gives: the same frames in the same order, the same count and
// the same console text, wherever the cuts fall.
#include <gtest/gtest.h>

#include <random>

#include "Fixtures.h"

using namespace fixtures;

namespace {

constexpr size_t kBlock = FrameDecoder::kBlockSoftValues;

DecodeResult decodeInPieces(const std::vector<int8_t>& soft, const std::vector<size_t>& pieces, bool oqpsk,
                            bool differential) {
    FrameDecoder decoder(false, oqpsk, differential);
    std::ostringstream console;
    decoder.setConsole(console);
    DecodeResult r;
    decoder.begin([&](const uint8_t* f, size_t n) { r.frames.emplace_back(f, f + n); });
    size_t at = 0;
    for (size_t i = 0; at < soft.size(); ++i) {
        const size_t n = std::min(pieces[i % pieces.size()], soft.size() - at);
        decoder.push(soft.data() + at, n);
        at += n;
    }
    r.reported = decoder.end();
    r.console = console.str();
    return r;
}

// Random lead-in, a frame that fails Reed-Solomon in the middle of a run (the
// search resumes behind the decoder's furthest reading), light noise, and a
// last frame cut short (its marker hits, but no whole block follows: only the
// end of the stream decides that).
std::vector<int8_t> awkwardStream(bool differential) {
    auto sent = randomFrames(6, 31);
    for (int k = 0; k < 17; ++k) sent[2][4 + 4 * (3 * k + 1)] ^= 0x3C;
    auto soft = encodeFrames(sent, {differential, 2 * kBlock + 333, 8});
    soft.resize(soft.size() - kBlock / 2);
    addNoise(soft, 25.0, 3);
    return soft;
}

TEST(StreamedDecoding, PiecesGiveTheWholeBuffersFramesAndConsole) {
    const std::vector<std::vector<size_t>> cuts = {
        {1},  {7}, {64}, {65}, {1000}, {kBlock - 1}, {kBlock}, {kBlock + 1}, {100000},
        {3, 16000, 65, 1, 40000, 999},  // uneven pieces
    };
    for (bool differential : {false, true}) {
        for (bool oqpsk : {false, true}) {
            const auto soft = awkwardStream(differential);
            const auto whole = decodeAll(soft, false, oqpsk, differential);
            ASSERT_EQ(whole.frames.size(), 4u) << "the stream exercises the failed block and the short last frame";
            for (const auto& pieces : cuts) {
                const std::string what = "diff " + std::to_string(differential) + " oqpsk " + std::to_string(oqpsk) +
                                         " first piece " + std::to_string(pieces[0]);
                const auto streamed = decodeInPieces(soft, pieces, oqpsk, differential);
                EXPECT_EQ(streamed.frames, whole.frames) << what;
                EXPECT_EQ(streamed.reported, whole.reported) << what;
                EXPECT_EQ(streamed.console, whole.console) << what;
            }
        }
    }
}

TEST(StreamedDecoding, ADecoderCanBeRunAgain) {
    const auto soft = awkwardStream(false);
    FrameDecoder decoder(false, false, false);
    std::ostringstream console;
    decoder.setConsole(console);
    std::vector<Frame> first, second;
    decoder.begin([&](const uint8_t* f, size_t n) { first.emplace_back(f, f + n); });
    decoder.push(soft.data(), soft.size() / 2);  // left unfinished
    decoder.begin([&](const uint8_t* f, size_t n) { second.emplace_back(f, f + n); });
    decoder.push(soft.data(), soft.size());
    EXPECT_EQ(decoder.end(), 4u);
    EXPECT_EQ(second, decodeAll(soft, false, false, false).frames);
}

TEST(StreamedDecoding, EmptyStreamEndsWithALineEnd) {
    FrameDecoder decoder(false, false, false);
    std::ostringstream console;
    decoder.setConsole(console);
    decoder.begin([](const uint8_t*, size_t) { FAIL() << "no frame expected"; });
    EXPECT_EQ(decoder.end(), 0u);
    EXPECT_EQ(console.str(), "\n");
}

}  // namespace
