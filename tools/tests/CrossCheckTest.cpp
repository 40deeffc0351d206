// Independent checks of the frame layer and the channel code: libfec's
// Reed-Solomon encoder, the published sync words and the published start of
// the pseudo-random sequence.

#include <gtest/gtest.h>

extern "C" {
#include <fec.h>
}

#include <random>

#include "ChannelCoding.h"
#include "Randomiser.h"
#include "ReedSolomon.h"
#include "TransferFrames.h"

using namespace synth;

namespace {

uint64_t packBits(const Bits& bits, size_t first = 0) {
    uint64_t v = 0;
    for (size_t k = 0; k < 64; ++k) v = (v << 1) | bits[first + k];
    return v;
}

Bits markerBits() { return bytesToBits(kSyncMarker.data(), kSyncMarker.size()); }

}  // namespace

TEST(SynthReedSolomon, CheckBytesEqualLibfecConventionalEncoder) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 50; ++trial) {
        uint8_t data[kRsDataBytes];
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        if (trial == 0) std::fill(std::begin(data), std::end(data), 0);
        if (trial == 1) std::fill(std::begin(data), std::end(data), 0xFF);
        uint8_t expected[kRsCheckBytes];
        encode_rs_8(data, expected, 0);
        const auto ours = reedSolomonCheckBytes(data);
        ASSERT_TRUE(std::equal(ours.begin(), ours.end(), expected)) << "trial " << trial;
    }
}

TEST(SynthReedSolomon, InterleavedFrameCodewordsDecodeCleanAndCorrectErrors) {
    std::mt19937 rng(11);
    Frame frame{};
    for (int k = 4; k < 896; ++k) frame[k] = static_cast<uint8_t>(rng());
    addReedSolomon(frame.data());
    for (int i = 0; i < kRsInterleave; ++i) {
        uint8_t cw[255];
        for (int k = 0; k < 255; ++k) cw[k] = frame[4 + i + 4 * k];
        EXPECT_EQ(decode_rs_8(cw, nullptr, 0, 0), 0) << "codeword " << i;
        // Sixteen data errors are all put right.
        uint8_t damaged[255];
        std::copy(cw, cw + 255, damaged);
        for (int e = 0; e < 16; ++e) damaged[e * 13] ^= 0x5A;
        EXPECT_EQ(decode_rs_8(damaged, nullptr, 0, 0), 16);
        EXPECT_TRUE(std::equal(cw, cw + 255, damaged));
    }
}

TEST(SynthConvolutionalCode, EncodedMarkerIsTheComplementOfTheSyncWords) {
    // Encoded from the zero state, as the sync words are defined.
    Bits plain;
    uint8_t reg = 0;
    const Bits marker = markerBits();
    convolutionalEncode(marker.data(), marker.size(), reg, plain);
    EXPECT_EQ(~packBits(plain), 0xFCA2B63DB00D9794ull);

    Bits differential = marker;
    uint8_t previous = 0;
    differentialEncode(differential, previous);
    Bits coded;
    reg = 0;
    convolutionalEncode(differential.data(), differential.size(), reg, coded);
    EXPECT_EQ(~packBits(coded), 0xFC4EF4FD0CC2DF89ull);
}

TEST(SynthConvolutionalCode, EveryFrameBeginsWithTheSyncWordAsTheCorrelatorReadsIt) {
    // A 1 bit is sent positive and the correlator reads negative values as
    // 1: it sees the complement of the code bits, i.e. the sync word itself.
    for (bool diff : {false, true}) {
        Frame frame{};
        std::copy(kSyncMarker.begin(), kSyncMarker.end(), frame.begin());
        frame[1023] = 0xA5;  // a frame end that leaves the register non-zero
        Bits bits;
        FrameEncoder encoder({diff, false});
        encoder.encode(frame, bits);
        encoder.encode(frame, bits);
        ASSERT_EQ(bits.size(), 2u * 16384);
        const uint64_t word = diff ? 0xFC4EF4FD0CC2DF89ull : 0xFCA2B63DB00D9794ull;
        EXPECT_EQ(~packBits(bits, 0), word) << "diff " << diff;
        EXPECT_EQ(~packBits(bits, 16384), word) << "diff " << diff;

        // Run on like a transmitter, the second frame's first 6 steps depend
        // on the end of the first (and with differential coding the whole
        // marker on the last coded bit of the first frame, here a 1).
        Bits continuous;
        FrameEncoder running({diff, true});
        running.encode(frame, continuous);
        running.encode(frame, continuous);
        EXPECT_EQ(packBits(continuous, 0), packBits(bits, 0));
        const uint64_t second = diff ? packBits(continuous, 16384) : ~packBits(continuous, 16384);
        EXPECT_NE(second, word) << "diff " << diff;
        EXPECT_EQ((second ^ word) & 0x000FFFFFFFFFFFFFull, 0u) << "diff " << diff;
    }
}

TEST(SynthConvolutionalCode, GeneratorsAndBitOrder) {
    // A single 1 bit from the zero state gives the impulse responses of the two
    // generators interleaved: 0x4F = 1001111 and 0x6D = 1101101, read from the
    // least significant bit as the 1 moves up the register.
    const uint8_t input[7] = {1, 0, 0, 0, 0, 0, 0};
    Bits out;
    uint8_t reg = 0;
    convolutionalEncode(input, 7, reg, out);
    const Bits expected = {1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(out, expected);
}

TEST(SynthRandomiser, SequenceStartsWithThePublishedBytesAndRepeatsEvery255) {
    const uint8_t start[16] = {0xFF, 0x48, 0x0E, 0xC0, 0x9A, 0x0D, 0x70, 0xBC,
                               0x8E, 0x2C, 0x93, 0xAD, 0xA7, 0xB7, 0x46, 0xCE};
    const auto& pn = pseudoRandomSequence();
    EXPECT_TRUE(std::equal(start, start + 16, pn.begin()));

    Frame frame{};
    randomise(frame.data());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(frame[k], 0) << "the marker is not randomised";
    EXPECT_EQ(frame[4], 0xFF);
    EXPECT_EQ(frame[4 + 255], 0xFF);
    EXPECT_EQ(frame[4 + 256], 0x48);
    randomise(frame.data());
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == 0; }));
}
