/*
 * Checks the Reed-Solomon decoder on 255-byte codewords, 223 data bytes and 32 check bytes, which
 * libfec encodes and corrupt() then damages. A result of 0 or more counts the corrected data
 * bytes, and -1 means the codeword was rejected. Most of the checks correct a codeword in place;
 * the last one takes whole frames through gather, correct and scatter.
 */
#include <gtest/gtest.h>

#include <random>

#include "Fixtures.h"
#include "lrpt/ReedSolomon.h"

using decoder::protocol::lrpt::ReedSolomon;

namespace {

std::vector<ReedSolomon::Kernel> kernels() {
    std::vector<ReedSolomon::Kernel> k{ReedSolomon::Kernel::Scalar};
    // Running AVX2 code on a processor without it would kill the test process, so this kernel
    // joins only when supported.
    if (ReedSolomon::supported(ReedSolomon::Kernel::Avx2)) k.push_back(ReedSolomon::Kernel::Avx2);
    return k;
}

std::vector<uint8_t> randomCodeword(std::mt19937& rng) {
    std::vector<uint8_t> cw(255);
    for (int k = 0; k < 223; ++k) cw[k] = static_cast<uint8_t>(rng());
    encode_rs_8(cw.data(), cw.data() + 223, 0);
    return cw;
}

// Adds `count` errors at distinct positions drawn from [from, to); returns
// how many landed in the data part.
int corrupt(std::vector<uint8_t>& cw, int count, int from, int to, std::mt19937& rng) {
    // The range must hold at least `count` positions, since the loop below reads that many
    // entries; [223, 255) holds 32, enough for 16.
    std::vector<int> positions(to - from);
    for (int i = 0; i < to - from; ++i) positions[i] = from + i;
    // Taking the first entries of a shuffled list keeps the positions distinct. A byte hit twice
    // would leave fewer errors than asked for.
    std::shuffle(positions.begin(), positions.end(), rng);
    int inData = 0;
    for (int e = 0; e < count; ++e) {
        // The mask lies in 1 to 255, never 0, so the byte really changes.
        cw[positions[e]] ^= static_cast<uint8_t>(1 + rng() % 255);
        inData += positions[e] < 223;
    }
    return inData;
}

TEST(ReedSolomon, CorrectsUpToSixteenErrorsAndCountsDataBytes) {
    for (auto kernel : kernels()) {
        const ReedSolomon rs(kernel);
        // Seeding inside the kernel loop gives every kernel the same codewords and errors.
        std::mt19937 rng(5);
        struct Case {
            int errors, from, to;
        } cases[] = {{0, 0, 255},    {1, 0, 255},   {5, 0, 255},
                     {15, 0, 255},   {16, 0, 255},  {16, 0, 223},  // all in the data part
                     {16, 223, 255}, {1, 254, 255}, {1, 0, 1}};    // check part only, the edges
        for (const auto& c : cases) {
            for (int trial = 0; trial < 30; ++trial) {
                const auto sent = randomCodeword(rng);
                auto received = sent;
                const int inData = corrupt(received, c.errors, c.from, c.to, rng);
                EXPECT_EQ(rs.correct(received.data()), inData)
                    << c.errors << " errors in [" << c.from << "," << c.to << "), kernel " << static_cast<int>(kernel);
                // Errors in the check part do not show in the count: 16 of them return 0, just
                // like an undamaged codeword. Only this comparison proves that they were repaired.
                EXPECT_EQ(received, sent);
            }
        }
    }
}

TEST(ReedSolomon, AgreesWithLibfecOnRandomErrors) {
    for (auto kernel : kernels()) {
        const ReedSolomon rs(kernel);
        std::mt19937 rng(8);
        for (int trial = 0; trial < 300; ++trial) {
            const auto sent = randomCodeword(rng);
            auto ours = sent;
            // Draws 0 to 19 errors, so both sides of the limit of 16 occur.
            corrupt(ours, static_cast<int>(rng() % 20), 0, 255, rng);
            auto theirs = ours;
            const int ourResult = rs.correct(ours.data());
            const int theirResult = decode_rs_8(theirs.data(), nullptr, 0, 0);
            // Only the signs are compared, because libfec counts corrected check bytes too and its
            // number can be higher.
            EXPECT_EQ(ourResult < 0, theirResult < 0) << "trial " << trial;
            if (ourResult >= 0 && theirResult >= 0) {
                EXPECT_EQ(ours, theirs) << "trial " << trial;
            }
        }
    }
}

TEST(ReedSolomon, SeventeenOrMoreErrorsAreNearlyAlwaysRejected) {
    ReedSolomon rs;
    std::mt19937 rng(13);
    for (int errors : {17, 20, 40, 128}) {
        int rejected = 0;
        const int trials = 200;
        for (int trial = 0; trial < trials; ++trial) {
            auto cw = randomCodeword(rng);
            corrupt(cw, errors, 0, 255, rng);
            rejected += rs.correct(cw.data()) == -1;
        }
        // With more than 16 errors a word can fall within reach of another codeword and be
        // accepted as that one, so two acceptances in 200 are allowed.
        EXPECT_GE(rejected, trials - 2) << errors << " errors";
    }
}

TEST(ReedSolomon, RejectionLeavesTheCodewordAsReceived) {
    ReedSolomon rs;
    std::mt19937 rng(21);
    auto cw = randomCodeword(rng);
    corrupt(cw, 30, 0, 255, rng);
    const auto received = cw;
    ASSERT_EQ(rs.correct(cw.data()), -1);
    EXPECT_EQ(cw, received);
}

TEST(ReedSolomon, GatherAndScatterFollowTheFrameInterleaving) {
    std::mt19937 rng(3);
    fixtures::Frame frame = fixtures::randomFrame(rng);
    fixtures::Frame damaged = frame;
    // Codeword 2 owns bytes 6, 10, 14, ...; break three of them.
    for (int k : {0, 100, 254}) damaged[4 + 2 + 4 * k] ^= 0x5A;
    ReedSolomon rs;
    // Starts as zeros so that the last check can show scatter leaves the four bytes before the
    // codewords alone.
    fixtures::Frame out(1024, 0);
    int results[4];
    for (int i = 0; i < 4; ++i) {
        // correct() takes no index and works on the codeword gathered last, so each one must be
        // scattered before the next gather.
        rs.gather(damaged.data(), i);
        results[i] = rs.correct();
        rs.scatter(out.data(), i);
    }
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], 2);  // byte 254 of the codeword is a check byte
    EXPECT_EQ(results[3], 0);
    EXPECT_TRUE(std::equal(out.begin() + 4, out.end(), frame.begin() + 4));
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 4, [](uint8_t b) { return b == 0; }));
}

}  // namespace
