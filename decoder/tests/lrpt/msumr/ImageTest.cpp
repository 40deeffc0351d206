// MSU-MR segments: placement by sequence count, Huffman decoding,
// quantisation, inverse DCT, the pixel store and its rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>

#include "LrptStream.h"
#include "lrpt/msumr/Image.h"

using decoder::protocol::lrpt::msumr::Image;
using namespace decoder::protocol::lrpt::msumr;
using namespace testsupport;

namespace {

std::vector<Block> flatBlocks(std::initializer_list<int> dcs) {
    std::vector<Block> blocks;
    for (int dc : dcs) blocks.push_back(flatBlock(dc));
    return blocks;
}

std::vector<Block> repeatFlat(int dc, int count = 14) { return std::vector<Block>(count, flatBlock(dc)); }

void decode(Image& image, uint16_t apid, uint16_t count, const Bytes& segment) {
    image.decodeSegment(apid, count, segment.data(), segment.size());
}

// Direct evaluation of the inverse DCT with the decoder's cosine table, the
// reference the separable evaluation is measured against.
void directIdct(const InverseDct& t, const float* block, float* out) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            float sum = 0.0f;
            for (int u = 0; u < 8; ++u)
                for (int v = 0; v < 8; ++v)
                    sum += t.scale(u) * t.scale(v) * block[8 * v + u] * t.cosine(x, u) * t.cosine(y, v);
            out[8 * y + x] = sum / 4.0f;
        }
}

int pixelOf(float value) { return static_cast<int>(std::clamp(std::round(value + 128.0f), 0.0f, 255.0f)); }

const SegmentEncoder kEncoder;

}  // namespace

TEST(Segments, LineStartFollowsTheFirstChannel) {
    Image image;
    decode(image, 65, 100, kEncoder.segment(0, 50, repeatFlat(10)));  // line start at count 86
    EXPECT_EQ(image.currentRow(), 0);
    decode(image, 64, 129, kEncoder.segment(0, 50, repeatFlat(20)));  // 86 + 43: next line
    EXPECT_EQ(image.currentRow(), 8);
    EXPECT_EQ(image.rows(), 16);
    EXPECT_EQ(image.pixel(65, 0, 0), 148);
    EXPECT_EQ(image.pixel(64, 8, 0), 168);
    EXPECT_EQ(image.pixel(64, 0, 0), 0);
}

TEST(Segments, StartOffsetsPerChannel) {
    // A first segment of each channel, at count 100, and a segment of APID
    // 64 at count 142: which line it lands on tells where the line started.
    const std::vector<std::pair<uint16_t, int>> cases = {{64, 0}, {65, 8}, {66, 8}, {67, 0}, {68, 8}, {69, 0}};
    for (const auto& [apid, rowOf142] : cases) {
        Image image;
        decode(image, apid, 100, kEncoder.segment(0, 50, repeatFlat(0)));
        decode(image, 64, 142, kEncoder.segment(14, 50, repeatFlat(0)));
        EXPECT_EQ(image.currentRow(), rowOf142) << apid;
    }
}

TEST(Segments, AcceptanceChecks) {
    struct Case {
        const char* what;
        int byte;
        uint8_t value;
    };
    for (const Case& c : {Case{"byte 9", 9, 1}, Case{"byte 10 low bits", 10, 0x01}, Case{"byte 11", 11, 0xFE},
                          Case{"byte 12", 12, 0xF1}, Case{"first MCU not 0", 8, 14}}) {
        Image image;
        Bytes s = kEncoder.segment(0, 50, repeatFlat(5));
        s[c.byte] = c.value;
        decode(image, 64, 0, s);
        EXPECT_FALSE(image.hasChannel(64)) << c.what;
        EXPECT_EQ(image.rows(), 0) << c.what;
    }
    Image image;
    Bytes s = kEncoder.segment(0, 50, repeatFlat(5));
    s[10] = 0xA0;  // only the low bits must be 0
    decode(image, 64, 0, Bytes(s.begin(), s.begin() + 14));
    EXPECT_FALSE(image.hasChannel(64)) << "14 bytes";
    decode(image, 70, 0, s);
    EXPECT_EQ(image.rows(), 0) << "not an image APID";
    decode(image, 64, 0, s);
    EXPECT_TRUE(image.hasChannel(64));
    EXPECT_FALSE(image.hasChannel(65));
}

TEST(Segments, CounterStepsTakeTheShorterWayRound) {
    // Counts of APID 64 segments after a first one at 16000, with the row
    // each lands on: the step from the last count decides, taken the shorter
    // way round the 14-bit counter.
    struct Step {
        const char* what;
        uint16_t count;
        int row;
    };
    Image image;
    decode(image, 64, 16000, kEncoder.segment(0, 50, repeatFlat(1)));
    for (const Step& s : {Step{"near the top, then near the bottom: a wrap", 100, ((100 + 16384 - 16000) / 43) * 8},
                          Step{"a little back: a repeat on the same line", 90, ((90 + 16384 - 16000) / 43) * 8},
                          Step{"back across the bottom: from before the wrap", 16300, ((16300 - 16000) / 43) * 8},
                          Step{"forward across the top again", 200, ((200 + 16384 - 16000) / 43) * 8},
                          Step{"8000 back, not round: before row 0, refused", 8584, -1},
                          Step{"8000 forward: a gap", 8200, ((8200 + 16384 - 16000) / 43) * 8},
                          Step{"and on after it", 8201, ((8201 + 16384 - 16000) / 43) * 8}}) {
        const int before = image.currentRow();
        decode(image, 64, s.count, kEncoder.segment(0, 50, repeatFlat(2)));
        EXPECT_EQ(image.currentRow(), s.row < 0 ? before : s.row) << s.what;
    }
}

TEST(Segments, AlternatingCountsStayOnTwoLines) {
    // Counts that swing between the top and the bottom of the counter are not
    // a wrap every second time: the store never leaves the first lines.
    Image image;
    for (int i = 0; i < 12; ++i)
        decode(image, 64, i % 2 == 0 ? 16000 : 10, kEncoder.segment(0, 50, repeatFlat(i % 2 == 0 ? 1 : 2)));
    EXPECT_EQ(image.rows(), ((10 + 16384 - 16000) / 43) * 8 + 8);
    EXPECT_EQ(image.pixel(64, 0, 0), 130);
    EXPECT_EQ(image.pixel(64, image.rows() - 8, 0), 132);
}

TEST(Segments, CorruptedCountsDoNotMoveTheSoundLines) {
    // 400 lines (more than one turn of the counter) with a segment of random
    // count, in other columns, after every line: each line's own segment
    // still lands on its line, and the store ends with the last line.
    std::mt19937 random(11);
    constexpr int kLines = 400;
    Image image;
    for (int line = 0; line < kLines; ++line) {
        const int dc = 1 + line % 60;
        decode(image, 64, static_cast<uint16_t>((line * 43) & 0x3FFF), kEncoder.segment(0, 50, repeatFlat(dc)));
        decode(image, 64, static_cast<uint16_t>(random() & 0x3FFF), kEncoder.segment(14, 50, repeatFlat(-30)));
    }
    EXPECT_EQ(image.imageRows(), kLines * 8);
    EXPECT_EQ(image.renderChannel(64, false).rows, kLines * 8);
    int misplaced = 0;
    for (int line = 0; line < kLines; ++line) misplaced += image.pixel(64, line * 8, 0) != 128 + 2 * (1 + line % 60);
    EXPECT_EQ(misplaced, 0);
}

TEST(Segments, ACorruptedCountAtTheEndAddsNoLines) {
    // The last segment's count jumped 4000 ahead: it lands far below, but
    // the images end with the last line of the sound segments.
    Image image;
    for (int line = 0; line < 10; ++line)
        decode(image, 64, static_cast<uint16_t>(line * 43), kEncoder.segment(0, 50, repeatFlat(5)));
    decode(image, 64, 9 * 43 + 4000, kEncoder.segment(14, 50, repeatFlat(5)));
    EXPECT_EQ(image.currentRow(), ((9 * 43 + 4000) / 43) * 8);
    EXPECT_EQ(image.imageRows(), 80);
    EXPECT_EQ(image.renderRgb(64, 64, 64, false).rows, 80);
}

TEST(Segments, StoreGrowthIsBounded) {
    Image image;
    decode(image, 64, 0, kEncoder.segment(0, 50, repeatFlat(1)));
    // Steady forward steps of 1000 counts, round and round the counter.
    for (int i = 1; i < 400; ++i)
        decode(image, 64, static_cast<uint16_t>((i * 1000) & 0x3FFF), kEncoder.segment(0, 50, repeatFlat(1)));
    EXPECT_LE(image.rows(), Image::kMaxRows);
    EXPECT_GT(image.rows(), Image::kMaxRows / 2);
}

TEST(Segments, QuantisationScale) {
    struct Case {
        int quality;
        int first;   // entry 0 of the standard table is 16
        int second;  // entry 1 is 11
    };
    for (const Case& c : {Case{50, 16, 11}, Case{80, 6, 4}, Case{25, 32, 22}, Case{10, 29, 20}, Case{75, 8, 6},
                          Case{20, 26, 18}, Case{21, 38, 26}, Case{0, 32, 22}}) {
        const std::array<int, 64> table = quantisationTable(c.quality);
        EXPECT_EQ(table[0], c.first) << c.quality;
        EXPECT_EQ(table[1], c.second) << c.quality;
    }
    for (int q : {100, 101, 180, 255}) {
        for (int entry : quantisationTable(q)) ASSERT_EQ(entry, 1) << q;
    }
    EXPECT_EQ(quantisationTable(50)[63], 99);
}

TEST(Segments, HuffmanTablesHoldTheStandardCodes) {
    struct Expected {
        uint8_t symbol;
        uint16_t code;
        uint8_t length;
    };
    auto check = [](const HuffmanTableDefinition& definition, std::initializer_list<Expected> expected) {
        const std::vector<HuffmanCode> codes = canonicalCodes(definition);
        for (const Expected& e : expected) {
            auto it = std::find_if(codes.begin(), codes.end(), [&](const HuffmanCode& c) { return c.symbol == e.symbol; });
            ASSERT_NE(it, codes.end());
            EXPECT_EQ(it->code, e.code) << int(e.symbol);
            EXPECT_EQ(it->length, e.length) << int(e.symbol);
        }
    };
    check(luminanceDcSpec(), {{0, 0b00, 2}, {1, 0b010, 3}, {5, 0b110, 3}, {6, 0b1110, 4}, {11, 0b111111110, 9}});
    check(luminanceAcSpec(), {{0x00, 0b1010, 4}, {0x01, 0b00, 2}, {0x02, 0b01, 2}, {0x03, 0b100, 3},
                              {0x11, 0b1100, 4}, {0x04, 0b1011, 4}, {0xF0, 0b11111111001, 11},
                              {0x0A, 0xFF83, 16}, {0xFA, 0xFFFE, 16}});

    // Every run 0..15 with every size 1..10, plus end of block and 16 zeros.
    std::set<uint8_t> symbols(luminanceAcSpec().symbols.begin(), luminanceAcSpec().symbols.end());
    EXPECT_EQ(symbols.size(), 162u);
    for (int run = 0; run < 16; ++run)
        for (int size = 1; size <= 10; ++size) EXPECT_TRUE(symbols.count(static_cast<uint8_t>(run << 4 | size)));

    // Only the all-ones prefixes are not codes.
    HuffmanTables tables;
    int badDc = 0, badAc = 0;
    for (uint32_t look = 0; look < 65536; ++look) {
        badDc += tables.dcCategory(look) < 0;
        badAc += tables.acIndex(look) < 0;
    }
    EXPECT_EQ(badDc, 1 << 7);  // 111111111xxxxxxx
    EXPECT_EQ(badAc, 1);       // 1111111111111111
    EXPECT_EQ(tables.acCodes().size(), 162u);
}

TEST(Segments, FlatBlocksAndThePredictor) {
    Image image;
    decode(image, 66, 0, kEncoder.segment(0, 50, flatBlocks({10, -20, 0, 63, 64, 100, -64, -100, 5, 5, 5, 5, 5, 5})));
    const int expected[14] = {148, 88, 128, 254, 255, 255, 0, 0, 138, 138, 138, 138, 138, 138};
    for (int b = 0; b < 14; ++b)
        for (int y : {0, 7})
            for (int x : {0, 7}) EXPECT_EQ(image.pixel(66, y, b * 8 + x), expected[b]) << b;
    EXPECT_EQ(image.pixel(66, 0, 14 * 8), 0);
}

TEST(Segments, DecodedBlocksMatchTheDirectFormula) {
    // Blocks with AC content at several qualities, against the direct
    // formula on the dequantised coefficients.
    std::mt19937 random(11);
    for (int quality : {50, 80, 25, 10, 90}) {
        std::vector<Block> blocks;
        for (int i = 0; i < 14; ++i) {
            Block b{};
            b[0] = static_cast<int>(random() % 60) - 30;
            for (int m = 1; m < 64; ++m)
                if (random() % 3 == 0) b[m] = static_cast<int>(random() % (64 / m + 3)) - (64 / m + 3) / 2;
            blocks.push_back(b);
        }
        Image image;
        decode(image, 67, 0, kEncoder.segment(0, static_cast<uint8_t>(quality), blocks));
        const std::array<int, 64> q = quantisationTable(quality);
        InverseDct reference;
        for (int i = 0; i < 14; ++i) {
            float natural[64], pixels[64];
            for (int n = 0; n < 64; ++n) natural[n] = static_cast<float>(blocks[i][kZigzagOfNatural[n]] * q[n]);
            directIdct(reference, natural, pixels);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    EXPECT_NEAR(image.pixel(67, y, i * 8 + x), pixelOf(pixels[8 * y + x]), 1)
                        << "q " << quality << " block " << i;
        }
    }
}

TEST(Segments, SeparableIdctAgreesWithTheDirectFormula) {
    // Random dequantised blocks of typical magnitudes: the rounded pixels of
    // both evaluations may differ by 1 only where f + 128 falls within a few
    // float ulps of a half.
    std::mt19937 random(3);
    std::normal_distribution<float> spread(0.0f, 1.0f);
    InverseDct idct;
    const int blocks = 100000;
    long differing = 0;
    int worst = 0;
    for (int n = 0; n < blocks; ++n) {
        float block[64], separable[64], direct[64];
        for (int k = 0; k < 64; ++k) {
            const int u = k % 8, v = k / 8;
            block[k] = std::round(spread(random) * 400.0f / (1.0f + u + v));
        }
        idct.transform(block, separable);
        directIdct(idct, block, direct);
        for (int k = 0; k < 64; ++k) {
            const int d = std::abs(pixelOf(separable[k]) - pixelOf(direct[k]));
            differing += d != 0;
            worst = std::max(worst, d);
        }
    }
    const double rate = static_cast<double>(differing) / (64.0 * blocks);
    std::printf("separable vs direct IDCT: %ld of %d pixels differ (%.2e), largest difference %d\n", differing,
                64 * blocks, rate, worst);
    EXPECT_LE(worst, 1);
    EXPECT_LT(rate, 1e-4);
}

TEST(Segments, DataEndingEarlyDecodesFromZeroBits) {
    // Past the end the reader yields 0 bits: DC category 0 (the predictor
    // carries on) and AC code 00 with value bit 0, i.e. -1 at every AC
    // position. So two coded blocks decode like 14 where the last twelve
    // hold exactly that.
    const std::vector<Block> two = flatBlocks({12, -7});
    BitWriter bits;
    kEncoder.encodeBlocks(bits, two);
    Bytes early = SegmentEncoder::header(0, 50);
    for (uint8_t byte : bits.finish(false)) early.push_back(byte);

    std::vector<Block> full = two;
    Block minusOnes{};
    minusOnes.fill(-1);
    minusOnes[0] = -7;
    full.resize(14, minusOnes);

    Image truncated, explicitCoded;
    decode(truncated, 64, 0, early);
    decode(explicitCoded, 64, 0, kEncoder.segment(0, 50, full));
    EXPECT_EQ(truncated.pixel(64, 0, 0), 152);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < Image::kWidth; ++x)
            ASSERT_EQ(truncated.pixel(64, y, x), explicitCoded.pixel(64, y, x)) << y << "," << x;
    EXPECT_NE(truncated.pixel(64, 0, 16), truncated.pixel(64, 0, 17));  // not flat
}

TEST(Segments, BadHuffmanCodesKeepTheBlocksDecodedSoFar) {
    struct Case {
        const char* message;
        bool inAc;  // the bad code follows block 3's DC code
    };
    for (const Case& c : {Case{"Bad DC Huffman code!\n", false}, Case{"Bad AC Huffman code!\n", true}}) {
        BitWriter bits;
        kEncoder.encodeBlocks(bits, flatBlocks({10, 20, 30}));
        if (c.inAc) bits.put(0b00, 2);  // block 3: a valid DC code (difference 0)
        bits.put(0xFFFF, 16);
        Bytes s = SegmentEncoder::header(0, 50);
        for (uint8_t byte : bits.finish()) s.push_back(byte);
        // The report goes to the process's error stream, or to the one set.
        Image plain;
        testing::internal::CaptureStderr();
        decode(plain, 65, 0, s);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        Image redirected;
        std::ostringstream errors;
        redirected.setErrorStream(errors);
        testing::internal::CaptureStderr();
        decode(redirected, 65, 0, s);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(errors.str(), c.message);
        for (const Image* image : {&plain, &redirected}) {
            EXPECT_TRUE(image->hasChannel(65));
            EXPECT_EQ(image->pixel(65, 4, 4), 148);
            EXPECT_EQ(image->pixel(65, 4, 8 * 2 + 4), 188);
            EXPECT_EQ(image->pixel(65, 4, 8 * 3 + 4), 0) << "block 3 is not stored";
        }
    }
}

TEST(Segments, RunPastTheLastCoefficientIsCut) {
    // Four runs of 16 zeros would reach coefficient 64: the block ends there
    // and the next bits start the next block.
    BitWriter corrupt;
    corrupt.put(0b011, 3), corrupt.put(0b11, 2);          // DC +3 (category 2)
    for (int i = 0; i < 4; ++i) corrupt.put(0b11111111001, 11);  // 16 zeros, four times
    kEncoder.encodeBlocks(corrupt, flatBlocks({-3, 5}));  // next blocks: predictor 0 on
    Bytes s = SegmentEncoder::header(0, 50);
    for (uint8_t byte : corrupt.finish()) s.push_back(byte);
    Image image;
    decode(image, 68, 0, s);
    EXPECT_EQ(image.pixel(68, 2, 2), 134);
    EXPECT_EQ(image.pixel(68, 2, 8 + 2), 128);   // difference -3 on the predictor 3
    EXPECT_EQ(image.pixel(68, 2, 16 + 2), 144);  // difference 8
}

TEST(Segments, BlocksBeyondTheLineAreDropped) {
    Image image;
    decode(image, 69, 0, kEncoder.segment(0, 50, repeatFlat(1)));
    decode(image, 69, 1, kEncoder.segment(190, 50, repeatFlat(30)));
    decode(image, 69, 2, kEncoder.segment(250, 50, repeatFlat(40)));
    EXPECT_EQ(image.rows(), 8);
    EXPECT_EQ(image.pixel(69, 7, Image::kWidth - 1), 188);
    EXPECT_EQ(image.pixel(69, 7, 190 * 8), 188);
    EXPECT_EQ(image.pixel(69, 7, 189 * 8), 0);
    EXPECT_EQ(image.pixel(69, 7, 13 * 8), 130);
}

TEST(Segments, Rendering) {
    Image image;
    EXPECT_TRUE(image.renderChannel(64, false).empty());
    EXPECT_TRUE(image.renderRgb(65, 65, 64, false).empty());
    decode(image, 64, 0, kEncoder.segment(0, 50, repeatFlat(10)));   // 148
    decode(image, 65, 14, kEncoder.segment(0, 50, repeatFlat(-20)));  // 88
    const cv::Mat rgb = image.renderRgb(65, 65, 64, false);
    ASSERT_EQ(rgb.size(), cv::Size(1568, 8));
    ASSERT_EQ(rgb.type(), CV_8UC3);
    EXPECT_EQ(rgb.at<cv::Vec3b>(3, 100), cv::Vec3b(148, 88, 88));  // blue, green, red
    const cv::Mat inverted = image.renderRgb(65, 64, 64, false, true, false, true);
    EXPECT_EQ(inverted.at<cv::Vec3b>(3, 100), cv::Vec3b(255 - 148, 148, 255 - 88));
    const cv::Mat channel = image.renderChannel(65, false);
    EXPECT_EQ(channel.at<cv::Vec3b>(7, 111), cv::Vec3b(88, 88, 88));
    EXPECT_EQ(channel.at<cv::Vec3b>(7, 112), cv::Vec3b(0, 0, 0));
}

TEST(Segments, CorruptedSegmentsNeverWriteOutside) {
    std::mt19937 random(7);
    Image image;
    decode(image, 64, 0, kEncoder.segment(0, 50, repeatFlat(1)));
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4000; ++i) {
        Bytes s = SegmentEncoder::header(static_cast<uint8_t>(random()), static_cast<uint8_t>(random()));
        s.resize(14 + random() % 200);
        for (size_t k = 14; k < s.size(); ++k) s[k] = static_cast<uint8_t>(random());
        decode(image, static_cast<uint16_t>(64 + random() % 6), static_cast<uint16_t>(random() & 0x3FFF), s);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_LE(image.rows(), Image::kMaxRows);
    EXPECT_GE(image.rows(), image.currentRow() + 8);
}
