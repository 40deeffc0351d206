#include <gtest/gtest.h>

#include <random>

#include "Fixtures.h"
#include "lrpt/Derandomiser.h"
#include "lrpt/Differential.h"
#include "lrpt/PhaseRotation.h"

using namespace decoder::protocol::lrpt;

namespace {

TEST(Derandomiser, SequenceStartAndPeriod) {
    const auto& seq = pseudoRandomSequence();
    const uint8_t start[16] = {0xFF, 0x48, 0x0E, 0xC0, 0x9A, 0x0D, 0x70, 0xBC,
                               0x8E, 0x2C, 0x93, 0xAD, 0xA7, 0xB7, 0x46, 0xCE};
    EXPECT_TRUE(std::equal(start, start + 16, seq.begin()));
    // The sequence repeats every 255 bytes: byte 255 is byte 0 again.
    std::vector<uint8_t> zeros(300, 0);
    derandomise(zeros.data(), zeros.size());
    EXPECT_TRUE(std::equal(zeros.begin() + 255, zeros.end(), seq.begin()));
}

TEST(Differential, UndoesCodingAndStartsFromZero) {
    std::mt19937 rng(3);
    std::vector<uint8_t> bits(64);
    for (auto& b : bits) b = static_cast<uint8_t>(rng());
    for (unsigned before : {0u, 1u}) {
        auto coded = bits;
        fixtures::differentialEncode(coded, before);
        differentialDecode(coded.data(), coded.size());
        // Every bit comes back, except the first when the coder started from 1.
        auto expected = bits;
        if (before) expected[0] ^= 0x80;
        EXPECT_EQ(coded, expected) << before;
    }
}

TEST(PhaseRotation, TableAndDelayedComponent) {
    // Two pairs (a0, b0), (a1, b1) as signed values.
    const int8_t in[4] = {10, -20, 30, -40};
    auto keep = [](int8_t s) { return static_cast<uint8_t>(127 - s); };
    auto inv = [](int8_t s) { return static_cast<uint8_t>(s + 128); };
    struct Case {
        uint16_t pattern;
        uint8_t out[4];
    } cases[] = {
        {0, {keep(10), keep(-20), keep(30), keep(-40)}},
        {1, {keep(10), inv(-20), keep(30), inv(-40)}},
        {2, {inv(10), inv(-20), inv(30), inv(-40)}},
        {3, {inv(10), keep(-20), inv(30), keep(-40)}},
        {4, {keep(-20), keep(10), keep(-40), keep(30)}},
        {5, {inv(-20), keep(10), inv(-40), keep(30)}},
        {6, {inv(-20), inv(10), inv(-40), inv(30)}},
        {7, {keep(-20), inv(10), keep(-40), inv(30)}},
        // Delayed: the second value of the next pair completes a pair; the
        // last pair's advanced value is 0 (a certain 0 bit).
        {8, {keep(10), keep(-40), keep(30), 0}},
        {10, {inv(10), inv(-40), inv(30), 0}},
        // Exchanged and delayed: the late component now sits first.
        {12, {keep(-40), keep(10), 0, keep(30)}},
        {13, {inv(-40), keep(10), 0, keep(30)}},
        {15, {keep(-40), inv(10), 0, inv(30)}},
    };
    for (const auto& c : cases) {
        uint8_t out[4];
        rotateBlock(in, 2, c.pattern, out);
        EXPECT_TRUE(std::equal(out, out + 4, c.out)) << "pattern " << c.pattern;
    }
}

}  // namespace
