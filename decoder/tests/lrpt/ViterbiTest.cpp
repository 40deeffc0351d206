/*
 * Checks the convolutional encoder against known bit patterns, then uses it to make blocks for the
 * Viterbi decoder. cleanBlock() turns a random message into soft bits, noisy() disturbs them, and
 * the decoded bytes and the error rate are compared with what was sent. The scalar kernel also
 * serves as the reference that the SIMD kernels must match exactly.
 */
#include <gtest/gtest.h>

#include <random>

#include "Fixtures.h"
#include "lrpt/ConvolutionalCode.h"
#include "lrpt/Viterbi.h"

using decoder::protocol::lrpt::convolutionalEncode;
using decoder::protocol::lrpt::ViterbiDecoder;

namespace {

std::vector<ViterbiDecoder::Kernel> supportedKernels() {
    std::vector<ViterbiDecoder::Kernel> kernels;
    // Scalar stays first: the comparison of kernels takes index 0 as the reference and starts its
    // loop at 1.
    for (auto k : {ViterbiDecoder::Kernel::Scalar, ViterbiDecoder::Kernel::Avx2, ViterbiDecoder::Kernel::Avx512})
        if (ViterbiDecoder::supported(k)) kernels.push_back(k);
    return kernels;
}

// 1024 random bytes whose last byte is 0, and their exact encoding as
// decoder soft bits (0 and 255).
struct Block {
    std::vector<uint8_t> message;
    std::vector<uint8_t> soft;
};

Block cleanBlock(uint32_t seed) {
    std::mt19937 rng(seed);
    Block b;
    b.message.resize(1024);
    for (auto& v : b.message) v = static_cast<uint8_t>(rng());
    // Eight zero bits outlast the six bits of memory of the code, so the encoder ends the message
    // in the zero state.
    b.message[1023] = 0;
    const auto code = convolutionalEncode(b.message.data(), b.message.size());
    // Bits are taken from the most significant end: soft bit 9 is bit 6 of code byte 1.
    for (size_t i = 0; i < ViterbiDecoder::kSoftBits; ++i)
        b.soft.push_back(((code[i / 8] >> (7 - i % 8)) & 1u) ? 255 : 0);
    return b;
}

// Soft bits around the clean ones with Gaussian noise of the given sigma.
std::vector<uint8_t> noisy(const std::vector<uint8_t>& clean, double sigma, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<uint8_t> out(clean.size());
    for (size_t i = 0; i < clean.size(); ++i) {
        // Both centres lie 72.5 from the midpoint 127.5, so zeros and ones are equally likely to
        // be misread.
        const double centre = clean[i] ? 200.0 : 55.0;
        // Clamping has to come before the cast: 260 would otherwise wrap to 4 and turn a strong 1
        // into a strong 0.
        out[i] = static_cast<uint8_t>(std::clamp(std::lround(centre + noise(rng)), 0L, 255L));
    }
    return out;
}

TEST(ConvolutionalEncoder, KnownMarkerEncodingAndFlush) {
    // The complement of the sync word is the encoded marker from the zero state.
    const uint8_t marker[4] = {0x1A, 0xCF, 0xFC, 0x1D};
    const auto code = convolutionalEncode(marker, 4);
    // Two code bits for each of 32 message bits make 8 bytes, and the flush adds 2.
    ASSERT_EQ(code.size(), 10u);
    const uint64_t word = (uint64_t{code[0]} << 56) | (uint64_t{code[1]} << 48) | (uint64_t{code[2]} << 40) |
                          (uint64_t{code[3]} << 32) | (uint64_t{code[4]} << 24) | (uint64_t{code[5]} << 16) |
                          (uint64_t{code[6]} << 8) | uint64_t{code[7]};
    EXPECT_EQ(~word, 0xFCA2B63DB00D9794ull);
    // A single 1 bit: the generators' impulse responses 1111001 and 1011011
    // (171 and 133 octal) interleaved: 11 10 11 11 00 01 11, then zeros.
    const uint8_t one[1] = {0x80};
    const auto impulse = convolutionalEncode(one, 1);
    // The first four pairs, 11 10 11 11, make 0xEF; 00 01 11 and a zero pair make 0x1C.
    EXPECT_EQ(impulse, (std::vector<uint8_t>{0xEF, 0x1C, 0x00, 0x00}));
}

TEST(Viterbi, ExactEncodingDecodesWithZeroBerOnEveryKernel) {
    const Block b = cleanBlock(7);
    for (auto kernel : supportedKernels()) {
        ViterbiDecoder viterbi(kernel);
        // The message ends in 0, so a decoder that wrote the last byte too would replace this
        // filler and be noticed.
        std::vector<uint8_t> out(1024, 0xA5);
        EXPECT_EQ(viterbi.decodeSoft(b.soft.data(), out.data()), 1023u);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1023, b.message.begin()));
        EXPECT_EQ(out[1023], 0xA5) << "byte 1023 must be left alone";
        EXPECT_EQ(viterbi.ber(), 0.0f);
    }
}

TEST(Viterbi, NoInformationGivesZeroBer) {
    const std::vector<uint8_t> soft(ViterbiDecoder::kSoftBits, 128);
    ViterbiDecoder viterbi;
    std::vector<uint8_t> out(1024);
    viterbi.decodeSoft(soft.data(), out.data());
    // No soft bit counts as known here, so a plain ratio would be 0/0, and NaN would fail this
    // comparison.
    EXPECT_EQ(viterbi.ber(), 0.0f);
}

TEST(Viterbi, CorrectsNoisyBlockAndMeasuresItsErrorRate) {
    const Block b = cleanBlock(11);
    const auto soft = noisy(b.soft, 42.0, 3);  // about 4% hard errors
    uint32_t wrong = 0, known = 0;
    for (size_t i = 0; i < soft.size(); ++i) {
        // 128 favours neither bit value, so it is left out of both counts, as the decoder's own
        // estimate must do to match.
        if (soft[i] == 128) continue;
        ++known;
        wrong += (soft[i] > 128) != (b.soft[i] == 255);
    }
    for (auto kernel : supportedKernels()) {
        ViterbiDecoder viterbi(kernel);
        std::vector<uint8_t> out(1024);
        viterbi.decodeSoft(soft.data(), out.data());
        ASSERT_TRUE(std::equal(out.begin(), out.begin() + 1023, b.message.begin()));
        // Correct decoding re-encodes to the sent bits, so the estimate is exact.
        EXPECT_FLOAT_EQ(viterbi.ber(), static_cast<float>(wrong) / static_cast<float>(known));
        // Makes sure the noise really caused errors; a block without any would pass the comparison
        // above with 0 on both sides.
        EXPECT_GT(viterbi.ber(), 0.02f);
    }
}

TEST(Viterbi, FastKernelsEqualTheReferenceOnNoisyBlocks) {
    const auto kernels = supportedKernels();
    if (kernels.size() < 2) GTEST_SKIP() << "no SIMD kernel on this processor";
    std::mt19937 rng(99);
    for (int trial = 0; trial < 12; ++trial) {
        std::vector<uint8_t> soft;
        // Trials 3, 7 and 11 carry no message at all. With no right answer to converge on, the
        // kernels agree only if they settle close and tied paths alike.
        if (trial % 4 == 3) {  // pure noise, including the extremes 0 and 255
            soft.resize(ViterbiDecoder::kSoftBits);
            for (auto& v : soft) v = static_cast<uint8_t>(rng());
        } else {
            // Sigma is 40, 80 or 120 as the trial number modulo 4 is 0, 1 or 2.
            soft = noisy(cleanBlock(static_cast<uint32_t>(trial)).soft, 40.0 + 40.0 * (trial % 4), rng());
        }
        ViterbiDecoder reference(ViterbiDecoder::Kernel::Scalar);
        std::vector<uint8_t> expected(1024, 0);
        reference.decodeSoft(soft.data(), expected.data());
        for (size_t k = 1; k < kernels.size(); ++k) {
            ViterbiDecoder fast(kernels[k]);
            std::vector<uint8_t> out(1024, 0);
            fast.decodeSoft(soft.data(), out.data());
            EXPECT_EQ(out, expected) << "kernel " << static_cast<int>(kernels[k]) << " trial " << trial;
            // Compared without tolerance: each kernel has to arrive at the very same float.
            EXPECT_EQ(fast.ber(), reference.ber());
        }
    }
}

}  // namespace
