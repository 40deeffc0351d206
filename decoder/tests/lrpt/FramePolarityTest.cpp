/*
 * Checks when a corrected LRPT frame is kept, inverted or dropped. Frames are zero except for two
 * header bytes and go to judge() with a marker and an inversion flag. accept() adds a frame to
 * what the object remembers of the pass, which can change later verdicts, and forget() wipes that
 * memory.
 */
#include "lrpt/FramePolarity.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using decoder::protocol::lrpt::FramePolarity;

namespace {

using Verdict = FramePolarity::Verdict;

std::array<uint8_t, 1024> frameWithHeader(uint8_t first, uint8_t second) {
    std::array<uint8_t, 1024> f{};
    f[4] = first;
    f[5] = second;
    return f;
}

constexpr uint8_t kTrueMarker[4] = {0x1A, 0xCF, 0xFC, 0x1D};
constexpr uint8_t kComplementedMarker[4] = {0xE5, 0x30, 0x03, 0xE2};
// The tie is over bytes 1 to 3: 0xCF agrees with the true marker in 8 bits, 0x03 in none and the
// last byte in 4.
constexpr uint8_t kUndecidedMarker[4] = {0x00, 0xCF, 0x03, 0x1D ^ 0xF0};  // 12 of 24 bits each way

TEST(FramePolarity, HeaderMarkerAndThePassSoFarDecide) {
    struct Case {
        const char* name;
        // The version is the top two bits of the first byte. 0xBF starts with 10, whose complement
        // 01 is version 1; versions 0 and 3 are each other's complement, so neither way round
        // gives 1.
        uint8_t first, second;  // header bytes 4 and 5 of the corrected frame
        const uint8_t* marker;
        bool invertedBefore;
        bool seenVcid5;  // spacecraft 0, virtual channel 5 delivered before
        Verdict verdict;
    } cases[] = {
        {"version 1, true marker", 0x40, 0x05, kTrueMarker, false, false, Verdict::Keep},
        {"version 1, marker shown complemented, frame inverted back", 0x40, 0x05, kComplementedMarker, true, false,
         Verdict::Keep},
        {"complemented header and marker", 0xBF, 0xFA, kComplementedMarker, false, false, Verdict::Invert},
        {"complemented header, true marker", 0xBF, 0xFA, kUndecidedMarker, false, false, Verdict::Invert},
        {"complemented header of a channel seen before", 0xBF, 0xFA, kTrueMarker, false, true, Verdict::Invert},
        // Version 1 against the marker and the pass: no way to tell.
        {"version 1 of an unseen channel, complement seen, marker against", 0x7F, 0xFA, kComplementedMarker, false,
         true, Verdict::Drop},
        {"version 0 either way round", 0x05, 0x05, kTrueMarker, false, true, Verdict::Drop},
        {"version 3 either way round", 0xC0, 0x05, kTrueMarker, false, true, Verdict::Drop},
    };
    for (const auto& c : cases) {
        FramePolarity polarity;
        if (c.seenVcid5) polarity.accept(frameWithHeader(0x40, 0x05).data());
        const auto frame = frameWithHeader(c.first, c.second);
        EXPECT_EQ(polarity.judge(frame.data(), c.marker, c.invertedBefore), c.verdict) << c.name;
    }
}

TEST(FramePolarity, ForgetClearsThePass) {
    FramePolarity polarity;
    polarity.accept(frameWithHeader(0x40, 0x05).data());
    const auto frame = frameWithHeader(0x7F, 0xFA);  // version 1; its complement is the seen channel
    EXPECT_EQ(polarity.judge(frame.data(), kComplementedMarker, false), Verdict::Drop);
    polarity.forget();
    // The marker is still against the frame, but without the seen channel that no longer outweighs
    // a version 1 header.
    EXPECT_EQ(polarity.judge(frame.data(), kComplementedMarker, false), Verdict::Keep);
}

}  // namespace
